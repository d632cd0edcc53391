// deep_duplicate.cpp - duplicating any real slide: the policy table, the copy of everything a slide owns,
// its place in the slide order and its section.
#include "slides/deep_duplicate.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <span>
#include <utility>

#include "error.h"
#include "package/content_types.h"
#include "package/package.h"
#include "package/slide_list.h"
#include "slides/add_slide.h"
#include "slides/duplicate.h"
#include "xml/attributes.h"
#include "xml/concat.h"
#include "xml/escape.h"
#include "xml/reader.h"
#include "xml/splice.h"

namespace velmora::slides {

namespace {

using package::RelationshipSummary;

struct PolicyRow {
  std::string_view type_end;  // the last segment of the relationship type URI
  LinkPolicy policy;
};

// Every relationship type met on the slides of real decks, and on the parts
// those slides own. Shared parts are the presentation's (layouts, masters,
// themes), media that PowerPoint itself shares between slides, other slides
// (a link to a slide keeps leading to that slide), and customXml items, which
// are data stores identified by their item id: two stores with one id would
// be one store written twice. Owned parts are copied so that editing the copy
// never edits the source: notes, charts and everything they embed, SmartArt's
// five parts, tags, VML drawings, ActiveX controls, ink and OLE embeddings.
// Comments stay with the source slide, as PowerPoint leaves them.
constexpr PolicyRow kPolicies[] = {
    {"slideLayout", LinkPolicy::Shared},
    {"slideMaster", LinkPolicy::Shared},
    {"notesMaster", LinkPolicy::Shared},
    {"handoutMaster", LinkPolicy::Shared},
    {"theme", LinkPolicy::Shared},
    {"image", LinkPolicy::Shared},
    {"audio", LinkPolicy::Shared},
    {"video", LinkPolicy::Shared},
    {"media", LinkPolicy::Shared},
    {"hdphoto", LinkPolicy::Shared},
    {"model3d", LinkPolicy::Shared},
    {"slide", LinkPolicy::Shared},
    {"hyperlink", LinkPolicy::Shared},
    {"customXml", LinkPolicy::Shared},
    {"notesSlide", LinkPolicy::Copied},
    {"chart", LinkPolicy::Copied},
    {"chartEx", LinkPolicy::Copied},
    {"chartUserShapes", LinkPolicy::Copied},
    {"chartStyle", LinkPolicy::Copied},
    {"chartColorStyle", LinkPolicy::Copied},
    {"themeOverride", LinkPolicy::Copied},
    {"package", LinkPolicy::Copied},
    {"oleObject", LinkPolicy::Copied},
    {"tags", LinkPolicy::Copied},
    {"vmlDrawing", LinkPolicy::Copied},
    {"diagramData", LinkPolicy::Copied},
    {"diagramLayout", LinkPolicy::Copied},
    {"diagramQuickStyle", LinkPolicy::Copied},
    {"diagramColors", LinkPolicy::Copied},
    {"diagramDrawing", LinkPolicy::Copied},
    {"control", LinkPolicy::Copied},
    {"activeXControlBinary", LinkPolicy::Copied},
    {"ink", LinkPolicy::Copied},
    {"comments", LinkPolicy::Dropped},
    {"comment", LinkPolicy::Dropped},
};

std::string_view last_segment(std::string_view type) {
  const size_t slash = type.rfind('/');
  return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

// `target` with its %XX escapes decoded; absent when it has none or one is malformed.
std::optional<std::string> percent_decoded(std::string_view target) {
  if (target.find('%') == std::string_view::npos) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < target.size(); ++i) {
    if (target[i] != '%') {
      out += target[i];
      continue;
    }
    if (i + 2 >= target.size() || !std::isxdigit(static_cast<unsigned char>(target[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(target[i + 2]))) {
      return std::nullopt;
    }
    out += static_cast<char>(std::stoi(std::string(target.substr(i + 1, 2)), nullptr, 16));
    i += 2;
  }
  return out;
}

// A part name as a relationship target: bytes a URI reference cannot hold
// as they are (blanks, "%", non-ASCII) written as %XX.
std::string percent_encoded(std::string_view name) {
  constexpr std::string_view kKept = "-._~/!$&'()*+,;=:@";
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 && byte < 0x80) {
      out += c;
    } else if (kKept.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

// What the copies of one call add to the package: the names taken, the
// content types, the new parts.
struct NewParts {
  PartNameSet names;
  std::string& content_types;
  AppendedParts appended;
  NumberHints hints;
  std::map<std::string, std::string, std::less<>> input_overrides;  // "/part" -> its content type in the input
  std::vector<std::pair<std::string, std::string>> pending_overrides;  // ("/copy", content type) to declare
};

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](char c) { return lowered(c); });
  return out;
}

// The Override declarations of content types, read once: each part name
// (exact) with the content type of its first declaration. Malformed XML ends
// the reading with what was read, as find_content_type_override does.
std::map<std::string, std::string, std::less<>> override_declarations(std::string_view content_types) {
  std::map<std::string, std::string, std::less<>> found;
  xml::Reader reader(content_types);
  try {
    for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
      if (!event.is_tag() || event.local_name() != "Override") continue;
      std::optional<std::string> name;
      std::optional<std::string> type;
      for (const xml::Attribute& attribute : event.attributes()) {
        const std::string_view key = xml::local_name(attribute.key);
        if (key == "PartName") name = xml::unescape(attribute.value);
        if (key == "ContentType") type = xml::unescape(attribute.value);
      }
      if (name) found.emplace(std::move(*name), type.value_or(std::string()));
    }
  } catch (const VelmoraError&) {
  }
  return found;
}

// Declares the pending overrides as ensure_content_type_override would one
// after another, in one reading of the content types rather than one each (a
// slide owning thousands of parts costs linear time). The first goes in
// through ensure_content_type_override, which finds the root's end; the
// others follow it there, those already declared (in any letter case) or
// pending twice left out.
void declare_pending(NewParts& out) {
  std::vector<std::pair<std::string, std::string>> pending = std::exchange(out.pending_overrides, {});
  if (pending.empty()) return;
  std::set<std::string, std::less<>> declared;
  for (const auto& [name, type] : override_declarations(out.content_types)) declared.insert(lowered(name));
  std::erase_if(pending, [&](const auto& item) { return !declared.insert(lowered(item.first)).second; });
  if (pending.empty()) return;
  const auto element = [](const std::pair<std::string, std::string>& item) {
    return xml::concat({"<Override PartName=\"", xml::xml_attr(item.first), "\" ContentType=\"",
                        xml::xml_attr(item.second), "\"/>"});
  };
  std::string& text = out.content_types;
  std::string result = package::ensure_content_type_override(text, pending[0].first, pending[0].second);
  const std::string first = element(pending[0]);
  size_t at = static_cast<size_t>(std::ranges::mismatch(text, result).in2 - result.begin());
  while (at > 0 && result.compare(at, first.size(), first) != 0) --at;
  if (result.compare(at, first.size(), first) != 0) {
    // Not inserted where it was looked for (a declaration only the ensuring
    // routine's own reading sees): one at a time, as it decides.
    text = std::move(result);
    for (size_t k = 1; k < pending.size(); ++k) {
      text = package::ensure_content_type_override(text, pending[k].first, pending[k].second);
    }
    return;
  }
  std::string rest;
  for (size_t k = 1; k < pending.size(); ++k) rest += element(pending[k]);
  result.insert(at + first.size(), rest);
  text = std::move(result);
}

// The parts copied for one new slide, their relationship parts, and the
// content types they need.
class SlideCopy {
 public:
  SlideCopy(const zip::Archive& package, NewParts& out, std::string source_slide, std::string new_slide)
      : package_(package), names_(out.names), hints_(out.hints), input_overrides_(out.input_overrides),
        pending_overrides_(out.pending_overrides), appended_(out.appended),
        source_slide_(std::move(source_slide)), new_slide_(std::move(new_slide)) {}

