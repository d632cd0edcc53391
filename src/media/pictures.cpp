// pictures.cpp - pictures on slides, stored once per image, and replacing the images slides show.
#include "media/pictures.h"

#include <zlib.h>

#include <set>

#include "error.h"
#include "package/content_types.h"
#include "package/relationships.h"
#include "package/sha256.h"
#include "package/slide_edit.h"
#include "text/values.h"
#include "package/slide_list.h"
#include "xml/concat.h"
#include "xml/shape_tree.h"

namespace velmora::media {

namespace {

constexpr std::string_view kImageMediaPrefix = "ppt/media/image";

uint32_t crc32_of(std::string_view bytes) {
  return static_cast<uint32_t>(
      ::crc32_z(::crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

/// A media part name that may hold an image of `extension`:
/// "ppt/media/image*.{extension}".
bool is_image_candidate(std::string_view name, std::string_view extension) {
  return name.size() >= kImageMediaPrefix.size() && name.starts_with(kImageMediaPrefix) &&
         name.size() > extension.size() && name.ends_with(extension) &&
         name[name.size() - extension.size() - 1] == '.';
}

std::string entry_sha256(const zip::Archive& package, size_t index) {
  package::Sha256 digest;
  package.read(index, [&](std::string_view chunk) { digest.update(chunk); });
  return digest.hex_digest();
}

std::string read_image_file(const std::string& image_path) {
  std::string bytes = read_input_file(image_path);
  // A zero-byte image part is no picture at all: presentation programs show it as broken.
  if (bytes.empty()) about_path(image_path, [] { throw_invalid_input("image file is empty"); });
  return bytes;
}

}  // namespace

void write_json(json::PrettyWriter& out, const ImageAddSummary& summary) {
  out.begin_object();
  out.field("path", summary.path);
  out.field("slide_index", summary.slide_index);
  out.field("slide_part", summary.slide_part);
  out.field("relationship_id", summary.relationship_id);
  out.field("image_part", summary.image_part);
  out.field("shape_id", summary.shape_id);
  out.field("part_count", summary.part_count);
  out.field("has_vba", summary.has_vba);
  out.end_object();
}

void write_json(json::PrettyWriter& out, const ImageReplacementSummary& summary) {
  out.begin_object();
  out.field("path", summary.path);
  out.field("relationship_id", summary.relationship_id);
  out.field("replacements", summary.replacements);
  out.field("replaced_parts", summary.replaced_parts);
  out.field("part_count", summary.part_count);
  out.field("has_vba", summary.has_vba);
  out.end_object();
}

std::optional<std::string> find_reusable_image_part(const zip::Archive& package, std::string_view extension,
                                                    std::string_view image_bytes) {
  // The central directory already knows each part's size and CRC-32: only a part that agrees
  // with the image on both can hold the same bytes, so only those are read and hashed.
  std::optional<uint32_t> image_crc;
  std::optional<std::string> image_digest;
  for (size_t i = 0; i < package.size(); ++i) {
    const zip::Entry& entry = package.entry(i);
    if (!is_image_candidate(entry.name, extension) || entry.uncompressed_size != image_bytes.size()) continue;
    if (!image_crc) image_crc = crc32_of(image_bytes);
    if (entry.crc32 != *image_crc) continue;
    if (!image_digest) image_digest = package::sha256_hex(image_bytes);
    if (entry_sha256(package, i) == *image_digest) return entry.name;
  }
  return std::nullopt;
}

ImageInsertionPlan plan_image_insertion(const zip::Archive& package, std::string_view slide_part,
                                        const std::string& image_path) {
  const ImageType type = image_type(image_path);
  ImageInsertionPlan plan;
  plan.image_bytes = read_image_file(image_path);
  std::optional<std::string> reusable = find_reusable_image_part(package, type.extension, plan.image_bytes);
  plan.reused = reusable.has_value();
  plan.media_part = reusable ? std::move(*reusable) : next_numbered_media_part(package, "image", type.extension);
  const std::string target = media_target(plan.media_part);
  plan.relationships = read_slide_relationships(package, slide_part);
  const std::string content_types = read_content_types(package);

  std::optional<std::string> existing_id;
  if (plan.reused) existing_id = existing_image_relationship_id(plan.relationships.xml, target);
  if (existing_id) {
    plan.relationship_id = std::move(*existing_id);
  } else {
    plan.relationship_id = package::next_relationship_id(plan.relationships.xml);
    plan.relationships.xml = add_image_relationship(plan.relationships.xml, plan.relationship_id, target);
  }
  plan.content_types_xml = package::ensure_default_content_type(content_types, type.extension, type.content_type);
  return plan;
}

std::string picture_xml(std::string_view relationship_id, uint64_t shape_id, uint64_t x, uint64_t y, uint64_t cx,
                        uint64_t cy) {
  return xml::concat({"<p:pic><p:nvPicPr><p:cNvPr id=\"", std::to_string(shape_id), "\" name=\"Picture ",
                      std::to_string(shape_id == 0 ? 0 : shape_id - 1),
                      "\"/><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr/></p:nvPicPr>"
                      "<p:blipFill><a:blip r:embed=\"",
                      relationship_id,
                      "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x=\"",
                      std::to_string(x), "\" y=\"", std::to_string(y), "\"/><a:ext cx=\"", std::to_string(cx),
                      "\" cy=\"", std::to_string(cy),
                      "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>"});
}

std::string add_picture_to_slide_xml(std::string_view slide_xml, std::string_view relationship_id,
                                     uint64_t shape_id, uint64_t x, uint64_t y, uint64_t cx, uint64_t cy) {
  return package::insert_into_shape_tree(slide_xml, picture_xml(relationship_id, shape_id, x, y, cx, cy));
}

ImageAddSummary add_image(const std::string& input, const std::string& output, uint64_t slide_index,
                          const shapes::ShapePlacement& placement, const std::string& image_path, uint64_t x,
                          uint64_t y, uint64_t cx, uint64_t cy) {
  text::check_box(x, y, cx, cy);
  package::prepare_output_parent(output);
  const zip::Archive package = package::open_package(input);
  const std::string slide_part = package::required_slide_part(package, slide_index);
  ImageInsertionPlan plan = plan_image_insertion(package, slide_part, image_path);
  std::optional<std::string> slide_xml = package::read_archive_text(package, slide_part);
  if (!slide_xml) throw_invalid_input("slide part " + slide_part + " was not found");

  const uint64_t first_id = shapes::next_shape_id(xml::max_cnvpr_id(*slide_xml));
  shapes::PlacedShapes placed = shapes::place_shapes(*slide_xml, placement, first_id, [&](uint64_t id) {
    return shapes::NewShapes{picture_xml(plan.relationship_id, id, x, y, cx, cy), id};
  });

  SlideMediaEdit edit{slide_part, std::move(placed.slide_xml), std::move(plan.relationships),
                      std::move(plan.content_types_xml), {}};
  if (!plan.reused) edit.new_parts.emplace_back(plan.media_part, std::move(plan.image_bytes));
  const package::PackageFacts facts = write_slide_media_edit(package, output, std::move(edit));
  return {output,        slide_index,      slide_part,       std::move(plan.relationship_id),
          plan.media_part, placed.shape_id, facts.part_count, facts.has_vba};
}

namespace {

/// The media parts that image relationships `relationship_id` of the slide
/// point to, added to `targets`.
void collect_image_targets(const zip::Archive& package, std::string_view slide_part,
                           std::string_view relationship_id, std::set<std::string, std::less<>>& targets) {
  for (const package::RelationshipSummary& relationship : package::read_relationships(package, slide_part)) {
    if (relationship.id == relationship_id && relationship.relationship_type.ends_with("/image")) {
      targets.insert(package::resolve_target(slide_part, relationship.target));
    }
  }
}

std::set<std::string, std::less<>> image_targets(const zip::Archive& package, std::optional<uint64_t> slide_index,
                                                 std::string_view relationship_id) {
  std::set<std::string, std::less<>> targets;
  if (slide_index) {
    if (std::optional<std::string> slide = package::slide_part_at_index(package, *slide_index)) {
      collect_image_targets(package, *slide, relationship_id, targets);
    }
    return targets;
  }
  for (size_t i = 0; i < package.size(); ++i) {
    const std::string& name = package.entry(i).name;
    if (package::is_slide_part(name)) collect_image_targets(package, name, relationship_id, targets);
  }
  return targets;
}

}  // namespace

ImageReplacementSummary replace_slide_image_inner(const std::string& input, const std::string& output,
                                                  std::optional<uint64_t> slide_index,
                                                  std::string_view relationship_id, const std::string& image_path) {
  package::prepare_output_parent(output);
  const std::string image_bytes = read_image_file(image_path);
  const zip::Archive package = package::open_package(input);
  const std::set<std::string, std::less<>> targets = image_targets(package, slide_index, relationship_id);

  ImageReplacementSummary summary{output, std::string(relationship_id), 0, {}, 0, false};
  package::RewritePlan plan;
  plan.mode = package::RewriteMode::ReEncode;
  for (size_t i = 0; i < package.size(); ++i) {
    const std::string& name = package.entry(i).name;
    if (!targets.contains(name) || plan.replaced.contains(name)) continue;
    plan.replaced.emplace(name, image_bytes);
    summary.replaced_parts.push_back(name);
  }
  summary.replacements = summary.replaced_parts.size();
  const package::PackageFacts facts = package::write_package_file(package, output, plan);
  summary.part_count = facts.part_count;
  summary.has_vba = facts.has_vba;
  return summary;
}

}  // namespace velmora::media
