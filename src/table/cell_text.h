// cell_text.h - table addressing on a slide, cell text replacement and table inspection.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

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

CellMergeFlags extract_cell_merge_flags(const xml::Event& tc_start);

/// One table's grid, row heights and merge flags.
struct TableInspection {
  std::vector<uint64_t> column_widths;
  std::vector<uint64_t> row_heights;
  std::vector<std::vector<CellMergeFlags>> row_cells;
  uint64_t column_count = 0;
  uint64_t row_count = 0;
};

/// Tables are the starts of elements with local name "tbl" in document
/// order. Throws InvalidInput "table index {} was not found".
TableInspection inspect_slide_table(std::string_view slide_xml, uint64_t table_index);

/// (table index, row index, column index) of a cell.
using CellAddress = std::tuple<uint64_t, uint64_t, uint64_t>;

/// The first character data of the cell's text elements receives the
/// replacement (an empty first text element receives it too), later ones
/// are emptied; count 0 or 1.
text::SlideXmlEdit replace_table_cell_text_in_slide(std::string_view slide_xml, uint64_t table_index,
                                                    uint64_t row_index, uint64_t col_index,
                                                    std::string_view replacement);

/// Several cells in one pass, with the same rules; count = cells replaced.
text::SlideXmlEdit replace_table_cell_texts_in_slide(std::string_view slide_xml,
                                                     const std::map<CellAddress, std::string>& cells);

}  // namespace velmora::table