  // The relationship text of the copy `copy` of `part`, made from `part`'s:
  // owned targets copied and relinked, links back to the source slide from
  // an owned part pointed at the new slide, dropped links left out, shared
  // targets kept (a copy lies in its source's folder, so a relative target
  // still names the same part). `top` marks the slide's own relationships.
  std::string relink(std::string_view part, std::string_view copy, std::string_view rels_text, bool top) {
    TargetMap targets;
    package::RelationshipIdSet dropped;
    for (const RelationshipSummary& link : package::parse_relationships(rels_text)) {
      const LinkPolicy policy = link_policy(link);
      if (policy == LinkPolicy::Refused) {
        throw_invalid_input(xml::concat({"cannot duplicate ", source_slide_, ": relationship type ",
                                         link.relationship_type, top ? "" : " of ", top ? "" : part,
                                         " has no copy policy"}));
      }
      if (policy == LinkPolicy::Dropped) {
        dropped.insert(link.id);
        if (top) dropped_types_.push_back(link.relationship_type);
        continue;
      }
      if (is_external(link)) continue;
      std::string target = package::resolve_target(part, link.target);
      if (policy == LinkPolicy::Copied) {
        // A target escaped as a URI (%20 for a blank) names its part decoded.
        const std::optional<std::string> decoded = percent_decoded(target);
        const bool escaped = decoded && !package_.index_of(target) && package_.index_of(*decoded);
        if (escaped) target = *decoded;
        // A slide is never a part another one owns: a copy would be a slide
        // that no slide list names.
        if (package::is_slide_part(target) || target == "ppt/presentation.xml") {
          throw_invalid_input(xml::concat({"cannot duplicate ", source_slide_, ": ", part, " links to ", target,
                                           " as a part it owns (", link.relationship_type, ")"}));
        }
        const std::string relative = package::make_relative_target(copy, copy_part(target, part));
        targets[link.id] = escaped ? percent_encoded(relative) : relative;
      } else if (!top && target == source_slide_) {
        targets[link.id] = package::make_relative_target(copy, new_slide_);
      } else if (package_.index_of(target)) {
        shared_.insert(target);
      } else if (const std::optional<std::string> decoded = percent_decoded(target);
                 decoded && package_.index_of(*decoded)) {
        shared_.insert(*decoded);
      }
    }
    std::string text = targets.empty() ? std::string(rels_text) : rewrite_relationship_targets(rels_text, targets);
    if (!dropped.empty()) text = package::remove_relationships_by_id(text, dropped).xml;
    return text;
  }

