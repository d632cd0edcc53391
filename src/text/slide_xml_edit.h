// slide_xml_edit.h - what every slide-XML edit returns, and the change states of formatting patches.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::text {

/// The result of a slide-XML edit: the new XML and the number of elements
/// the edit changed (0 when its target does not exist).
struct SlideXmlEdit {
  std::string xml;
  uint64_t count = 0;
};

/// A property change: absent leaves the property unchanged; an engaged
/// empty inner value clears it; an engaged value sets it.
template <class T>
using Change = std::optional<std::optional<T>>;

}  // namespace velmora::text
