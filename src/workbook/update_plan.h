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
/// A boolean, written t="b" with the value 1 or 0.
struct Boolean {
  bool value = false;
};
/// A formula without its leading "=", written as the cell's `f` with no cached value.
struct Formula {
  std::string text;
};
/// A string written in the cell itself (t="inlineStr"), whether or not the workbook has a
/// shared-string table.
struct InlineText {
  std::string text;
};

using WorkbookCellValue = std::variant<Number, Text, Clear, Boolean, Formula, InlineText>;

/// One requested change, in the caller's order.
struct WorkbookCellUpdate {
  std::string reference;  ///< as passed: "B7", "$B$7", "b7"
  WorkbookCellValue value;
};

/// A value to write: anything but Clear.
using CellWrite = std::variant<Number, Text, Boolean, Formula, InlineText>;

/// The updates merged: each cell is in at most one of the two, the last update of a cell wins.
struct UpdatePlan {
  std::map<CellKey, CellWrite> values;
  std::set<CellKey> clears;
};

/// Checks and merges `updates` in order. Throws InvalidInput "invalid cell reference: {}"
/// for a reference that does not parse, "cell {} value is not a finite number: {}" for a
/// number that does not read as a finite decimal number, and the refusal of
/// text::check_writable_text for a string holding a character XML cannot carry (U+000B
/// included); a formula is checked the same way ("cell {} formula"), and an empty one
/// throws "cell {} formula is empty". With `application_limits`, and always for inline
/// strings and formulas, a text longer than 32767 UTF-16 code units (a cell's limit in
/// spreadsheet applications, which refuse to open a longer one) throws "cell {} text is
/// longer than 32767 characters", a formula longer than 8192 "cell {} formula is longer
/// than 8192 characters". The first failing update stops the plan.
UpdatePlan build_update_plan(const std::vector<WorkbookCellUpdate>& updates, bool application_limits = false);

/// True when the plan writes a formula into some cell.
bool writes_formulas(const UpdatePlan& plan);

/// True when `text` is a decimal number (optional sign, digits with an optional "." and a
/// digit on at least one side of it, optional exponent) whose value is finite as a double.
/// "inf", "nan" and values beyond the double range (1e400) are not; underflow (1e-400) is.
bool is_finite_number(std::string_view text) noexcept;

}  // namespace velmora::workbook
