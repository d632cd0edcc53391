// duplicate.cpp - slide duplication: the copy policy, copies of the parts a slide owns, rewritten targets.
#include "slides/duplicate.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "error.h"
#include "package/content_types.h"
#include "package/package.h"
#include "package/slide_list.h"
#include "xml/attributes.h"
#include "xml/concat.h"
#include "xml/reader.h"
#include "xml/writer.h"

namespace velmora::slides {

namespace {

using package::RelationshipSummary;

// Content types the copies are given. Chart, notes and comments serve as fallbacks when the source
// part has no override. Workbook and OLE are registered as extension defaults, and colour and
// style are always set as overrides.
constexpr std::string_view kChartContentType = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";
constexpr std::string_view kNotesContentType =
    "application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml";
constexpr std::string_view kCommentsContentType =
    "application/vnd.openxmlformats-officedocument.presentationml.comments+xml";
constexpr std::string_view kWorkbookContentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
constexpr std::string_view kOleObjectContentType = "application/vnd.openxmlformats-officedocument.oleObject";
constexpr std::string_view kChartColorsContentType = "application/vnd.ms-office.chartcolorstyle+xml";
constexpr std::string_view kChartStyleContentType = "application/vnd.ms-office.chartstyle+xml";

// Only A–Z are lowered; every other byte, including UTF-8 bytes, is unchanged.
char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-sensitive suffix test against each ending.
bool ends_with_any(std::string_view text, std::initializer_list<std::string_view> endings) {
  return std::ranges::any_of(endings, [&](std::string_view ending) { return text.ends_with(ending); });
}

// The parts copied for one duplicated slide, the content types they need and
// the targets the new slide's relationships take.
class Duplication {
 public:
  // `content_types` refers to the caller's text, and every copy edits it in place. `names` is
  // owned here and grows with each name chosen, so no two copies get one name.
  Duplication(const zip::Archive& package, PartNameSet names, std::string new_slide, std::string& content_types)
      : package_(package), names_(std::move(names)), new_slide_(std::move(new_slide)),
        content_types_(content_types) {}

  // Runs the copy that `relationship` of `source_slide` calls for, if any.
  void copy(const RelationshipSummary& relationship, std::string_view source_slide) {
    // Resolved relative to the source slide even for Keep, where the result goes unused.
    const std::string part = package::resolve_target(source_slide, relationship.target);
    switch (copy_policy(relationship)) {
      case CopyPolicy::Chart:
        copy_chart(relationship.id, part);
        break;
      case CopyPolicy::Notes:
        copy_notes(relationship.id, part);
        break;
      case CopyPolicy::Embedding:
        // The `.bin` default is added only when the copy's name ends with ".bin" in exact case;
        // other embedding names rely on the override taken over from the source.
        if (copy_owned_part(relationship.id, part, "OLE part", std::nullopt).ends_with(".bin")) {
          content_types_ = package::ensure_default_content_type(content_types_, "bin", kOleObjectContentType);
        }
        break;
      case CopyPolicy::Comment:
        copy_owned_part(relationship.id, part, "comment part", kCommentsContentType);
        break;
      // Keep relationships get no entry in `slide_targets_`, so the new slide's relationship part
      // still names the shared parts. `duplicate_slide` checks policies before any copy, so
      // Refused does not arrive here.
      case CopyPolicy::Keep:
      case CopyPolicy::Refused:
        break;
    }
  }

  // Both accessors return references; `duplicate_slide` appends the new slide and its relationship
  // part to `appended()` directly.
  TargetMap& slide_targets() { return slide_targets_; }
  AppendedParts& appended() { return appended_; }

 private:
  // The bytes of a part the slide owns; InvalidInput "{what} {part} was not found" when it is missing.
  std::string read_owned(std::string_view part, std::string_view what) {
    std::optional<std::string> bytes = package::read_archive_bytes(package_, part);
    if (!bytes) throw_invalid_input(xml::concat({what, " ", part, " was not found"}));
    return std::move(*bytes);
  }

  void ensure_override(std::string_view part, std::string_view content_type) {
    // Content-type part names start with "/" while archive names do not: ppt/charts/chart2.xml is
    // declared as /ppt/charts/chart2.xml.
    content_types_ = package::ensure_content_type_override(content_types_, xml::concat({"/", part}), content_type);
  }

