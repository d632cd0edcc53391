// arguments.cpp - reading JSON-text arguments into their shapes.
#include "json/arguments.h"

#include <functional>
#include <limits>
#include <optional>
#include <set>

#include "json/freeform.h"

namespace velmora::json {

namespace {

using nlohmann::json;

// Throws JsonArgumentError with the message; being noreturn lets callers such as expect_i64 end
// without a return statement.
[[noreturn]] void fail(const std::string& message) { throw JsonArgumentError(message); }

// The index is zero-based: the third element of the array is "element 2 of the top-level array".
std::string where(size_t index) { return "element " + std::to_string(index) + " of the top-level array"; }

// Accepts only an array of exactly `arity` elements, so callers may index item[0] to item[arity -
// 1] afterwards; [1, 2, 3] with arity 2 fails and the message quotes the dumped item.
const json& expect_tuple(const json& item, size_t index, size_t arity, const char* shape) {
  if (!item.is_array() || item.size() != arity) {
    fail("invalid type: expected " + std::string(shape) + " at " + where(index) + ", found " + item.dump());
  }
  return item;
}

// nlohmann marks only non-negative integers as unsigned, so -1, 1.5 and "7" are all refused here.
uint64_t expect_u64(const json& value, size_t index, const char* what) {
  if (!value.is_number_unsigned()) {
    fail("invalid type: expected an unsigned integer as " + std::string(what) + " at " + where(index) +
         ", found " + value.dump());
  }
  return value.get<uint64_t>();
}

// Any integer is accepted, but a non-negative one is stored unsigned by the reader and must not
// exceed INT64_MAX: 9223372036854775807 passes, 9223372036854775808 fails; negative integers are
// stored signed and always pass.
int64_t expect_i64(const json& value, size_t index, const char* what) {
  if (value.is_number_integer() &&
      (value.is_number_unsigned() ? value.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max())
                                  : true)) {
    return value.get<int64_t>();
  }
  fail("invalid type: expected a signed 64-bit integer as " + std::string(what) + " at " + where(index) +
       ", found " + value.dump());
}

std::string expect_string(const json& value, size_t index, const char* what) {
  if (!value.is_string()) {
    fail("invalid type: expected a string as " + std::string(what) + " at " + where(index) + ", found " +
         value.dump());
  }
  return value.get<std::string>();
}

// The documents of these arguments nest a few levels at most. Deeper ones are
// refused before parsing: the routines that walk or print a parsed document
// recurse once per level and would run out of stack.
constexpr size_t max_nesting = 128;

// Scans the raw text once, counting opening brackets outside strings; backslash escapes keep a \"
// from ending a string, so brackets inside string text never count. A closer at depth zero is not
// counted, which leaves stray closers for the parser to report. Columns count bytes from 1 and
// restart after each line feed.
void check_nesting(std::string_view text) {
  size_t depth = 0, line = 1, column = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    ++column;
    if (c == '\n') {
      ++line;
      column = 0;
    } else if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // The 129th unclosed bracket fails: "[" repeated 129 times on one line stops at column 129.
      if (++depth > max_nesting) {
        fail("parse error at line " + std::to_string(line) + ", column " + std::to_string(column) +
             ": nesting deeper than " + std::to_string(max_nesting) + " levels");
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
}

// Object members seen so far, one set per open object, to refuse a member
// given twice (the reader would keep the last one silently). Failures name
// the element of a top-level array they lie in.
class DuplicateMemberCheck {
 public:
  // The parser's callback: it is called for each event and always returns true, so every value
  // stays in the result. Each object gets its own set, so [{"a":1},{"a":2}] passes while
  // {"a":1,"a":2} fails.
  bool operator()(int depth, json::parse_event_t event, const json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start:
        open_.emplace_back();
        break;
      case json::parse_event_t::key:
        // A key event only comes inside an object, whose object_start already pushed the set that
        // back() returns.
        if (!open_.back().insert(parsed.get<std::string>()).second) {
          std::string message = "duplicate field `" + parsed.get<std::string>() + "`";
          if (top_level_array_) message += " at " + where(elements_);
          fail(message);
        }
        break;
      case json::parse_event_t::object_end:
        open_.pop_back();
        break;
      case json::parse_event_t::array_start:
        // An array starting at depth 0 is the root itself; only then does a failure name an
        // element.
        if (depth == 0) top_level_array_ = true;
        break;
      case json::parse_event_t::array_end:
      case json::parse_event_t::value:
        break;
    }
    // An element of the top-level array is complete.
    const bool completes = event == json::parse_event_t::value || event == json::parse_event_t::object_end ||
                           event == json::parse_event_t::array_end;
    // A value, object end or array end at depth 1 finishes one child of the root, so elements_ is
    // the zero-based index of the element being read when a duplicate is found.
    if (depth == 1 && completes) ++elements_;
    return true;
  }

 private:
  std::vector<std::set<std::string>> open_;
  bool top_level_array_ = false;
  size_t elements_ = 0;
};

// Checks the nesting before parsing, so text that is too deep never reaches the recursive reader;
// std::ref hands the parser this one checker rather than a copy.
json parse_document_text(std::string_view text) {
  check_nesting(text);
  DuplicateMemberCheck duplicates;
  try {
    return json::parse(text, std::ref(duplicates));
  } catch (const json::exception& error) {
    // Syntax errors and numbers out of range. Drop the library's
    // "[json.exception.parse_error.101] " tag; the rest says what was wrong
    // and, for syntax errors, gives the line and column.
    std::string message = error.what();
    // Only the text up to the first "] " is dropped, and only when the message starts with the
    // library prefix; any other message passes unchanged. A JsonArgumentError thrown by the
    // checker is not a json::exception and leaves this function as it was thrown.
    if (const size_t end = message.find("] "); message.starts_with("[json.exception") && end != std::string::npos) {
      message.erase(0, end + 2);
    }
    fail(message);
  }
}

const json& expect_array(const json& document) {
  if (!document.is_array()) fail("invalid type: expected an array at the top level, found " + document.dump());
  return document;
}

// An absent member and an explicit null both give nullopt; any other non-string, such as 3, fails.
std::optional<std::string> optional_string_member(const json& object, const char* name, size_t index) {
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) {
    fail("invalid type: expected a string or null as `" + std::string(name) + "` at " + where(index) + ", found " +
         found->dump());
  }
  return found->get<std::string>();
}

