// update.h - writing cell values into one sheet of a workbook package held in memory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "workbook/update_plan.h"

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

/// The relationship id of the sheet named `sheet_name` in the workbook part: the last
/// prefixed attribute with local name "id" of the first `sheet` element whose "name" is
/// exactly `sheet_name`, both unescaped. Throws InvalidInput "sheet {} was not found" when
/// there is no such element or it has no id, Xml for malformed XML.
std::string sheet_relationship_id(std::string_view workbook_xml, std::string_view sheet_name);

}  // namespace velmora::workbook
