// engine_fill.cpp - a report in one call: a template deck filled from data.
#include <string>

#include "engine.h"
#include "error.h"
#include "fill/fill.h"
#include "objects.h"

namespace velmora::engine {
namespace {

using json = nlohmann::json;

/// {"keep_unknown": bool, "base": folder}; null for the defaults.
fill::FillOptions options_of(const json& data) {
  // A null value keeps every default.
  fill::FillOptions options;
  if (data.is_null()) return options;
  if (!data.is_object()) throw_invalid_input(std::string("options must be a dict, not ") + data.type_name());
  // Each key is checked, and an unknown key is rejected rather than ignored, so a misspelt option
  // fails loudly.
  for (const auto& [key, value] : data.items()) {
    if (key == "keep_unknown") {
      if (!value.is_boolean()) throw_invalid_input(std::string("keep_unknown must be a bool, not ") + value.type_name());
      // The type is checked first, so a value like 1 or "yes" is refused instead of being
      // converted.
      options.keep_unknown = value.get<bool>();
    } else if (key == "base") {
      if (!value.is_string()) throw_invalid_input(std::string("base must be a str, not ") + value.type_name());
      options.base = value.get<std::string>();
    } else {
      throw_invalid_input("unknown fill option " + key);
    }
  }
  return options;
}

// options_data defaults to None, and options_of reads a null value as the defaults.
constexpr FunctionRow kRows[] = {
    {"fill", "input, output, fill_data, options_data=None",
     [](const Args& a) {
       return native::object_result(fill::fill_deck(a.text(0), a.text(1), a.data(2), options_of(a.data(3))));
     }},
};

const EngineGroup group("fill", &add_rows<kRows, std::size(kRows)>);

}  // namespace
}  // namespace velmora::engine