  // The copy is declared with the source's override, or else `fallback`.
  void take_over_content_type(std::string_view source, std::string_view copy,
                              std::optional<std::string_view> fallback) {
    // When there is neither a source override nor a fallback, no override is added.
    const std::optional<std::string> found = package::find_content_type_override(content_types_, source);
    if (found) {
      ensure_override(copy, *found);
    } else if (fallback) {
      ensure_override(copy, *fallback);
    }
  }

  // Copies `part` under a free name, points the slide relationship at it and
  // declares its type. Returns the new name.
  std::string copy_owned_part(const std::string& relationship_id, std::string_view part, std::string_view what,
                              std::optional<std::string_view> fallback) {
    // The bytes are read first, so a missing part throws before a name is reserved or anything is
    // appended.
    std::string bytes = read_owned(part, what);
    std::string copy = next_free_numbered_part(names_, part);
    appended_.emplace_back(copy, std::move(bytes));
    slide_targets_[relationship_id] = package::make_relative_target(new_slide_, copy);
    take_over_content_type(part, copy, fallback);
    return copy;
  }

  // A copied chart child keeps its own relationship part: the copy sits in
  // the child's folder, so its relative targets still name the same parts
  // (a drawing of chart shapes keeps its pictures).
  void copy_own_relationships(std::string_view part, std::string_view copy) {
    if (std::optional<std::string> rels = package::read_archive_bytes(package_, package::relationship_part_name(part))) {
      appended_.emplace_back(package::relationship_part_name(copy), std::move(*rels));
    }
  }

  void copy_chart_child(const RelationshipSummary& child, std::string_view chart, std::string_view new_chart,
                        TargetMap& chart_targets) {
    // External children and children whose part is missing are skipped without error. With no
    // target entry, the chart copy's relationship part keeps their old targets.
    if (is_external(child)) return;
    const std::string part = package::resolve_target(chart, child.target);
    std::optional<std::string> bytes = package::read_archive_bytes(package_, part);
    if (!bytes) return;
    const std::string copy = next_free_numbered_part(names_, part);
    appended_.emplace_back(copy, std::move(*bytes));
    // The copy keeps the source's folder, because `next_free_numbered_part` changes only the file
    // name, so the copied relationship part's relative targets still resolve to the same parts.
    copy_own_relationships(part, copy);
    chart_targets[child.id] = package::make_relative_target(new_chart, copy);
    take_over_content_type(part, copy, std::nullopt);
    if (copy.ends_with(".xlsx")) {
      content_types_ = package::ensure_default_content_type(content_types_, "xlsx", kWorkbookContentType);
    }
    // Several spellings of the type's end are accepted. The override is set after
    // `take_over_content_type`, for a copy that may already have been declared from the source.
    if (ends_with_any(child.relationship_type, {"/chartColorStyle", "/chartcolorstyle", "/chartcolors"})) {
      ensure_override(copy, kChartColorsContentType);
    }
    if (ends_with_any(child.relationship_type, {"/chartStyle", "/chartstyle"})) {
      ensure_override(copy, kChartStyleContentType);
    }
  }

  // The chart and every part its relationships reach (workbook, style,
  // colours), so that no two charts ever share a copied part.
  void copy_chart(const std::string& relationship_id, std::string_view chart) {
    std::string bytes = read_owned(chart, "chart part");
    // The chart's name is reserved before its children's, so a chart and a child in one folder
    // cannot receive the same name.
    const std::string new_chart = next_free_numbered_part(names_, chart);
    if (std::optional<std::string> rels = package::read_archive_bytes(package_, package::relationship_part_name(chart))) {
      TargetMap chart_targets;
      for (const RelationshipSummary& child : package::parse_relationships(*rels)) {
        copy_chart_child(child, chart, new_chart, chart_targets);
      }
      // Only the copied children get new targets, relative to the new chart; every other
      // relationship is kept as read.
      appended_.emplace_back(package::relationship_part_name(new_chart),
                             rewrite_relationship_targets(*rels, chart_targets));
    }
    // The chart's own bytes are copied unchanged; only its relationship part is rewritten.
    appended_.emplace_back(new_chart, std::move(bytes));
    slide_targets_[relationship_id] = package::make_relative_target(new_slide_, new_chart);
    take_over_content_type(chart, new_chart, kChartContentType);
  }

