// content_types_fuzz.cpp - looks up and adds content types in an arbitrary "[Content_Types].xml" and checks the
// answers and the rewritten text against a reading of the document written from the grammar (xml_reference.h).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "fuzz_support.h"
#include "package/content_types.h"
#include "xml/escape.h"
#include "xml/reader.h"
#include "xml/utf8.h"
#include "xml_reference.h"

using namespace velmora;
using fuzz::check;
namespace ref = fuzz::reference;

namespace {

constexpr std::string_view kPartName = "/ppt/slides/slide9.xml";
constexpr std::string_view kContentType = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
constexpr std::string_view kExtension = "png";

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

/// Text a caller can pass: UTF-8 of XML characters (the module takes Python strings, which hold no others, and
/// refuses control characters before they reach these routines).
bool caller_text(std::string_view text) {
  return ref::ReferenceReading(std::string("<a b=\"x\">") + std::string(text) + "</a>", true).run() &&
         text.find_first_of("<&") == std::string_view::npos;
}

/// The unescaped values of `key` on the elements named `local`.
std::vector<std::string> values_of(const std::vector<ref::Element>& elements, std::string_view local,
                                   std::string_view key) {
  std::vector<std::string> out;
  for (const ref::Element& element : elements) {
    if (element.local() != local) continue;
    for (const ref::Attr& attr : element.attrs) {
      const size_t colon = attr.key.rfind(':');
      if ((colon == std::string_view::npos ? attr.key : attr.key.substr(colon + 1)) == key) {
        out.push_back(ref::unescaped(attr.value));
      }
    }
  }
  return out;
}

/// Where new elements go: before the root's "</Types>" when the text reads
/// to its end (so never into a comment after the root), else before the
/// last "</Types>"; absent when there is no such place.
std::optional<size_t> types_close(std::string_view xml) {
  ref::ReferenceReading reading(xml, false);
  if (reading.run()) {
    std::optional<size_t> close;
    size_t depth = 0;
    for (const ref::Token& token : reading.tokens) {
      if (token.kind == ref::Kind::Start) ++depth;
      if (token.kind == ref::Kind::End && --depth == 0) {
        close.reset();
        if (token.name == "Types") close = token.begin;
      }
    }
    return close;
  }
  const size_t close = xml.rfind("</Types>");
  return close == std::string_view::npos ? std::nullopt : std::optional<size_t>(close);
}

/// `after` is `before` unchanged, or `before` with one element inserted where
/// its "</Types>" begins; returns the inserted text (empty when unchanged).
/// Text that is not UTF-8 is written with U+FFFD for each ill-formed sequence.
std::string_view inserted(std::string_view raw_before, std::string_view after) {
  if (after == raw_before) return {};
  const std::string lossy = xml::utf8_lossy(raw_before);
  const std::string_view before = lossy;
  const std::optional<size_t> found = types_close(before);
  check(found.has_value() && after.size() > before.size());
  const size_t close = *found;
  const size_t added = after.size() - before.size();
  check(after.substr(0, close) == before.substr(0, close) && after.substr(close + added) == before.substr(close));
  return after.substr(close, added);
}

/// True when an element named `element` (local name) holds `key` (local name) with `value`, letter case
/// aside, in any form XML allows: the declaration the ensuring routines look for besides the text
/// `key="value"`. Read as far as the tokenizer reads (xml_tokenizer_fuzz checks it against the grammar).
bool declares(std::string_view xml, std::string_view element, std::string_view key, std::string_view value) {
  xml::Reader reader(xml);
  try {
    for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
      if (!event.is_tag() || event.local_name() != element) continue;
      for (const xml::Attribute& attribute : event.attributes()) {
        if (xml::local_name(attribute.key) != key) continue;
        const std::optional<std::string> text = xml::unescape(attribute.value);
        if (text && lower(*text) == lower(value)) return true;
      }
    }
  } catch (const VelmoraError&) {
  }
  return false;
}

