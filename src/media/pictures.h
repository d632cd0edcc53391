// pictures.h - pictures on slides: an image stored once as a media part, linked from the slide and drawn by a p:pic, at the top level or in a group; and replacing the images slides show.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/record.h"
#include "media/media_parts.h"
#include "shapes/lookup.h"
#include "shapes/placement.h"
#include "zip/reader.h"

namespace velmora::media {

/// What adding a picture reports.
struct ImageAddSummary {
  std::string path;             ///< the output path as passed
  uint64_t slide_index = 0;
  std::string slide_part;       ///< the slide part that was edited
  std::string relationship_id;  ///< the id the picture's r:embed names (reused or new)
  std::string image_part;       ///< the media part holding the image (reused or new)
  uint64_t shape_id = 0;        ///< the id of the new p:pic
  uint64_t part_count = 0;      ///< entries written
  bool has_vba = false;
};

/// What replacing images reports.
struct ImageReplacementSummary {
  std::string path;             ///< the output path as passed
  std::string relationship_id;  ///< as passed
  uint64_t replacements = 0;    ///< media parts whose content was replaced
  std::vector<std::string> replaced_parts;  ///< those parts, in entry order
  uint64_t part_count = 0;
  bool has_vba = false;
};

constexpr auto record_fields(const ImageAddSummary*) {
  return std::tuple{json::field("path", &ImageAddSummary::path),
                    json::field("slide_index", &ImageAddSummary::slide_index),
                    json::field("slide_part", &ImageAddSummary::slide_part),
                    json::field("relationship_id", &ImageAddSummary::relationship_id),
                    json::field("image_part", &ImageAddSummary::image_part),
                    json::field("shape_id", &ImageAddSummary::shape_id),
                    json::field("part_count", &ImageAddSummary::part_count),
                    json::field("has_vba", &ImageAddSummary::has_vba)};
}

constexpr auto record_fields(const ImageReplacementSummary*) {
  return std::tuple{json::field("path", &ImageReplacementSummary::path),
                    json::field("relationship_id", &ImageReplacementSummary::relationship_id),
                    json::field("replacements", &ImageReplacementSummary::replacements),
                    json::field("replaced_parts", &ImageReplacementSummary::replaced_parts),
                    json::field("part_count", &ImageReplacementSummary::part_count),
                    json::field("has_vba", &ImageReplacementSummary::has_vba)};
}

/// How an image gets onto a slide: where it is stored and how the slide
/// refers to it.
struct ImageInsertionPlan {
  std::string image_bytes;
  std::string media_part;  ///< an existing media part when reused, else a new one
  bool reused = false;
  SlideRelationships relationships;  ///< the slide's relationship part, as it must be written
  std::string relationship_id;       ///< the id the picture names
  std::string content_types_xml;     ///< with a default for the image's extension
};

/// The first media part "ppt/media/image*.{extension}" (entry order) whose
/// content is `image_bytes`, if any. Only the parts whose stored size and
/// CRC-32 agree with the image are read and compared by SHA-256. Throws Io
/// when such a part cannot be read.
std::optional<std::string> find_reusable_image_part(const zip::Archive& package, std::string_view extension,
                                                    std::string_view image_bytes);

/// Plans adding the image at `image_path` to `slide_part`: its type from the
/// name, its bytes, the reuse of an equal media part (and of the slide's
/// relationship to it) or a new numbered one, the relationship and the
/// content-type default. Throws InvalidInput "image path has no extension:
/// {path}", "unsupported image extension: {ext}", "image file is empty"
/// (about the path), "[Content_Types].xml was not found", "relationships part is
/// missing </Relationships>", "[Content_Types].xml is missing </Types>"; Io
/// for files and parts that cannot be read.
ImageInsertionPlan plan_image_insertion(const zip::Archive& package, std::string_view slide_part,
                                        const std::string& image_path);

/// The p:pic of a picture: named "Picture {shape_id - 1}" (0 for id 0),
/// stretched over (x, y, cx, cy), its blip naming `relationship_id`.
std::string picture_xml(std::string_view relationship_id, uint64_t shape_id, uint64_t x, uint64_t y, uint64_t cx,
                        uint64_t cy);

/// `slide_xml` with the picture placed before its last "</p:spTree>".
/// Throws InvalidInput "slide XML is missing </p:spTree>".
std::string add_picture_to_slide_xml(std::string_view slide_xml, std::string_view relationship_id,
                                     uint64_t shape_id, uint64_t x, uint64_t y, uint64_t cx, uint64_t cy);

/// Adds the picture at `placement` on the slide at `slide_index`: open the
/// input, find the slide, plan the image, read the slide, place the p:pic
/// with the largest p:cNvPr id plus 1 (plus 2 in a new group, which takes the
/// id before it), and write the output with the raw-copy rewrite: the slide,
/// its relationship part and the content types replaced; a new relationship
/// part, then a new media part appended. Throws, besides the plan's errors,
/// InvalidInput "slide index {} was not found", "slide part {} was not
/// found" and the placement's messages; nothing is written on failure. A
/// position or extent out of range (text::check_box) is refused before
/// anything is touched.
ImageAddSummary add_image(const std::string& input, const std::string& output, uint64_t slide_index,
                          const shapes::ShapePlacement& placement, const std::string& image_path, uint64_t x,
                          uint64_t y, uint64_t cx, uint64_t cy);

inline ImageAddSummary add_slide_image(const std::string& input, const std::string& output, uint64_t slide_index,
                                       const std::string& image_path, uint64_t x, uint64_t y, uint64_t cx,
                                       uint64_t cy) {
  return add_image(input, output, slide_index, shapes::ShapePlacement::shape_tree(), image_path, x, y, cx, cy);
}
inline ImageAddSummary add_slide_group_image(const std::string& input, const std::string& output,
                                             uint64_t slide_index, uint64_t group_index,
                                             const std::string& image_path, uint64_t x, uint64_t y, uint64_t cx,
                                             uint64_t cy) {
  return add_image(input, output, slide_index, shapes::ShapePlacement::into(shapes::GroupTarget::group(group_index)),
                   image_path, x, y, cx, cy);
}
inline ImageAddSummary add_slide_nested_group_image(const std::string& input, const std::string& output,
                                                    uint64_t slide_index, uint64_t group_index,
                                                    uint64_t nested_group_child_index, const std::string& image_path,
                                                    uint64_t x, uint64_t y, uint64_t cx, uint64_t cy) {
  return add_image(input, output, slide_index,
                   shapes::ShapePlacement::into(shapes::GroupTarget::nested(group_index, nested_group_child_index)),
                   image_path, x, y, cx, cy);
}
inline ImageAddSummary add_slide_deeper_nested_group_image(const std::string& input, const std::string& output,
                                                           uint64_t slide_index, uint64_t group_index,
                                                           uint64_t nested_group_child_index,
                                                           uint64_t deeper_group_child_index,
                                                           const std::string& image_path, uint64_t x, uint64_t y,
                                                           uint64_t cx, uint64_t cy) {
  return add_image(input, output, slide_index,
                   shapes::ShapePlacement::into(shapes::GroupTarget::deeper(group_index, nested_group_child_index,
                                                                            deeper_group_child_index)),
                   image_path, x, y, cx, cy);
}
inline ImageAddSummary add_slide_nested_group_image_in_new_group(const std::string& input, const std::string& output,
                                                                 uint64_t slide_index, uint64_t group_index,
                                                                 const std::string& image_path, uint64_t x,
                                                                 uint64_t y, uint64_t cx, uint64_t cy) {
  return add_image(input, output, slide_index, shapes::ShapePlacement::in_new_group(group_index), image_path, x, y,
                   cx, cy);
}

/// Shows the image at `image_path` wherever an image relationship
/// `relationship_id` points: on the slide at `slide_index` (presentation
/// order; past the last slide, none), or on every slide part when absent.
/// A media part that only those relationships use gets the image's bytes
/// under its own name (its name, relationships and content types stay). A
/// part that anything else also uses (another slide, a layout, a master,
/// another relationship of the same slide) keeps its bytes: the image goes
/// to one new part "ppt/media/image{k}.{extension}" with the image's own
/// extension (its content-type default added when missing), and only the
/// chosen relationships are pointed at it. `replaced_parts` lists the parts
/// that received the image: those replaced in place, in entry order, then the
/// new part. The output is re-encoded. Throws Io for an unreadable file,
/// InvalidInput "image file is empty" (about the path), and, only when a new part is
/// needed, the image-type refusals of `image_type`.
ImageReplacementSummary replace_slide_image_inner(const std::string& input, const std::string& output,
                                                  std::optional<uint64_t> slide_index,
                                                  std::string_view relationship_id, const std::string& image_path);

/// The type of an image told by its bytes: PNG, JPEG, GIF, BMP, TIFF, WebP,
/// EMF, WMF or SVG (extension without dot, and content type); absent for
/// bytes of none of these.
std::optional<ImageType> sniff_image_type(std::string_view bytes);

/// What replacing one picture reports.
struct PictureReplacementSummary {
  std::string path;             ///< the output path as passed
  std::string slide_part;
  std::optional<uint64_t> shape_id;
  std::string relationship_id;  ///< the relationship the picture names now
  std::string image_part;       ///< the media part that holds the new image
  std::string content_type;     ///< the new image's, from its bytes
  std::string previous_part;    ///< the media part the picture showed before
  bool in_place = false;        ///< the new bytes went into the previous part
  std::vector<std::string> removed_parts;  ///< parts nothing referred to any more
  uint64_t part_count = 0;
  bool has_vba = false;
};

constexpr auto record_fields(const PictureReplacementSummary*) {
  using S = PictureReplacementSummary;
  return std::tuple{json::field("path", &S::path),
                    json::field("slide_part", &S::slide_part),
                    json::field("shape_id", &S::shape_id),
                    json::field("relationship_id", &S::relationship_id),
                    json::field("image_part", &S::image_part),
                    json::field("content_type", &S::content_type),
                    json::field("previous_part", &S::previous_part),
                    json::field("in_place", &S::in_place),
                    json::field("removed_parts", &S::removed_parts),
                    json::field("part_count", &S::part_count),
                    json::field("has_vba", &S::has_vba)};
}

/// Shows the image at `image_path` in the picture `shape` of `slide` (its
/// every copy in the branches of mc:AlternateContent). The image's type comes
/// from its bytes. The previous media part takes the new bytes only when
/// nothing else shows it (no other relationship anywhere in the package, no
/// other element of the slide naming the same relationship) and it is of the
/// same content type; otherwise the image goes to a new part
/// "ppt/media/image{k}.{extension}" (its content-type default added when
/// missing) and only this picture is pointed at it: its relationship is
/// retargeted, or, when other elements of the slide name it too, a new
/// relationship is added for the picture. A previous part nothing refers to
/// any more is removed, with its content-type override. A raster image also
/// takes the picture's SVG extension (asvg:svgBlip) away, so that no viewer
/// shows the old SVG instead; an SVG image goes into that extension (added
/// when missing, with a relationship and part of its own) and the blip's own
/// image stays as the picture for viewers without SVG. SVG relationships the
/// slide no longer names are removed, and their parts when nothing else
/// refers to them. The output is
/// re-encoded; nothing is written on failure. Throws InvalidInput "image
/// file is empty" or "{path} holds no image of a known format" (about the
/// file), the shape lookup's errors, "the shape with {} on slide {} shows no
/// picture", "the picture ... shows a linked image"; Io; Zip.
PictureReplacementSummary replace_picture(const std::string& input, const std::string& output,
                                          const shapes::SlideReference& slide, const shapes::ShapeReference& shape,
                                          const std::string& image_path);

}  // namespace velmora::media