  // The notes slide, its link back to the slide pointed at the new slide;
  // its other links (notes master, pictures) are kept.
  void copy_notes(const std::string& relationship_id, std::string_view notes) {
    std::string bytes = read_owned(notes, "notes slide part");
    const std::string new_notes = next_free_numbered_part(names_, notes);
    if (std::optional<std::string> rels = package::read_archive_bytes(package_, package::relationship_part_name(notes))) {
      TargetMap notes_targets;
      for (const RelationshipSummary& link : package::parse_relationships(*rels)) {
        // Only links whose type ends with "/slide" are redirected. For notes relationships rId1
        // (notes master) and rId2 (slide), only rId2 is pointed at the new slide.
        if (link.relationship_type.ends_with("/slide")) {
          notes_targets[link.id] = package::make_relative_target(new_notes, new_slide_);
        }
      }
      appended_.emplace_back(package::relationship_part_name(new_notes),
                             rewrite_relationship_targets(*rels, notes_targets));
    }
    appended_.emplace_back(new_notes, std::move(bytes));
    slide_targets_[relationship_id] = package::make_relative_target(new_slide_, new_notes);
    take_over_content_type(notes, new_notes, kNotesContentType);
  }

  const zip::Archive& package_;
  PartNameSet names_;
  std::string new_slide_;
  std::string& content_types_;
  TargetMap slide_targets_;
  AppendedParts appended_;
};

// The first refused relationship in document order throws, before any part is read or any name is
// reserved.
void check_copy_policies(const std::vector<RelationshipSummary>& relationships) {
  for (const RelationshipSummary& relationship : relationships) {
    if (copy_policy(relationship) == CopyPolicy::Refused) {
      throw_invalid_input(xml::concat({"cannot duplicate slide relationship type ", relationship.relationship_type,
                                       " without an explicit copy policy"}));
    }
  }
}

}  // namespace

// No target mode means not external. Each character of the mode is lowered and compared with the
// lowercase literal, and lengths must match: "External" is external, "Externals" is not.
bool is_external(const RelationshipSummary& relationship) {
  return relationship.target_mode && std::ranges::equal(*relationship.target_mode, std::string_view("external"),
                                                        [](char a, char b) { return ascii_lower(a) == b; });
}

// The pointer refers into `relationships` and stays valid only while that vector is alive and
// unchanged.
const RelationshipSummary* layout_relationship(const std::vector<RelationshipSummary>& relationships) {
  const auto found = std::ranges::find_if(relationships, [](const RelationshipSummary& relationship) {
    return relationship.relationship_type.ends_with("/slideLayout");
  });
  return found == relationships.end() ? nullptr : &*found;
}

PartNameSet entry_names(const zip::Archive& package) {
  PartNameSet names;
  // Names differing only in ASCII case collapse to one entry of the set.
  for (size_t i = 0; i < package.size(); ++i) names.insert(package.entry(i).name);
  return names;
}

// Compares character by character, not by number: "chart10.xml" sorts before "Chart2.xml" because
// '1' < '2'.
bool PartNameLess::operator()(std::string_view a, std::string_view b) const noexcept {
  return std::ranges::lexicographical_compare(a, b, {}, ascii_lower, ascii_lower);
}

// Fresh hints for each call, so the search starts at 1.
std::string next_free_numbered_part(PartNameSet& names, std::string_view part_name) {
  NumberHints hints;
  return next_free_numbered_part(names, part_name, hints);
}

std::string next_free_numbered_part(PartNameSet& names, std::string_view part_name, NumberHints& hints) {
  // Splitting "ppt/charts/chart3.xml" gives folder "ppt/charts/", file "chart3.xml", extension
  // ".xml" and base "chart". The dot is searched only within the file, so a dot in the folder is
  // ignored; a file without a dot has an empty extension.
  const size_t slash = part_name.rfind('/');
  const size_t file_start = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string_view folder = part_name.substr(0, file_start);
  const std::string_view file = part_name.substr(file_start);
  const size_t dot = file.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : file.substr(dot);
  std::string_view base = file.substr(0, dot == std::string_view::npos ? file.size() : dot);
  while (!base.empty() && base.back() >= '0' && base.back() <= '9') base.remove_suffix(1);

  // Key "ppt/charts/chart#.xml" joins folder, stem and extension. A new key's zero hint starts the
  // search at 1.
  uint64_t& hint = hints[xml::concat({folder, base, "#", extension})];
  for (uint64_t k = std::max<uint64_t>(hint, 1);; ++k) {
    std::string candidate = xml::concat({folder, base, std::to_string(k), extension});
    // Both lookups ignore ASCII case through `PartNameLess`, so "Chart2.xml" being taken also
    // rules out "chart2.xml".
    if (names.contains(candidate) || names.contains(package::relationship_part_name(candidate))) continue;
    names.insert(candidate);
    // Later searches for this key start past k, since every number below it is now taken.
    hint = k + 1;
    return candidate;
  }
}

std::string rewrite_relationship_targets(std::string_view relationships_xml, const TargetMap& targets) {
  xml::Writer writer(relationships_xml.size());
  xml::Reader reader(relationships_xml);
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    const auto target = event.is_tag() && event.local_name() == "Relationship"
                            ? targets.find(package::relationship_id(event))
                            : targets.end();
    if (target == targets.end()) {
      writer.write(event);
      continue;
    }
    // Only `Target` is replaced; `Id`, `Type` and any other attributes are kept as read.
    const std::array<xml::AttributeUpdate, 1> update{{{"Target", target->second}}};
    writer.raw(xml::rewrite_event_attributes(event, update));
  }
  return writer.take();
}

