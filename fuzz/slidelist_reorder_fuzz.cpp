// slidelist_reorder_fuzz.cpp - the slide list of a package built in memory from an arbitrary presentation part,
// its relationships and slide parts, and the slide id edits (ids read, next id, appended id, reordering), checked
// against a reading of the presentation written from the grammar (xml_reference.h).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "fuzz_support.h"
#include "package/slide_list.h"
#include "slides/reorder.h"
#include "xml_reference.h"
#include "zip/reader.h"
#include "zip/sink.h"
#include "zip/writer.h"

using namespace velmora;
using fuzz::check;
using fuzz::words;
namespace ref = fuzz::reference;

namespace {

constexpr std::string_view kRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="slides/slide1.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="slides/slide2.xml"/>)"
    R"(<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="/ppt/slides/slide10.xml"/>)"
    R"(</Relationships>)";
constexpr uint64_t kLastSlideId = 2147483647;
constexpr std::string_view kSlides = "ppt/slides/slide1.xml ppt/slides/slide2.xml ppt/slides/slide10.xml";

/// The relationship ids of the `sldId` elements, every attribute whose key ends with ":id", unescaped.
std::vector<std::string> listed_ids(const std::vector<ref::Element>& elements) {
  std::vector<std::string> ids;
  for (const ref::Element& e : elements) {
    if (e.local() != "sldId") continue;
    for (const ref::Attr& attr : e.attrs)
      if (attr.key.ends_with(":id")) ids.push_back(ref::unescaped(attr.value));
  }
  return ids;
}

/// The slide id lists (a `sldIdLst` not inside another) and the texts of their entries (their `sldId` children).
std::vector<std::vector<std::string_view>> slide_id_lists(const std::vector<ref::Element>& elements) {
  std::vector<std::vector<std::string_view>> lists;
  size_t list_end = 0, list_depth = 0;
  for (const ref::Element& e : elements) {
    if (e.begin < list_end) {
      if (e.depth == list_depth + 1 && e.local() == "sldId") lists.back().push_back(e.text);
      continue;
    }
    if (e.local() == "sldIdLst") {
      lists.emplace_back();
      list_end = e.end;
      list_depth = e.depth;
    }
  }
  return lists;
}

void check_slide_list(const std::vector<std::string_view>& parts) {
  zip::MemorySink sink;
  zip::Writer writer(sink);
  writer.add_file("ppt/presentation.xml", parts[0], zip::Method::Stored);
  writer.add_file("ppt/_rels/presentation.xml.rels", parts.size() > 1 && !parts[1].empty() ? parts[1] : kRels,
                  zip::Method::Stored);
  std::set<std::string> names;
  for (const std::string& name : words(parts.size() > 2 && !parts[2].empty() ? parts[2] : kSlides)) {
    if (name.find('/') == 0 || !names.insert(name).second) continue;
    if (!fuzz::succeeds([&] { writer.add_file(name, "<p:sld/>", zip::Method::Stored); })) return;
  }
  writer.finish();
  const std::string bytes = sink.take();
  const zip::Archive package = zip::Archive::open_memory(bytes);
  std::vector<std::string> slides;
  if (!fuzz::succeeds([&] { slides = package::slide_parts(package); })) return;
  // Every listed slide is a slide part of the package, each once, and every slide part is listed.
  std::set<std::string> present;
  for (const std::string& name : names)
    if (package::is_slide_part(name)) present.insert(name);
  check(std::set<std::string>(slides.begin(), slides.end()) == present && slides.size() == present.size());
  for (size_t i = 0; i < slides.size(); ++i) check(package::slide_part_at_index(package, i) == slides[i]);
  check(!package::slide_part_at_index(package, slides.size()));
}

/// Reordering: every list gets its entries in the order given, which must name each once; text around the
/// entries stays; an order that changes nothing gives the input back.
void check_reorder(std::string_view xml, const std::vector<std::vector<std::string_view>>& lists,
                   const std::vector<uint64_t>& order) {
  slides::ReorderedSlideIds result;
  try {
    result = slides::reorder_slide_ids(xml, order);
  } catch (const VelmoraError& error) {
    if (lists.empty()) {
      check(error.kind() == ErrorKind::XmlTextDecode);
      return;
    }
    check(error.kind() == ErrorKind::InvalidInput);
    bool some_list_refuses = false;
    for (const auto& list : lists) {
      std::vector<uint64_t> sorted = order;
      std::sort(sorted.begin(), sorted.end());
      bool permutation = sorted.size() == list.size();
      for (size_t i = 0; permutation && i < sorted.size(); ++i) permutation = sorted[i] == i;
      some_list_refuses |= !permutation;
    }
    check(some_list_refuses);
    return;
  }
  check(!lists.empty());
  bool identity = true;
  for (size_t i = 0; i < order.size(); ++i) identity &= order[i] == i;
  check(result.changed == !identity);
  if (!result.changed) {
    check(result.xml == xml);
    return;
  }
  const auto after = ref::elements(result.xml);
  check(after.has_value());
  const auto reordered = slide_id_lists(*after);
  check(reordered.size() == lists.size());
  for (size_t l = 0; l < lists.size(); ++l) {
    check(reordered[l].size() == order.size());
    for (size_t k = 0; k < order.size(); ++k) check(reordered[l][k] == lists[l][order[k]]);
  }
}

}  // namespace