  /// The relationships of every copy `relink` made, and of the copies those
  /// make in turn, one part after another (no recursion: a chain of owned
  /// parts as long as a hostile package likes costs no stack).
  void relink_copies() {
    for (size_t next = 0; next < unlinked_.size(); ++next) {
      const PartCopy made = unlinked_[next];
      const std::string rels_name = package::relationship_part_name(made.source);
      if (const std::optional<std::string> rels = package::read_archive_text(package_, rels_name)) {
        std::string relinked = about_part(rels_name, [&] { return relink(made.source, made.copy, *rels, false); });
        appended_.emplace_back(package::relationship_part_name(made.copy), std::move(relinked));
      }
    }
  }

  std::vector<PartCopy>& copied() { return copied_; }
  std::vector<std::string> shared() const { return {shared_.begin(), shared_.end()}; }
  std::vector<std::string>& dropped_types() { return dropped_types_; }

 private:
  // Copies an owned part once (a part two links reach gets one copy, and a
  // cycle of links ends); its relationships wait for relink_copies. Returns
  // the copy's name.
  std::string copy_part(const std::string& part, std::string_view linked_from) {
    if (const auto done = copies_.find(part); done != copies_.end()) return done->second;
    std::optional<std::string> bytes = package::read_archive_bytes(package_, part);
    if (!bytes) throw_invalid_input(xml::concat({linked_from, " links to ", part, ", which is not in the package"}));
    const std::string copy = next_free_numbered_part(names_, part, hints_);
    copies_.emplace(part, copy);
    copied_.push_back({part, copy});
    if (const auto type = input_overrides_.find(xml::concat({"/", part})); type != input_overrides_.end()) {
      pending_overrides_.emplace_back(xml::concat({"/", copy}), type->second);
    }
    appended_.emplace_back(copy, std::move(*bytes));
    unlinked_.push_back({part, copy});
    return copy;
  }

