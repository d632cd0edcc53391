// edit_operation.h - the edit operations of an edit batch, as read from its JSON text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "text/patches.h"

namespace velmora::batch {

// One record per edit type; the member names are the JSON members. Every
// edit but ReorderSlides carries the zero-based slide index it applies to.

struct ReorderSlides {
  std::vector<uint64_t> slide_indices;
};
struct DeleteShape {
  uint64_t slide_index = 0;
  uint64_t shape_index = 0;
};
struct DeleteGroupShapeChild {
  uint64_t slide_index = 0;
  uint64_t group_shape_id = 0;
  uint64_t child_shape_id = 0;
};
struct SetShapeText {
  uint64_t slide_index = 0;
  uint64_t shape_index = 0;
  std::string replacement;
};
struct SetGroupShapeChildText {
  uint64_t slide_index = 0;
  uint64_t group_index = 0;
  uint64_t child_index = 0;
  std::string replacement;
};
struct SetGroupShapeChildParagraphText {
  uint64_t slide_index = 0;
  uint64_t group_index = 0;
  uint64_t child_index = 0;
  uint64_t paragraph_index = 0;
  std::string replacement;
};
struct SetGroupShapeChildRunText {
  uint64_t slide_index = 0;
  uint64_t group_index = 0;
  uint64_t child_index = 0;
  uint64_t paragraph_index = 0;
  uint64_t run_index = 0;
  std::string replacement;
};
struct SetParagraphText {
  uint64_t slide_index = 0;
  uint64_t shape_index = 0;
  uint64_t paragraph_index = 0;
  std::string replacement;
};
struct ReplaceTextRun {
  uint64_t slide_index = 0;
  uint64_t run_index = 0;
  std::string replacement;
};
struct SetTextRunBold {
  uint64_t slide_index = 0;
  uint64_t run_index = 0;
  std::optional<bool> bold;
};
struct SetTextRunItalic {
  uint64_t slide_index = 0;
  uint64_t run_index = 0;
  std::optional<bool> italic;
};
struct SetTextRunUnderline {
  uint64_t slide_index = 0;
  uint64_t run_index = 0;
  std::optional<bool> underline;
};
struct SetTextRunFontSize {
  uint64_t slide_index = 0;
  uint64_t run_index = 0;
  std::optional<int64_t> size;  ///< EMU
};
struct SetTextRunFontName {
  uint64_t slide_index = 0;
  uint64_t run_index = 0;
  std::optional<std::string> name;
};
/// The set_* flags and values of the JSON record folded into one patch.
struct SetTextRunFormatting {
  uint64_t slide_index = 0;
  uint64_t run_index = 0;
  text::TextRunFormattingPatch patch;
};
struct AppendParagraphText {
  uint64_t slide_index = 0;
  uint64_t shape_index = 0;
  std::string text;
};
struct AppendTextRun {
  uint64_t slide_index = 0;
  uint64_t shape_index = 0;
  uint64_t paragraph_index = 0;
  std::string text;
};
struct InsertParagraphLineBreak {
  uint64_t slide_index = 0;
  uint64_t shape_index = 0;
  uint64_t paragraph_index = 0;
  uint64_t run_slot = 0;
};
/// set_alignment/alignment, set_level/level and spacing folded into one patch.
struct SetParagraphProperties {
  uint64_t slide_index = 0;
  uint64_t shape_index = 0;
  uint64_t paragraph_index = 0;
  text::ParagraphPropertiesPatch patch;
};
struct SetParagraphFontProperties {
  uint64_t slide_index = 0;
  uint64_t shape_index = 0;
  uint64_t paragraph_index = 0;
  text::ParagraphFontPatch patch;
};
struct SetShapeGeometry {
  uint64_t slide_index = 0;
  uint64_t shape_index = 0;
  int64_t x_emu = 0;
  int64_t y_emu = 0;
  int64_t cx_emu = 0;
  int64_t cy_emu = 0;
};
struct SetGroupShapeChildGeometry {
  uint64_t slide_index = 0;
  uint64_t group_index = 0;
  uint64_t child_index = 0;
  int64_t x_emu = 0;
  int64_t y_emu = 0;
  int64_t cx_emu = 0;
  int64_t cy_emu = 0;
};
struct SetTextFrameProperties {
  uint64_t slide_index = 0;
  uint64_t shape_index = 0;
  text::TextFramePropertiesPatch properties;
};
struct ReplaceTableCellText {
  uint64_t slide_index = 0;
  uint64_t table_index = 0;
  uint64_t row_index = 0;
  uint64_t col_index = 0;
  std::string replacement;
};
struct SetTableCellMerge {
  uint64_t slide_index = 0;
  uint64_t table_index = 0;
  uint64_t row_min = 0;
  uint64_t row_max = 0;
  uint64_t col_min = 0;
  uint64_t col_max = 0;
  std::string kind;  ///< "merge" or "split"
  std::vector<std::string> paragraphs;
};
struct SetTableStyleFlags {
  uint64_t slide_index = 0;
  uint64_t table_index = 0;
  std::map<std::string, bool> flags;
};
struct InsertTableRow {
  uint64_t slide_index = 0;
  uint64_t table_index = 0;
  uint64_t row_index = 0;
};
struct DeleteTableRow {
  uint64_t slide_index = 0;
  uint64_t table_index = 0;
  uint64_t row_index = 0;
};
struct InsertTableColumn {
  uint64_t slide_index = 0;
  uint64_t table_index = 0;
  uint64_t col_index = 0;
};
struct DeleteTableColumn {
  uint64_t slide_index = 0;
  uint64_t table_index = 0;
  uint64_t col_index = 0;
};

/// One edit of a batch, tagged in JSON by its member "type" (the record's
/// name in lower case with underscores: "set_shape_text", ...).
using EditOperation =
    std::variant<ReorderSlides, DeleteShape, DeleteGroupShapeChild, SetShapeText, SetGroupShapeChildText,
                 SetGroupShapeChildParagraphText, SetGroupShapeChildRunText, SetParagraphText, ReplaceTextRun,
                 SetTextRunBold, SetTextRunItalic, SetTextRunUnderline, SetTextRunFontSize, SetTextRunFontName,
                 SetTextRunFormatting, AppendParagraphText, AppendTextRun, InsertParagraphLineBreak,
                 SetParagraphProperties, SetParagraphFontProperties, SetShapeGeometry, SetGroupShapeChildGeometry,
                 SetTextFrameProperties, ReplaceTableCellText, SetTableCellMerge, SetTableStyleFlags, InsertTableRow,
                 DeleteTableRow, InsertTableColumn, DeleteTableColumn>;

using EditOperations = std::vector<EditOperation>;

/// The slide an edit applies to; absent for ReorderSlides.
std::optional<uint64_t> slide_index_of(const EditOperation& edit) noexcept;

}  // namespace velmora::batch
