// delete_rewrites.cpp - the XML edits of a slide deletion: slide id list, custom shows, sections, relationships,
// content types and hyperlinks to deleted slides.
#include "slides/delete_rewrites.h"

#include <map>

#include "error.h"
#include "xml/attributes.h"
#include "xml/element_filter.h"
#include "xml/escape.h"
#include "xml/reader.h"
#include "xml/writer.h"

namespace velmora::slides {
namespace {

/// One entry of the slide id list: its relationship id and its exact text.
struct SlideIdEntry {
  std::string key;
  std::string_view text;
};

/// The text of the element that `start` opens, up to its matching end tag.
std::string_view element_text(std::string_view xml, xml::Reader& reader, const xml::Event& start) {
  // An empty tag is its own text, so no inner events are read; otherwise the reader is advanced
  // past the whole element, and the caller's reader position moves with it.
  if (start.is_empty()) return start.raw;
  // `depth` counts open elements, starting at 1 for `start`: for
  // `<sldId><extLst></extLst></sldId>` the extLst start makes 2, its end makes 1, and the sldId
  // end makes 0 and returns.
  for (size_t depth = 1; depth > 0;) {
    if (reader.at_end()) throw_xml_text_decode("unexpected EOF while reading slide id");
    const xml::Event inner = reader.next();
    if (inner.is_start()) ++depth;
    // The slice runs from the start tag's offset through the end tag's raw text, so inner markup
    // and whitespace are kept byte for byte.
    if (inner.is_end() && --depth == 0) return xml.substr(start.offset, inner.offset + inner.raw.size() - start.offset);
  }
  return {};
}

// Without an order, the kept entries are written in document order. With one, each listed id
// writes its entry once; erasing it makes a repeated id write nothing, and entries whose key is
// never listed are not written. `by_key` views the strings in `kept`, which must not change
// meanwhile.
void write_kept_entries(xml::Writer& writer, const std::vector<SlideIdEntry>& kept,
                        const std::optional<std::vector<std::string>>& ordered_survivors) {
  if (!ordered_survivors) {
    for (const SlideIdEntry& entry : kept) writer.raw(entry.text);
    return;
  }
  std::map<std::string_view, std::string_view> by_key;
  for (const SlideIdEntry& entry : kept) by_key.emplace(entry.key, entry.text);
  for (const std::string& id : *ordered_survivors) {
    if (auto found = by_key.find(id); found != by_key.end()) {
      writer.raw(found->second);
      by_key.erase(found);
    }
  }
}

/// Streams a presentation part: the slide id list, custom show entries and
/// section entries of deleted slides are left out.
class PresentationRewrite {
 public:
  // `deleted_` and `ordered_` are held by reference, so the caller's objects must outlive `run`.
  PresentationRewrite(std::string_view xml, const package::RelationshipIdSet& deleted,
                      const std::optional<std::vector<std::string>>& ordered)
      : xml_(xml), reader_(xml), writer_(xml.size()), deleted_(deleted), ordered_(ordered) {}

  // The list is recognised only at reader depth 2, as a child of the root. It is rewritten before
  // later events are read, so `deleted_slide_ids_` is only filled for section entries that come
  // after it in the document.
  std::string run() {
    for (xml::Event event = reader_.next(); event.kind != xml::EventKind::Eof; event = reader_.next()) {
      if (event.is_start() && event.local_name() == "sldIdLst" && reader_.depth() == 2) {
        writer_.write(event);
        rewrite_slide_id_list();
      } else if (event.is_tag() && names_deleted_slide(event)) {
        // A matching empty tag is simply not written; for a matching start tag, the rest of its
        // element is skipped as well.
        if (event.is_start()) xml::skip_current_element(reader_);
      } else {
        writer_.write(event);
      }
    }
    return writer_.take();
  }

 private:
  // A custom show's `sld` by relationship id, a section's `sldId` by slide id.
  bool names_deleted_slide(const xml::Event& tag) const {
    const std::string_view name = tag.local_name();
    if (name == "sld") return deleted_.contains(xml::extract_rel_id_from_attributes(tag).value_or(std::string()));
    // Entries inside the slide id list never reach here, because `rewrite_slide_id_list` consumes
    // them. Elsewhere, `sldId` is matched by its raw `id` text, not by relationship id.
    if (name == "sldId") {
      const std::optional<std::string> id = xml::raw_attribute(tag, "id");
      return id && deleted_slide_ids_.contains(*id);
    }
    return false;
  }