  const zip::Archive& package_;
  PartNameSet& names_;
  NumberHints& hints_;
  const std::map<std::string, std::string, std::less<>>& input_overrides_;
  std::vector<std::pair<std::string, std::string>>& pending_overrides_;
  AppendedParts& appended_;
  std::string source_slide_;
  std::string new_slide_;
  std::map<std::string, std::string, std::less<>> copies_;
  std::vector<PartCopy> copied_;
  std::vector<PartCopy> unlinked_;  // copies whose relationship parts are still to be written
  std::set<std::string, std::less<>> shared_;
  std::vector<std::string> dropped_types_;
};

// One p:sldId of the presentation's slide id list, and where its text lies.
struct SlideEntry {
  uint64_t id = 0;
  std::string relationship_id;
  size_t begin = 0;
  size_t end = 0;
};

// The entries of the slide id list directly under the presentation root, in
// document order (a section's p14:sldIdLst, deeper down, is not that list).
std::vector<SlideEntry> slide_entries(std::string_view presentation_xml) {
  std::vector<SlideEntry> entries;
  xml::Reader reader(presentation_xml);
  size_t list_depth = 0;  // the reader's depth inside the list, 0 outside
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    if (event.is_start() && list_depth == 0 && reader.depth() == 2 && event.local_name() == "sldIdLst") {
      list_depth = reader.depth();
    } else if (event.is_end() && list_depth != 0 && reader.depth() < list_depth) {
      list_depth = 0;
    } else if (event.is_tag() && list_depth != 0 && event.local_name() == "sldId" &&
               reader.depth() == list_depth + (event.is_start() ? 1 : 0)) {
      SlideEntry entry{xml::extract_u64_attr(event, "id").value_or(0),
                       xml::extract_rel_id_from_attributes(event).value_or(""), event.offset,
                       event.offset + event.raw.size()};
      if (event.is_start()) {
        xml::skip_current_element(reader);
        entry.end = reader.position();
      }
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

std::map<std::string, std::string, std::less<>> slide_relationships(std::string_view presentation_rels) {
  std::map<std::string, std::string, std::less<>> by_part;
  for (const RelationshipSummary& link : package::parse_relationships(presentation_rels)) {
    if (link.relationship_type.ends_with("/slide")) {
      by_part[package::resolve_target("ppt/presentation.xml", link.target)] = link.id;
    }
  }
  return by_part;
}

std::optional<size_t> entry_of(const std::vector<SlideEntry>& entries, std::string_view relationship_id) {
  const auto found = std::ranges::find(entries, relationship_id, &SlideEntry::relationship_id);
  if (found == entries.end()) return std::nullopt;
  return static_cast<size_t>(found - entries.begin());
}

// Moves the new slide's entry (appended last) to follow the entry of
// `anchor_rid`, or to the front when there is no anchor. Returns the slide
// id of the entry the new one follows or precedes, and which, for the
// section; absent when the list does not hold the anchor (a deck whose
// slide id list disagrees with its parts keeps the copy at the end).
struct Neighbour {
  uint64_t id = 0;
  bool after = true;
};
std::optional<Neighbour> place_entry(std::string& presentation_xml, std::optional<std::string_view> anchor_rid,
                                     std::string_view new_rid) {
  const std::vector<SlideEntry> entries = slide_entries(presentation_xml);
  const std::optional<size_t> from = entry_of(entries, new_rid);
  if (!from || *from + 1 != entries.size()) return std::nullopt;
  size_t to = 0;
  if (anchor_rid) {
    const std::optional<size_t> anchor = entry_of(entries, *anchor_rid);
    if (!anchor) return std::nullopt;
    to = *anchor + 1;
  } else if (entries.size() < 2) {
    return std::nullopt;
  }
  if (to != *from) {
    const SlideEntry& moved = entries[*from];
    const size_t at = to == 0 ? entries[0].begin : entries[to - 1].end;
    const std::string text(presentation_xml.substr(moved.begin, moved.end - moved.begin));
    presentation_xml.erase(moved.begin, moved.end - moved.begin);
    presentation_xml.insert(at, text);
  }
  if (to == 0) return Neighbour{entries[0].id, false};
  return Neighbour{entries[to - 1].id, true};
}

constexpr std::string_view kPowerPoint2010 = "http://schemas.microsoft.com/office/powerpoint/2010/main";

// The slide's bytes with a new p14:creationId, as PowerPoint gives a slide it
// duplicates: the id tells slides apart when decks are compared or merged.
// The element closes the slide's extension list, so it is looked for from
// the end; shapes' own creation ids (a16:creationId) are left alone. The new
// value is drawn from the copy's part name and slide id, never the old one.
std::string with_fresh_creation_id(std::string slide, std::string_view new_part, uint64_t slide_id) {
  const size_t name = slide.rfind(":creationId");
  if (name == std::string::npos) return slide;
  const size_t open = slide.rfind('<', name);
  if (open == std::string::npos || slide.find_first_of(" \t\r\n>/", open) < name) return slide;
  const std::optional<size_t> close = xml::tag_end(slide, open);
  if (!close) return slide;
  const std::string_view tag = std::string_view(slide).substr(open, *close - open);
  if (tag.find(kPowerPoint2010) == std::string_view::npos) return slide;
  xml::Reader reader(tag);
  const xml::Event event = reader.next();
  if (!event.is_empty()) return slide;
  const xml::AttributeRange attributes = event.attributes();
  const auto val = std::ranges::find(attributes, std::string_view("val"), &xml::Attribute::key);
  if (val == attributes.end()) return slide;
  const std::optional<uint64_t> old = xml::attribute_u64(val->value);
  uint32_t value = 2166136261U;  // FNV-1a over the copy's name, its slide id and the old value
  for (const char c : xml::concat({new_part, "#", std::to_string(slide_id), "#", std::to_string(old.value_or(0))})) {
    value = (value ^ static_cast<unsigned char>(c)) * 16777619U;
  }
  if (value == old || value == 0) ++value;
  // Only the value changes: the tag's spacing and quotes stay as written.
  slide.replace(open + static_cast<size_t>(val->value.data() - tag.data()), val->value.size(), std::to_string(value));
  return slide;
}

// True when the slide id list names exactly `slides`, in that order: the
// order the deck is read in is then the list's.
bool lists_in_order(const PresentationParts& parts, const std::vector<std::string>& slides) {
  std::map<std::string, std::string, std::less<>> part_of;
  for (const auto& [part, id] : slide_relationships(parts.relationships)) part_of[id] = part;
  const std::vector<SlideEntry> entries = slide_entries(parts.presentation);
  if (entries.size() != slides.size()) return false;
  for (size_t k = 0; k < entries.size(); ++k) {
    const auto found = part_of.find(entries[k].relationship_id);
    if (found == part_of.end() || found->second != slides[k]) return false;
  }
  return true;
}

}  // namespace

LinkPolicy link_policy(const RelationshipSummary& relationship) {
  if (is_external(relationship)) return LinkPolicy::Shared;
  const std::string_view end = last_segment(relationship.relationship_type);
  for (const PolicyRow& row : kPolicies) {
    if (row.type_end == end) return row.policy;
  }
  return LinkPolicy::Refused;
}

SectionJoin join_section(std::string_view presentation_xml, uint64_t anchor_id, bool after, uint64_t new_slide_id) {
  xml::Reader reader(presentation_xml);
  size_t list_depth = 0;  // depth of the open sectionLst, 0 outside
  std::optional<std::string> section;
  std::optional<size_t> pending_depth;  // an anchor written as a start tag: insert after its end
  std::string entry;
  const auto splice = [&](size_t at) {
    return SectionJoin{xml::concat({presentation_xml.substr(0, at), entry, presentation_xml.substr(at)}), section};
  };
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    if (pending_depth) {
      if (event.is_end() && reader.depth() < *pending_depth) return splice(event.offset + event.raw.size());
      continue;
    }
    if (event.is_start() && list_depth == 0 && event.local_name() == "sectionLst") {
      list_depth = reader.depth();
    } else if (event.is_end() && list_depth != 0 && reader.depth() < list_depth) {
      list_depth = 0;
    } else if (list_depth != 0 && event.is_tag() && event.local_name() == "section") {
      section.reset();
      for (const xml::Attribute& attribute : event.attributes()) {
        if (attribute.key == "name") section = xml::unescape(attribute.value);
      }
      if (!section) section = std::string();
    } else if (list_depth != 0 && event.is_tag() && event.local_name() == "sldId" &&
               xml::extract_u64_attr(event, "id") == anchor_id) {
      const std::string_view name = event.name();
      entry = xml::concat({"<", name, " id=\"", std::to_string(new_slide_id), "\"/>"});
      if (!after) return splice(event.offset);
      if (event.is_empty()) return splice(event.offset + event.raw.size());
      pending_depth = reader.depth();
    }
  }
  return {std::string(presentation_xml), std::nullopt};
}

std::vector<SlideDuplicateSummary> duplicate_slides_deep(const std::string& input, const std::string& output,
                                                         std::span<const DuplicateRequest> requests) {
  package::prepare_output_parent(output);
  if (requests.empty()) throw_invalid_input("no slides to duplicate");
  const zip::Archive package = package::open_package(input);
  const std::vector<std::string> slides = package::slide_parts(package);
  PresentationParts parts = read_presentation_parts(package);
  NewParts out{entry_names(package), parts.content_types, {}, {}, override_declarations(parts.content_types), {}};
  // A deck whose slide id list disagrees with its slide parts is ordered by
  // part names, where a copy, numbered past every slide, comes last.
  const bool listed = about_part("ppt/presentation.xml", [&] { return lists_in_order(parts, slides); });
  std::vector<std::string> order = slides;  // the slides as the requests so far leave them
  uint64_t number = next_slide_number(slides);
  std::vector<SlideDuplicateSummary> summaries;

  for (const DuplicateRequest& request : requests) {
    std::string source;
    if (request.slide.index) {
      if (*request.slide.index >= slides.size()) {
        throw_invalid_input(xml::concat({"slide index ", std::to_string(*request.slide.index), " was not found"}));
      }
      source = slides[*request.slide.index];
    } else {
      source = request.slide.part;
    }
    if (std::ranges::find(slides, source) == slides.end()) {
      throw_invalid_input(xml::concat({"source slide part ", source, " was not found in the presentation"}));
    }
    const size_t now_at = static_cast<size_t>(std::ranges::find(order, source) - order.begin());
    const uint64_t index = request.placement.index.value_or(now_at + 1);
    if (index > order.size()) {
      throw_invalid_input(xml::concat({"position ", std::to_string(index), " is beyond the end of the presentation (",
                                       std::to_string(order.size()), " slides)"}));
    }

    std::string slide_bytes = package::read_required_part(package, source);
    const std::string slide_rels_name = package::relationship_part_name(source);
    const std::string slide_rels = package::read_archive_text(package, slide_rels_name).value_or("");
    if (layout_relationship(package::parse_relationships(slide_rels)) == nullptr) {
      throw_invalid_input(xml::concat({"source slide part ", source, " has no slide layout relationship"}));
    }
    if (number == 0) throw_invalid_input("no slide number is left");
    const std::string new_slide = slide_part_name(number++);
    const std::string new_slide_rels = package::relationship_part_name(new_slide);
    out.names.insert(new_slide);
    out.names.insert(new_slide_rels);

    const uint64_t place = listed ? index : order.size();
    const SlideRegistration registration = register_slide(parts, new_slide);
    SlideCopy copy(package, out, source, new_slide);
    std::string relinked =
        about_part(slide_rels_name, [&] { return copy.relink(source, new_slide, slide_rels, true); });
    copy.relink_copies();
    about_part("[Content_Types].xml", [&] { declare_pending(out); });

    SlideDuplicateSummary summary;
    summary.slide_index = place;
    about_part("ppt/presentation.xml", [&] {
      const auto by_part = slide_relationships(parts.relationships);
      std::optional<std::string_view> anchor;
      if (place > 0) {
        const auto rid = by_part.find(order[place - 1]);
        if (rid == by_part.end()) return;
        anchor = rid->second;
      }
      const std::optional<Neighbour> neighbour =
          place_entry(parts.presentation, anchor, registration.relationship_id);
      if (!neighbour) return;
      SectionJoin joined = join_section(parts.presentation, neighbour->id, neighbour->after, registration.slide_id);
      parts.presentation = std::move(joined.xml);
      summary.section = std::move(joined.section);
    });
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(place), new_slide);

    summary.path = output;
    summary.source_slide_part = source;
    summary.slide_part = new_slide;
    summary.slide_id = registration.slide_id;
    summary.relationship_id = registration.relationship_id;
    summary.slide_count = order.size();
    summary.copied_parts.push_back({source, new_slide});
    for (PartCopy& part : copy.copied()) summary.copied_parts.push_back(std::move(part));
    summary.shared_parts = copy.shared();
    summary.dropped_relationships = std::move(copy.dropped_types());
    summaries.push_back(std::move(summary));

    out.appended.emplace_back(new_slide,
                              with_fresh_creation_id(std::move(slide_bytes), new_slide, registration.slide_id));
    out.appended.emplace_back(new_slide_rels, std::move(relinked));
  }

