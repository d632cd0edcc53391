// engine_workbook.cpp - workbooks: cell values of every kind SpreadsheetML holds written into a sheet.
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "engine.h"
#include "error.h"
#include "objects.h"
#include "package/package.h"
#include "workbook/update.h"
#include "zip/sink.h"

namespace velmora::engine {
namespace {

// What the engine reads and writes beyond the catalogue's update: rows and cells without a
// reference, formulas overwritten, lengths spreadsheet applications open.
workbook::WorkbookUpdateOptions engine_options(const nlohmann::json& options) {
  // Three rules are set on every call, whatever the caller passes; only "recalculate" is read from
  // the caller's options, and any other key in the object is ignored.
  workbook::WorkbookUpdateOptions result;
  result.rules.positions_from_order = true;
  result.rules.formulas_overwritten = true;
  result.application_limits = true;
  // options_data=None arrives as JSON null and keeps the defaults; a list, string or number is
  // refused.
  if (options.is_object()) {
    if (const auto recalculate = options.find("recalculate"); recalculate != options.end()) {
      if (!recalculate->is_boolean()) throw_invalid_input("options_data recalculate must be a boolean");
      result.recalculate = recalculate->get<bool>();
    }
  } else if (!options.is_null()) {
    throw_invalid_input("options_data must be a dict");
  }
  return result;
}

// A number's text: integers in decimal, floats as the shortest text that reads back as them.
std::string number_text(const std::string& reference, const nlohmann::json& value) {
  // The unsigned test must come first because an unsigned JSON value also passes
  // is_number_integer; for example, 18446744073709551615 read as int64_t would not keep its value.
  if (value.is_number_unsigned()) return std::to_string(value.get<uint64_t>());
  if (value.is_number_integer()) return std::to_string(value.get<int64_t>());
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (!std::isfinite(number)) {
      throw_invalid_input("cell " + reference + " value is not a finite number: " +
                          (std::isnan(number) ? "nan" : number > 0 ? "inf" : "-inf"));
    }
    // With no format given, std::to_chars writes the shortest text that reads back to the same
    // double, so 0.1 gives "0.1". 32 bytes hold any such form.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
  }
  if (value.is_string()) return value.get<std::string>();  // checked as a decimal number by the plan
  throw_invalid_input("cell " + reference + " number must be an int, a float or a str");
}

std::string text_of(const std::string& reference, std::string_view kind, const nlohmann::json& value) {
  if (!value.is_string()) throw_invalid_input("cell " + reference + " " + std::string(kind) + " must be a str");
  return value.get<std::string>();
}

// cells_data: a list of [REF, KIND, VALUE] (lists or tuples; VALUE may be left out for clear), KIND
// one of number, string, inline_string, boolean, formula (its leading "=" optional) and clear.
std::vector<workbook::WorkbookCellUpdate> cell_updates(const nlohmann::json& cells) {
  if (!cells.is_array()) throw_invalid_input("cells_data must be a list of cells");
  std::vector<workbook::WorkbookCellUpdate> updates;
  updates.reserve(cells.size());
  // An item with only two members reads its value as this null. Every kind but clear then fails
  // its own type check, so ["A1", "string"] throws "cell A1 string must be a str".
  const nlohmann::json none;
  for (size_t i = 0; i < cells.size(); ++i) {
    const nlohmann::json& cell = cells[i];
    const std::string where = "cells_data item " + std::to_string(i);
    if (!cell.is_array() || cell.size() < 2 || cell.size() > 3 || !cell[0].is_string() || !cell[1].is_string()) {
      throw_invalid_input(where + " must be [reference, kind, value]");
    }
    // These references point into cells, so they stay valid only while the caller's JSON lives.
    const std::string& reference = cell[0].get_ref<const std::string&>();
    const std::string& name = cell[1].get_ref<const std::string&>();
    const nlohmann::json& given = cell.size() == 3 ? cell[2] : none;
    // The update starts as Clear, so the "clear" kind needs no branch of its own, and a value
    // given with clear is ignored.
    workbook::WorkbookCellUpdate update{reference, workbook::Clear{}};
    if (name == "number") {
      update.value = workbook::Number{number_text(reference, given)};
    } else if (name == "string") {
      update.value = workbook::Text{text_of(reference, name, given)};
    } else if (name == "inline_string") {
      update.value = workbook::InlineText{text_of(reference, name, given)};
    } else if (name == "boolean") {
      if (!given.is_boolean()) throw_invalid_input("cell " + reference + " boolean must be a bool");
      update.value = workbook::Boolean{given.get<bool>()};
    } else if (name == "formula") {
      std::string formula = text_of(reference, name, given);
      // Only one leading "=" is removed: "==A1" is stored as "=A1".
      if (formula.starts_with('=')) formula.erase(0, 1);
      update.value = workbook::Formula{std::move(formula)};
    } else if (name != "clear") {
      throw_invalid_input(where + " has an unknown kind: " + name +
                          " (number, string, inline_string, boolean, formula or clear)");
    }
    // Updates keep the input order, and two updates for one reference are both passed on.
    updates.push_back(std::move(update));
  }
  return updates;
}

Outcome update_workbook_file(const Args& a) {
  // Cells and options are read before anything touches the file system, so bad input throws before
  // the output's parent is prepared or the input is opened. The argument positions follow the
  // signature in kRows.
  const std::vector<workbook::WorkbookCellUpdate> updates = cell_updates(a.data(3));
  const workbook::WorkbookUpdateOptions options = engine_options(a.data(4));
  const std::string& output = a.text(1);
  package::prepare_output_parent(output);
  const zip::Archive input = package::open_package(a.text(0));
  zip::AtomicFileSink sink(output);
  workbook::WorkbookUpdateSummary summary = workbook::update_workbook(input, sink, a.text(2), updates, options);
  // commit is reached only after update_workbook returns, so an exception leaves the sink
  // uncommitted.
  sink.commit();
  summary.path = output;
  return native::object_result(std::move(summary));
}

Outcome update_workbook_bytes(const Args& a) {
  const std::vector<workbook::WorkbookCellUpdate> updates = cell_updates(a.data(2));
  const workbook::WorkbookUpdateOptions options = engine_options(a.data(3));
  // Here a.text(0) holds the xlsx bytes themselves, not a path.
  const zip::Archive input = zip::Archive::open_memory(a.text(0));
  zip::MemorySink sink;
  // The output is expected to be near the input's size, so room for the input plus 1 KiB is
  // reserved up front. The summary update_workbook returns is not used on this path.
  sink.reserve(a.text(0).size() + 1024);
  workbook::update_workbook(input, sink, a.text(1), updates, options);
  return {sink.take(), true};
}

// Each row gives the Python name, the signature text and the handler. The handlers read their
// arguments by the positions this signature lists.
constexpr FunctionRow kRows[] = {
    {"update_workbook", "input, output, sheet_name, cells_data, options_data=None", &update_workbook_file},
    {"update_workbook_bytes", "xlsx, sheet_name, cells_data, options_data=None", &update_workbook_bytes},
};

// Built at static initialisation, this registers the rows under "workbook" with the module's group
// list.
const EngineGroup group("workbook", &add_rows<kRows, std::size(kRows)>);

}  // namespace
}  // namespace velmora::engine