/// The ensuring routines: a declaration already there (its attribute text found, letter case aside, or the
/// attribute read as XML) leaves the text as it is; otherwise exactly one element is added before the last "</Types>", which reads back with the
/// values given, keeps well-formed input well-formed and makes a second call change nothing.
template <class Ensure>
void check_ensure(std::string_view xml, std::string_view key, std::string_view value, std::string_view content_type,
                  std::string_view element_name, Ensure ensure) {
  std::string out;
  const std::string declared = std::string(key) + "=\"" + std::string(value) + "\"";
  const bool has_close = types_close(xml).has_value();
  const bool present = lower(xml).find(lower(declared)) != std::string::npos || declares(xml, element_name, key, value);
  try {
    out = ensure(xml, value, content_type);
  } catch (const VelmoraError& error) {
    check(error.kind() == ErrorKind::InvalidInput && !present && !has_close);
    return;
  }
  check(has_close || present);
  const std::string_view added = inserted(xml, out);
  check(added.empty() == present);
  if (added.empty() || !caller_text(value) || !caller_text(content_type)) return;
  const auto element = ref::elements(added);
  check(element && element->size() == 1 && (*element)[0].local() == element_name);
  check(values_of(*element, element_name, key) == std::vector<std::string>{std::string(value)});
  check(values_of(*element, element_name, "ContentType") == std::vector<std::string>{std::string(content_type)});
  // In a well-formed document the new element is a child of the root, where a reader finds it.
  if (ref::well_formed(xml)) {
    const auto after = ref::elements(out);
    check(after.has_value());
    bool declared_in_root = false;
    for (const ref::Element& e : *after) {
      declared_in_root |= e.depth == 2 && e.begin == static_cast<size_t>(added.data() - out.data());
    }
    check(declared_in_root);
  }
  // The value is declared now: asked again, nothing changes (unless it needed escaping, which the text test misses).
  if (value.find_first_of("\"'>") == std::string_view::npos) check(ensure(out, value, content_type) == out);
}

}  // namespace

// Sections: content types XML, part name, content type, extension (defaults above when left out or empty).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts =
      fuzz::sections(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto section = [&](size_t i, std::string_view fallback) {
    return parts.size() > i && !parts[i].empty() ? parts[i] : fallback;
  };
  const std::string_view xml = parts[0];
  const std::string_view part_name = section(1, kPartName);
  const std::string_view content_type = section(2, kContentType);
  const std::string_view extension = section(3, kExtension);

  // The look-up gives the first Override naming the part (a "/" put in front when missing).
  const std::optional<std::string> found = package::find_content_type_override(xml, part_name);
  if (const auto elements = ref::elements(xml)) {
    const std::string absolute = part_name.starts_with('/') ? std::string(part_name) : "/" + std::string(part_name);
    std::optional<std::string> expected;
    for (const ref::Element& element : *elements) {
      if (element.local() != "Override") continue;
      const std::vector<std::string> names = values_of({element}, "Override", "PartName");
      if (names.empty() || names.back() != absolute) continue;
      const std::vector<std::string> types = values_of({element}, "Override", "ContentType");
      expected = types.empty() ? std::string() : types.back();
      break;
    }
    check(found == expected);
  }

  check_ensure(xml, "Extension", extension, content_type, "Default", package::ensure_default_content_type);
  check_ensure(xml, "PartName", part_name, content_type, "Override", package::ensure_content_type_override);

  // Appending writes the values as passed before the last "</Types>", or refuses with the closing marker named.
  try {
    const std::string out = package::append_content_type_override(xml, part_name, content_type);
    const std::string element =
        "<Override PartName=\"" + std::string(part_name) + "\" ContentType=\"" + std::string(content_type) + "\"/>";
    check(inserted(xml, out) == element);
  } catch (const VelmoraError& error) {
    check(error.kind() == ErrorKind::XmlTextDecode && std::string_view(error.what()).ends_with("expected closing marker </Types>") &&
          !types_close(xml));
  }
  return 0;
}
