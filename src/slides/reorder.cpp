// reorder.cpp - putting the presentation's slide id list into a given order.
#include "slides/reorder.h"

#include <span>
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

// The `id` of each sldId entry, as written.
std::vector<std::string> entry_ids(const std::vector<std::string_view>& entries) {
  std::vector<std::string> ids;
  ids.reserve(entries.size());
  for (std::string_view entry : entries) ids.push_back(xml::tag_attribute(entry, "id").value_or(""));
  return ids;
}

// Sections (p14:sectionLst in the presentation's extension list) list slide
// ids in presentation order, each section a consecutive run of slides. After
// a reorder they keep their sizes and take the slides in their new order: a
// moved slide joins the section at the place it lands, as when a slide is
// dragged in PowerPoint. Sections that did not list exactly the slides in
// presentation order are left as they are.
std::string reassign_sections(std::string_view xml, const std::vector<std::string>& old_ids,
                              const std::vector<std::string>& new_ids) {
  xml::Reader reader(xml);
  std::vector<xml::Event> listed;  // the sldId tags inside sectionLst, in document order
  size_t section_depth = 0;
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    if (section_depth == 0) {
      if (event.is_start() && event.local_name() == "sectionLst") section_depth = 1;
      continue;
    }
    if (event.is_start()) ++section_depth;
    if (event.is_end()) --section_depth;
    if (event.is_tag() && event.local_name() == "sldId") listed.push_back(event);
  }
  if (listed.size() != old_ids.size()) return std::string(xml);
  for (size_t i = 0; i < listed.size(); ++i) {
    if (xml::tag_attribute(listed[i].raw, "id").value_or("") != old_ids[i]) return std::string(xml);
  }
  std::string out;
  out.reserve(xml.size());
  size_t copied = 0;
  for (size_t i = 0; i < listed.size(); ++i) {
    out.append(xml, copied, listed[i].offset - copied);
    const xml::AttributeUpdate update{"id", new_ids[i]};
    out += xml::rewrite_event_attributes(listed[i], std::span(&update, 1));
    copied = listed[i].offset + listed[i].raw.size();
  }
  out.append(xml, copied);
  return out;
}

}  // namespace

ReorderedSlideIds reorder_slide_ids(std::string_view presentation_xml, const std::vector<uint64_t>& order) {
  xml::Reader reader(presentation_xml);
  std::string out;
  out.reserve(presentation_xml.size());
  bool met_list = false;
  bool changed = false;
  size_t depth = 0;  // inside the slide id list: 1 directly in it
  size_t document_depth = 0;  // outside the list: 1 directly in the root
  std::vector<std::string_view> entries;
  std::vector<std::string> old_ids;
  std::vector<std::string> new_ids;
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    // The presentation's own list is a child of the root; a section's list
    // (p14:sldIdLst, deeper in the extension list) is not a slide order.
    const bool is_list = event.local_name() == "sldIdLst" && document_depth == 1;
    if (depth == 0) {
      if (event.is_end()) --document_depth;
      if (is_list && event.is_tag()) {
        met_list = true;
        entries.clear();
        // An empty-element list holds no slides; it is written as read.
        if (event.is_empty()) changed = write_in_order(entries, order, out) || changed;
        depth = event.is_start() ? 1 : 0;
      } else if (event.is_start()) {
        ++document_depth;
      }
      out += event.raw;
    } else if (depth == 1 && event.is_tag() && event.local_name() == "sldId") {
      // Entries are held back; the text around them is written where it stands.
      entries.push_back(read_entry(presentation_xml, reader, event));
    } else {
      if (event.is_start()) ++depth;
      if (event.is_end() && --depth == 0) {
        const bool reordered = write_in_order(entries, order, out);
        if (reordered && new_ids.empty()) {
          old_ids = entry_ids(entries);
          for (const uint64_t index : order) new_ids.push_back(old_ids[index]);
        }
        changed = reordered || changed;
      }
      out += event.raw;
    }
  }
  if (!met_list) throw_xml_text_decode("presentation has no slide id list");
  if (!changed) return {std::string(presentation_xml), false};
  if (!new_ids.empty()) out = reassign_sections(out, old_ids, new_ids);
  return {std::move(out), true};
}

}  // namespace velmora::slides
