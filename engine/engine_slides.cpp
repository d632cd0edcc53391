// engine_slides.cpp - slides as a whole: duplication, one slide or many in one pass.
#include <optional>
#include <string>
#include <vector>

#include "engine.h"
#include "error.h"
#include "objects.h"
#include "slides/deep_duplicate.h"
#include "xml/concat.h"

namespace velmora::engine {
namespace {

using Json = nlohmann::json;

// A Python int arrives as a signed or an unsigned JSON number, by its value.
std::optional<uint64_t> non_negative(const Json& value) {
  if (value.is_number_unsigned()) return value.get<uint64_t>();
  if (value.is_number_integer() && value.get<int64_t>() >= 0) return static_cast<uint64_t>(value.get<int64_t>());
  return std::nullopt;
}

// A slide named by its index in presentation order (an int, or {"index": n})
// or by its part name (a str, or {"part": name}).
slides::SlideChoice slide_choice(const Json& value) {
  const Json* chosen = &value;
  if (value.is_object()) {
    if (value.size() == 1 && value.contains("index")) {
      chosen = &value["index"];
      if (!chosen->is_number_integer()) throw_invalid_input("slide index must be an int");
    } else if (value.size() == 1 && value.contains("part")) {
      chosen = &value["part"];
      if (!chosen->is_string()) throw_invalid_input("slide part must be a string");
    } else {
      throw_invalid_input("a slide is given as {\"index\": n} or {\"part\": name}");
    }
  }
  if (const std::optional<uint64_t> index = non_negative(*chosen)) return {index, {}};
  if (chosen->is_number_integer()) {
    throw_invalid_input(xml::concat({"slide index ", std::to_string(chosen->get<int64_t>()),
                                     " is negative; slides count from 0"}));
  }
  if (chosen->is_string()) return {std::nullopt, chosen->get<std::string>()};
  throw_invalid_input("a slide is a zero-based index (int) or a slide part name (str), not " +
                      chosen->dump(-1, ' ', false, Json::error_handler_t::replace));
}

slides::DuplicatePlacement placement_of(const Json& options) {
  slides::DuplicatePlacement placement;
  if (options.is_null()) return placement;
  if (!options.is_object()) throw_invalid_input("duplicate_slide options must be a dict");
  for (const auto& [key, value] : options.items()) {
    if (key != "position") throw_invalid_input(xml::concat({"unknown duplicate_slide option: ", key}));
    if (value.is_null()) continue;
    placement.index = non_negative(value);
    if (!placement.index) throw_invalid_input("position must be a non-negative integer or None");
  }
  return placement;
}

// One request of duplicate_slides: a slide, or {"slide": slide, "position": n or None}.
slides::DuplicateRequest request_of(const Json& item) {
  if (item.is_object() && item.contains("slide")) {
    Json options = item;
    options.erase("slide");
    return {slide_choice(item["slide"]), placement_of(options)};
  }
  return {slide_choice(item), {}};
}

std::vector<slides::DuplicateRequest> requests_of(const Json& list) {
  if (!list.is_array()) throw_invalid_input("slides to duplicate are given as a list");
  std::vector<slides::DuplicateRequest> requests;
  requests.reserve(list.size());
  for (const Json& item : list) requests.push_back(request_of(item));
  return requests;
}

constexpr FunctionRow kRows[] = {
    {"duplicate_slide", "input, output, slide_data, options_data",
     [](const Args& a) {
       return native::object_result(
           slides::duplicate_slide_deep(a.text(0), a.text(1), slide_choice(a.data(2)), placement_of(a.data(3))));
     }},
    {"duplicate_slides", "input, output, slides_data",
     [](const Args& a) {
       return native::object_result(slides::duplicate_slides_deep(a.text(0), a.text(1), requests_of(a.data(2))));
     }},
};

const EngineGroup group("slides", &add_rows<kRows, std::size(kRows)>);

}  // namespace
}  // namespace velmora::engine
