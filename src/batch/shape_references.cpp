// shape_references.cpp - removing connector glue, animations and builds that refer to deleted shapes.
#include "batch/shape_references.h"

#include <optional>
#include <utility>
#include <vector>

#include "xml/escape.h"
#include "xml/number.h"
#include "xml/reader.h"
#include "xml/shape_tree.h"

namespace velmora::batch {
namespace {

using xml::Event;
using xml::EventKind;

/// The unsigned number in the attribute with local name `name`.
std::optional<uint64_t> number_attribute(const Event& tag, std::string_view name) {
  for (const xml::Attribute& attribute : tag.attributes()) {
    if (attribute.key != name) continue;
    const std::optional<std::string> value = xml::unescape(attribute.value);
    return value ? xml::parse_u64(*value) : std::nullopt;
  }
  return std::nullopt;
}

bool refers_to(const Event& tag, std::string_view attribute, const std::set<uint64_t>& ids) {
  const std::optional<uint64_t> id = number_attribute(tag, attribute);
  return id && ids.contains(*id);
}

std::set<uint64_t> shape_ids_in(std::string_view slide_xml) {
  std::set<uint64_t> ids;
  xml::Reader reader(slide_xml);
  for (Event event = reader.next(); event.kind != EventKind::Eof; event = reader.next()) {
    if (const std::optional<uint64_t> id = xml::extract_shape_id_from_event(event)) ids.insert(*id);
  }
  return ids;
}

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  for (const std::string_view candidate : names) {
    if (name == candidate) return true;
  }
  return false;
}

bool is_time_node_list(std::string_view name) { return is_one_of(name, {"tnLst", "childTnLst", "subTnLst"}); }
bool is_required_list(std::string_view name) {
  return is_time_node_list(name) ||
         is_one_of(name, {"stCondLst", "endCondLst", "prevCondLst", "nextCondLst", "bldLst"});
}
bool is_build_entry(std::string_view name) { return is_one_of(name, {"bldP", "bldDgm", "bldOleChart", "bldGraphic"}); }

/// One element of the timing tree: its tag, its byte range and its parent.
struct Node {
  Event tag;
  size_t end = 0;
  size_t parent = 0;  // the root is its own parent
  std::vector<size_t> children;
  bool removed = false;
  bool emptied = false;  // removed because every child of a required list went
};

/// The elements of one p:timing, in document order (parents before children).
class TimingTree {
 public:
  /// Reads the timing element whose start tag `start` the reader just delivered.
  TimingTree(xml::Reader& reader, const Event& start) {
    nodes_.push_back({start, 0, 0, {}});
    std::vector<size_t> open{0};
    while (!open.empty()) {
      const Event event = reader.next();
      if (event.kind == EventKind::Eof) break;  // the reader reports the elements left open
      if (event.is_tag()) {
        const size_t index = nodes_.size();
        nodes_.push_back({event, event.offset + event.raw.size(), open.back(), {}});
        nodes_[open.back()].children.push_back(index);
        if (event.is_start()) open.push_back(index);
      } else if (event.is_end()) {
        nodes_[open.back()].end = event.offset + event.raw.size();
        open.pop_back();
      }
    }
  }

  /// Marks the references to `dangling` and the containers they leave empty.
  void mark(const std::set<uint64_t>& dangling) {
    for (size_t i = 0; i < nodes_.size(); ++i) {
      const std::string_view name = nodes_[i].tag.local_name();
      if ((name == "spTgt" || name == "inkTgt") && refers_to(nodes_[i].tag, "spid", dangling)) {
        nodes_[holder_of_target(i)].removed = true;
      } else if (is_build_entry(name) && refers_to(nodes_[i].tag, "spid", dangling)) {
        nodes_[i].removed = true;
      }
    }
    prune();
  }

  /// Appends the timing element without its removed parts; collects the
  /// relationship ids of what was removed.
  void write(std::string_view xml, std::string& out, package::RelationshipIdSet& removed_ids) const {
    size_t from = nodes_[0].tag.offset;
    size_t skip_until = 0;
    for (const Node& node : nodes_) {
      if (node.tag.offset < skip_until) {
        package::collect_relationship_ids(node.tag, removed_ids);
      } else if (node.removed) {
        package::collect_relationship_ids(node.tag, removed_ids);
        out.append(xml.substr(from, node.tag.offset - from));
        from = skip_until = node.end;
      }
    }
    out.append(xml.substr(from, nodes_[0].end - from));
  }

