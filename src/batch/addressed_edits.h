// addressed_edits.h - edits that name their slide by index or part name and
// their shape by cNvPr id or name, at any depth, as the velmora package's
// API addresses them. Each edit is resolved against its slide as the edits
// before it left it, then carried out by the batch's own routine of its type.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"
#include "shapes/lookup.h"

namespace velmora::batch {

/// What applying addressed edits reports.
struct AddressedEditsSummary {
  std::string path;                 ///< the output path
  uint64_t edits = 0;               ///< edits given
  uint64_t changes = 0;             ///< elements changed, shapes deleted and relationships removed
  std::vector<std::string> slides;  ///< the slide parts rewritten, by name
  uint64_t part_count = 0;
  bool has_vba = false;
};

constexpr auto record_fields(const AddressedEditsSummary*) {
  return std::tuple{json::field("path", &AddressedEditsSummary::path),
                    json::field("edits", &AddressedEditsSummary::edits),
                    json::field("changes", &AddressedEditsSummary::changes),
                    json::field("slides", &AddressedEditsSummary::slides),
                    json::field("part_count", &AddressedEditsSummary::part_count),
                    json::field("has_vba", &AddressedEditsSummary::has_vba)};
}

/// A slide named as the API names it: an unsigned index or a part name.
/// Throws InvalidInput naming `what` for any other value.
shapes::SlideReference slide_reference_of(const nlohmann::json& slide, std::string_view what = "slide");

/// A shape named as the API names it: {"id": unsigned} or {"name": string}.
/// Throws InvalidInput naming `what` for any other value.
shapes::ShapeReference shape_reference_of(const nlohmann::json& shape, std::string_view what = "shape");

/// Applies `edits`, a list of objects, each tagged by "type" with the edit
/// types of the edit batch and their members, except that
/// - "slide" names the slide: its zero-based index or its part name;
/// - "shape" names the shape: {"id": N} or {"name": "..."}, in place of
///   `shape_index`, `group_index`/`child_index` and `table_index` (the table
///   of the graphic frame named);
/// - run edits take `paragraph_index` and `run_index` within the shape;
/// - "delete_shape" removes the shape named (inside mc:AlternateContent, the
///   whole block when the shape is a branch's own), with what refers to it.
/// "reorder_slides" is as in the batch. The group-child edit types are not
/// taken: a group member is addressed like any shape. Every edit is read and
/// its values checked before the input is opened; the output is written once,
/// after every edit has succeeded. Throws InvalidInput for an unknown type,
/// a missing or malformed address, a shape that is not found, that a name
/// leaves ambiguous or that cannot take the edit, a paragraph or run that
/// does not exist; the errors of the edit routines; Zip and Io.
/// Reads `edits` and checks their values as apply_addressed_edits does
/// before opening anything, and throws its errors; touches no file.
/// Returns the number of edits.
uint64_t check_addressed_edits(const nlohmann::json& edits);

AddressedEditsSummary apply_addressed_edits(const std::string& input, const std::string& output,
                                            const nlohmann::json& edits);

}  // namespace velmora::batch
