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
  // The new slide order as zero-based indices, handed as read to slides::reorder_slide_ids
  // together with the presentation part.
  std::vector<uint64_t> slide_indices;
  // Each record defaults equality over all of its members, so two edits compare equal only when
  // every value matches.
  bool operator==(const ReorderSlides&) const = default;
};
struct DeleteShape {
  uint64_t slide_index = 0;
  // An index, not an id; a batch's deletions on a slide run by descending index, so each index
  // refers to the slide before any deletion.
  uint64_t shape_index = 0;
  bool operator==(const DeleteShape&) const = default;
};
struct DeleteGroupShapeChild {
  uint64_t slide_index = 0;
  // These are ids, not indices, unlike the group-child edits below; a (group, child) pair may be
  // deleted only once per slide.
  uint64_t group_shape_id = 0;
  uint64_t child_shape_id = 0;
  bool operator==(const DeleteGroupShapeChild&) const = default;
};
struct SetShapeText {
  uint64_t slide_index = 0;
  uint64_t shape_index = 0;
  std::string replacement;
  bool operator==(const SetShapeText&) const = default;
};
struct SetGroupShapeChildText {
  uint64_t slide_index = 0;
  // Indices of the group and of the child within it, passed with the slide XML to the group-child
  // routines.
  uint64_t group_index = 0;
  uint64_t child_index = 0;
  std::string replacement;
  bool operator==(const SetGroupShapeChildText&) const = default;
};
struct SetGroupShapeChildParagraphText {
  uint64_t slide_index = 0;
  uint64_t group_index = 0;
  uint64_t child_index = 0;
  uint64_t paragraph_index = 0;
  std::string replacement;
  bool operator==(const SetGroupShapeChildParagraphText&) const = default;
};
struct SetGroupShapeChildRunText {
  uint64_t slide_index = 0;
  uint64_t group_index = 0;
  uint64_t child_index = 0;
  uint64_t paragraph_index = 0;
  uint64_t run_index = 0;
  std::string replacement;
  bool operator==(const SetGroupShapeChildRunText&) const = default;
};
struct SetParagraphText {
  uint64_t slide_index = 0;
  uint64_t shape_index = 0;
  uint64_t paragraph_index = 0;
  std::string replacement;
  bool operator==(const SetParagraphText&) const = default;
};
struct ReplaceTextRun {
  // There is no shape index: the routine receives only the slide XML and this run index.
  uint64_t slide_index = 0;
  uint64_t run_index = 0;
  std::string replacement;
  bool operator==(const ReplaceTextRun&) const = default;
};
struct SetTextRunBold {
  uint64_t slide_index = 0;
  uint64_t run_index = 0;
  // true and false set the b attribute to "1" and "0"; absent passes nullopt to the attribute
  // routine.
  std::optional<bool> bold;
  bool operator==(const SetTextRunBold&) const = default;
};
struct SetTextRunItalic {
  uint64_t slide_index = 0;
  uint64_t run_index = 0;
  std::optional<bool> italic;
  bool operator==(const SetTextRunItalic&) const = default;
};
struct SetTextRunUnderline {
  uint64_t slide_index = 0;
  uint64_t run_index = 0;
  // true and false give u="sng" and u="none"; absent passes nullopt.
  std::optional<bool> underline;
  bool operator==(const SetTextRunUnderline&) const = default;
};
struct SetTextRunFontSize {
  uint64_t slide_index = 0;
  uint64_t run_index = 0;
  // Absent passes nullopt for sz; a present value is converted by text::font_size_value before it
  // is written.
  std::optional<int64_t> size;  ///< EMU
  bool operator==(const SetTextRunFontSize&) const = default;
};
struct SetTextRunFontName {
  uint64_t slide_index = 0;
  uint64_t run_index = 0;
  // Absent is passed on as an empty optional view; present is viewed, not copied.
  std::optional<std::string> name;
  bool operator==(const SetTextRunFontName&) const = default;
};
/// The set_* flags and values of the JSON record folded into one patch.
struct SetTextRunFormatting {
  uint64_t slide_index = 0;
  // Consecutive formatting edits on a slide are folded into one call with their (run, patch)
  // entries in order.
  uint64_t run_index = 0;
  text::TextRunFormattingPatch patch;
  bool operator==(const SetTextRunFormatting&) const = default;
};
struct AppendParagraphText {
  uint64_t slide_index = 0;
  uint64_t shape_index = 0;
  std::string text;
  bool operator==(const AppendParagraphText&) const = default;
};
struct AppendTextRun {
  uint64_t slide_index = 0;
  uint64_t shape_index = 0;
  uint64_t paragraph_index = 0;
  std::string text;
  bool operator==(const AppendTextRun&) const = default;
};
struct InsertParagraphLineBreak {
  uint64_t slide_index = 0;
  uint64_t shape_index = 0;
  uint64_t paragraph_index = 0;
  // Passed as it stands with the shape and paragraph indices to the line-break routine.
  uint64_t run_slot = 0;
  bool operator==(const InsertParagraphLineBreak&) const = default;
};
/// set_alignment/alignment, set_level/level and spacing folded into one patch.
struct SetParagraphProperties {
  uint64_t slide_index = 0;
  uint64_t shape_index = 0;
  uint64_t paragraph_index = 0;
  text::ParagraphPropertiesPatch patch;
  bool operator==(const SetParagraphProperties&) const = default;
};
struct SetParagraphFontProperties {
  uint64_t slide_index = 0;
  uint64_t shape_index = 0;
  uint64_t paragraph_index = 0;
  text::ParagraphFontPatch patch;
  bool operator==(const SetParagraphFontProperties&) const = default;
};
struct SetShapeGeometry {
  uint64_t slide_index = 0;
  uint64_t shape_index = 0;
  // The four values are handed on as ShapeGeometry in the order x, y, cx, cy.
  int64_t x_emu = 0;
  int64_t y_emu = 0;
  int64_t cx_emu = 0;
  int64_t cy_emu = 0;
  bool operator==(const SetShapeGeometry&) const = default;
};
struct SetGroupShapeChildGeometry {
  uint64_t slide_index = 0;
  uint64_t group_index = 0;
  uint64_t child_index = 0;
  int64_t x_emu = 0;
  int64_t y_emu = 0;
  int64_t cx_emu = 0;
  int64_t cy_emu = 0;
  bool operator==(const SetGroupShapeChildGeometry&) const = default;
};
struct SetTextFrameProperties {
  uint64_t slide_index = 0;
  uint64_t shape_index = 0;
  text::TextFramePropertiesPatch properties;
  bool operator==(const SetTextFrameProperties&) const = default;
};
struct ReplaceTableCellText {
  uint64_t slide_index = 0;
  // Consecutive cell edits on a slide go through one pass; a cell named more than once takes its
  // texts in order.
  uint64_t table_index = 0;
  uint64_t row_index = 0;
  uint64_t col_index = 0;
  std::string replacement;
  bool operator==(const ReplaceTableCellText&) const = default;
};
struct SetTableCellMerge {
  uint64_t slide_index = 0;
  uint64_t table_index = 0;
  uint64_t row_min = 0;
  uint64_t row_max = 0;
  uint64_t col_min = 0;
  uint64_t col_max = 0;
  std::string kind;  ///< "merge" or "split"
  // Passed as it stands to set_table_cell_merge_in_slide together with `kind`.
  std::vector<std::string> paragraphs;
  bool operator==(const SetTableCellMerge&) const = default;
};
struct SetTableStyleFlags {
  uint64_t slide_index = 0;
  uint64_t table_index = 0;
  // A std::map, so each flag name appears once and the flags are kept in byte order of their
  // names.
  std::map<std::string, bool> flags;
  bool operator==(const SetTableStyleFlags&) const = default;
};
struct InsertTableRow {
  uint64_t slide_index = 0;
  uint64_t table_index = 0;
  // A position in the table named by table_index, passed as it stands to
  // insert_table_row_in_slide.
  uint64_t row_index = 0;
  bool operator==(const InsertTableRow&) const = default;
};
struct DeleteTableRow {
  uint64_t slide_index = 0;
  uint64_t table_index = 0;
  uint64_t row_index = 0;
  bool operator==(const DeleteTableRow&) const = default;
};
struct InsertTableColumn {
  uint64_t slide_index = 0;
  uint64_t table_index = 0;
  // Passed with the table index to insert_table_column_in_slide.
  uint64_t col_index = 0;
  bool operator==(const InsertTableColumn&) const = default;
};
struct DeleteTableColumn {
  uint64_t slide_index = 0;
  uint64_t table_index = 0;
  uint64_t col_index = 0;
  bool operator==(const DeleteTableColumn&) const = default;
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
