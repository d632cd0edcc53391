// reorder.h - putting the presentation's slide id list into a given order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::slides {

/// The presentation XML with the p:sldId entries of its p:sldIdLst written
/// in `order` (entry k at the place of the k in the order).
struct ReorderedSlideIds {
  std::string xml;
  bool changed = false;  ///< false: the order was 0, 1, ..., N-1 and `xml` is the input unchanged
};

/// Throws InvalidInput "slide order has {} entries for {} slides", "slide
/// order index {} was not found", "slide order index {} is duplicated";
/// XmlTextDecode "presentation has no slide id list", "unexpected EOF while
/// reading slide id"; Xml for malformed XML.
ReorderedSlideIds reorder_slide_ids(std::string_view presentation_xml, const std::vector<uint64_t>& order);

}  // namespace velmora::slides
