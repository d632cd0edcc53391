// part_graph.h - the internal relationship links of a package as a graph, and the parts a slide deletion removes.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "package/relationships.h"

namespace velmora::slides {

/// The part whose relationships `rels_part_name` holds: "" (the package
/// root) for "_rels/.rels"; otherwise the name with ".rels" trimmed from its
/// end as long as it ends so, and its last "_rels" folder taken out
/// ("ppt/slides/_rels/slide1.xml.rels" gives "ppt/slides/slide1.xml").
std::string relationship_source(std::string_view rels_part_name);

/// The part that a relationship in the relationship part of `source`
/// links to, or absent when it is not followed: a target mode other than
/// "Internal" (External) or an empty target. The root's ("" as source)
/// targets lose their leading "/" characters; others resolve against the
/// source.
std::optional<std::string> followed_target(std::string_view source, const package::RelationshipSummary& relationship);

/// Part names as nodes and internal relationships as links between them.
/// Nothing recurses and every walk is linear in nodes plus links.
class PartGraph {
 public:
  /// Adds the links of one relationship part (`followed_target`), in its
  /// relationship order.
  void add_relationship_part(std::string_view rels_part_name, std::string_view rels_xml);
  /// The same for relationships parsed already (`parse_relationships`).
  void add_relationships(std::string_view rels_part_name,
                         const std::vector<package::RelationshipSummary>& relationships);

  /// The node of `name`, added when new.
  size_t node(std::string_view name);
  std::optional<size_t> find(std::string_view name) const;
  const std::string& name(size_t node) const { return names_[node]; }
  size_t size() const { return names_.size(); }
  const std::vector<size_t>& links(size_t node) const { return links_[node]; }

  /// Marks every node reachable from `starts`, the starts included, by a
  /// breadth-first walk. A node marked in `closed` is never entered from a
  /// link (a start is always taken).
  std::vector<bool> reach(std::span<const size_t> starts, const std::vector<bool>& closed) const;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  std::vector<std::string> names_;
  std::unordered_map<std::string, size_t, Hash, std::equal_to<>> index_;
  std::vector<std::vector<size_t>> links_;
};

using NameSet = std::set<std::string, std::less<>>;

/// What deleting slides takes out of a package.
struct SlideRemoval {
  std::vector<std::string> parts;  ///< removed parts, in entry order
  NameSet left_out;                ///< entries not written: the removed parts and their relationship parts
  NameSet override_names;          ///< "/{name}" for every left-out entry
};

/// The parts that only the deleted slides reach. A part is removed when it
/// is a target slide or reachable from one, and not reachable from a kept
/// part: the package root, "ppt/presentation.xml", the survivors, and every
/// other entry that the targets do not reach (so a part that something left
/// in the package still links to is never removed). Links into a target
/// slide are never followed from a kept part. `entry_names` are the
/// package's entries in order; relationship parts and "[Content_Types].xml"
/// are never removal candidates of their own.
SlideRemoval plan_slide_removal(PartGraph& graph, std::span<const std::string> entry_names,
                                std::span<const std::string> targets, std::span<const std::string> survivors);

}  // namespace velmora::slides
