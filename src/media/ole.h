// ole.h - files embedded on a slide as OLE objects shown as an icon: the embedding and icon parts, their relationships and the graphic frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/record.h"
#include "shapes/placement.h"
#include "zip/reader.h"

namespace velmora::media {

/// What embedding an object reports.
struct OleObjectAddSummary {
  std::string path;  ///< the output path as passed
  uint64_t slide_index = 0;
  std::string slide_part;
  std::string ole_relationship_id;   ///< the new oleObject relationship
  std::string icon_relationship_id;  ///< the new image relationship to the icon
  std::string ole_part;              ///< the new embedding part
  std::string icon_part;             ///< the new icon part
  uint64_t shape_id = 0;             ///< the id of the new graphic frame
  uint64_t part_count = 0;
  bool has_vba = false;
};

constexpr auto record_fields(const OleObjectAddSummary*) {
  return std::tuple{json::field("path", &OleObjectAddSummary::path),
                    json::field("slide_index", &OleObjectAddSummary::slide_index),
                    json::field("slide_part", &OleObjectAddSummary::slide_part),
                    json::field("ole_relationship_id", &OleObjectAddSummary::ole_relationship_id),
                    json::field("icon_relationship_id", &OleObjectAddSummary::icon_relationship_id),
                    json::field("ole_part", &OleObjectAddSummary::ole_part),
                    json::field("icon_part", &OleObjectAddSummary::icon_part),
                    json::field("shape_id", &OleObjectAddSummary::shape_id),
                    json::field("part_count", &OleObjectAddSummary::part_count),
                    json::field("has_vba", &OleObjectAddSummary::has_vba)};
}

/// The file to embed and how it is shown.
struct OleObjectRequest {
  std::string object_path;
  std::string prog_id;  ///< the OLE programmatic identifier, written as passed (escaped)
  uint64_t x = 0, y = 0, cx = 0, cy = 0;
  std::optional<std::string> icon_path;  ///< absent: a built-in one-pixel PNG
  uint64_t icon_cx = 0, icon_cy = 0;     ///< written as imgW and imgH
};

/// The built-in icon: a PNG image of one grey pixel.
std::string_view builtin_icon_png();

/// The first free "ppt/embeddings/oleObject{k}.bin".
std::string next_embedding_part(const zip::Archive& package);

/// The graphic frame "Object {id - 1}" holding the object shown as its icon
/// picture; the frame and the picture both take (x, y, cx, cy). Ids, name
/// and `prog_id` are escaped for attributes.
std::string ole_object_shape_xml(std::string_view ole_relationship_id, std::string_view icon_relationship_id,
                                 uint64_t shape_id, std::string_view prog_id, uint64_t x, uint64_t y, uint64_t cx,
                                 uint64_t cy, uint64_t icon_cx, uint64_t icon_cy);

/// Embeds the object file as a new ppt/embeddings/oleObject{k}.bin (never
/// reused) with its icon as a new ppt/media/image{k}.{ext}, linked by an
/// oleObject and an image relationship in that order, and places the frame
/// by `target` (the end of the shape tree, the end of a group, or a new
/// group at the end of a top-level group, which takes the first free id).
/// Checks, in order: the position and extent (text::check_box) and the icon
/// extent, written to 32-bit attributes (text::check_extent32, members
/// "icon_cx_emu" and "icon_cy_emu"); the object file can be read (Io), the icon's type and
/// bytes, the slide ("slide index {} was not found", "slide part {} was not
/// found"), the content types, the relationship part's end tag, the place
/// (the messages of shapes::place_shapes). The object is streamed into the
/// output, never held whole; nothing is written before every check passed.
OleObjectAddSummary add_slide_ole_object_with_target(const std::string& input, const std::string& output,
                                                     uint64_t slide_index, const shapes::ShapePlacement& target,
                                                     const OleObjectRequest& request);

}  // namespace velmora::media
