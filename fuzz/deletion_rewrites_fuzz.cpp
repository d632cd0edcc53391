// deletion_rewrites_fuzz.cpp - the presentation and content types rewrites of a slide deletion on arbitrary XML,
// checked against the same edit worked out on a reading of the document written from the grammar (xml_reference.h).
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "fuzz_support.h"
#include "slides/delete_rewrites.h"
#include "xml_reference.h"

using namespace velmora;
using fuzz::check;
using fuzz::words;
namespace ref = fuzz::reference;

namespace {

std::string_view local_of(std::string_view name) {
  const size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

/// The unescaped value of the first attribute whose key ends with ":id"; empty without one.
std::string relationship_id(const ref::Element& element) {
  for (const ref::Attr& attr : element.attrs)
    if (attr.key.ends_with(":id")) return ref::unescaped(attr.value);
  return {};
}

/// The unescaped value of the first attribute with this local name; empty without one.
std::string unescaped_local(const ref::Element& element, std::string_view local) {
  for (const ref::Attr& attr : element.attrs)
    if (local_of(attr.key) == local) return ref::unescaped(attr.value);
  return {};
}

/// An element's start tag as a comparable signature: name and attributes.
std::string signature(const ref::Element& element) {
  std::string out(element.name);
  for (const ref::Attr& attr : element.attrs) {
    out += '\x01';
    out += attr.key;
    out += '=';
    out += attr.value;
  }
  return out;
}

/// The signatures of the elements that are not inside a dropped element.
std::multiset<std::string> kept_signatures(const std::vector<ref::Element>& elements,
                                           const std::set<size_t>& dropped) {
  std::multiset<std::string> out;
  size_t skip_until = 0;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].begin < skip_until) continue;
    if (dropped.contains(i)) {
      skip_until = elements[i].end;
      continue;
    }
    out.insert(signature(elements[i]));
  }
  return out;
}

std::multiset<std::string> all_signatures(const std::vector<ref::Element>& elements) {
  return kept_signatures(elements, {});
}

/// The slide id list entries (depth 3 `sldId` of a depth 2 `sldIdLst`) of a document: their texts in order.
std::vector<std::string_view> list_entries(const std::vector<ref::Element>& elements) {
  std::vector<std::string_view> out;
  size_t list_end = 0;
  for (const ref::Element& e : elements) {
    if (e.depth == 2 && e.local() == "sldIdLst") list_end = e.end;
    if (e.begin < list_end && e.depth == 3 && e.local() == "sldId") out.push_back(e.text);
  }
  return out;
}

/// True when every slide id list's content is its entries, one after another.
bool lists_hold_only_entries(const std::vector<ref::Element>& elements) {
  for (size_t i = 0; i < elements.size(); ++i) {
    const ref::Element& list = elements[i];
    if (list.depth != 2 || list.local() != "sldIdLst" || list.text.ends_with("/>")) continue;
    std::string entries;
    for (size_t k = i + 1; k < elements.size() && elements[k].begin < list.end; ++k) {
      if (elements[k].depth != 3) continue;
      if (elements[k].local() != "sldId") return false;
      entries += elements[k].text;
    }
    const size_t open_end = list.start_tag_end - list.begin;
    const size_t close_begin = list.text.rfind("</");
    if (list.text.substr(open_end, close_begin - open_end) != entries) return false;
  }
  return true;
}

