// structure.h - table rows, columns, merges and style flags on a slide.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "text/slide_xml_edit.h"

namespace velmora::table {

/// Row and column edits read the table first and throw InvalidInput "table
/// index {} was not found" when it does not exist; merges and style flags
/// report a missing table through a count of 0. Every message below is
/// InvalidInput, thrown before anything is written.

/// A new row before row `row_index` (`row_index` = the row count appends),
/// as high as the row above it (the first row's height at index 0, 370840
/// without rows), with one empty cell per grid column. Throws "table row
/// index {} out of range (table has {} rows)" and "cannot insert row {}
/// through merged cells". Count 1.
text::SlideXmlEdit insert_table_row_in_slide(std::string_view slide_xml, uint64_t table_index, uint64_t row_index);

/// Drops row `row_index` with its content. Throws "cannot delete the only
/// row of a table", "table row index {} out of range (table has {} rows)"
/// and "cannot delete row {} because it contains merged cells". Count 1.
text::SlideXmlEdit delete_table_row_in_slide(std::string_view slide_xml, uint64_t table_index, uint64_t row_index);

/// A grid column as wide as the one to its left (the first one's width at
/// index 0, 2743200 without columns) before grid column `col_index`, and an
/// empty cell at that position in every row that reaches it. Throws "table
/// column index {} out of range (table has {} columns)" and "cannot insert
/// column {} through merged cells". Count: elements inserted.
text::SlideXmlEdit insert_table_column_in_slide(std::string_view slide_xml, uint64_t table_index, uint64_t col_index);

/// Drops grid column `col_index` and the cell at that position in every
/// row. Throws "cannot delete the only column of a table", "table column
/// index {} out of range (table has {} columns)" and "cannot delete column
/// {} because it contains merged cells at row {}". Count: elements dropped.
text::SlideXmlEdit delete_table_column_in_slide(std::string_view slide_xml, uint64_t table_index, uint64_t col_index);

/// `kind` "split" removes the merge attributes of the cells of the range;
/// "merge" makes the range one merged cell whose anchor (the top left
/// cell) holds one paragraph per entry of `paragraphs` and empties the
/// other cells. Throws "table merge range is invalid" (a maximum below its
/// minimum), "unknown table cell merge edit: {}", and for a merge "table
/// merge range is outside the table ({} rows, {} columns)" and "table merge
/// range cuts the merged cells at row {}, column {}". Count: one per cell
/// plus one per paragraph a merge dropped (at least one per text body).
text::SlideXmlEdit set_table_cell_merge_in_slide(std::string_view slide_xml, uint64_t table_index, uint64_t row_min,
                                                 uint64_t row_max, uint64_t col_min, uint64_t col_max,
                                                 std::string_view kind, const std::vector<std::string>& paragraphs);

/// Flag names: firstCol, firstRow, bandRow, lastCol, lastRow, bandCol; true
/// sets the attribute of the table's properties to "1", false removes it;
/// the properties are made when the table has none. Throws "unsupported
/// table style flag: {}". Count 1, or 0 without the table.
text::SlideXmlEdit set_table_style_flags_in_slide(std::string_view slide_xml, uint64_t table_index,
                                                  const std::map<std::string, bool>& flags);

/// The writers of new table content, always in the "a" prefix:
/// "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t></a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>".
void write_empty_table_cell(std::string& out);
/// "<a:tr h=\"{height}\">", `cells` empty cells, "</a:tr>".
void write_empty_table_row(std::string& out, uint64_t height, uint64_t cells);
/// "<a:gridCol w=\"{width}\"/>".
void write_grid_column(std::string& out, uint64_t width);

}  // namespace velmora::table
