// engine_text.cpp - text: replacement across the runs of each paragraph.
#include <string>
#include <vector>

#include "engine.h"
#include "error.h"
#include "objects.h"
#include "text/cross_run_replace.h"

namespace velmora::engine {
namespace {

using nlohmann::json;

// The reference points into value, so it is valid only while that JSON value lives.
const std::string& text_of(const json& value, const char* what) {
  if (!value.is_string()) throw_invalid_input(std::string(what) + " must be a str, not " + value.type_name());
  return value.get_ref<const std::string&>();
}

/// {search: replacement, ...} (in key order, as the value arrived) or a list
/// of [search, replacement] pairs (in list order).
std::vector<text::TextPair> pairs_of(const json& data) {
  std::vector<text::TextPair> pairs;
  // nlohmann::json keeps object keys sorted, so {"b": "x", "a": "y"} yields the pair for "a"
  // before the pair for "b", whatever order they were written in.
  if (data.is_object()) {
    for (const auto& [search, replacement] : data.items()) {
      pairs.push_back({search, text_of(replacement, "a replacement")});
    }
  } else if (data.is_array()) {
    for (const json& pair : data) {
      // Each item must be a list of exactly two elements, so ["a", "b", "c"] and a bare "a" are
      // both rejected.
      if (!pair.is_array() || pair.size() != 2) {
        throw_invalid_input("replacements must be [search, replacement] pairs");
      }
      pairs.push_back({text_of(pair[0], "a search text"), text_of(pair[1], "a replacement")});
    }
  } else {
    throw_invalid_input(std::string("replacements must be a dict or a list of pairs, not ") + data.type_name());
  }
  return pairs;
}

text::SlideChoice slide_choice_of(const json& value) {
  // Unsigned is checked first, so a value such as 2^63, above the int64_t range, is read whole
  // rather than through get<int64_t>.
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer()) {
    const int64_t index = value.get<int64_t>();
    // For example, -1 is refused here rather than being cast to a huge unsigned index.
    if (index < 0) throw_invalid_input("slide index " + std::to_string(index) + " is negative");
    return static_cast<uint64_t>(index);
  }
  if (value.is_string()) return value.get<std::string>();
  throw_invalid_input(std::string("a slide is an index or a part name, not ") + value.type_name());
}

/// {"slides": null | index | part | [index or part, ...], "notes": bool}; null for the defaults.
text::CrossRunScope scope_of(const json& data) {
  text::CrossRunScope scope;
  if (data.is_null()) return scope;
  if (!data.is_object()) throw_invalid_input(std::string("options must be a dict, not ") + data.type_name());
  for (const auto& [key, value] : data.items()) {
    if (key == "slides") {
      // A null value leaves scope.slides unset, the same as leaving the key out.
      if (value.is_null()) continue;
      // The optional is engaged even when the list is empty, so [] yields an empty list of slides,
      // which differs from null.
      scope.slides.emplace();
      if (value.is_array()) {
        // Each element goes through slide_choice_of, so a nested list or a float fails there.
        for (const json& slide : value) scope.slides->push_back(slide_choice_of(slide));
      } else {
        scope.slides->push_back(slide_choice_of(value));
      }
    } else if (key == "notes") {
      // notes must be a real bool; 0 and 1 are refused.
      if (!value.is_boolean()) throw_invalid_input(std::string("notes must be a bool, not ") + value.type_name());
      scope.notes = value.get<bool>();
    } else {
      // Any other key fails instead of being ignored.
      throw_invalid_input("unknown option " + key);
    }
  }
  return scope;
}

// options_data defaults to None, which scope_of reads as the default scope.
constexpr FunctionRow kRows[] = {
    {"replace_text", "input, output, pairs_data, options_data=None",
     [](const Args& a) {
       return native::object_result(
           text::replace_text_across_runs(a.text(0), a.text(1), pairs_of(a.data(2)), scope_of(a.data(3))));
     }},
};

// Registered during static initialisation, like every group.
const EngineGroup group("text", &add_rows<kRows, std::size(kRows)>);

}  // namespace
}  // namespace velmora::engine
