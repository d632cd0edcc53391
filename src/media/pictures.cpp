// pictures.cpp - pictures on slides, stored once per image, and replacing the images slides show.
#include "media/pictures.h"

#include <zlib.h>

#include <algorithm>
#include <set>

#include "error.h"
#include "package/content_types.h"
#include "package/relationships.h"
#include "package/sha256.h"
#include "package/slide_edit.h"
#include "text/values.h"
#include "package/slide_list.h"
#include "xml/attributes.h"
#include "xml/concat.h"
#include "xml/escape.h"
#include "xml/reader.h"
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

/// One image relationship that a replacement works on: the slide, the
/// relationship's id, and the media part it points to.
struct ImageReference {
  std::string slide_part;
  std::string relationship_id;
  std::string media_part;
};

/// The image relationships `relationship_id` of the slide, added to `references`.
void collect_image_references(const zip::Archive& package, std::string_view slide_part,
                              std::string_view relationship_id, std::vector<ImageReference>& references) {
  for (const package::RelationshipSummary& relationship : package::read_relationships(package, slide_part)) {
    if (relationship.id == relationship_id && relationship.relationship_type.ends_with("/image")) {
      references.push_back({std::string(slide_part), relationship.id,
                            package::resolve_target(slide_part, relationship.target)});
    }
  }
}

std::vector<ImageReference> image_references(const zip::Archive& package, std::optional<uint64_t> slide_index,
                                             std::string_view relationship_id) {
  std::vector<ImageReference> references;
  if (slide_index) {
    if (std::optional<std::string> slide = package::slide_part_at_index(package, *slide_index)) {
      collect_image_references(package, *slide, relationship_id, references);
    }
    return references;
  }
  for (size_t i = 0; i < package.size(); ++i) {
    const std::string& name = package.entry(i).name;
    if (package::is_slide_part(name)) collect_image_references(package, name, relationship_id, references);
  }
  return references;
}

/// The part whose relationships the part `rels_name` holds ("ppt/slides/_rels/slide1.xml.rels" gives
/// "ppt/slides/slide1.xml"); absent for the package's own relationships and names of another form.
std::optional<std::string> relationships_source(std::string_view rels_name) {
  constexpr std::string_view kFolder = "_rels/", kSuffix = ".rels";
  if (!rels_name.ends_with(kSuffix)) return std::nullopt;
  const size_t slash = rels_name.rfind('/');
  if (slash == std::string_view::npos || slash + 1 < kFolder.size()) return std::nullopt;
  const size_t folder = slash + 1 - kFolder.size();
  if (rels_name.substr(folder, kFolder.size()) != kFolder || (folder > 0 && rels_name[folder - 1] != '/')) {
    return std::nullopt;
  }
  const std::string_view file = rels_name.substr(slash + 1, rels_name.size() - slash - 1 - kSuffix.size());
  if (file.empty()) return std::nullopt;
  return xml::concat({rels_name.substr(0, folder), file});
}

