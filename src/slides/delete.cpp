// delete.cpp - deleting slides with every part only they use, optionally reordering the survivors.
#include "slides/delete.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "error.h"
#include "package/package.h"
#include "package/relationships.h"
#include "package/slide_list.h"
#include "slides/delete_rewrites.h"
#include "slides/part_graph.h"
#include "xml/concat.h"
#include "xml/utf8.h"

namespace velmora::slides {
namespace {

constexpr std::string_view kPresentation = "ppt/presentation.xml";
constexpr std::string_view kPresentationRels = "ppt/_rels/presentation.xml.rels";
constexpr std::string_view kContentTypes = "[Content_Types].xml";

// Parts read as text must be UTF-8: the event rewrites would otherwise pass
// broken bytes through, and a relationship part in UTF-16 would read as no
// links at all, so parts still in use could be removed. Io, as for every
// entry text that is not UTF-8, about the part.
void require_utf8(const zip::Archive& package, std::string_view name, std::string_view bytes) {
  package::about_package(package, [&] { package::require_utf8(name, bytes); });
}

std::string required_text(const zip::Archive& package, std::string_view name) {
  return package::read_required_text(package, name);
}

void check_targets(const std::vector<std::string>& targets) {
  if (targets.empty()) throw_invalid_input("no target slide parts specified for deletion");
  NameSet seen;
  for (const std::string& target : targets) {
    if (!seen.insert(target).second) {
      throw_invalid_input("duplicate target slide part specified for deletion: " + target);
    }
  }
}

/// Slide part to presentation relationship id; a later relationship to the
/// same part wins.
std::map<std::string, std::string, std::less<>> slide_relationship_map(
    const std::vector<package::RelationshipSummary>& relationships) {
  std::map<std::string, std::string, std::less<>> map;
  for (const package::RelationshipSummary& relationship : relationships) {
    if (!relationship.relationship_type.ends_with("/slide")) continue;
    map.insert_or_assign(package::resolve_target(kPresentation, relationship.target), relationship.id);
  }
  return map;
}

std::vector<std::string> ordered_survivor_ids(const std::vector<std::string>& ordered, const NameSet& targets,
                                              size_t survivor_count,
                                              const std::map<std::string, std::string, std::less<>>& slide_ids) {
  if (ordered.size() != survivor_count) {
    throw_invalid_input(xml::concat({"ordered survivor parts count (", std::to_string(ordered.size()),
                                     ") does not match surviving slides count (", std::to_string(survivor_count),
                                     ")"}));
  }
  std::vector<std::string> ids;
  NameSet seen;
  for (const std::string& part : ordered) {
    if (targets.contains(part)) {
      throw_invalid_input(xml::concat({"deleted slide part ", part, " cannot be included in ordered survivors"}));
    }
    if (!seen.insert(part).second) {
      throw_invalid_input("duplicate survivor slide part in ordered survivors: " + part);
    }
    const auto found = slide_ids.find(part);
    if (found == slide_ids.end()) {
      throw_invalid_input(xml::concat({"survivor slide part ", part, " was not found in the presentation"}));
    }
    ids.push_back(found->second);
  }
  return ids;
}

/// Every relationship part read into the graph, and the entry names in order.
/// The presentation's relationships come from `presentation_relationships`.
PartGraph read_graph(const zip::Archive& package, std::vector<std::string>& entry_names,
                     const std::vector<package::RelationshipSummary>& presentation_relationships) {
  PartGraph graph;
  entry_names.reserve(package.size());
  for (size_t i = 0; i < package.size(); ++i) {
    const zip::Entry& entry = package.entry(i);
    entry_names.push_back(entry.name);
    if (entry.is_dir() || !entry.name.ends_with(".rels")) continue;
    // Read as bytes otherwise: the other reading changes UTF-16 text, which must still fail here.
    if (entry.name == kPresentationRels && package::part_text_reading() == package::PartTextReading::Utf8Only) {
      graph.add_relationships(entry.name, presentation_relationships);
      continue;
    }
    const std::string rels = package.read_all(i);
    require_utf8(package, entry.name, rels);
    graph.add_relationship_part(entry.name, rels);
  }
  return graph;
}

using TargetsById = std::map<std::string, std::string, std::less<>>;

/// The relationships of `source` that lead to a deleted slide: id to slide part.
TargetsById links_to_targets(std::string_view source, const std::vector<package::RelationshipSummary>& relationships,
                             const NameSet& targets) {
  TargetsById links;
  for (const package::RelationshipSummary& relationship : relationships) {
    std::optional<std::string> target = followed_target(source, relationship);
    if (target && targets.contains(*target)) links.insert_or_assign(relationship.id, std::move(*target));
  }
  return links;
}

package::RelationshipIdSet ids_of(const TargetsById& links) {
  package::RelationshipIdSet ids;
  for (const auto& [id, target] : links) ids.insert(id);
  return ids;
}

/// Kept parts (other than the presentation) that link to a deleted slide.
std::vector<std::string> kept_sources_linking_to(const PartGraph& graph, const NameSet& targets,
                                                 const NameSet& left_out) {
  std::vector<bool> is_target(graph.size(), false);
  for (const std::string& target : targets) {
    if (std::optional<size_t> node = graph.find(target)) is_target[*node] = true;
  }
  std::vector<std::string> sources;
  for (size_t node = 0; node < graph.size(); ++node) {
    const std::string& name = graph.name(node);
    if (name == kPresentation || left_out.contains(name) || is_target[node]) continue;
    if (std::ranges::any_of(graph.links(node), [&](size_t to) { return is_target[to]; })) sources.push_back(name);
  }
  return sources;
}

/// A kept part may use a dropped relationship only through a hyperlink;
/// any other use would be left pointing at nothing.
void require_no_use(std::string_view part, std::string_view xml, const TargetsById& dropped) {
  for (const std::string& id : package::relationship_ids_in_xml(xml)) {
    const auto slide = dropped.find(id);
    if (slide == dropped.end()) continue;
    throw_invalid_input(xml::concat({"part ", part, " refers to deleted slide part ", slide->second,
                                     " through relationship ", id, " in a way that cannot be removed"}));
  }
}

/// Drops the links of a kept part to the deleted slides: the relationships
/// and the hyperlinks that used them.
void mend_kept_part(const zip::Archive& package, const std::string& source, const NameSet& targets,
                    package::RewritePlan& plan) {
  const std::string rels_name = package::relationship_part_name(source);
  const std::optional<std::string> rels = package::read_archive_bytes(package, rels_name);
  if (!rels) return;  // the links came from a relationship part named otherwise
  const TargetsById links = links_to_targets(source, package::parse_relationships(*rels), targets);
  const package::RelationshipIdSet dropped = ids_of(links);
  plan.replaced.insert_or_assign(rels_name, rewrite_relationships_for_slide_deletion(*rels, dropped));
  if (!source.ends_with(".xml")) return;
  const std::optional<std::string> xml = package::read_archive_bytes(package, source);
  if (!xml) return;
  require_utf8(package, source, *xml);
  std::string mended = drop_hyperlinks_to_deleted_slides(*xml, dropped);
  require_no_use(source, mended, links);
  if (mended != *xml) plan.replaced.insert_or_assign(source, std::move(mended));
}

}  // namespace

namespace {

// The checks and the rewrite plan of a deletion from an open package; the
// summary without the written package's facts.
package::RewritePlan plan_deletion(const zip::Archive& package, const std::vector<std::string>& targets,
                                   const std::optional<std::vector<std::string>>& ordered_survivors,
                                   SlideDeleteSummary& summary) {
  // Read once: the rewrite below starts from these bytes.
  std::optional<std::string> presentation_xml = package::read_archive_bytes(package, kPresentation);
  if (presentation_xml) require_utf8(package, kPresentation, *presentation_xml);
  std::optional<std::string> listed_rels;
  const std::vector<std::string> slides = package::slide_parts(package, presentation_xml, listed_rels);
  const NameSet slide_set(slides.begin(), slides.end());
  for (const std::string& target : targets) {
    if (!slide_set.contains(target)) {
      throw_invalid_input(xml::concat({"target slide part ", target, " was not found in the presentation"}));
    }
  }
  if (targets.size() == slides.size()) {
    throw_invalid_input("cannot delete all slides; presentation must contain at least one slide");
  }
  const NameSet target_set(targets.begin(), targets.end());
  std::vector<std::string> survivors;
  std::ranges::copy_if(slides, std::back_inserter(survivors),
                       [&](const std::string& slide) { return !target_set.contains(slide); });

  const std::string presentation_rels =
      listed_rels ? std::move(*listed_rels) : package::read_required_part(package, kPresentationRels);
  const std::vector<package::RelationshipSummary> presentation_relationships =
      package::parse_relationships(presentation_rels);
  const auto slide_ids = slide_relationship_map(presentation_relationships);
  package::RelationshipIdSet deleted_ids;
  for (const std::string& target : targets) {
    const auto found = slide_ids.find(target);
    if (found == slide_ids.end()) {
      throw_invalid_input(xml::concat({"presentation relationship for slide part ", target, " was not found"}));
    }
    deleted_ids.insert(found->second);
  }
  std::optional<std::vector<std::string>> ordered_ids;
  if (ordered_survivors) {
    ordered_ids = ordered_survivor_ids(*ordered_survivors, target_set, survivors.size(), slide_ids);
  }

  require_utf8(package, kPresentationRels, presentation_rels);
  std::vector<std::string> entry_names;
  PartGraph graph = read_graph(package, entry_names, presentation_relationships);
  const SlideRemoval removal = plan_slide_removal(graph, entry_names, targets, survivors);

  // Every presentation relationship to a deleted slide goes, a repeated one included.
  const TargetsById presentation_links = links_to_targets(kPresentation, presentation_relationships, target_set);
  deleted_ids.merge(ids_of(presentation_links));
  package::RewritePlan plan;
  plan.mode = package::RewriteMode::ReEncode;
  plan.directories_as_files = true;
  for (const std::string& source : kept_sources_linking_to(graph, target_set, removal.left_out)) {
    mend_kept_part(package, source, target_set, plan);
  }
  std::string presentation = rewrite_presentation_xml_for_slide_deletion(
      presentation_xml ? std::move(*presentation_xml) : required_text(package, kPresentation), deleted_ids,
      ordered_ids);
  require_no_use(kPresentation, presentation, presentation_links);
  plan.replaced.insert_or_assign(std::string(kPresentation), std::move(presentation));
  plan.replaced.insert_or_assign(std::string(kPresentationRels),
                                 rewrite_relationships_for_slide_deletion(presentation_rels, deleted_ids));
  plan.replaced.insert_or_assign(std::string(kContentTypes),
                                 rewrite_content_types_for_slide_deletion(required_text(package, kContentTypes),
                                                                          removal.override_names));
  plan.omitted = removal.left_out;

  summary.deleted_slide_parts.assign(target_set.begin(), target_set.end());
  summary.deleted_relationship_ids.assign(deleted_ids.begin(), deleted_ids.end());
  summary.survivor_count = survivors.size();
  return plan;
}

/// The entries a deletion most likely copies, checked against their CRC from the start,
/// beside the planning: all but the directories, the relationship parts (the planning reads
/// every one of them) and the parts it always writes anew.
std::vector<size_t> entries_likely_copied(const zip::Archive& package) {
  std::vector<size_t> indices;
  for (size_t i = 0; i < package.size(); ++i) {
    const zip::Entry& entry = package.entry(i);
    if (entry.is_dir() || entry.name.ends_with(".rels") || entry.name == kPresentation ||
        entry.name == kContentTypes) {
      continue;
    }
    indices.push_back(i);
  }
  return indices;
}

/// The check of `entries_likely_copied`, started.
zip::AheadCheck start_checks(const zip::Archive& package) {
  return zip::AheadCheck(package, entries_likely_copied(package));
}

}  // namespace

SlideDeleteSummary delete_slides(const std::string& input, const std::string& output,
                                 const std::vector<std::string>& targets,
                                 const std::optional<std::vector<std::string>>& ordered_survivors) {
  package::prepare_output_parent(output);
  check_targets(targets);
  const zip::Archive package = package::open_package(input);
  // The entries' checks need only the archive: they run while the deletion is planned.
  zip::AheadCheck check = start_checks(package);
  SlideDeleteSummary summary;
  const package::RewritePlan plan = plan_deletion(package, targets, ordered_survivors, summary);
  const package::PackageFacts facts = package::write_package_file(package, output, plan, check);
  summary.path = output;
  summary.part_count = facts.part_count;
  summary.has_vba = facts.has_vba;
  return summary;
}

SlideDeleteSummary delete_slides_into(const zip::Archive& package, zip::Sink& sink,
                                      const std::vector<std::string>& targets,
                                      const std::optional<std::vector<std::string>>& ordered_survivors) {
  check_targets(targets);
  zip::AheadCheck check = start_checks(package);
  SlideDeleteSummary summary;
  const package::RewritePlan plan = plan_deletion(package, targets, ordered_survivors, summary);
  const package::PackageFacts facts = package::write_package(package, sink, plan, check);
  summary.part_count = facts.part_count;
  summary.has_vba = facts.has_vba;
  return summary;
}

}  // namespace velmora::slides
