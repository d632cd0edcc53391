// engine_summary.cpp - summaries of a presentation and of its slides, and a
// slide's tables, as Python objects.
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine.h"
#include "error.h"
#include "objects.h"
#include "package/package.h"
#include "package/slide_list.h"
#include "summary/presentation.h"
#include "summary/tables.h"
#include "xml/concat.h"

namespace velmora::engine {
namespace {

// The part of the slide `slide` names: a zero-based position in presentation
// order (an int) or the part name of one of the presentation's slides (a str).
std::string slide_part_of(const zip::Archive& package, const nlohmann::json& slide) {
  if (slide.is_number_integer() && !slide.is_number_unsigned() && slide.get<int64_t>() < 0) {
    throw_invalid_input(xml::concat({"slide index ", std::to_string(slide.get<int64_t>()),
                                     " is negative; slides count from 0"}));
  }
  if (slide.is_number_integer()) {
    const uint64_t index = slide.get<uint64_t>();
    std::optional<std::string> part = package::slide_part_at_index(package, index);
    if (!part) throw_invalid_input(xml::concat({"slide index ", std::to_string(index), " was not found"}));
    return std::move(*part);
  }
  if (slide.is_string()) {
    const std::string& name = slide.get_ref<const std::string&>();
    for (std::string& part : package::slide_parts(package)) {
      if (part == name) return std::move(part);
    }
    throw_invalid_input(xml::concat({"slide part ", name, " was not found"}));
  }
  throw_invalid_input("a slide is a zero-based index (int) or a slide part name (str), not " +
                      slide.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// A presentation's summary whose slides are Python objects already: `slides` (a list, owned)
// takes the place of the summary's empty list of slides. Dropped with the interpreter lock
// held, as the frame drops an outcome.
struct BuiltPresentation {
  summary::PresentationSummary facts;
  PyObject* slides = nullptr;
  BuiltPresentation() = default;
  BuiltPresentation(const BuiltPresentation&) = delete;
  BuiltPresentation& operator=(const BuiltPresentation&) = delete;
  ~BuiltPresentation() { Py_XDECREF(slides); }
};

// The presentation's summary as Python objects. Each slide's objects are built as soon as the
// slide and every one before it are made, with the interpreter lock taken back for it, while
// the second thread goes on with the next slides: built at the end, they would wait for all.
Outcome summarize(const Args& a) {
  auto built = std::make_shared<BuiltPresentation>();
  try {
    native::with_interpreter([&] {
      built->slides = PyList_New(0);
      if (built->slides == nullptr) throw native::PythonErrorSet{};
    });
    built->facts = summary::summarize_presentation(a.text(0), [&](std::span<summary::SlideSummary> slides) {
      native::with_interpreter([&] {
        for (const summary::SlideSummary& slide : slides) {
          PyObject* made = native::build_uncollected(slide);
          const bool added = made != nullptr && PyList_Append(built->slides, made) == 0;
          Py_XDECREF(made);
          if (!added) throw native::PythonErrorSet{};
        }
      });
    });
  } catch (...) {
    native::with_interpreter([&] { Py_CLEAR(built->slides); });
    throw;
  }
  Outcome outcome;
  outcome.record = std::move(built);
  outcome.build = [](const void* kept) -> PyObject* {
    const auto& whole = *static_cast<const BuiltPresentation*>(kept);
    PyObject* out = native::build_uncollected(whole.facts);
    // The record's empty list of slides is replaced in its place by the slides built.
    if (out != nullptr && PyDict_SetItemString(out, "slides", whole.slides) != 0) Py_CLEAR(out);
    return out;
  };
  return outcome;
}

Outcome summarize_slide(const Args& a) {
  const zip::Archive package = package::open_package_for_xml(a.text(0));
  return native::object_result(summary::summarize_slide(package, slide_part_of(package, a.data(1))));
}

Outcome slide_tables(const Args& a) {
  const zip::Archive package = package::open_package_for_xml(a.text(0));
  const std::string part = slide_part_of(package, a.data(1));
  return native::object_result(summary::extract_tables(package::read_required_part(package, part)));
}

constexpr FunctionRow kRows[] = {
    {"summarize", "path", &summarize},
    {"summarize_slide", "path, slide_data", &summarize_slide},
    {"slide_tables", "path, slide_data", &slide_tables},
};

const EngineGroup group("summary", &add_rows<kRows, std::size(kRows)>);

}  // namespace
}  // namespace velmora::engine
