// update_plan.h - the cell updates a caller asks for, checked and merged into one plan.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "workbook/cell_reference.h"

namespace velmora::workbook {

/// A number, written exactly as the caller gave it.
struct Number {
  std::string text;
};
/// A string, written as a shared string or an inline string.
struct Text {
  std::string text;
};
/// The cell is kept without content.
struct Clear {};

using WorkbookCellValue = std::variant<Number, Text, Clear>;

/// One requested change, in the caller's order.
struct WorkbookCellUpdate {
  std::string reference;  ///< as passed: "B7", "$B$7", "b7"
  WorkbookCellValue value;
};

/// A value to write: a Number or a Text.
using CellWrite = std::variant<Number, Text>;

/// The updates merged: each cell is in at most one of the two, the last update of a cell wins.
struct UpdatePlan {
  std::map<CellKey, CellWrite> values;
  std::set<CellKey> clears;
};

/// Checks and merges `updates` in order. Throws InvalidInput "invalid cell reference: {}"
/// for a reference that does not parse, "cell {} value is not a finite number: {}" for a
/// number that does not read as a finite decimal number, and the refusal of
/// text::check_writable_text for a string holding a character XML cannot carry (U+000B
/// included). The first failing update stops the plan.
UpdatePlan build_update_plan(const std::vector<WorkbookCellUpdate>& updates);

/// True when `text` is a decimal number (optional sign, digits with an optional "." and a
/// digit on at least one side of it, optional exponent) whose value is finite as a double.
/// "inf", "nan" and values beyond the double range (1e400) are not; underflow (1e-400) is.
bool is_finite_number(std::string_view text) noexcept;

}  // namespace velmora::workbook
