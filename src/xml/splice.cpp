// splice.cpp - text-level splicing: insert before a closing marker, replace an element.
#include "xml/splice.h"

#include "error.h"
#include "xml/concat.h"
#include "xml/utf8.h"

namespace velmora::xml {

// Throws through throw_xml_text_decode when `marker` does not occur anywhere in `xml`.
void require_closing_marker(std::string_view xml, std::string_view marker) {
  if (xml.find(marker) == std::string_view::npos) throw_xml_text_decode(concat({"expected closing marker ", marker}));
}

std::string insert_before(std::string_view xml, std::string_view marker, std::string_view insertion) {
  // The text is converted before the search, so `at` is an offset in the converted text, which can
  // differ from offsets in `xml` wherever invalid sequences became U+FFFD.
  std::string text = utf8_lossy(xml);
  const size_t at = text.rfind(marker);
  // When the marker is missing, this call throws, so the insert below never receives npos.
  if (at == std::string::npos) require_closing_marker(text, marker);
  text.insert(at, insertion);
  return text;
}

std::string replace_element(std::string_view xml, std::string_view name, std::string_view replacement) {
  const size_t start = xml.find(concat({"<", name}));
  if (start == std::string_view::npos) return std::string(xml);
  const size_t close = xml.find('>', start);
  if (close == std::string_view::npos) return std::string(xml);
  size_t end = close + 1;
  // `close` is at least `start` + 1, so this reads inside the tag. For example, in "<a><b/></a>"
  // with name "b", start is 3 and close is 6, so end is 7 and the result is "<a>", the
  // replacement, then "</a>".
  if (xml[close - 1] != '/') {
    const std::string closing = concat({"</", name, ">"});
    const size_t closing_at = xml.find(closing, close);
    if (closing_at == std::string_view::npos) return std::string(xml);
    end = closing_at + closing.size();
  }
  std::string out;
  // This reserves exactly the final length: the text outside [start, end) plus the replacement.
  out.reserve(xml.size() - (end - start) + replacement.size());
  out.append(xml, 0, start).append(replacement).append(xml, end);
  return out;
}

}  // namespace velmora::xml
