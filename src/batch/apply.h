// apply.h - applying an edit batch: every touched slide edited in memory, an
// optional slide reorder, orphaned relationships removed, the package written once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "batch/edit_operation.h"
#include "json/record.h"
#include "package/relationships.h"
#include "text/slide_xml_edit.h"

namespace velmora::batch {

struct EditBatchSummary {
  std::string path;  ///< the output path
  uint64_t edits = 0;         ///< edits in the batch, a reorder included
  uint64_t replacements = 0;  ///< the edits' counts, plus 1 for a reorder that changed the order, plus the relationships removed
  uint64_t part_count = 0;
  bool has_vba = false;
};

constexpr auto record_fields(const EditBatchSummary*) {
  return std::tuple{json::field("path", &EditBatchSummary::path),
                    json::field("edits", &EditBatchSummary::edits),
                    json::field("replacements", &EditBatchSummary::replacements),
                    json::field("part_count", &EditBatchSummary::part_count),
                    json::field("has_vba", &EditBatchSummary::has_vba)};
}

/// One slide edit of the batch (neither a reorder nor a deletion) applied to
/// the slide's XML by the routine of its type. A reorder or deletion throws
/// InvalidInput "package-level edit reached the slide edit loop".
text::SlideXmlEdit apply_to_slide(std::string_view slide_xml, const EditOperation& edit);

/// A slide after all of its edits, and the relationship ids that the
/// deleted shapes left unused.
struct SlideEditOutcome {
  std::string xml;
  uint64_t count = 0;
  package::RelationshipIdSet relationship_ids;
};

/// Applies one slide's edits: first every edit but the deletions, in batch
/// order (consecutive run-formatting edits in one pass, consecutive table
/// cell texts in one pass), then the group-child
/// deletions in batch order, then the shape deletions by descending index,
/// so every index refers to the slide as it stood before any deletion. What
/// still refers to a deleted shape (connector glue, animations, builds) goes
/// with it. Throws InvalidInput "slide reorder reached the slide edit loop",
/// "group child shape id {} in group {} is deleted more than once", "shape
/// index {} is deleted more than once", and the errors of the edits.
SlideEditOutcome apply_slide_edit_operations(std::string_view slide_xml, std::span<const EditOperation> edits);

/// Applies the batch to `input` and writes the result to `output` once, with
/// every untouched entry copied raw. The values of every edit are checked
/// first (check_edit_values). Any failure leaves no output: InvalidInput
/// "edit batch contains more than one slide reorder", "slide index {} was not
/// found", "group shapes in the slide are nested more than 64 levels deep"
/// (xml::check_group_nesting, for every slide the batch edits), the errors of
/// apply_slide_edit_operations (these about the slide part) and of the slide reorder; Zip for a missing
/// slide or presentation part; Io.
EditBatchSummary apply_edit_batch(const std::string& input, const std::string& output, const EditOperations& edits);

}  // namespace velmora::batch
