// cell_text.h - table addressing on a slide, cell text replacement and table inspection.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/record.h"
#include "text/slide_xml_edit.h"
#include "xml/event.h"

namespace velmora::table {

/// The merge attributes of one a:tc.
struct CellMergeFlags {
  uint64_t row_span = 1;
  uint64_t grid_span = 1;
  bool v_merge = false;
  bool h_merge = false;

  bool is_merged() const noexcept { return row_span > 1 || grid_span > 1 || v_merge || h_merge; }
};

/// The cell's own attributes "rowSpan", "gridSpan" (unsigned decimal, an
/// optional "+"; 1 when absent or not such a number), "vMerge" and "hMerge"
/// (true only for "true" and "1"), matched by exact name, values as written.
CellMergeFlags extract_cell_merge_flags(const xml::Event& tc_start);

/// One table's grid, row heights and merge flags.
struct TableInspection {
  std::vector<uint64_t> column_widths;
  std::vector<uint64_t> row_heights;
  std::vector<std::vector<CellMergeFlags>> row_cells;
  uint64_t column_count = 0;
  uint64_t row_count = 0;
};

/// The table at `table_index`: tables are the starts of elements with local
/// name "tbl" in document order. Absent when the slide has fewer tables.
/// Throws the reader's Xml errors.
std::optional<TableInspection> find_slide_table(std::string_view slide_xml, uint64_t table_index);

/// As `find_slide_table`; a missing table throws InvalidInput "table index
/// {} was not found".
TableInspection inspect_slide_table(std::string_view slide_xml, uint64_t table_index);

/// (table index, row index, column index) of a cell.
using CellAddress = std::tuple<uint64_t, uint64_t, uint64_t>;

/// Texts to write into cells, each cell's in the order they were asked for.
using CellTextEdits = std::map<CellAddress, std::vector<std::string>>;

/// The first character data of the cell's text elements receives the
/// replacement (an empty first text element receives it too), later ones
/// are emptied, so the cell holds exactly the replacement; entity and
/// character references in the cell's text are old text and dropped with
/// it. A U+000B in the replacement ends the run there and goes on in a new
/// run formatted like it after a line break. Count 0 or 1: a cell without a
/// text element, or a cell, row or table that does not exist, changes
/// nothing. XML errors of the reader; InvalidInput for text XML cannot
/// carry.
text::SlideXmlEdit replace_table_cell_text_in_slide(std::string_view slide_xml, uint64_t table_index,
                                                    uint64_t row_index, uint64_t col_index,
                                                    std::string_view replacement);

/// Many cells in one pass. The result, XML and count, equals that of
/// `replace_table_cell_text_in_slide` called for each text in turn (cells in
/// any order, each cell's texts in order): the count is one per text
/// written into a cell that has a text element, and the line breaks an
/// earlier text of a cell left behind stay, as empty runs after the last
/// text's.
text::SlideXmlEdit replace_table_cell_texts_in_slide(std::string_view slide_xml, const CellTextEdits& cells);

struct TableCellReplacementSummary {
  std::string path;  ///< the output path
  uint64_t slide_index = 0;
  uint64_t table_index = 0;
  uint64_t row_index = 0;
  uint64_t col_index = 0;
  uint64_t replacements = 0;  ///< cells whose text was replaced, 0 or 1
  uint64_t part_count = 0;
  bool has_vba = false;
};

constexpr auto record_fields(const TableCellReplacementSummary*) {
  return std::tuple{json::field("path", &TableCellReplacementSummary::path),
                    json::field("slide_index", &TableCellReplacementSummary::slide_index),
                    json::field("table_index", &TableCellReplacementSummary::table_index),
                    json::field("row_index", &TableCellReplacementSummary::row_index),
                    json::field("col_index", &TableCellReplacementSummary::col_index),
                    json::field("replacements", &TableCellReplacementSummary::replacements),
                    json::field("part_count", &TableCellReplacementSummary::part_count),
                    json::field("has_vba", &TableCellReplacementSummary::has_vba)};
}

/// Writes the package re-encoded (every entry written anew) with the cell's
/// text replaced in the slide at `slide_index` while it is written; the
/// output appears only once complete. A slide index past the last slide is
/// no error: the package is copied and `replacements` is 0. Throws the Io
/// and Zip failures of the package, the slide's Xml errors and InvalidInput
/// for a replacement XML cannot carry (checked before any file is touched).
TableCellReplacementSummary replace_table_cell_text(const std::string& input, const std::string& output,
                                                    uint64_t slide_index, uint64_t table_index,
                                                    uint64_t row_index, uint64_t col_index,
                                                    const std::string& replacement);

}  // namespace velmora::table
