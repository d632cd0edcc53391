// reorder.cpp - putting the presentation's slide id list into a given order.
#include "slides/reorder.h"

#include <string>
#include <vector>

#include "error.h"
#include "xml/attributes.h"
#include "xml/reader.h"

namespace velmora::slides {
namespace {

// The entries in `order`, after checking that it names each of them once.
// Returns whether the order differs from the document order.
bool write_in_order(const std::vector<std::string_view>& entries, const std::vector<uint64_t>& order,
                    std::string& out) {
  if (order.size() != entries.size()) {
    throw_invalid_input("slide order has " + std::to_string(order.size()) + " entries for " +
                        std::to_string(entries.size()) + " slides");
  }
  std::vector<bool> seen(entries.size(), false);
  bool changed = false;
  for (size_t place = 0; place < order.size(); ++place) {
    const uint64_t index = order[place];
    if (index >= entries.size()) throw_invalid_input("slide order index " + std::to_string(index) + " was not found");
    if (seen[index]) throw_invalid_input("slide order index " + std::to_string(index) + " is duplicated");
    seen[index] = true;
    changed = changed || index != place;
  }
  for (const uint64_t index : order) out += entries[index];
  return changed;
}

// One `sldId` element whose start tag has just been read: its whole text.
std::string_view read_entry(std::string_view xml, xml::Reader& reader, const xml::Event& start) {
  if (start.is_start()) {
    try {
      xml::skip_current_element(reader);
    } catch (const VelmoraError& error) {
      if (error.kind() == ErrorKind::XmlTextDecode) throw_xml_text_decode("unexpected EOF while reading slide id");
      throw;
    }
  }
  return xml.substr(start.offset, reader.position() - start.offset);
}

}  // namespace

ReorderedSlideIds reorder_slide_ids(std::string_view presentation_xml, const std::vector<uint64_t>& order) {
  xml::Reader reader(presentation_xml);
  std::string out;
  out.reserve(presentation_xml.size());
  bool met_list = false;
  bool changed = false;
  size_t depth = 0;  // inside the slide id list: 1 directly in it
  std::vector<std::string_view> entries;
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    const bool is_list = event.local_name() == "sldIdLst";
    if (depth == 0) {
      if (is_list && event.is_tag()) {
        met_list = true;
        entries.clear();
        // An empty-element list holds no slides; it is written as read.
        if (event.is_empty()) changed = write_in_order(entries, order, out) || changed;
        depth = event.is_start() ? 1 : 0;
      }
      out += event.raw;
    } else if (depth == 1 && event.is_tag() && event.local_name() == "sldId") {
      // Entries are held back; the text around them is written where it stands.
      entries.push_back(read_entry(presentation_xml, reader, event));
    } else {
      if (event.is_start()) ++depth;
      if (event.is_end() && --depth == 0) changed = write_in_order(entries, order, out) || changed;
      out += event.raw;
    }
  }
  if (!met_list) throw_xml_text_decode("presentation has no slide id list");
  if (!changed) return {std::string(presentation_xml), false};
  return {std::move(out), true};
}

}  // namespace velmora::slides
