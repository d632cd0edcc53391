// edits_json.h - reading an edit batch from its JSON text.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "batch/edit_operation.h"

namespace velmora::batch {

/// Reads `edits_json` (already parsed, duplicate members detected by the
/// caller's parser) into edit operations. Throws json::JsonArgumentError
/// with the reader's message ("missing field `replacement`", ...) for a
/// document of the wrong shape, and InvalidInput for a value that no slide
/// can carry (a character XML cannot carry, a colour or size outside its
/// type), before any file is touched.
EditOperations read_edit_operations(const nlohmann::json& document);

/// The edit batch in the JSON text `text`: the document as every JSON-text
/// argument is read (json::parse_json_document), then read_edit_operations.
EditOperations parse_edit_operations(std::string_view text);

}  // namespace velmora::batch
