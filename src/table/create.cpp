// create.cpp - the XML of a new table and its insertion into a slide.
#include "table/create.h"

#include <map>
#include <utility>

#include "error.h"
#include "package/slide_edit.h"
#include "text/runs.h"
#include "text/values.h"
#include "shapes/placement.h"
#include "xml/concat.h"
#include "xml/shape_tree.h"
#include "xml/text_search.h"
#include "xml/utf8.h"

namespace velmora::table {
namespace {

// The style every new table refers to: the built-in "Medium Style 2 - Accent 1".
constexpr std::string_view kTableStyleId = "{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}";
constexpr std::string_view kTableGraphicUri = "http://schemas.openxmlformats.org/drawingml/2006/table";
constexpr std::string_view kEmptyCellParagraph = "<a:p><a:r><a:t></a:t></a:r></a:p>";

// Throws only when value is above the limit, so a value equal to it passes: 10000 rows is
// accepted, 10001 is not.
void check_limit(uint64_t value, uint64_t limit, std::string_view member) {
  if (value > limit) {
    throw_invalid_input(xml::concat({member, " ", std::to_string(value), " is not accepted: a table may have at most ",
                                     std::to_string(limit), " ", member}));
  }
}

// The checks run in a fixed order and the first failure throws. Zero comes first, then each
// dimension on its own, then the cell count. Because both dimensions are at most 10000 by then,
// rows * cols stays below 100000000 and cannot overflow.
void check_request(const TableRequest& request) {
  if (request.rows == 0 || request.cols == 0) throw_invalid_input("table rows and columns must be greater than zero");
  check_limit(request.rows, kMaxTableRows, "rows");
  check_limit(request.cols, kMaxTableColumns, "cols");
  // Both dimensions can be within their limits while the product is not: 2000 x 600 = 1200000
  // cells is rejected.
  if (request.rows * request.cols > kMaxTableCells) {
    throw_invalid_input(xml::concat({"a table of ", std::to_string(request.rows), "x", std::to_string(request.cols),
                                     " is not accepted: a table may have at most ", std::to_string(kMaxTableCells),
                                     " cells"}));
  }
  text::check_box(request.x_emu, request.y_emu, request.cx_emu, request.cy_emu);
  // Every entry is checked and the first one outside the grid throws. Duplicate entries inside the
  // grid pass here; table_shape_xml then keeps only the first.
  for (const json::CellText& cell : request.cell_texts) {
    if (cell.row >= request.rows || cell.col >= request.cols) {
      throw_invalid_input("table cell " + std::to_string(cell.row) + "," + std::to_string(cell.col) +
                          " is outside " + std::to_string(request.rows) + "x" + std::to_string(request.cols) +
                          " table");
    }
  }
}

}  // namespace

std::string table_shape_xml(uint64_t shape_id, const TableRequest& request) {
  // The first entry for a cell wins; later duplicates are ignored.
  std::map<std::pair<uint64_t, uint64_t>, std::string_view> texts;
  // try_emplace leaves an existing key alone, which is what makes the first entry for a cell win.
  // The views point into request.cell_texts, which outlives this function.
  for (const json::CellText& cell : request.cell_texts) texts.try_emplace({cell.row, cell.col}, cell.text);

  // Integer division drops the remainder. For example, cx 9144000 over 7 columns gives 1306285
  // each, 5 less in total than the frame's extent. The zero guards keep a direct call with 0 rows
  // or columns from dividing by zero.
  const std::string width = std::to_string(request.cols == 0 ? 0 : request.cx_emu / request.cols);
  const std::string height = std::to_string(request.rows == 0 ? 0 : request.cy_emu / request.rows);
  // The same id goes into both the cNvPr id and the name "Table {id}".
  const std::string id = std::to_string(shape_id);

  std::string out = xml::concat(
      {"<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"", id, "\" name=\"Table ", id,
       "\"/><p:cNvGraphicFramePr><a:graphicFrameLocks noGrp=\"1\"/></p:cNvGraphicFramePr><p:nvPr/>"
       "</p:nvGraphicFramePr><p:xfrm><a:off x=\"",
       std::to_string(request.x_emu), "\" y=\"", std::to_string(request.y_emu), "\"/><a:ext cx=\"",
       std::to_string(request.cx_emu), "\" cy=\"", std::to_string(request.cy_emu),
       "\"/></p:xfrm><a:graphic><a:graphicData uri=\"", kTableGraphicUri,
       "\"><a:tbl><a:tblPr firstRow=\"1\" bandRow=\"1\"><a:tableStyleId>", kTableStyleId,
       "</a:tableStyleId></a:tblPr><a:tblGrid>"});
  // Every grid column gets the same width, so the columns add up to cx minus the remainder.
  for (uint64_t col = 0; col < request.cols; ++col) out += xml::concat({"<a:gridCol w=\"", width, "\"/>"});
  out += "</a:tblGrid>";
  // Cells are written row by row, each looked up in the map by its (row, col) pair.
  for (uint64_t row = 0; row < request.rows; ++row) {
    out += xml::concat({"<a:tr h=\"", height, "\">"});
    for (uint64_t col = 0; col < request.cols; ++col) {
      out += "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/>";
      const auto text = texts.find({row, col});
      // A cell with no entry gets a single paragraph holding one empty run.
      out += text == texts.end() ? std::string(kEmptyCellParagraph) : text::replacement_paragraphs_xml(text->second);
      out += "</a:txBody><a:tcPr/></a:tc>";
    }
    out += "</a:tr>";
  }
  out += "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
  return out;
}

// The shape tree end is checked before the table XML is built, so a slide without it throws
// without that work.
std::string add_table_to_slide_xml(std::string_view slide_xml, uint64_t shape_id, const TableRequest& request) {
  package::require_shape_tree_end(slide_xml);
  return package::insert_into_shape_tree(slide_xml, table_shape_xml(shape_id, request));
}

TableAddSummary add_slide_table_impl(const std::string& input, const std::string& output, uint64_t slide_index,
                                     const TableRequest& request) {
  // The request is validated before the slide edit is opened, so a bad request fails before any
  // file is read or written.
  check_request(request);
  package::SlideEdit edit = package::open_slide_edit(input, output, slide_index);
  // The new table comes after every table the slide summary lists, read as
  // it reads the slide (bytes that are not UTF-8 replaced).
  const uint64_t table_index =
      xml::is_valid_utf8(edit.slide_xml)
          ? xml::count_closed_elements(edit.slide_xml, "a:tbl")
          : xml::count_closed_elements(xml::utf8_lossy(edit.slide_xml), "a:tbl");
  // Ids come from the original slide XML, so the new frame cannot reuse an existing cNvPr id.
  const uint64_t shape_id = shapes::next_shape_id(xml::max_cnvpr_id(edit.slide_xml));
  std::string new_xml =
      about_part(edit.slide_part, [&] { return add_table_to_slide_xml(edit.slide_xml, shape_id, request); });
  // Only the slide XML is new; the part count and VBA flag of the summary come from the written
  // package.
  const package::PackageFacts facts = package::write_slide_edit(edit, output, std::move(new_xml));
  return {output,  slide_index,  edit.slide_part,   table_index,    shape_id,
          request.rows, request.cols, facts.part_count, facts.has_vba};
}

}  // namespace velmora::table
