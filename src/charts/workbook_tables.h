// workbook_tables.h - tables of a chart's workbook that follow the chart's data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/cell_reference.h"

namespace velmora::charts {

/// Each table of the sheet `sheet_name` in the workbook package `xlsx` whose range starts at
/// `origin` (the corner of the chart's data: the names' row and the categories' column) is
/// made to cover `origin` to `last`, with one column per entry of `names` (the header texts;
/// an absent entry keeps the column's name). Columns keep their ids, attributes and content
/// in place; extra ones go, new ones get fresh ids. `xlsx` is rewritten when a table changes.
/// Returns the tables changed. Throws Xml for malformed table XML and the errors of reading
/// the workbook part.
uint64_t resize_data_tables(std::string& xlsx, std::string_view sheet_name, workbook::CellKey origin,
                            workbook::CellKey last, const std::vector<std::optional<std::string>>& names);

}  // namespace velmora::charts
