// native_core.cpp - the core group: inspection, summaries, slides, text, tables and workbooks.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "frame.h"
#include "json/record.h"
#include "package/inspect.h"
#include "slides/blank.h"
#include "slides/delete.h"
#include "slides/duplicate.h"
#include "summary/presentation.h"
#include "table/cell_text.h"
#include "table/create.h"
#include "text/slide_text_edits.h"
#include "workbook/update.h"

namespace velmora::native {

namespace {

// The build information, its members in name order.
struct BuildInfo {
  // The members are in name order, the same order record_fields lists them in below.
  std::string_view build_profile = "release";
  bool debug_assertions = false;
  std::string_view package = "velmora-py";
  std::string_view version = "0.1.2";
};

// The pointer parameter is never read; its type only picks this overload for BuildInfo. The tuple
// pairs each JSON key with its member pointer.
constexpr auto record_fields(const BuildInfo*) {
  return std::tuple{json::field("build_profile", &BuildInfo::build_profile),
                    json::field("debug_assertions", &BuildInfo::debug_assertions),
                    json::field("package", &BuildInfo::package), json::field("version", &BuildInfo::version)};
}

// The parameter string is empty, so Args goes unused; a default-constructed BuildInfo gives the
// same JSON on every call.
Outcome build_info(const Args&) { return json_result(BuildInfo{}); }

// The frame has checked every kind letter: "n" a number, "s" a string, "e" a clear.
Outcome update_workbook_cells(const Args& a) {
  // Positions differ from most rows: xlsx at 0, sheet_name at 1 and cells_json at 2, so a.text(1)
  // below is the sheet name, not an output path.
  std::vector<workbook::WorkbookCellUpdate> updates;
  for (const auto& [reference, kind, value] : a.parsed<json::WorkbookCellTriples>(2)) {
    // Each cell starts as Clear and is replaced only for "n" or "s", so "e" keeps Clear and drops
    // its value: ["A1", "e", "x"] clears A1 and ignores "x".
    workbook::WorkbookCellValue cell = workbook::Clear{};
    if (kind == "n") cell = workbook::Number{value};
    if (kind == "s") cell = workbook::Text{value};
    // The updates keep the order of the triples in cells_json.
    updates.push_back({reference, std::move(cell)});
  }
  // The second field true marks the result as package bytes rather than JSON text, so the updated
  // XLSX itself is the call's result.
  return {workbook::update_workbook_cells(a.text(0), a.text(1), updates), true};
}

// Given as the row's fourth field, this text follows the signature in the function's
// documentation.
constexpr const char* kUpdateWorkbookCellsDoc =
    "Write `[reference, kind, value]` cells into the named sheet of an XLSX\n"
    "package in place. `kind` is `\"n\"` for a number, `\"s\"` for a string, or\n"
    "`\"e\"` to clear an existing cell (its value is ignored).";

// name, parameters, core operation.
constexpr FunctionRow kRows[] = {
    {"build_info_json", "",
     &build_info},
    {"inspect_package_json", "path",
     [](const Args& a) { return json_result(package::inspect_package(a.text(0))); }},
    {"summarize_presentation_json", "path",
     [](const Args& a) { return json_result(summary::summarize_presentation(a.text(0))); }},
    {"summarize_slide_at_index_json", "path, slide_index",
     [](const Args& a) { return json_result(summary::summarize_slide_at_index(a.text(0), a.u64(1))); }},
    {"roundtrip_package_json", "input, output",
     [](const Args& a) { return json_result(package::roundtrip_package(a.text(0), a.text(1))); }},
    {"add_blank_slide_json", "input, output",
     [](const Args& a) { return json_result(slides::add_blank_slide(a.text(0), a.text(1), std::nullopt)); }},
    {"add_blank_slide_with_layout_json", "input, output, layout_index",
     [](const Args& a) { return json_result(slides::add_blank_slide(a.text(0), a.text(1), a.u64(2))); }},
    {"duplicate_slide_json", "input, output, source_slide_part",
     [](const Args& a) { return json_result(slides::duplicate_slide(a.text(0), a.text(1), a.text(2))); }},
    {"delete_slide_json", "input, output, target_slide_part",
     [](const Args& a) { return json_result(slides::delete_slides(a.text(0), a.text(1), {a.text(2)}, std::nullopt)); }},
    {"delete_slides_json", "input, output, target_slide_parts, ordered_survivor_parts=None",
     [](const Args& a) {
       // ordered_survivor_parts defaults to None and is read as an optional list; the single-slide
       // row above calls the same function with a one-element list and std::nullopt.
       return json_result(slides::delete_slides(a.text(0), a.text(1), a.text_list(2), a.opt_text_list(3)));
     }},
    {"replace_slide_text_json", "input, output, search, replacement",
     [](const Args& a) {
       // std::nullopt takes the place of a slide index, with search and replacement at 2 and 3;
       // the next row reads slide_index at 2 and shifts them to 3 and 4.
       return json_result(text::replace_slide_text_inner(a.text(0), a.text(1), std::nullopt, a.text(2), a.text(3)));
     }},
    {"replace_slide_text_at_index_json", "input, output, slide_index, search, replacement",
     [](const Args& a) {
       return json_result(text::replace_slide_text_inner(a.text(0), a.text(1), a.u64(2), a.text(3), a.text(4)));
     }},
    {"replace_slide_text_run_at_index_json", "input, output, slide_index, run_index, replacement",
     [](const Args& a) {
       return json_result(text::replace_slide_text_run_at_index(a.text(0), a.text(1), a.u64(2), a.u64(3), a.text(4)));
     }},
    {"set_slide_shape_text_at_index_json", "input, output, slide_index, shape_index, replacement",
     [](const Args& a) {
       return json_result(text::set_slide_shape_text_at_index(a.text(0), a.text(1), a.u64(2), a.u64(3), a.text(4)));
     }},
    {"set_slide_shape_paragraph_text_at_index_json", "input, output, slide_index, shape_index, paragraph_index, replacement",
     [](const Args& a) {
       return json_result(text::set_slide_shape_paragraph_text_at_index(a.text(0), a.text(1), a.u64(2), a.u64(3),
                                                                        a.u64(4), a.text(5)));
     }},
    {"replace_table_cell_text_json", "input, output, slide_index, table_index, row_index, col_index, replacement",
     [](const Args& a) {
       // The cell is addressed by four indices, slide, table, row and column, at 2 to 5, with
       // replacement at 6.
       return json_result(
           table::replace_table_cell_text(a.text(0), a.text(1), a.u64(2), a.u64(3), a.u64(4), a.u64(5), a.text(6)));
     }},
    {"add_slide_table_json", "input, output, slide_index, rows, cols, x_emu, y_emu, cx_emu, cy_emu",
     [](const Args& a) {
       // The braces build the table request from rows, cols and the four placement numbers at 3 to
       // 8, with {} for no cell texts; the next row fills that last member from cell_texts_json.
       return json_result(table::add_slide_table_impl(
           a.text(0), a.text(1), a.u64(2), {a.u64(3), a.u64(4), a.u64(5), a.u64(6), a.u64(7), a.u64(8), {}}));
     }},
    {"add_slide_table_with_cell_texts_json", "input, output, slide_index, rows, cols, x_emu, y_emu, cx_emu, cy_emu, cell_texts_json",
     [](const Args& a) {
       return json_result(table::add_slide_table_impl(a.text(0), a.text(1), a.u64(2),
                                                      {a.u64(3), a.u64(4), a.u64(5), a.u64(6), a.u64(7), a.u64(8),
                                                       a.parsed<json::CellTexts>(9)}));
     }},
    {"update_workbook_cells", "xlsx, sheet_name, cells_json",
     &update_workbook_cells, kUpdateWorkbookCellsDoc},
};

}  // namespace

// Builds this group's table once and returns PyModule_AddFunctions's result; -1 on failure ends
// exec_module.
int add_native_core(PyObject* module) {
  return PyModule_AddFunctions(module, method_table<kRows, std::size(kRows)>());
}

}  // namespace velmora::native
