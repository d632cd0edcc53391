// arguments_json_fuzz.cpp - reads the five small JSON-text arguments (guides, cell texts, workbook cells, freeform
// operations, placeholders) and compares accept/reject and the values read with a rule written here from their
// documented shapes; what is read, written back as JSON, reads again to the same values.
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "error.h"
#include "fuzz_support.h"
#include "json/arguments.h"

using namespace velmora;
using fuzz::check;
using Json = nlohmann::json;

namespace {

// Objects and arrays count together toward this depth, so the 129th nested opening is refused.
constexpr size_t kMaxNesting = 128;

/// Finds what the parser alone does not refuse: a member given twice in one
/// object, and nesting deeper than the arguments allow.
struct StrictnessScan : nlohmann::json_sax<Json> {
  // There is one key set for each open object, so a name counts as a duplicate only within its own
  // object. The same name in a sibling or nested object is allowed.
  std::vector<std::set<std::string>> objects;
  size_t depth = 0;
  bool refused = false;

  // The depth rises before the comparison, and a refusal is never cleared. Returning false makes
  // sax_parse stop and report failure.
  bool open() {
    if (++depth > kMaxNesting) refused = true;
    return !refused;
  }
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    objects.emplace_back();
    return open();
  }
  bool key(string_t& name) override {
    // A second insert of the same name fails, so {"a":1,"a":2} is refused.
    if (!objects.back().insert(name).second) refused = true;
    return !refused;
  }
  bool end_object() override {
    objects.pop_back();
    --depth;
    return true;
  }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override {
    --depth;
    return true;
  }
  // Returning false makes sax_parse return false on a syntax error, so malformed text never
  // reaches by_rule.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

// Only integers in int64_t range pass. 1.0 is a float and is rejected, and 9223372036854775808 is
// stored as unsigned above the maximum, so it is rejected too.
std::optional<int64_t> as_i64(const Json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
    return std::nullopt;
  }
  return value.get<int64_t>();
}

/// The rule: the value each argument's documented shape gives, or nothing.
std::optional<json::JsonArgument> by_rule(std::string_view parameter, const Json& doc) {
  // A top-level value that is not an array is refused for every parameter, and so is any parameter
  // name not listed below.
  if (!doc.is_array()) return std::nullopt;
  const auto tuple = [](const Json& item, size_t arity) { return item.is_array() && item.size() == arity; };
  if (parameter == "adjustment_guides_json") {
    json::AdjustmentGuides guides;
    for (const Json& item : doc) {
      if (!tuple(item, 2) || !item[0].is_string() || !as_i64(item[1])) return std::nullopt;
      guides.emplace_back(item[0].get<std::string>(), *as_i64(item[1]));
    }
    return guides;
  }
  if (parameter == "cell_texts_json") {
    json::CellTexts cells;
    for (const Json& item : doc) {
      // Rows and columns must be JSON integers that are zero or above, since only those parse as
      // unsigned. -1 is a signed integer and refuses the item.
      if (!tuple(item, 3) || !item[0].is_number_unsigned() || !item[1].is_number_unsigned() || !item[2].is_string()) {
        return std::nullopt;
      }
      cells.push_back({item[0].get<uint64_t>(), item[1].get<uint64_t>(), item[2].get<std::string>()});
    }
    return cells;
  }
  if (parameter == "cells_json") {
    json::WorkbookCellTriples cells;
    for (const Json& item : doc) {
      // All three members must be strings; unlike the engine's cells_data, the kind's text is not
      // checked here.
      if (!tuple(item, 3) || !item[0].is_string() || !item[1].is_string() || !item[2].is_string()) return std::nullopt;
      cells.push_back({item[0].get<std::string>(), item[1].get<std::string>(), item[2].get<std::string>()});
    }
    return cells;
  }
  if (parameter == "operations_json") {
    json::FreeformPathOperations operations;
    for (const Json& item : doc) {
      if (!item.is_object() || !item.contains("type") || !item["type"].is_string()) return std::nullopt;
      const std::string type = item["type"].get<std::string>();
      // A close takes no coordinates, and any other members are ignored; it is recorded with 0 for
      // x and y.
      if (type == "close") {
        operations.push_back({shapes::PathCommand::Close, 0, 0});
        continue;
      }
      if (type != "move_to" && type != "line_to") return std::nullopt;
      // Moves and lines need integer x and y in int64_t range; members other than type, x and y
      // are ignored.
      if (!item.contains("x") || !item.contains("y") || !as_i64(item["x"]) || !as_i64(item["y"])) return std::nullopt;
      operations.push_back({type == "move_to" ? shapes::PathCommand::MoveTo : shapes::PathCommand::LineTo,
                            *as_i64(item["x"]), *as_i64(item["y"])});
    }
    return operations;
  }
  if (parameter == "placeholders_json") {
    json::PlaceholderShapeSpecs specs;
    for (const Json& item : doc) {
      if (!item.is_object()) return std::nullopt;
      std::optional<std::string> members[4];
      const char* names[4] = {"placeholder_type", "placeholder_orient", "placeholder_size", "placeholder_idx"};
      for (int i = 0; i < 4; ++i) {
        // A member that is null counts as absent, while a member of any other non-string type
        // refuses the item.
        if (!item.contains(names[i]) || item[names[i]].is_null()) continue;
        if (!item[names[i]].is_string()) return std::nullopt;
        members[i] = item[names[i]].get<std::string>();
      }
      specs.push_back({members[0], members[1], members[2], members[3]});
    }
    return specs;
  }
  return std::nullopt;  // no such argument
}