// Builds the spec in the order type, orient, size, idx; members with other names are never looked
// up.
shapes::PlaceholderShapeSpec placeholder_spec(const json& item, size_t index) {
  if (!item.is_object()) {
    fail("invalid type: expected a placeholder object at " + where(index) + ", found " + item.dump());
  }
  return {optional_string_member(item, "placeholder_type", index),
          optional_string_member(item, "placeholder_orient", index),
          optional_string_member(item, "placeholder_size", index),
          optional_string_member(item, "placeholder_idx", index)};
}

}  // namespace

nlohmann::json parse_json_document(std::string_view text) { return parse_document_text(text); }

// The text is parsed before the parameter name is checked, so bad text is reported even for an
// unknown parameter. In each branch, i counts elements from zero for the messages.
JsonArgument parse_json_argument(std::string_view parameter, std::string_view text) {
  const json document = parse_document_text(text);
  if (parameter == "adjustment_guides_json") {
    AdjustmentGuides guides;
    size_t i = 0;
    for (const json& item : expect_array(document)) {
      expect_tuple(item, i, 2, "a [name, value] pair");
      guides.emplace_back(expect_string(item[0], i, "the guide name"), expect_i64(item[1], i, "the guide value"));
      ++i;
    }
    return guides;
  }
  if (parameter == "cell_texts_json") {
    CellTexts cells;
    size_t i = 0;
    for (const json& item : expect_array(document)) {
      expect_tuple(item, i, 3, "a [row, column, text] triple");
      cells.push_back({expect_u64(item[0], i, "the row"), expect_u64(item[1], i, "the column"),
                       expect_string(item[2], i, "the text")});
      ++i;
    }
    return cells;
  }
  if (parameter == "cells_json") {
    WorkbookCellTriples cells;
    size_t i = 0;
    for (const json& item : expect_array(document)) {
      expect_tuple(item, i, 3, "a [reference, kind, value] triple");
      cells.push_back({expect_string(item[0], i, "the reference"), expect_string(item[1], i, "the kind"),
                       expect_string(item[2], i, "the value")});
      ++i;
    }
    return cells;
  }
  // The whole document is passed on, and its shape is checked by parse_freeform_path_operations,
  // not here.
  if (parameter == "operations_json") return parse_freeform_path_operations(document);
  if (parameter == "placeholders_json") {
    PlaceholderShapeSpecs specs;
    size_t i = 0;
    // The post-increment gives each element its zero-based index.
    for (const json& item : expect_array(document)) specs.push_back(placeholder_spec(item, i++));
    return specs;
  }
  // Reached only when no branch matched the parameter name.
  fail("no JSON shape is known for `" + std::string(parameter) + "`");
}

}  // namespace velmora::json