// Sections: presentation XML; its relationships (default: three slides, one by an absolute target); slide part
// names (blank-separated, default the three); the new order (blank-separated indices, default "2 0 1").
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts =
      fuzz::sections(std::string_view(reinterpret_cast<const char*>(data), size));
  check_slide_list(parts);

  const std::string_view xml = parts[0];
  const auto elements = ref::elements(xml);
  if (!elements) return 0;

  // The ids read equal those of the grammar reading.
  const std::vector<std::string> ids = listed_ids(*elements);
  check(package::slide_relationship_ids_in_presentation(xml) == ids);

  // The next slide id is one more than the largest numeric id of a `sldId` (at least 256); the
  // schema's slide ids end at 2147483647, after which none is left.
  uint64_t largest = 255;
  for (const ref::Element& e : *elements) {
    const auto raw = e.raw("id");
    if (e.local() != "sldId" || !raw) continue;
    std::string digits = ref::unescaped(*raw);
    if (digits.starts_with('+')) digits.erase(0, 1);
    if (digits.empty() || digits.size() > 20 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    if (digits.size() == 20 && digits > "18446744073709551615") continue;
    largest = std::max<uint64_t>(largest, std::stoull(digits));
  }
  uint64_t next = 0;
  if (!fuzz::succeeds([&] { next = package::next_slide_id(xml); })) {
    check(largest >= kLastSlideId);
    return 0;
  }
  check(next == largest + 1);

  // Appending an id keeps the document well-formed and lists the new relationship last.
  std::string appended;
  if (fuzz::succeeds([&] { appended = package::append_slide_id(xml, next, "rIdNew"); })) {
    const auto after = ref::elements(appended);
    check(after.has_value());
    std::vector<std::string> expected = ids;
    expected.push_back("rIdNew");
    // A document type declaration's internal subset is not markup either, and
    // the list's place is not looked for outside it: such documents are left out.
    const bool markup_in_text = xml.find("<!DOCTYPE") != std::string_view::npos ||
                                xml.find("<!doctype") != std::string_view::npos;
    if (!markup_in_text) {
      check(listed_ids(*after) == expected);
      // The new id counts: after the last one no id is left.
      if (next >= kLastSlideId) {
        check(!fuzz::succeeds([&] { package::next_slide_id(appended); }));
      } else {
        check(package::next_slide_id(appended) == next + 1);
      }
    }
  }

  std::vector<uint64_t> order;
  for (const std::string& word : words(parts.size() > 3 ? parts[3] : "2 0 1")) {
    if (word.size() < 19 && word.find_first_not_of("0123456789") == std::string::npos) order.push_back(std::stoull(word));
  }
  check_reorder(xml, slide_id_lists(*elements), order);
  return 0;
}