  void rewrite_slide_id_list() {
    const size_t list_depth = reader_.depth();
    std::vector<SlideIdEntry> kept;
    for (xml::Event event = reader_.next(); event.kind != xml::EventKind::Eof; event = reader_.next()) {
      // The first end event that drops below `list_depth` is the list's own end tag; the kept
      // entries are written just before it.
      if (event.is_end() && reader_.depth() < list_depth) {
        write_kept_entries(writer_, kept, ordered_);
        writer_.write(event);
        return;
      }
      const size_t entry_depth = event.is_start() ? list_depth + 1 : list_depth;
      if (!event.is_tag() || event.local_name() != "sldId" || reader_.depth() != entry_depth) {
        writer_.write(event);
        continue;
      }
      // The key and the `id` are read from the entry's start event before `element_text` consumes
      // its content.
      std::string key = xml::extract_rel_id_from_attributes(event).value_or(std::string());
      const std::string_view text = element_text(xml_, reader_, event);
      if (deleted_.contains(key)) {
        // The deleted entry's slide id is recorded so that `names_deleted_slide` can later drop
        // section entries naming the same slide.
        if (std::optional<std::string> id = xml::raw_attribute(event, "id")) deleted_slide_ids_.insert(std::move(*id));
      } else {
        kept.push_back({std::move(key), text});
      }
    }
  }

  std::string_view xml_;
  xml::Reader reader_;
  xml::Writer writer_;
  const package::RelationshipIdSet& deleted_;
  const std::optional<std::vector<std::string>>& ordered_;
  // Filled by `rewrite_slide_id_list`, read by `names_deleted_slide`.
  NameSet deleted_slide_ids_;
};

// Exact, case-sensitive local names, whatever their prefix.
bool is_hyperlink(std::string_view local_name) {
  return local_name == "hlinkClick" || local_name == "hlinkMouseOver" || local_name == "hlinkHover";
}

// Takes the first attribute whose local name matches, under any prefix. A missing attribute or a
// value that fails to unescape gives an empty string. `PartName="/ppt/slides/slide3.xml"` is
// looked up with its leading slash.
std::string unescaped_attribute(const xml::Event& tag, std::string_view local_name) {
  for (const xml::Attribute& attribute : tag.attributes()) {
    if (xml::local_name(attribute.key) == local_name) return xml::unescape(attribute.value).value_or(std::string());
  }
  return {};
}

}  // namespace

std::string rewrite_presentation_xml_for_slide_deletion(
    std::string_view presentation_xml, const package::RelationshipIdSet& deleted,
    const std::optional<std::vector<std::string>>& ordered_survivors) {
  return PresentationRewrite(presentation_xml, deleted, ordered_survivors).run();
}

std::string rewrite_relationships_for_slide_deletion(std::string_view relationships_xml,
                                                     const package::RelationshipIdSet& deleted) {
  return package::remove_relationships_by_id(relationships_xml, deleted).xml;
}

std::string rewrite_content_types_for_slide_deletion(std::string_view content_types_xml,
                                                     const NameSet& removed_part_names) {
  return xml::drop_elements(
             content_types_xml,
             [&](const xml::Event& tag) {
               // Only `Override` elements are candidates; `Default` entries by extension are never
               // dropped here.
               return tag.local_name() == "Override" &&
                      removed_part_names.contains(unescaped_attribute(tag, "PartName"));
             },
             "unexpected EOF while removing content type override")
      .xml;
}

std::string drop_hyperlinks_to_deleted_slides(std::string_view part_xml, const package::RelationshipIdSet& dropped) {
  return xml::drop_elements(
             part_xml,
             [&](const xml::Event& tag) {
               // A hyperlink without a relationship id is looked up with an empty id.
               return is_hyperlink(tag.local_name()) &&
                      dropped.contains(xml::extract_rel_id_from_attributes(tag).value_or(std::string()));
             },
             "unexpected EOF while removing hyperlink")
      .xml;
}

}  // namespace velmora::slides