/// True for a relationship whose target mode is "External" in any letter case.
bool is_external(const package::RelationshipSummary& relationship) {
  constexpr std::string_view kExternal = "external";
  if (!relationship.target_mode) return false;
  const std::string_view mode = *relationship.target_mode;
  return mode.size() == kExternal.size() && std::equal(mode.begin(), mode.end(), kExternal.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

/// The media parts among `targets` that some relationship other than the
/// `references` points to, from any part of the package (another slide, a
/// layout, a master, a notes slide, or another relationship of the same
/// slide): changing such a part's bytes would change what those show too.
std::set<std::string, std::less<>> shared_targets(const zip::Archive& package,
                                                  const std::vector<ImageReference>& references,
                                                  const std::set<std::string, std::less<>>& targets) {
  std::set<std::pair<std::string, std::string>> in_scope;
  for (const ImageReference& reference : references) in_scope.emplace(reference.slide_part, reference.relationship_id);
  std::set<std::string, std::less<>> shared;
  if (targets.empty()) return shared;
  for (size_t i = 0; i < package.size(); ++i) {
    const std::optional<std::string> source = relationships_source(package.entry(i).name);
    if (!source || !package.index_of(*source)) continue;  // a part that is gone shows nothing
    for (const package::RelationshipSummary& relationship : package::read_relationships(package, *source)) {
      if (is_external(relationship)) continue;
      const std::string target = package::resolve_target(*source, relationship.target);
      if (targets.contains(target) && !in_scope.contains({*source, relationship.id})) shared.insert(target);
    }
  }
  return shared;
}

/// True when the relationship element's type names an image.
bool is_image_relationship(const xml::Event& element) {
  for (const xml::Attribute& attribute : element.attributes()) {
    if (xml::local_name(attribute.key) == "Type") return xml::unescape(attribute.value).value_or("").ends_with("/image");
  }
  return false;
}

/// The relationship part text with the `Target` of the image relationship
/// `relationship_id` set to `target`; every other byte as read.
std::string retargeted_relationships(std::string_view rels_xml, std::string_view relationship_id,
                                     std::string_view target) {
  std::string out;
  size_t copied = 0;
  xml::Reader reader(rels_xml);
  try {
    for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
      if (!event.is_tag() || event.local_name() != "Relationship") continue;
      if (package::relationship_id(event) != relationship_id || !is_image_relationship(event)) continue;
      const xml::AttributeUpdate update{"Target", target};
      out.append(rels_xml.substr(copied, event.offset - copied));
      out += xml::rewrite_event_attributes(event, std::span(&update, 1));
      copied = event.offset + event.raw.size();
    }
  } catch (const VelmoraError&) {
    // Past malformed XML the text stays as read, as the relationships read from it end there.
  }
  out.append(rels_xml.substr(copied));
  return out;
}

}  // namespace

ImageReplacementSummary replace_slide_image_inner(const std::string& input, const std::string& output,
                                                  std::optional<uint64_t> slide_index,
                                                  std::string_view relationship_id, const std::string& image_path) {
  package::prepare_output_parent(output);
  const std::string image_bytes = read_image_file(image_path);
  const zip::Archive package = package::open_package(input);
  const std::vector<ImageReference> references = image_references(package, slide_index, relationship_id);
  std::set<std::string, std::less<>> targets;
  for (const ImageReference& reference : references) {
    if (package.index_of(reference.media_part)) targets.insert(reference.media_part);  // others are ignored
  }
  const std::set<std::string, std::less<>> shared = shared_targets(package, references, targets);

  ImageReplacementSummary summary{output, std::string(relationship_id), 0, {}, 0, false};
  package::RewritePlan plan;
  plan.mode = package::RewriteMode::ReEncode;
  // A part that only the chosen relationships use takes the new bytes in place.
  for (size_t i = 0; i < package.size(); ++i) {
    const std::string& name = package.entry(i).name;
    if (!targets.contains(name) || shared.contains(name) || plan.replaced.contains(name)) continue;
    plan.replaced.emplace(name, image_bytes);
    summary.replaced_parts.push_back(name);
  }
  // A part that something else shows too is left as it is: the image goes to
  // a new media part of its own type, and only the chosen relationships are
  // pointed at it.
  if (!shared.empty()) {
    const ImageType type = image_type(image_path);
    const std::string media_part = next_numbered_media_part(package, "image", type.extension);
    for (const ImageReference& reference : references) {
      if (!shared.contains(reference.media_part)) continue;
      const std::string rels_part = package::relationship_part_name(reference.slide_part);
      auto [at, added] = plan.replaced.try_emplace(rels_part);
      if (added) {
        std::optional<std::string> rels_xml = package::read_archive_text(package, rels_part);
        if (!rels_xml) throw_invalid_input("relationships part " + rels_part + " was not found");
        at->second = std::move(*rels_xml);
      }
      at->second = retargeted_relationships(at->second, reference.relationship_id,
                                            package::make_relative_target(reference.slide_part, media_part));
    }
    plan.replaced.insert_or_assign(
        "[Content_Types].xml",
        package::ensure_default_content_type(read_content_types(package), type.extension, type.content_type));
    plan.appended.emplace_back(media_part, image_bytes);
    summary.replaced_parts.push_back(media_part);
  }
  summary.replacements = summary.replaced_parts.size();
  const package::PackageFacts facts = package::write_package_file(package, output, plan);
  summary.part_count = facts.part_count;
  summary.has_vba = facts.has_vba;
  return summary;
}

}  // namespace velmora::media