// The checks run in order, so an external target is Keep whatever its type. Matching is by
// exact-case suffix: an internal ".../hyperlink" relationship matches none and is Refused.
CopyPolicy copy_policy(const RelationshipSummary& relationship) {
  const std::string_view type = relationship.relationship_type;
  if (is_external(relationship)) return CopyPolicy::Keep;
  if (ends_with_any(type, {"/slideLayout", "/image", "/audio", "/video", "/media"})) return CopyPolicy::Keep;
  if (type.ends_with("/chart")) return CopyPolicy::Chart;
  if (type.ends_with("/notesSlide")) return CopyPolicy::Notes;
  if (ends_with_any(type, {"/oleObject", "/package"})) return CopyPolicy::Embedding;
  if (ends_with_any(type, {"/comments", "/comment"})) return CopyPolicy::Comment;
  return CopyPolicy::Refused;
}

SlideAddSummary duplicate_slide(const std::string& input, const std::string& output,
                                const std::string& source_slide_part) {
  package::prepare_output_parent(output);
  const zip::Archive package = package::open_package(input);
  const std::vector<std::string> slides = package::slide_parts(package);
  if (std::ranges::find(slides, source_slide_part) == slides.end()) {
    throw_invalid_input(xml::concat({"source slide part ", source_slide_part, " was not found in the presentation"}));
  }
  std::string slide_bytes = package::read_required_part(package, source_slide_part);
  // A missing slide relationship part is read as empty text.
  const std::string slide_rels =
      package::read_archive_text(package, package::relationship_part_name(source_slide_part)).value_or("");
  const std::vector<RelationshipSummary> relationships = package::parse_relationships(slide_rels);
  const RelationshipSummary* layout = layout_relationship(relationships);
  if (layout == nullptr) {
    throw_invalid_input(xml::concat({"source slide part ", source_slide_part, " has no slide layout relationship"}));
  }
  check_copy_policies(relationships);

  PartNameSet names = entry_names(package);
  // Both names are reserved before any copy, so no copied part can take them.
  const std::string new_slide = slide_part_name(next_slide_number(slides));
  const std::string new_slide_rels = package::relationship_part_name(new_slide);
  names.insert(new_slide);
  names.insert(new_slide_rels);

  PresentationParts parts = read_presentation_parts(package);
  const SlideRegistration registration = register_slide(parts, new_slide);
  Duplication duplication(package, std::move(names), new_slide, parts.content_types);
  for (const RelationshipSummary& relationship : relationships) duplication.copy(relationship, source_slide_part);

  AppendedParts& appended = duplication.appended();
  // The slide bytes are unchanged. Only relationships whose parts were copied get new targets in
  // the rels; layout, media and external links keep theirs.
  appended.emplace_back(new_slide, std::move(slide_bytes));
  appended.emplace_back(new_slide_rels, rewrite_relationship_targets(slide_rels, duplication.slide_targets()));
  const package::PackageFacts facts =
      write_slide_package(package, output, std::move(parts), std::move(appended));
  // `layout->target` is the raw target text from the source slide's relationship part. The slide
  // count includes the new slide.
  return {output, new_slide, registration.relationship_id, layout->target, registration.slide_id,
          slides.size() + 1, facts.part_count, facts.has_vba};
}

}  // namespace velmora::slides