/// The value written back in the argument's JSON form.
Json written(const json::JsonArgument& value) {
  // Each variant is written back in its input shape. Placeholder members that are absent are left
  // out, so an absent member and a null member write the same.
  Json out = Json::array();
  if (const auto* guides = std::get_if<json::AdjustmentGuides>(&value)) {
    for (const auto& [name, number] : *guides) out.push_back({name, number});
  } else if (const auto* cells = std::get_if<json::CellTexts>(&value)) {
    for (const auto& cell : *cells) out.push_back({cell.row, cell.col, cell.text});
  } else if (const auto* triples = std::get_if<json::WorkbookCellTriples>(&value)) {
    for (const auto& triple : *triples) out.push_back({triple[0], triple[1], triple[2]});
  } else if (const auto* operations = std::get_if<json::FreeformPathOperations>(&value)) {
    for (const auto& operation : *operations) {
      if (operation.command == shapes::PathCommand::Close) {
        out.push_back({{"type", "close"}});
      } else {
        out.push_back({{"type", operation.command == shapes::PathCommand::MoveTo ? "move_to" : "line_to"},
                       {"x", operation.x},
                       {"y", operation.y}});
      }
    }
  } else if (const auto* specs = std::get_if<json::PlaceholderShapeSpecs>(&value)) {
    for (const auto& spec : *specs) {
      Json item = Json::object();
      if (spec.placeholder_type) item["placeholder_type"] = *spec.placeholder_type;
      if (spec.placeholder_orient) item["placeholder_orient"] = *spec.placeholder_orient;
      if (spec.placeholder_size) item["placeholder_size"] = *spec.placeholder_size;
      if (spec.placeholder_idx) item["placeholder_idx"] = *spec.placeholder_idx;
      out.push_back(item);
    }
  }
  return out;
}

}  // namespace

// Input: the parameter name, a line feed, then the JSON text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t line_end = input.find('\n');
  const std::string_view parameter = input.substr(0, line_end);
  // Without a line feed the whole input is the parameter name and the JSON text is empty, which
  // neither side accepts.
  const std::string_view text = line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);
  if (parameter == "edits_json") return 0;  // edits_batch_fuzz reads these

  std::optional<json::JsonArgument> read;
  try {
    read = json::parse_json_argument(parameter, text);
  } catch (const json::JsonArgumentError&) {
    // The only refusal these arguments have; anything else thrown crashes the run.
  }

  StrictnessScan scan;
  // Both a syntax error and a refusal by the scan stop sax_parse. Json::parse then runs only on
  // text with no duplicate members, so it has no duplicate to choose between.
  const bool parses = Json::sax_parse(text, &scan) && !scan.refused;
  std::optional<json::JsonArgument> expected;
  if (parses) expected = by_rule(parameter, Json::parse(text));
  // Acceptance must agree both ways: the parser and the rule accept and refuse the same texts.
  check(read.has_value() == expected.has_value());
  if (!read) return 0;
  // The values are compared through their written JSON, which gives both sides one form.
  check(written(*read) == written(*expected));

  // Written back and read again, the value is the same.
  const std::string again = written(*read).dump();
  // The rewritten text must be read again without a throw; a JsonArgumentError here is not caught,
  // so the run fails.
  check(written(json::parse_json_argument(parameter, again)) == written(*read));
  return 0;
}
