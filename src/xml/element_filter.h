// element_filter.h - streaming XML with whole elements left out.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "xml/event.h"

namespace velmora::xml {

/// The text left by `drop_elements` and how many elements it left out.
struct FilteredXml {
  std::string xml;
  size_t dropped = 0;
};

/// Streams `xml` and writes every event back unchanged, except that each
/// start or empty-element tag that `drop` accepts is left out together with
/// everything up to its matching end tag. `drop` sees the tags outside the
/// dropped elements only. Input that ends inside a dropped element throws
/// XmlTextDecode `eof_message`; other malformed XML throws Xml.
FilteredXml drop_elements(std::string_view xml, const std::function<bool(const Event& tag)>& drop,
                          std::string_view eof_message);

}  // namespace velmora::xml
