// edit_values.h - the values of an edit checked before a batch touches any file.
#pragma once

#include "batch/edit_operation.h"

namespace velmora::batch {

/// Throws InvalidInput for a value of `edit` that would make its slide
/// invalid: text holding a character XML cannot carry, a position outside
/// ST_Coordinate or an extent outside ST_PositiveCoordinate, a font size or
/// typeface the run cannot take, and the values of the formatting,
/// paragraph and text frame patches (text::check_patch). Table style flag
/// names and merge kinds are left to the table routines.
void check_edit_values(const EditOperation& edit);

}  // namespace velmora::batch
