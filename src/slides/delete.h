// delete.h - deleting slides with every part only they use, optionally reordering the survivors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/record.h"

namespace velmora::zip {
class Archive;
class Sink;
}  // namespace velmora::zip

namespace velmora::slides {

/// The result of `delete_slides`.
struct SlideDeleteSummary {
  std::string path;                                   ///< the output path as passed
  std::vector<std::string> deleted_slide_parts;       ///< the targets, in byte order
  std::vector<std::string> deleted_relationship_ids;  ///< presentation relationships removed, in byte order
  uint64_t survivor_count = 0;
  uint64_t part_count = 0;
  bool has_vba = false;
};

constexpr auto record_fields(const SlideDeleteSummary*) {
  return std::tuple{json::field("path", &SlideDeleteSummary::path),
                    json::field("deleted_slide_parts", &SlideDeleteSummary::deleted_slide_parts),
                    json::field("deleted_relationship_ids", &SlideDeleteSummary::deleted_relationship_ids),
                    json::field("survivor_count", &SlideDeleteSummary::survivor_count),
                    json::field("part_count", &SlideDeleteSummary::part_count),
                    json::field("has_vba", &SlideDeleteSummary::has_vba)};
}

/// Deletes the slide parts `targets` from the package at `input` and writes
/// the result to `output`, removing every part that only the deleted slides
/// reach (with its relationship part and content-type override). The
/// presentation part loses the slides from its slide id list, custom shows
/// and sections; a kept part that links to a deleted slide loses that
/// relationship and the hyperlink that used it. With `ordered_survivors`
/// (every surviving slide part once) the slide id list takes that order.
/// Every entry is re-encoded (directory entries written as empty files).
///
/// InvalidInput, in the order checked: "no target slide parts specified for
/// deletion", "duplicate target slide part specified for deletion: {}",
/// "target slide part {} was not found in the presentation", "cannot delete
/// all slides; presentation must contain at least one slide", "presentation
/// relationship for slide part {} was not found", "ordered survivor parts
/// count ({}) does not match surviving slides count ({})", "deleted slide
/// part {} cannot be included in ordered survivors", "duplicate survivor
/// slide part in ordered survivors: {}", "survivor slide part {} was not
/// found in the presentation"; then "part {} refers to deleted slide part
/// {} through relationship {} in a way that cannot be removed" when a kept
/// part uses a link to a deleted slide other than by a hyperlink.
/// Io "{part} is not valid UTF-8" for a presentation part (checked as soon
/// as the package is open), relationship part, content types or edited part
/// that is not UTF-8 (UTF-16 included). A missing presentation part,
/// presentation relationship part or content types: Zip "specified file not
/// found in archive". Nothing is written before every check passed.
SlideDeleteSummary delete_slides(const std::string& input, const std::string& output,
                                 const std::vector<std::string>& targets,
                                 const std::optional<std::vector<std::string>>& ordered_survivors);

/// `delete_slides` on a package already open, written into `sink` (a
/// package kept in memory, say) rather than to a file: the same checks, the
/// same output bytes; `path` of the summary is left empty.
SlideDeleteSummary delete_slides_into(const zip::Archive& package, zip::Sink& sink,
                                      const std::vector<std::string>& targets,
                                      const std::optional<std::vector<std::string>>& ordered_survivors);

}  // namespace velmora::slides