void check_presentation(std::string_view xml, const package::RelationshipIdSet& deleted,
                        const std::optional<std::vector<std::string>>& ordered) {
  std::string out;
  const bool done = fuzz::succeeds([&] { out = slides::rewrite_presentation_xml_for_slide_deletion(xml, deleted, ordered); });
  const auto before = ref::elements(xml);
  if (!before) return;  // malformed input may be refused or written back as read; either is an answer
  check(done);
  const auto after = ref::elements(out);
  check(after.has_value());

  // The edit worked out on the reading: entries of deleted slides leave the
  // list (their slide ids noted), the others stay, in the order given when
  // there is one (each id once, its first entry); custom show entries of
  // deleted slides go, and so do section entries naming a noted slide id
  // after its list.
  std::set<size_t> dropped;
  std::set<std::string> deleted_slide_ids;
  std::vector<std::string_view> expected_entries;
  size_t list_end = 0, skip_until = 0;
  std::vector<std::pair<std::string, std::string_view>> kept;
  const auto close_list = [&] {
    if (!ordered) {
      for (const auto& entry : kept) expected_entries.push_back(entry.second);
    } else {
      std::map<std::string, std::string_view> first;
      for (const auto& entry : kept) first.emplace(entry.first, entry.second);
      for (const std::string& id : *ordered) {
        if (auto found = first.find(id); found != first.end()) {
          expected_entries.push_back(found->second);
          first.erase(found);
        }
      }
    }
    kept.clear();
  };
  for (size_t i = 0; i < before->size(); ++i) {
    const ref::Element& e = (*before)[i];
    if (list_end != 0 && e.begin >= list_end) {
      close_list();
      list_end = 0;
    }
    if (e.begin < skip_until) continue;
    if (list_end != 0) {
      if (e.depth == 3 && e.local() == "sldId") {
        const std::string id = relationship_id(e);
        if (deleted.contains(id)) {
          if (const auto raw = e.raw("id")) deleted_slide_ids.insert(std::string(*raw));
          dropped.insert(i);
        } else if (ordered) {
          // Placed again from `kept` below: compared through the entry texts.
          dropped.insert(i);
          kept.emplace_back(id, e.text);
        } else {
          kept.emplace_back(id, e.text);
        }
        skip_until = e.end;
      }
      continue;
    }
    if (e.depth == 2 && e.local() == "sldIdLst" && e.text.ends_with(">") && !e.text.ends_with("/>")) {
      list_end = e.end;
      continue;
    }
    const bool drop = (e.local() == "sld" && deleted.contains(relationship_id(e))) ||
                      (e.local() == "sldId" && e.raw("id") && deleted_slide_ids.contains(std::string(*e.raw("id"))));
    if (drop) {
      dropped.insert(i);
      skip_until = e.end;
    }
  }
  if (list_end != 0) close_list();

  check(list_entries(*after) == expected_entries);
  // Every other element is kept as it was: the re-placed entries are counted through their texts above.
  std::multiset<std::string> expected = kept_signatures(*before, dropped);
  std::multiset<std::string> got = all_signatures(*after);
  if (ordered) {
    for (std::string_view entry : expected_entries) {
      const auto inner = ref::elements(entry);
      check(inner.has_value());
      for (const std::string& sig : all_signatures(*inner)) {
        const auto found = got.find(sig);
        check(found != got.end());
        got.erase(found);
      }
    }
  }
  check(got == expected);
  // Nothing to drop and no order given: the text comes back byte for byte, unless a list holds
  // more than its entries (the kept entries are written after the list's other content).
  if (dropped.empty() && !ordered && lists_hold_only_entries(*before)) check(out == xml);
}

void check_content_types(std::string_view xml, const slides::NameSet& removed) {
  std::string out;
  const bool done = fuzz::succeeds([&] { out = slides::rewrite_content_types_for_slide_deletion(xml, removed); });
  const auto before = ref::elements(xml);
  if (!before) return;
  check(done);
  const auto after = ref::elements(out);
  check(after.has_value());
  std::set<size_t> dropped;
  for (size_t i = 0; i < before->size(); ++i) {
    const ref::Element& e = (*before)[i];
    if (e.local() == "Override" && removed.contains(unescaped_local(e, "PartName"))) dropped.insert(i);
  }
  check(all_signatures(*after) == kept_signatures(*before, dropped));
  if (dropped.empty()) check(out == xml);
}

}  // namespace

// Sections: presentation XML, content types XML, deleted relationship ids (blank-separated, default "rId3"),
// the kept ids in their new order (blank-separated; without this section, no order), part names removed from
// the content types (blank-separated, default "/ppt/slides/slide2.xml").
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts =
      fuzz::sections(std::string_view(reinterpret_cast<const char*>(data), size));
  package::RelationshipIdSet deleted;
  for (std::string& id : words(parts.size() > 2 ? parts[2] : "rId3")) deleted.insert(std::move(id));
  std::optional<std::vector<std::string>> ordered;
  if (parts.size() > 3) ordered = words(parts[3]);
  slides::NameSet removed;
  for (std::string& name : words(parts.size() > 4 ? parts[4] : "/ppt/slides/slide2.xml")) removed.insert(std::move(name));

  check_presentation(parts[0], deleted, ordered);
  if (parts.size() > 1) check_content_types(parts[1], removed);
  return 0;
}
