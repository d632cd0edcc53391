// slides_removal_fuzz.cpp - plans a slide deletion over arbitrary relationship parts and checks the plan against the links themselves.
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "package/relationships.h"
#include "slides/part_graph.h"

using namespace velmora;
using fuzz::check;

namespace {

using Link = std::pair<std::string, std::string>;
using Names = std::set<std::string, std::less<>>;

bool is_wiring(std::string_view name) { return name.ends_with(".rels") || name == "[Content_Types].xml"; }

/// A part name as a package holds it: segments that are neither empty nor "." or "..".
bool is_part_name(std::string_view name) {
  for (size_t begin = 0;;) {
    const size_t slash = std::min(name.find('/', begin), name.size());
    const std::string_view segment = name.substr(begin, slash - begin);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (slash == name.size()) return true;
    begin = slash + 1;
  }
}

/// The names reached from `starts` over `links`, never entering `closed`
/// (a start is always taken): the plain fixed point, every link every round.
Names reach(const std::vector<Link>& links, Names starts, const Names& closed) {
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [from, to] : links) {
      if (starts.contains(from) && !closed.contains(to)) grew = starts.insert(to).second || grew;
    }
  }
  return starts;
}

struct Package {
  std::vector<std::string> entries;
  std::vector<std::string> targets;
  std::vector<std::string> survivors;
  std::vector<Link> links;
};

/// Sections "{entry name}\n{content}": relationship parts give the links,
/// slide parts are deleted and kept in turn.
Package read_package(std::string_view input, slides::PartGraph& graph) {
  Package package;
  Names seen;
  bool delete_next = true;
  for (std::string_view section : fuzz::sections(input)) {
    const size_t line = std::min(section.find('\n'), section.size());
    const std::string name(section.substr(0, line));
    if (!seen.insert(name).second) continue;
    package.entries.push_back(name);
    if (name.ends_with(".rels")) {
      const std::string_view xml = section.substr(std::min(line + 1, section.size()));
      graph.add_relationship_part(name, xml);
      const std::string source = slides::relationship_source(name);
      for (const package::RelationshipSummary& relationship : package::parse_relationships(xml)) {
        if (const auto target = slides::followed_target(source, relationship)) {
          // From a part (or the root) every followed target names a part
          // the way a package names it.
          check(!(source.empty() || is_part_name(source)) || is_part_name(*target));
          package.links.emplace_back(source, *target);
        }
      }
    } else if (name.starts_with("ppt/slides/slide")) {
      (delete_next ? package.targets : package.survivors).push_back(name);
      delete_next = !delete_next;
    }
    // A part's relationship part leads back to the part.
    if (!is_wiring(name) && is_part_name(name)) {
      check(slides::relationship_source(package::relationship_part_name(name)) == name);
    }
  }
  return package;
}

void check_removal(const Package& package, const slides::SlideRemoval& removal) {
  const Names entries(package.entries.begin(), package.entries.end());
  const Names targets(package.targets.begin(), package.targets.end());
  Names kept_starts{"", "ppt/presentation.xml"};
  kept_starts.insert(package.survivors.begin(), package.survivors.end());
  const Names deleted = reach(package.links, targets, {});
  for (const std::string& entry : package.entries) {
    if (!is_wiring(entry) && !deleted.contains(entry)) kept_starts.insert(entry);
  }
  const Names kept = reach(package.links, kept_starts, targets);

  // Exactly the entries that only the deleted slides reach, in entry order.
  std::vector<std::string> expected;
  for (const std::string& entry : package.entries) {
    if (!is_wiring(entry) && deleted.contains(entry) && !kept.contains(entry)) expected.push_back(entry);
  }
  check(removal.parts == expected);
  // Every deleted slide in the package goes; nothing a kept part links to does.
  for (const std::string& target : package.targets) check(std::ranges::count(removal.parts, target) == 1);
  for (const auto& [from, to] : package.links) {
    if (kept.contains(from) && !targets.contains(to)) check(std::ranges::count(removal.parts, to) == 0);
  }
  // Left out: the removed parts and those of their relationship parts that exist.
  Names left_out(removal.parts.begin(), removal.parts.end());
  for (const std::string& part : removal.parts) {
    const std::string rels = package::relationship_part_name(part);
    if (entries.contains(rels)) left_out.insert(rels);
  }
  check(removal.left_out == left_out);
  check(removal.override_names.size() == left_out.size());
  for (const std::string& name : left_out) check(removal.override_names.contains("/" + name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  slides::PartGraph graph;
  const Package package = read_package(std::string_view(reinterpret_cast<const char*>(data), size), graph);
  const slides::SlideRemoval removal =
      slides::plan_slide_removal(graph, package.entries, package.targets, package.survivors);
  check_removal(package, removal);
  return 0;
}
