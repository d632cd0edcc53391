// element_filter.cpp - streaming XML with whole elements left out.
#include "xml/element_filter.h"

#include "error.h"
#include "xml/reader.h"
#include "xml/writer.h"

namespace velmora::xml {

FilteredXml drop_elements(std::string_view xml, const std::function<bool(const Event& tag)>& drop,
                          std::string_view eof_message) {
  FilteredXml result;
  // The writer is sized from the input length.
  Writer writer(xml.size());
  Reader reader(xml);
  for (Event event = reader.next(); event.kind != EventKind::Eof; event = reader.next()) {
    if (!event.is_tag() || !drop(event)) {
      writer.write(event);
      continue;
    }
    ++result.dropped;
    // An empty-element tag has no content to skip, so counting it is enough.
    if (event.is_empty()) continue;
    // Nested start and end tags are counted, and every event up to the matching end tag is
    // consumed without being written.
    for (size_t depth = 1; depth > 0;) {
      if (reader.at_end()) throw_xml_text_decode(std::string(eof_message));
      const Event inner = reader.next();
      if (inner.is_start()) ++depth;
      if (inner.is_end()) --depth;
    }
  }
  result.xml = writer.take();
  return result;
}

}  // namespace velmora::xml