  const package::PackageFacts facts = write_slide_package(package, output, std::move(parts), std::move(out.appended));
  for (SlideDuplicateSummary& summary : summaries) {
    summary.part_count = facts.part_count;
    summary.has_vba = facts.has_vba;
  }
  return summaries;
}

// The first copy is registered as any new slide is; the later ones take the
// next relationship and slide ids in turn, and their slide id entries,
// relationships and content types go in at the end, each kind in one
// insertion (a thousand copies cost one pass over the presentation's parts,
// not a thousand).
struct PendingRegistrations {
  std::string first_entry;    // the first copy's p:sldId, as registered
  uint64_t next_relationship = 0;
  uint64_t next_slide_id = 0;
  std::string entries;        // later copies' p:sldId elements
  std::string relationships;  // their Relationship elements
};

constexpr std::string_view kSlideType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
constexpr uint64_t kLargestSlideId = 2147483647;  // slide ids lie below 2^31

std::string slide_id_entry(uint64_t slide_id, std::string_view relationship_id) {
  return xml::concat({"<p:sldId id=\"", std::to_string(slide_id), "\" r:id=\"", relationship_id, "\"/>"});
}

struct SlideCopier::State {
  const zip::Archive& package;
  PresentationParts& parts;
  NewParts out;
  uint64_t number;
  std::optional<PendingRegistrations> pending;
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> sources;  // slide -> its bytes and relationships

