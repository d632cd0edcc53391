// relationships.cpp - relationship parts: naming, parsing, target resolution, id allocation and text edits.
#include "package/relationships.h"

#include <algorithm>
#include <cstdint>

#include "error.h"
#include "package/package.h"
#include "xml/concat.h"
#include "xml/element_filter.h"
#include "xml/escape.h"
#include "xml/number.h"
#include "xml/reader.h"
#include "xml/splice.h"

namespace velmora::package {
namespace {

// Both `append_relationship` and `add_relationship` insert new elements in front of this marker,
// so every relationship added by this file lands inside the root element and after the existing
// children.
constexpr std::string_view kRelationshipsClose = "</Relationships>";
// Only ids beginning with exactly this case-sensitive text take part in numbering, so "RID3" or
// "image1" never affect the next id.
constexpr std::string_view kIdPrefix = "rId";

// These are the four characters of XML's whitespace production, and they are used to trim ids the
// way XML Schema does.
bool is_xml_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Splits at every '/' and keeps empty pieces, so the result always has at least one segment and
// the last one is the file name: "ppt/slides/slide1.xml" gives {"ppt", "slides", "slide1.xml"},
// "a//b" gives {"a", "", "b"} and "" gives {""}.
std::vector<std::string_view> split_segments(std::string_view text) {
  std::vector<std::string_view> segments;
  size_t pos = 0;
  while (true) {
    const size_t slash = text.find('/', pos);
    if (slash == std::string_view::npos) {
      segments.push_back(text.substr(pos));
      return segments;
    }
    segments.push_back(text.substr(pos, slash - pos));
    pos = slash + 1;
  }
}

// Rebuilds a path from the pieces `make_relative_target` assembles; an empty span gives empty
// text.
std::string join_segments(std::span<const std::string_view> segments) {
  std::string out;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out += '/';
    out += segments[i];
  }
  return out;
}

// Each matching attribute overwrites the field, so a repeated attribute keeps its last value. A
// value that fails to unescape becomes empty text rather than being skipped. That also makes a
// present but undecodable TargetMode read as an engaged empty string, not as absent.
RelationshipSummary read_relationship(const xml::Event& element) {
  RelationshipSummary relationship;
  for (const xml::Attribute& attribute : element.attributes()) {
    const std::string_view name = xml::local_name(attribute.key);
    std::string value = xml::unescape(attribute.value).value_or(std::string());
    if (name == "Id") {
      relationship.id = std::move(value);
    } else if (name == "Type") {
      relationship.relationship_type = std::move(value);
    } else if (name == "Target") {
      relationship.target = std::move(value);
    } else if (name == "TargetMode") {
      relationship.target_mode = std::move(value);
    }
  }
  return relationship;
}

/// The decimal text of `value + 1`, which may need a 20th digit.
std::string decimal_successor(uint64_t value) {
  // The addition is done on the digit text instead of the integer so that the largest uint64_t
  // value does not wrap to 0. For example, 199 turns its two trailing '9's into '0's and raises
  // the '1', giving "200".
  std::string digits = std::to_string(value);
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return digits;
    }
    *it = '0';
  }
  // Only reached when every digit was '9': 999 becomes "000" and then "1000".
  return "1" + digits;
}

// The values go in verbatim, so the caller must escape them: `add_relationship` does this and
// `append_relationship` does not.
std::string relationship_element(std::string_view id, std::string_view type, std::string_view target) {
  return xml::concat({"<Relationship Id=\"", id, "\" Type=\"", type, "\" Target=\"", target, "\"/>"});
}

}  // namespace

// For example, "ppt/slides/slide1.xml" gives "ppt/slides/_rels/slide1.xml.rels" and
// "[Content_Types].xml" gives "_rels/[Content_Types].xml.rels".
std::string relationship_part_name(std::string_view part_name) {
  const size_t slash = part_name.rfind('/');
  if (slash == std::string_view::npos) return xml::concat({"_rels/", part_name, ".rels"});
  return xml::concat({part_name.substr(0, slash), "/_rels/", part_name.substr(slash + 1), ".rels"});
}

