// part_graph.cpp - the internal relationship links of a package as a graph, and the parts a slide deletion removes.
#include "slides/part_graph.h"

#include "package/relationships.h"

namespace velmora::slides {
namespace {

constexpr std::string_view kRelsSuffix = ".rels";
// The package root's relationship part; its source is the empty name.
constexpr std::string_view kRootRels = "_rels/.rels";
constexpr std::string_view kContentTypes = "[Content_Types].xml";
// Always a starting point of the walk that finds kept parts.
constexpr std::string_view kPresentation = "ppt/presentation.xml";

// Relationship parts and the content types never become removal candidates or keep starts
// themselves; a relationship part leaves only with the part it belongs to.
bool is_wiring(std::string_view entry) { return entry.ends_with(kRelsSuffix) || entry == kContentTypes; }

}  // namespace

// Tracing "ppt/slides/_rels/slide2.xml.rels": ".rels" is trimmed, the segments are ppt, slides,
// _rels and slide2.xml, and dropping the last "_rels" gives "ppt/slides/slide2.xml". Every
// trailing ".rels" is trimmed.
std::string relationship_source(std::string_view rels_part_name) {
  if (rels_part_name == kRootRels) return {};
  std::string_view trimmed = rels_part_name;
  while (trimmed.ends_with(kRelsSuffix)) trimmed.remove_suffix(kRelsSuffix.size());
  std::vector<std::string_view> segments;
  for (size_t begin = 0;;) {
    const size_t slash = trimmed.find('/', begin);
    // A count of npos takes the rest of the text, including an empty final segment.
    segments.push_back(trimmed.substr(begin, slash == std::string_view::npos ? slash : slash - begin));
    if (slash == std::string_view::npos) break;
    begin = slash + 1;
  }
  // Only the last "_rels" segment is removed; without one, the trimmed name is used as it is.
  for (size_t i = segments.size(); i-- > 0;) {
    if (segments[i] == "_rels") {
      segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  std::string source;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) source += '/';
    source += segments[i];
  }
  return source;
}

std::optional<std::string> followed_target(std::string_view source, const package::RelationshipSummary& relationship) {
  // An absent mode or exactly "Internal" is followed; any other text, including "internal" in
  // lowercase, gives no edge.
  if (relationship.target_mode && *relationship.target_mode != "Internal") return std::nullopt;
  std::string_view target = relationship.target;
  // From the root, leading slashes are dropped, so "/ppt/presentation.xml" resolves as
  // "ppt/presentation.xml". An empty target gives no edge.
  if (source.empty()) {
    while (target.starts_with('/')) target.remove_prefix(1);
  }
  if (target.empty()) return std::nullopt;
  return package::resolve_target(source, target);
}

// Ids are dense and assigned in order of first use; `names_` and `links_` grow together so each id
// indexes both. A repeated name returns its existing id.
size_t PartGraph::node(std::string_view name) {
  if (auto found = index_.find(name); found != index_.end()) return found->second;
  const size_t id = names_.size();
  names_.emplace_back(name);
  links_.emplace_back();
  index_.emplace(names_.back(), id);
  return id;
}

std::optional<size_t> PartGraph::find(std::string_view name) const {
  if (auto found = index_.find(name); found != index_.end()) return found->second;
  return std::nullopt;
}

void PartGraph::add_relationship_part(std::string_view rels_part_name, std::string_view rels_xml) {
  add_relationships(rels_part_name, package::parse_relationships(rels_xml));
}

// The source gets a node even when none of its relationships is followed. Repeated links add
// repeated edges, which `reach` tolerates.
void PartGraph::add_relationships(std::string_view rels_part_name,
                                  const std::vector<package::RelationshipSummary>& relationships) {
  const std::string source = relationship_source(rels_part_name);
  const size_t from = node(source);
  for (const package::RelationshipSummary& relationship : relationships) {
    if (std::optional<std::string> target = followed_target(source, relationship)) {
      const size_t to = node(*target);
      links_[from].push_back(to);
    }
  }
}

// A breadth-first walk. Starts are marked even when closed, but a closed node is never entered
// through an edge. `closed` must cover every node id, and each start must be a valid id.
std::vector<bool> PartGraph::reach(std::span<const size_t> starts, const std::vector<bool>& closed) const {
  std::vector<bool> seen(names_.size(), false);
  std::vector<size_t> queue;  // first in, first out: `next` walks it
  for (size_t start : starts) {
    if (seen[start]) continue;
    seen[start] = true;
    queue.push_back(start);
  }
  for (size_t next = 0; next < queue.size(); ++next) {
    for (size_t to : links_[queue[next]]) {
      if (seen[to] || closed[to]) continue;
      seen[to] = true;
      queue.push_back(to);
    }
  }
  return seen;
}

SlideRemoval plan_slide_removal(PartGraph& graph, std::span<const std::string> entry_names,
                                std::span<const std::string> targets, std::span<const std::string> survivors) {
  // Every name gets its node first, so the walks see a graph of fixed size.
  std::vector<size_t> entry_nodes;
  entry_nodes.reserve(entry_names.size());
  for (const std::string& entry : entry_names) entry_nodes.push_back(graph.node(entry));
  std::vector<size_t> target_nodes;
  for (const std::string& target : targets) target_nodes.push_back(graph.node(target));
  // The empty name is the package root, so everything the root relationships reach is kept.
  std::vector<size_t> kept_starts{graph.node(""), graph.node(kPresentation)};
  for (const std::string& survivor : survivors) kept_starts.push_back(graph.node(survivor));

  std::vector<bool> is_target(graph.size(), false);
  for (size_t target : target_nodes) is_target[target] = true;
  // Everything reachable from the deleted slides, including parts that surviving slides share.
  const std::vector<bool> deleted = graph.reach(target_nodes, std::vector<bool>(graph.size(), false));
  for (size_t i = 0; i < entry_names.size(); ++i) {
    // Every other non-wiring entry, including unlinked ones, keeps the parts it links to.
    if (!is_wiring(entry_names[i]) && !deleted[entry_nodes[i]]) kept_starts.push_back(entry_nodes[i]);
  }
  // The walk is closed at the deleted slides. If slides 2 (deleted) and 3 both link image1.png,
  // the image stays. A notes slide that only slide 2 and its link back reach is removed, because
  // the walk never passes through slide 2.
  const std::vector<bool> kept = graph.reach(kept_starts, is_target);

  NameSet entries(entry_names.begin(), entry_names.end());
  SlideRemoval removal;
  for (size_t i = 0; i < entry_names.size(); ++i) {
    const size_t at = entry_nodes[i];
    if (is_wiring(entry_names[i]) || !deleted[at] || kept[at]) continue;
    removal.parts.push_back(entry_names[i]);
    removal.left_out.insert(entry_names[i]);
    std::string rels = package::relationship_part_name(entry_names[i]);
    // A relationship part is left out only when the package actually has one.
    if (entries.contains(rels)) removal.left_out.insert(std::move(rels));
  }
  // Content-type part names carry a leading "/", so these names can match `Override` elements
  // directly.
  for (const std::string& name : removal.left_out) removal.override_names.insert("/" + name);
  return removal;
}

}  // namespace velmora::slides
