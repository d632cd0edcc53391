// deep_duplicate.h - copying any slide a real deck holds: one policy per relationship type, at every
// depth of the parts the slide owns, the copy placed where the caller asks and in its section.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.h"
#include "package/relationships.h"
#include "slides/add_slide.h"

namespace velmora::slides {

/// What a copy does with one relationship of a part it copies (the slide
/// itself or a part the slide owns).
enum class LinkPolicy {
  Shared,   ///< the copy links to the same part (layouts, media, other slides, customXml, external targets)
  Copied,   ///< the target is owned: it is copied, with its own relationships, and the copy links to it
  Dropped,  ///< the copy does not carry the link (comments: PowerPoint leaves them with the source)
  Refused,  ///< no policy: the slide is not duplicated
};

/// The policy of a relationship by the last segment of its type (exact
/// case); an external target is always Shared.
LinkPolicy link_policy(const package::RelationshipSummary& relationship);

/// The slide to copy: by its index in presentation order, or by part name.
struct SlideChoice {
  std::optional<uint64_t> index;
  std::string part;  ///< used when `index` is absent
};

/// Where the copy goes: `index` is its place in the new slide order
/// (0 = first, the slide count = last); absent: right after its source.
struct DuplicatePlacement {
  std::optional<uint64_t> index;
};

/// One part the duplication copied.
struct PartCopy {
  std::string source;
  std::string copy;
};

/// The result of duplicating a slide.
struct SlideDuplicateSummary {
  std::string path;                 ///< the output path as passed
  std::string source_slide_part;    ///< the slide copied
  std::string slide_part;           ///< the new slide part
  uint64_t slide_index = 0;         ///< the copy's index in the new slide order
  uint64_t slide_id = 0;            ///< the new p:sldId's id
  std::string relationship_id;      ///< its id in ppt/_rels/presentation.xml.rels
  uint64_t slide_count = 0;         ///< slides after the copy
  std::optional<std::string> section;      ///< the name of the section the copy joined, if the deck has sections
  std::vector<PartCopy> copied_parts;      ///< parts copied for the new slide, its own part first
  std::vector<std::string> shared_parts;   ///< parts the copy links to as its source does (sorted, no repeats)
  std::vector<std::string> dropped_relationships;  ///< types of the source slide's links the copy leaves out
  uint64_t part_count = 0;
  bool has_vba = false;
};

/// Copies the chosen slide into the presentation: the slide's bytes (with a
/// fresh p14:creationId, as PowerPoint gives a duplicate), every part it
/// owns copied under free names (notes with their link back pointed at the
/// copy; charts and chartEx with workbooks, styles, colours and theme
/// overrides; SmartArt's data, layout, quick style, colours and drawing;
/// tags; VML drawings; ActiveX controls with their binaries; ink; OLE
/// objects and packages), shared parts linked as the source links them,
/// comments left behind. The copy takes the place `placement` gives and
/// joins the section that holds the slide before it (the source's, by
/// default); in a deck whose slide id list disagrees with its slide parts
/// (slides then go by part name) it comes last. Nothing is written when
/// anything fails: InvalidInput "cannot duplicate {slide}: relationship type
/// {type} has no copy policy" (with " of {part}" after the type for a part
/// the slide owns), "{part} links to {target}, which is not in the package"
/// for an owned part that is missing, "cannot duplicate {slide}: {part}
/// links to {target} as a part it owns ({type})" for a slide (or the
/// presentation part) behind an owned type, "position {} is beyond the end of the
/// presentation ({} slides)", "slide index {} was not found", and the
/// messages of `duplicate_slide` for a part that is not a slide of the
/// presentation or a slide without a layout.
SlideDuplicateSummary duplicate_slide_deep(const std::string& input, const std::string& output,
                                           const SlideChoice& slide, const DuplicatePlacement& placement);

/// One copy of a batch: a slide of the input, and where its copy goes.
struct DuplicateRequest {
  SlideChoice slide;
  DuplicatePlacement placement;
};

/// The requests of `duplicate_slide_deep` in one call, written once: each
/// takes its source among the input's slides (an index counts in the
/// input's order) and its place in the order the requests before it left
/// (by default right after its source, so of two copies of one slide the
/// later stands first). The output is that of the same calls made one after
/// another, each on the output of the one before and naming its source by
/// part.
/// InvalidInput "no slides to duplicate" for an empty list; otherwise the
/// failures of `duplicate_slide_deep`, and nothing is written.
std::vector<SlideDuplicateSummary> duplicate_slides_deep(const std::string& input, const std::string& output,
                                                         std::span<const DuplicateRequest> requests);

/// Copies of slides made in memory, for a routine that edits the copies and
/// writes the package itself. Each copy is registered as the last slide of
/// `parts` (the presentation, its relationships and content types, edited in
/// place) and owns copies of what its source owns, as `duplicate_slide_deep`
/// makes them; nothing is placed in the order or in a section. The new parts
/// (slides, their relationship parts, owned parts) gather in `finish()`'s
/// result. The failures are those of `duplicate_slide_deep` for one slide.
class SlideCopier {
 public:
  SlideCopier(const zip::Archive& package, PresentationParts& parts);
  ~SlideCopier();
  SlideCopier(const SlideCopier&) = delete;
  SlideCopier& operator=(const SlideCopier&) = delete;

  /// Copies the slide part `source` of the package; returns the new slide's part name.
  std::string copy(const std::string& source);
  /// Declares the content types of the copies in `parts` and hands over the new parts.
  AppendedParts finish();
  /// Hands over the new parts made since the last hand-over, so a caller can write each copy's parts as soon as
  /// they are done; the copies' content types and slide list entries still wait for finish().
  AppendedParts take_parts();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Inserts an entry for `new_slide_id` into the section list of the
/// presentation XML (p14:sectionLst): right after the entry of `anchor_id`
/// when `after`, else right before it. Returns the new text and the
/// section's name, or the text unchanged and no name when the presentation
/// has no sections or none of them lists the anchor.
struct SectionJoin {
  std::string xml;
  std::optional<std::string> section;
};
SectionJoin join_section(std::string_view presentation_xml, uint64_t anchor_id, bool after, uint64_t new_slide_id);

constexpr auto record_fields(const PartCopy*) {
  return std::tuple{json::field("source", &PartCopy::source), json::field("copy", &PartCopy::copy)};
}

constexpr auto record_fields(const SlideDuplicateSummary*) {
  using S = SlideDuplicateSummary;
  return std::tuple{json::field("path", &S::path),
                    json::field("source_slide_part", &S::source_slide_part),
                    json::field("slide_part", &S::slide_part),
                    json::field("slide_index", &S::slide_index),
                    json::field("slide_id", &S::slide_id),
                    json::field("relationship_id", &S::relationship_id),
                    json::field("slide_count", &S::slide_count),
                    json::field("section", &S::section),
                    json::field("copied_parts", &S::copied_parts),
                    json::field("shared_parts", &S::shared_parts),
                    json::field("dropped_relationships", &S::dropped_relationships),
                    json::field("part_count", &S::part_count),
                    json::field("has_vba", &S::has_vba)};
}

}  // namespace velmora::slides