std::vector<RelationshipSummary> parse_relationships(std::string_view xml_bytes) {
  std::vector<RelationshipSummary> relationships;
  xml::Reader reader(xml_bytes);
  // Only reading is guarded; the sort below still runs on whatever was collected before an error.
  try {
    for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
      if (event.is_tag() && event.local_name() == "Relationship") relationships.push_back(read_relationship(event));
    }
  } catch (const VelmoraError&) {
    // A malformed part keeps the relationships read before the fault.
  }
  // The sort is stable, so only relationships equal in both id and target keep their document
  // order; every other order is fixed by the text alone.
  std::ranges::stable_sort(relationships, [](const RelationshipSummary& a, const RelationshipSummary& b) {
    if (a.id != b.id) return a.id < b.id;
    return a.target < b.target;
  });
  return relationships;
}

std::vector<RelationshipSummary> read_relationships(const zip::Archive& package, std::string_view part_name) {
  const std::optional<size_t> index = package.index_of(relationship_part_name(part_name));
  if (!index) return {};
  // A failure to open gives the empty list here, but a failure in `read_all` below propagates to
  // the caller.
  try {
    package.check_open(*index);
  } catch (const VelmoraError&) {
    return {};  // an entry that cannot be opened counts as no relationships
  }
  return parse_relationships(part_text(relationship_part_name(part_name), package.read_all(*index)));
}

// The match is a plain suffix test, so "/slide" takes ".../relationships/slide" but not
// ".../slideLayout". An empty suffix matches every relationship, and an empty suffix list matches
// none.
std::vector<RelationshipSummary> relationships_by_type(const std::vector<RelationshipSummary>& relationships,
                                                       std::span<const std::string_view> type_suffixes) {
  std::vector<RelationshipSummary> matching;
  for (const RelationshipSummary& relationship : relationships) {
    const bool wanted = std::ranges::any_of(type_suffixes, [&](std::string_view suffix) {
      return relationship.relationship_type.ends_with(suffix);
    });
    if (wanted) matching.push_back(relationship);
  }
  return matching;
}

std::string resolve_target(std::string_view source_part, std::string_view target) {
  // An absolute target starts at the package root; its "." and ".."
  // segments are resolved as a relative target's are, so that
  // "/ppt/media/../media/a.png" names the part "ppt/media/a.png".
  // The segments are kept joined by "/" in `out`, `count` of them (an empty
  // one counts: the source "/a.xml" leaves one, empty, after its file name).
  std::string out;
  size_t count = 0;
  if (target.starts_with('/')) {
    target.remove_prefix(1);
  } else if (const size_t last = source_part.rfind('/'); last != std::string_view::npos) {
    out = source_part.substr(0, last);  // the source's segments but its own file name
    count = static_cast<size_t>(std::ranges::count(out, '/')) + 1;
  }
  // Using `<=` lets the text after the last slash be read as a segment, because `min` maps a
  // missing '/' to the end. A trailing '/' yields an empty final segment, which is skipped.
  for (size_t from = 0; from <= target.size();) {
    const size_t slash = std::min(target.find('/', from), target.size());
    const std::string_view segment = target.substr(from, slash - from);
    from = slash + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // With several segments the last one is cut, and with one segment everything is cleared.
      // With none, ".." is ignored, which keeps resolution from rising above the root. Trace:
      // source "ppt/slides/slide1.xml" with "../slideLayouts/x.xml" starts as "ppt/slides" (count
      // 2), ".." leaves "ppt" (count 1), and the result is "ppt/slideLayouts/x.xml".
      if (count > 1) {
        out.resize(out.rfind('/'));
      } else {
        out.clear();
      }
      if (count > 0) --count;
      continue;
    }
    // The first segment gets no leading '/'; every later one is joined with '/'.
    if (count++ > 0) out += '/';
    out += segment;
  }
  return out;
}

std::string make_relative_target(std::string_view from_part, std::string_view to_part) {
  const std::vector<std::string_view> from = split_segments(from_part);
  const std::vector<std::string_view> to = split_segments(to_part);
  // Subtracting one is always valid because the split yields at least one segment. Depth counts
  // folders only, leaving out the file name.
  const size_t from_depth = from.size() - 1;
  const size_t to_depth = to.size() - 1;
  size_t shared = 0;
  while (shared < from_depth && shared < to_depth && from[shared] == to[shared]) ++shared;
  // One ".." is added for each folder of the source below the shared prefix.
  std::vector<std::string_view> segments(from_depth - shared, "..");
  segments.insert(segments.end(), to.begin() + static_cast<std::ptrdiff_t>(shared), to.end());
  return join_segments(segments);
}