 private:
  /// What goes with a target: the condition holding it, else the effect
  /// holding it, else the innermost time node holding it, else the timing.
  size_t holder_of_target(size_t target) const {
    std::optional<size_t> time_node;
    for (size_t i = nodes_[target].parent; i != 0; i = nodes_[i].parent) {
      const std::string_view name = nodes_[i].tag.local_name();
      if (name == "cond" || name == "endSync" || is_effect(i)) return i;
      if (!time_node && is_time_node_list(nodes_[nodes_[i].parent].tag.local_name())) time_node = i;
    }
    return time_node.value_or(0);
  }

  /// A p:par whose p:cTn carries a preset class or an effect node type.
  bool is_effect(size_t index) const {
    if (nodes_[index].tag.local_name() != "par") return false;
    const std::optional<size_t> common = child_named(index, "cTn");
    if (!common) return false;
    for (const xml::Attribute& attribute : nodes_[*common].tag.attributes()) {
      if (attribute.key == "presetClass") return true;
      if (attribute.key == "nodeType" &&
          is_one_of(attribute.value, {"clickEffect", "withEffect", "afterEffect"})) {
        return true;
      }
    }
    return false;
  }

  std::optional<size_t> child_named(size_t index, std::string_view name) const {
    for (const size_t child : nodes_[index].children) {
      if (nodes_[child].tag.local_name() == name) return child;
    }
    return std::nullopt;
  }

  /// Children come after their parents, so a backward sweep settles every
  /// element before its parent looks at it.
  void prune() {
    for (size_t i = nodes_.size(); i-- > 0;) {
      Node& node = nodes_[i];
      if (node.removed) continue;
      const std::string_view name = node.tag.local_name();
      if (is_required_list(name) && !node.children.empty() && all_children_removed(i)) {
        node.removed = node.emptied = true;
      } else if (is_one_of(name, {"par", "seq", "excl"}) && time_node_list_emptied(i)) {
        node.removed = true;
      }
    }
    if (const std::optional<size_t> list = child_named(0, "tnLst"); list && nodes_[*list].removed) {
      nodes_[0].removed = true;
    }
  }

  bool all_children_removed(size_t index) const {
    for (const size_t child : nodes_[index].children) {
      if (!nodes_[child].removed) return false;
    }
    return true;
  }

  bool time_node_list_emptied(size_t index) const {
    const std::optional<size_t> common = child_named(index, "cTn");
    if (!common) return false;
    const std::optional<size_t> list = child_named(*common, "childTnLst");
    return list && nodes_[*list].emptied;
  }

  std::vector<Node> nodes_;
};

/// Skips the content of an element whose start tag was just read.
void skip_element(xml::Reader& reader, const Event& start) {
  if (!start.is_start()) return;
  for (size_t depth = 1; depth > 0;) {
    const Event event = reader.next();
    if (event.kind == EventKind::Eof) return;  // the reader reports the elements left open
    if (event.is_start()) ++depth;
    if (event.is_end()) --depth;
  }
}

}  // namespace

ReferenceCleanup remove_dangling_shape_references(std::string_view slide_xml, const std::set<uint64_t>& deleted_ids) {
  ReferenceCleanup result;
  std::set<uint64_t> dangling = deleted_ids;
  for (const uint64_t id : shape_ids_in(slide_xml)) dangling.erase(id);
  if (dangling.empty()) {
    result.xml = slide_xml;
    return result;
  }
  result.xml.reserve(slide_xml.size());
  xml::Reader reader(slide_xml);
  for (Event event = reader.next(); event.kind != EventKind::Eof; event = reader.next()) {
    const std::string_view name = event.local_name();
    if (event.is_start() && name == "timing") {
      TimingTree timing(reader, event);
      timing.mark(dangling);
      timing.write(slide_xml, result.xml, result.relationship_ids);
    } else if (event.is_tag() && (name == "stCxn" || name == "endCxn") && refers_to(event, "id", dangling)) {
      skip_element(reader, event);
    } else {
      result.xml += event.raw;
    }
  }
  return result;
}

}  // namespace velmora::batch