  SlideRegistration next(const std::string& new_slide) {
    if (pending && pending->next_slide_id <= kLargestSlideId) {
      SlideRegistration registration{xml::concat({"rId", std::to_string(pending->next_relationship++)}),
                                     pending->next_slide_id++};
      pending->entries += slide_id_entry(registration.slide_id, registration.relationship_id);
      std::string element = package::append_relationship(
          "</Relationships>", registration.relationship_id, kSlideType,
          package::make_relative_target("ppt/presentation.xml", new_slide));
      element.resize(element.size() - std::string_view("</Relationships>").size());
      pending->relationships += element;
      out.pending_overrides.emplace_back(xml::concat({"/", new_slide}), std::string(kSlideContentType));
      return registration;
    }
    flush();
    const SlideRegistration registration = register_slide(parts, new_slide);
    const std::string_view id = registration.relationship_id;
    const std::optional<uint64_t> id_number =
        id.starts_with("rId") ? xml::attribute_u64(id.substr(3)) : std::optional<uint64_t>();
    if (id_number && *id_number < (uint64_t{1} << 62) && std::to_string(*id_number) == id.substr(3)) {
      pending = PendingRegistrations{slide_id_entry(registration.slide_id, id), *id_number + 1,
                                     registration.slide_id + 1, {}, {}};
    }
    return registration;
  }