std::string next_relationship_id(std::string_view rels_xml) {
  std::optional<uint64_t> largest;
  for (const RelationshipSummary& relationship : parse_relationships(rels_xml)) {
    // An Id is an xsd:ID, whose blanks around the name XML Schema drops:
    // " rId5 " names rId5 and must block it.
    std::string_view id = relationship.id;
    while (!id.empty() && is_xml_blank(id.front())) id.remove_prefix(1);
    while (!id.empty() && is_xml_blank(id.back())) id.remove_suffix(1);
    if (!id.starts_with(kIdPrefix)) continue;
    // Only ids whose remainder `xml::parse_u64` accepts are counted; any other id is ignored.
    const std::optional<uint64_t> number = xml::parse_u64(id.substr(kIdPrefix.size()));
    if (number && (!largest || *number > *largest)) largest = number;
  }
  if (!largest) return "rId1";
  // Ids rId1, rId7 and rId3 give largest 7 and so "rId8". Ids lying after an XML error are never
  // seen, because parsing stops quietly at the error.
  return std::string(kIdPrefix) + decimal_successor(*largest);
}

// This returns the first Id attribute, whereas `read_relationship` keeps the last one when the
// attribute is repeated.
std::string relationship_id(const xml::Event& element) {
  for (const xml::Attribute& attribute : element.attributes()) {
    if (xml::local_name(attribute.key) == "Id") return xml::unescape(attribute.value).value_or(std::string());
  }
  return {};
}

// The text contains the closing marker, so `add_relationship` and `append_relationship` can build
// on it directly.
std::string empty_relationships_xml() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "</Relationships>\n";
}

std::string append_relationship(std::string_view rels_xml, std::string_view id, std::string_view type,
                                std::string_view target) {
  return xml::insert_before(rels_xml, kRelationshipsClose, relationship_element(id, type, target));
}

std::string add_relationship(std::string_view rels_xml, std::string_view id, std::string_view type,
                             std::string_view target) {
  // Checking here makes a missing marker fail as InvalidInput before `insert_before` could report
  // its own error.
  if (rels_xml.find(kRelationshipsClose) == std::string_view::npos) {
    throw_invalid_input("relationships part is missing </Relationships>");
  }
  const std::string element = relationship_element(xml::xml_attr(id), xml::xml_attr(type), xml::xml_attr(target));
  return xml::insert_before(rels_xml, kRelationshipsClose, element);
}

// Tags are matched by local name and compared by unescaped Id, so a prefixed Relationship element,
// or an Id written with entities, is still found.
RelationshipRemoval remove_relationships_by_id(std::string_view rels_xml, const RelationshipIdSet& ids) {
  xml::FilteredXml filtered = xml::drop_elements(
      rels_xml,
      [&](const xml::Event& tag) { return tag.local_name() == "Relationship" && ids.contains(relationship_id(tag)); },
      "unexpected EOF while removing relationship");
  // The filter's count of dropped elements becomes the caller's `removed`.
  return {std::move(filtered.xml), filtered.dropped};
}

void collect_relationship_ids(const xml::Event& element, RelationshipIdSet& ids) {
  for (const xml::Attribute& attribute : element.attributes()) {
    // Unprefixed attributes are skipped, so `<p:sldId id="256" r:id="rId2"/>` contributes only
    // "rId2".
    if (attribute.key.find(':') == std::string_view::npos) continue;
    const std::string_view name = xml::local_name(attribute.key);
    if (name != "embed" && name != "link" && name != "id") continue;
    // Unlike `read_relationship`, a value that fails to unescape is skipped rather than stored as
    // empty text.
    if (std::optional<std::string> value = xml::unescape(attribute.value)) ids.insert(std::move(*value));
  }
}

RelationshipIdSet relationship_ids_in_xml(std::string_view xml) {
  RelationshipIdSet ids;
  xml::Reader reader(xml);
  // The set removes duplicates, so an id used many times is counted once; ids after an XML error
  // are lost.
  try {
    for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
      if (event.is_tag()) collect_relationship_ids(event, ids);
    }
  } catch (const VelmoraError&) {
    // Ids found before malformed XML still count.
  }
  return ids;
}

}  // namespace velmora::package
