// summary_json_fuzz.cpp - summarises an arbitrary slide, with its relationships and notes, in a package built in memory, and checks the pretty JSON that the summary writes.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "fuzz_support.h"
#include "json/pretty_writer.h"
#include "summary/presentation.h"
#include "summary/records.h"
#include "summary/slide_text.h"
#include "zip/reader.h"
#include "zip/sink.h"
#include "zip/writer.h"

using namespace velmora;
using fuzz::check;

namespace {

constexpr std::string_view kSlidePart = "ppt/slides/slide1.xml";
constexpr std::string_view kNotesLink =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesSlide" )"
    R"(Target="../notesSlides/notesSlide1.xml"/></Relationships>)";

/// A package of the sections: the slide, its relationship part (one link to
/// the notes when left empty) and the notes slide.
std::string package_of(const std::vector<std::string_view>& parts) {
  zip::MemorySink sink;
  zip::Writer writer(sink);
  writer.add_file(kSlidePart, parts[0], zip::Method::Stored);
  const std::string_view rels = parts.size() > 1 && !parts[1].empty() ? parts[1] : kNotesLink;
  writer.add_file("ppt/slides/_rels/slide1.xml.rels", rels, zip::Method::Stored);
  if (parts.size() > 2) writer.add_file("ppt/notesSlides/notesSlide1.xml", parts[2], zip::Method::Stored);
  writer.finish();
  return sink.take();
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? "\n" : "") + lines[i];
  return text;
}

/// The JSON is one document of valid UTF-8 in exactly the layout of a
/// two-space pretty print, and says what the records hold.
void check_json(const std::string& text, const summary::SlideSummary& slide) {
  nlohmann::ordered_json document;
  try {
    document = nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::json::exception&) {
    check(false);
  }
  check(document.dump(2) == text);
  const nlohmann::ordered_json& written = document["slides"].at(0);
  check(document["slide_count"] == 1 && written["part"] == kSlidePart);
  check(written["texts"] == slide.texts && written["notes"] == slide.notes);
  check(written["shapes"].size() == slide.shapes.size() && written["tables"].size() == slide.tables.size());
  for (size_t i = 0; i < slide.shapes.size(); ++i) {
    check(written["shapes"][i]["text"] == joined(slide.shapes[i].paragraphs));
    check(written["shapes"][i]["children"].size() == slide.shapes[i].children.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts =
      fuzz::sections(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string bytes = package_of(parts);
  const zip::Archive package = zip::Archive::open_memory(bytes);
  summary::PresentationSummary presentation;
  presentation.path = "fuzz.pptx";
  try {
    presentation.slides.push_back(summary::summarize_slide(package, std::string(kSlidePart)));
  } catch (const VelmoraError& error) {
    // Malformed XML never fails a summary; only a refusal of the input may.
    check(error.kind() == ErrorKind::InvalidInput);
    return 0;
  }
  presentation.slide_count = 1;
  const summary::SlideSummary& slide = presentation.slides.front();
  check(slide.texts == summary::extract_text_runs(parts[0]));
  json::PrettyWriter out;
  write_json(out, presentation);
  check_json(out.take(), slide);
  return 0;
}
