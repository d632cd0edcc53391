// edits_json.h - reading an edit batch from its JSON text.
#pragma once

#include <nlohmann/json.hpp>

#include "batch/edit_operation.h"

namespace velmora::batch {

/// Reads `edits_json` (already parsed, duplicate members detected by the
/// caller's parser) into edit operations. Throws json::JsonArgumentError
/// with the reader's message ("missing field `replacement`", ...) for a
/// document of the wrong shape, and InvalidInput for a value that no slide
/// can carry (a character XML cannot carry, a colour or size outside its
/// type), before any file is touched.
EditOperations read_edit_operations(const nlohmann::json& document);

}  // namespace velmora::batch
