// update.h - writing cell values into one sheet of a workbook package held in memory.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <string_view>
#include <vector>

#include "json/record.h"
#include "workbook/sheet_update.h"
#include "workbook/update_plan.h"
#include "zip/reader.h"
#include "zip/sink.h"

namespace velmora::workbook {

/// The package `xlsx` with `updates` written into the worksheet named `sheet_name` (exact,
/// case-sensitive), as new package bytes. The sheet part is always written anew, the
/// shared-string part when its items or counts change; both keep their entry's compression
/// method and date. Every other entry is copied raw. Throws the plan's InvalidInput errors
/// first, then Zip for an unreadable archive, InvalidInput "workbook part is missing",
/// "sheet {} was not found", "sheet {} relationship is missing", "sheet part {} is
/// missing", the worksheet rewrite's errors, and Xml for malformed workbook, worksheet or
/// shared-string XML.
std::string update_workbook_cells(std::string_view xlsx, std::string_view sheet_name,
                                  const std::vector<WorkbookCellUpdate>& updates);

/// How update_workbook reads and changes a workbook.
struct WorkbookUpdateOptions {
  SheetRules rules;
  /// Texts and formulas within the lengths spreadsheet applications open (build_update_plan).
  bool application_limits = false;
  /// Set the workbook to calculate on load even when no formula is written or removed.
  bool recalculate = false;
};

/// What update_workbook did.
struct WorkbookUpdateSummary {
  std::string path;               ///< the file written (set by the caller that writes one)
  std::string sheet_name;         ///< the sheet as named
  std::string sheet_part;         ///< the worksheet's part name
  uint64_t cells_written = 0;     ///< cells given a value (each cell once, the last update wins)
  uint64_t cells_cleared = 0;     ///< cells asked to be cleared
  uint64_t formulas_written = 0;  ///< of the cells written, those given a formula
  uint64_t formulas_removed = 0;  ///< updated or cleared cells whose formula went
  uint64_t strings_appended = 0;  ///< new items of the shared-string table
  bool calculate_on_load = false; ///< the workbook's calcPr now says fullCalcOnLoad="1"
  bool calc_chain_removed = false;///< the calculation chain went (it listed a cell whose formula went)
};

constexpr auto record_fields(const WorkbookUpdateSummary*) {
  using S = WorkbookUpdateSummary;
  return std::tuple{json::field("path", &S::path),
                    json::field("sheet_name", &S::sheet_name),
                    json::field("sheet_part", &S::sheet_part),
                    json::field("cells_written", &S::cells_written),
                    json::field("cells_cleared", &S::cells_cleared),
                    json::field("formulas_written", &S::formulas_written),
                    json::field("formulas_removed", &S::formulas_removed),
                    json::field("strings_appended", &S::strings_appended),
                    json::field("calculate_on_load", &S::calculate_on_load),
                    json::field("calc_chain_removed", &S::calc_chain_removed)};
}

/// The workbook `package` with `updates` written into the worksheet named `sheet_name`,
/// written into `sink` (every entry in archive order; the sheet and the parts that change
/// written anew with their entry's compression method and date, every other entry copied
/// raw). Beyond update_workbook_cells: the sheet is read with `options.rules`; when a
/// formula is written or removed (or `options.recalculate`), the workbook part's calcPr
/// gets fullCalcOnLoad="1" (the element created, in its place among the workbook's
/// children, when absent), so that applications compute the formulas, which carry no
/// cached value; and when a cell the calculation chain lists loses its formula, the chain
/// goes with its relationship and content-type override (applications rebuild it, and
/// refuse a chain naming a cell without a formula). Errors as update_workbook_cells.
WorkbookUpdateSummary update_workbook(const zip::Archive& package, zip::Sink& sink, std::string_view sheet_name,
                                    const std::vector<WorkbookCellUpdate>& updates,
                                    const WorkbookUpdateOptions& options);

/// `workbook_xml` with fullCalcOnLoad="1" on its calcPr element (a child of the root),
/// which is created before the first child that follows it in SpreadsheetML's order when
/// there is none. Unchanged when calcPr says so already. Malformed XML throws Xml.
std::string with_calculation_on_load(std::string_view workbook_xml);

/// The relationship id of the sheet named `sheet_name` in the workbook part: the last
/// prefixed attribute with local name "id" of the first `sheet` element whose "name" is
/// exactly `sheet_name`, both unescaped. Throws InvalidInput "sheet {} was not found" when
/// there is no such element or it has no id, Xml for malformed XML.
std::string sheet_relationship_id(std::string_view workbook_xml, std::string_view sheet_name);

}  // namespace velmora::workbook
