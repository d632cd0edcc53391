// structure.h - table rows, columns, merges and style flags on a slide.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "text/slide_xml_edit.h"

namespace velmora::table {

text::SlideXmlEdit insert_table_row_in_slide(std::string_view slide_xml, uint64_t table_index, uint64_t row_index);
text::SlideXmlEdit delete_table_row_in_slide(std::string_view slide_xml, uint64_t table_index, uint64_t row_index);
text::SlideXmlEdit insert_table_column_in_slide(std::string_view slide_xml, uint64_t table_index, uint64_t col_index);
text::SlideXmlEdit delete_table_column_in_slide(std::string_view slide_xml, uint64_t table_index, uint64_t col_index);

/// `kind` is "merge" or "split"; `paragraphs` become the anchor cell's paragraphs on a merge.
text::SlideXmlEdit set_table_cell_merge_in_slide(std::string_view slide_xml, uint64_t table_index, uint64_t row_min,
                                                 uint64_t row_max, uint64_t col_min, uint64_t col_max,
                                                 std::string_view kind, const std::vector<std::string>& paragraphs);

/// Flag names: firstCol, firstRow, bandRow, lastCol, lastRow, bandCol.
text::SlideXmlEdit set_table_style_flags_in_slide(std::string_view slide_xml, uint64_t table_index,
                                                  const std::map<std::string, bool>& flags);

}  // namespace velmora::table