  // The later copies' entries after the first one's, their relationships last.
  void flush() {
    if (!pending || pending->entries.empty()) {
      pending.reset();
      return;
    }
    about_part("ppt/presentation.xml", [&] {
      const size_t at = parts.presentation.find(pending->first_entry);
      if (at == std::string::npos) throw_invalid_input("the copies' slide id entries have no place in the presentation");
      parts.presentation.insert(at + pending->first_entry.size(), pending->entries);
    });
    about_part("ppt/_rels/presentation.xml.rels", [&] {
      parts.relationships = xml::insert_before(parts.relationships, "</Relationships>", pending->relationships);
    });
    pending.reset();
  }
};

SlideCopier::SlideCopier(const zip::Archive& package, PresentationParts& parts) {
  const std::vector<std::string> slides = package::slide_parts(package);
  state_ = std::make_unique<State>(State{package, parts,
                                         NewParts{entry_names(package), parts.content_types, {}, {},
                                                  override_declarations(parts.content_types), {}},
                                         next_slide_number(slides)});
}

SlideCopier::~SlideCopier() = default;

std::string SlideCopier::copy(const std::string& source) {
  State& state = *state_;
  // A slide copied many times is read once.
  auto read = state.sources.find(source);
  if (read == state.sources.end()) {
    std::string bytes = package::read_required_part(state.package, source);
    std::string rels = package::read_archive_text(state.package, package::relationship_part_name(source)).value_or("");
    if (layout_relationship(package::parse_relationships(rels)) == nullptr) {
      throw_invalid_input(xml::concat({"source slide part ", source, " has no slide layout relationship"}));
    }
    read = state.sources.emplace(source, std::pair{std::move(bytes), std::move(rels)}).first;
  }
  std::string slide_bytes = read->second.first;
  const std::string& slide_rels = read->second.second;
  const std::string slide_rels_name = package::relationship_part_name(source);
  if (state.number == 0) throw_invalid_input("no slide number is left");
  const std::string new_slide = slide_part_name(state.number++);
  const std::string new_slide_rels = package::relationship_part_name(new_slide);
  state.out.names.insert(new_slide);
  state.out.names.insert(new_slide_rels);
  const SlideRegistration registration = state.next(new_slide);
  SlideCopy copy(state.package, state.out, source, new_slide);
  std::string relinked = about_part(slide_rels_name, [&] { return copy.relink(source, new_slide, slide_rels, true); });
  copy.relink_copies();
  state.out.appended.emplace_back(new_slide,
                                  with_fresh_creation_id(std::move(slide_bytes), new_slide, registration.slide_id));
  state.out.appended.emplace_back(new_slide_rels, std::move(relinked));
  return new_slide;
}

AppendedParts SlideCopier::finish() {
  state_->flush();
  about_part("[Content_Types].xml", [&] { declare_pending(state_->out); });
  return std::exchange(state_->out.appended, {});
}

AppendedParts SlideCopier::take_parts() { return std::exchange(state_->out.appended, {}); }

SlideDuplicateSummary duplicate_slide_deep(const std::string& input, const std::string& output,
                                           const SlideChoice& slide, const DuplicatePlacement& placement) {
  const DuplicateRequest request{slide, placement};
  return std::move(duplicate_slides_deep(input, output, std::span(&request, 1)).front());
}

}  // namespace velmora::slides
