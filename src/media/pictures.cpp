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

// Standard zlib CRC-32 of the whole buffer, the same checksum a zip central directory records for
// each entry; crc32_z(0, nullptr, 0) supplies the starting value.
uint32_t crc32_of(std::string_view bytes) {
  return static_cast<uint32_t>(
      ::crc32_z(::crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

/// A media part name that may hold an image of `extension`:
/// "ppt/media/image*.{extension}".
bool is_image_candidate(std::string_view name, std::string_view extension) {
  // Matching is case-sensitive and needs a dot right before the extension: with extension "png",
  // "ppt/media/image3.png" passes, while "ppt/media/image3.PNG" and "ppt/media/imagepng" fail. The
  // part between prefix and dot is not checked, so "ppt/media/image.png" passes too.
  return name.size() >= kImageMediaPrefix.size() && name.starts_with(kImageMediaPrefix) &&
         name.size() > extension.size() && name.ends_with(extension) &&
         name[name.size() - extension.size() - 1] == '.';
}

// Feeds each chunk that read passes to the callback into the digest, so the hash covers the
// entry's stored content without the caller building one string of it.
std::string entry_sha256(const zip::Archive& package, size_t index) {
  package::Sha256 digest;
  package.read(index, [&](std::string_view chunk) { digest.update(chunk); });
  return digest.hex_digest();
}

// The error for an empty file is raised inside about_path with the image's path, so every caller
// rejects an empty image before it opens the package.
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
  // Entries are scanned in archive order and the first one whose bytes match is returned, so with
  // duplicates the earliest entry wins.
  for (size_t i = 0; i < package.size(); ++i) {
    const zip::Entry& entry = package.entry(i);
    // Name and size come from the directory and cost nothing, so they filter first; a part of
    // another extension is never reused even when its bytes match.
    if (!is_image_candidate(entry.name, extension) || entry.uncompressed_size != image_bytes.size()) continue;
    // The image's CRC and digest are each computed at most once, and only when some candidate gets
    // this far; a package with no same-sized candidate never checksums the image.
    if (!image_crc) image_crc = crc32_of(image_bytes);
    if (entry.crc32 != *image_crc) continue;
    if (!image_digest) image_digest = package::sha256_hex(image_bytes);
    // Equal CRCs do not prove equal bytes, so the SHA-256 of the stored entry decides; it is read
    // only for entries that passed every cheaper test.
    if (entry_sha256(package, i) == *image_digest) return entry.name;
  }
  return std::nullopt;
}

ImageInsertionPlan plan_image_insertion(const zip::Archive& package, std::string_view slide_part,
                                        const std::string& image_path) {
  // The type comes from image_path through image_type, not from the bytes; replace_picture sniffs
  // the bytes instead.
  const ImageType type = image_type(image_path);
  ImageInsertionPlan plan;
  plan.image_bytes = read_image_file(image_path);
  std::optional<std::string> reusable = find_reusable_image_part(package, type.extension, plan.image_bytes);
  plan.reused = reusable.has_value();
  // A reused part keeps its existing name and is not written again (add_image adds the bytes only
  // when plan.reused is false); otherwise the next free numbered name for the extension is taken.
  plan.media_part = reusable ? std::move(*reusable) : next_numbered_media_part(package, "image", type.extension);
  const std::string target = media_target(plan.media_part);
  plan.relationships = read_slide_relationships(package, slide_part);
  const std::string content_types = read_content_types(package);

  std::optional<std::string> existing_id;
  // Only a reused part can already be a target of this slide, so only then is an existing
  // relationship looked up; a match lets the slide point at it again instead of adding a
  // duplicate.
  if (plan.reused) existing_id = existing_image_relationship_id(plan.relationships.xml, target);
  if (existing_id) {
    plan.relationship_id = std::move(*existing_id);
  } else {
    // A new id is taken from the slide's current relationships text and the relationship is
    // appended to that same text, which the plan carries on to the write.
    plan.relationship_id = package::next_relationship_id(plan.relationships.xml);
    plan.relationships.xml = add_image_relationship(plan.relationships.xml, plan.relationship_id, target);
  }
  // Ensures the extension has a Default entry in the content types, so the new or reused part is
  // typed even when the package held no image of this extension before.
  plan.content_types_xml = package::ensure_default_content_type(content_types, type.extension, type.content_type);
  return plan;
}

std::string picture_xml(std::string_view relationship_id, uint64_t shape_id, uint64_t x, uint64_t y, uint64_t cx,
                        uint64_t cy) {
  // The shape is named "Picture N" with N one below its id, kept at 0 for id 0: id 5 gives name
  // "Picture 4". The aspect lock and stretch fill are fixed; offsets and extents are written
  // exactly as given.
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
  // The caller chooses shape_id; this only builds the picture element and hands it to
  // insert_into_shape_tree.
  return package::insert_into_shape_tree(slide_xml, picture_xml(relationship_id, shape_id, x, y, cx, cy));
}

ImageAddSummary add_image(const std::string& input, const std::string& output, uint64_t slide_index,
                          const shapes::ShapePlacement& placement, const std::string& image_path, uint64_t x,
                          uint64_t y, uint64_t cx, uint64_t cy) {
  // The box is checked before the output folder is prepared or the package opened, so a bad box
  // fails without touching files.
  text::check_box(x, y, cx, cy);
  package::prepare_output_parent(output);
  const zip::Archive package = package::open_package(input);
  const std::string slide_part = package::required_slide_part(package, slide_index);
  ImageInsertionPlan plan = plan_image_insertion(package, slide_part, image_path);
  std::optional<std::string> slide_xml = package::read_archive_text(package, slide_part);
  // The slide index resolved to a part name, but the part itself may be absent from the archive;
  // that is reported rather than editing nothing.
  if (!slide_xml) throw_invalid_input("slide part " + slide_part + " was not found");

  // New ids start from the highest cNvPr id already on the slide, through next_shape_id, so the
  // picture does not reuse an id the slide holds.
  const uint64_t first_id = shapes::next_shape_id(xml::max_cnvpr_id(*slide_xml));
  // place_shapes calls back with the id it settles on; that id goes into the picture markup and is
  // also the shape id the summary reports.
  shapes::PlacedShapes placed = shapes::place_shapes(*slide_xml, placement, first_id, [&](uint64_t id) {
    return shapes::NewShapes{picture_xml(plan.relationship_id, id, x, y, cx, cy), id};
  });

  SlideMediaEdit edit{slide_part, std::move(placed.slide_xml), std::move(plan.relationships),
                      std::move(plan.content_types_xml), {}};
  // A reused media part is already in the package with identical bytes, so only a new part is
  // written.
  if (!plan.reused) edit.new_parts.emplace_back(plan.media_part, std::move(plan.image_bytes));
  const package::PackageFacts facts = write_slide_media_edit(package, output, std::move(edit));
  // The summary reports the part name whether it was reused or newly written, with counts taken
  // from the written package.
  return {output,        slide_index,      slide_part,       std::move(plan.relationship_id),
          plan.media_part, placed.shape_id, facts.part_count, facts.has_vba};
}

namespace {

/// One image relationship that a replacement works on: the slide, the
/// relationship's id, and the media part it points to.
struct ImageReference {
  std::string slide_part;
  std::string relationship_id;
  // Absolute part name from resolve_target, comparable with archive entry names and with the
  // targets shared_targets resolves.
  std::string media_part;
};

/// The image relationships `relationship_id` of the slide, added to `references`.
void collect_image_references(const zip::Archive& package, std::string_view slide_part,
                              std::string_view relationship_id, std::vector<ImageReference>& references) {
  for (const package::RelationshipSummary& relationship : package::read_relationships(package, slide_part)) {
    // The id must match exactly and the type must end in "/image"; external relationships are
    // collected too, and their resolved targets, matching no entry, are dropped later by the
    // caller's index_of check.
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
    // A slide index with no slide behind it yields an empty list rather than an error; the caller
    // then replaces nothing.
    if (std::optional<std::string> slide = package::slide_part_at_index(package, *slide_index)) {
      collect_image_references(package, *slide, relationship_id, references);
    }
    return references;
  }
  // Without an index, every slide part is searched in archive order, so one id can match on many
  // slides.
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
  // The last slash must leave room before it for "_rels/"; a name like "a.rels" has no slash and
  // stops here.
  if (slash == std::string_view::npos || slash + 1 < kFolder.size()) return std::nullopt;
  // For "ppt/slides/_rels/slide1.xml.rels" the last slash is at 16, so folder is 11, where
  // "_rels/" begins; the file is "slide1.xml" and the result "ppt/slides/slide1.xml". For
  // "_rels/.rels" folder is 0 and the file comes out empty, so the package's own relationships
  // give nothing.
  const size_t folder = slash + 1 - kFolder.size();
  // "_rels/" must be a whole folder name: at the start or right after a slash, so "x_rels/a.rels"
  // is refused.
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
  // Only the mode's letters are lowered before comparing with the lowercase constant: "EXTERNAL"
  // and "External" both match, "Externally" fails on length.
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
  // A relationship counts as one of the references only by its (source part, id) pair, so the same
  // target reached through another id of the same slide still makes the target shared.
  for (const ImageReference& reference : references) in_scope.emplace(reference.slide_part, reference.relationship_id);
  std::set<std::string, std::less<>> shared;
  // With no targets nothing can be shared, and the scan of every relationship part is skipped.
  if (targets.empty()) return shared;
  // Every relationship part in the package is read, whatever its source is, so layouts, masters
  // and notes are checked as well as slides.
  for (size_t i = 0; i < package.size(); ++i) {
    const std::optional<std::string> source = relationships_source(package.entry(i).name);
    if (!source || !package.index_of(*source)) continue;  // a part that is gone shows nothing
    for (const package::RelationshipSummary& relationship : package::read_relationships(package, *source)) {
      // A linked target names nothing inside the package and cannot share a media part.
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
    // The first attribute whose local name is Type decides; a value that fails to unescape becomes
    // empty and so is not an image.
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
      // Every matching Relationship element is rewritten, so duplicated entries with the id all
      // take the new target.
      if (!event.is_tag() || event.local_name() != "Relationship") continue;
      if (package::relationship_id(event) != relationship_id || !is_image_relationship(event)) continue;
      const xml::AttributeUpdate update{"Target", target};
      // The text between the last rewrite and this element is copied unchanged, then the rewritten
      // tag, and copied moves past the element's raw text; nothing else in the part is
      // reformatted.
      out.append(rels_xml.substr(copied, event.offset - copied));
      out += xml::rewrite_event_attributes(event, std::span(&update, 1));
      copied = event.offset + event.raw.size();
    }
  } catch (const VelmoraError&) {
    // Past malformed XML the text stays as read, as the relationships read from it end there.
  }
  // Whatever follows the last rewrite, including text after malformed XML, is kept as read.
  out.append(rels_xml.substr(copied));
  return out;
}

}  // namespace

ImageReplacementSummary replace_slide_image_inner(const std::string& input, const std::string& output,
                                                  std::optional<uint64_t> slide_index,
                                                  std::string_view relationship_id, const std::string& image_path) {
  package::prepare_output_parent(output);
  // The image is read and checked before the package is opened, so an empty image fails early; the
  // output folder is already prepared by then.
  const std::string image_bytes = read_image_file(image_path);
  const zip::Archive package = package::open_package(input);
  const std::vector<ImageReference> references = image_references(package, slide_index, relationship_id);
  std::set<std::string, std::less<>> targets;
  for (const ImageReference& reference : references) {
    if (package.index_of(reference.media_part)) targets.insert(reference.media_part);  // others are ignored
  }
  // Targets that any relationship outside the chosen references uses are split off here; only the
  // others may take the new bytes in place.
  const std::set<std::string, std::less<>> shared = shared_targets(package, references, targets);

  // replacements, part_count and has_vba start at zero and false and are filled below; with no
  // matching references the package is still written, with replacements 0.
  ImageReplacementSummary summary{output, std::string(relationship_id), 0, {}, 0, false};
  package::RewritePlan plan;
  plan.mode = package::RewriteMode::ReEncode;
  // A part that only the chosen relationships use takes the new bytes in place.
  for (size_t i = 0; i < package.size(); ++i) {
    const std::string& name = package.entry(i).name;
    // Walking archive entries keeps replaced_parts in archive order; the contains check keeps a
    // name listed twice in the archive from being added twice.
    if (!targets.contains(name) || shared.contains(name) || plan.replaced.contains(name)) continue;
    plan.replaced.emplace(name, image_bytes);
    summary.replaced_parts.push_back(name);
  }
  // A part that something else shows too is left as it is: the image goes to
  // a new media part of its own type, and only the chosen relationships are
  // pointed at it.
  if (!shared.empty()) {
    // The new part's type comes from the path through image_type; the bytes are not sniffed here.
    const ImageType type = image_type(image_path);
    // One new part serves every reference whose target is shared, so the new image is stored once.
    const std::string media_part = next_numbered_media_part(package, "image", type.extension);
    for (const ImageReference& reference : references) {
      if (!shared.contains(reference.media_part)) continue;
      const std::string rels_part = package::relationship_part_name(reference.slide_part);
      // try_emplace reads each slide's relationships part only on its first reference; later
      // references on the same slide retarget the text already edited instead of starting over
      // from the archive.
      auto [at, added] = plan.replaced.try_emplace(rels_part);
      if (added) {
        std::optional<std::string> rels_xml = package::read_archive_text(package, rels_part);
        if (!rels_xml) throw_invalid_input("relationships part " + rels_part + " was not found");
        at->second = std::move(*rels_xml);
      }
      // The target is written relative to the slide part, so a slide in another folder gets a path
      // that resolves to the same new part.
      at->second = retargeted_relationships(at->second, reference.relationship_id,
                                            package::make_relative_target(reference.slide_part, media_part));
    }
    // The new part needs a Default content type for its extension; the content types are read
    // fresh from the package and replace any earlier entry in the plan.
    plan.replaced.insert_or_assign(
        "[Content_Types].xml",
        package::ensure_default_content_type(read_content_types(package), type.extension, type.content_type));
    plan.appended.emplace_back(media_part, image_bytes);
    summary.replaced_parts.push_back(media_part);
  }
  // Counts in-place parts plus the one new part: one unshared target and one shared one give
  // replaced_parts of two names and replacements 2.
  summary.replacements = summary.replaced_parts.size();
  const package::PackageFacts facts = package::write_package_file(package, output, plan);
  summary.part_count = facts.part_count;
  summary.has_vba = facts.has_vba;
  return summary;
}

namespace {

bool starts_with_bytes(std::string_view bytes, std::string_view magic, size_t at = 0) {
  // False when the buffer is too short to hold magic at at, so callers need no separate length
  // check.
  return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
}

uint32_t little_endian_32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  // Assembles bytes at..at+3 with the byte at at+3 most significant: "\x01\0\0\0" gives 1. The
  // caller must ensure four bytes exist.
  for (size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

/// SVG: text (after an optional UTF-8 byte order mark) whose first markup
/// is an XML declaration, a comment, a document type or an svg element, and
/// which opens an svg element early on.
bool looks_like_svg(std::string_view bytes) {
  // Only the first 4096 bytes are examined, so the check costs the same for any file size.
  std::string_view head = bytes.substr(0, 4096);
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  const size_t first = head.find_first_not_of(" \t\r\n");
  // Empty or whitespace-only input, or input whose first non-space character is not '<', is not
  // SVG.
  if (first == std::string_view::npos || head[first] != '<') return false;
  head.remove_prefix(first);
  if (!head.starts_with("<?xml") && !head.starts_with("<!--") && !head.starts_with("<!DOCTYPE") &&
      !head.starts_with("<svg")) {
    return false;
  }
  // The opening must be one of the four forms, and "<svg" must then occur somewhere in the
  // examined head; an XML file without it is refused.
  return head.find("<svg") != std::string_view::npos;
}

/// The content type a package gives `part`: its override, else the default
/// of its extension (compared without letter case). Empty when neither.
std::string declared_content_type(std::string_view content_types_xml, std::string_view part) {
  // An override for the part takes precedence over any Default.
  if (std::optional<std::string> found = package::find_content_type_override(content_types_xml, part)) return *found;
  const size_t dot = part.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string extension(part.substr(dot + 1));
  // Extensions are compared lowercased on both sides, so "image1.PNG" matches a Default with
  // Extension="png"; the first matching Default wins.
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  xml::Reader reader(content_types_xml);
  try {
    for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
      if (!event.is_tag() || event.local_name() != "Default") continue;
      std::string declared, type;
      for (const xml::Attribute& attribute : event.attributes()) {
        // Attribute names are compared exactly, prefix and all, unlike the local-name checks used
        // for relationships.
        if (attribute.key == "Extension") declared = xml::unescape(attribute.value).value_or("");
        if (attribute.key == "ContentType") type = xml::unescape(attribute.value).value_or("");
      }
      for (char& c : declared) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      if (declared == extension) return type;
    }
  } catch (const VelmoraError&) {
    // Past malformed XML nothing more is declared.
  }
  return {};
}

/// The content types without the overrides of `part`; other bytes as read.
std::string without_override(std::string_view content_types_xml, std::string_view part) {
  // PartName values carry a leading slash, so "ppt/media/image1.png" is looked for as
  // "/ppt/media/image1.png".
  const std::string wanted = "/" + std::string(part);
  std::string out;
  size_t copied = 0;
  xml::Reader reader(content_types_xml);
  try {
    for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
      if (!event.is_tag() || event.local_name() != "Override") continue;
      std::optional<std::string> name;
      for (const xml::Attribute& attribute : event.attributes()) {
        if (attribute.key == "PartName") name = xml::unescape(attribute.value);
      }
      // A missing PartName or one that fails to unescape is nullopt and never equals the wanted
      // name.
      if (name != wanted) continue;
      out.append(content_types_xml.substr(copied, event.offset - copied));
      copied = event.offset + event.raw.size();
      // An override written with a start and an end tag is removed together with its content and
      // end tag; copying resumes at the reader's position after the element.
      if (event.is_start()) {
        xml::skip_current_element(reader);
        copied = reader.position();
      }
    }
  } catch (const VelmoraError&) {
    // Past malformed XML the text stays as read.
  }
  out.append(content_types_xml.substr(copied));
  return out;
}

/// `range` of the slide with every blip naming `from` made to name `to`.
std::string renamed_blips(std::string_view fragment, std::string_view from, std::string_view to) {
  std::string out;
  size_t copied = 0;
  xml::Reader reader(fragment);
  // No error is caught here, so malformed markup in the fragment ends the call with the reader's
  // error, which reaches replace_picture's about_part.
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    if (!event.is_tag() || event.local_name() != "blip") continue;
    for (const xml::Attribute& attribute : event.attributes()) {
      // The attribute is matched by local name whatever its prefix, and its original key is kept
      // in the rewrite; the break handles one embed per blip.
      if (xml::local_name(attribute.key) != "embed" || xml::unescape(attribute.value) != from) continue;
      const xml::AttributeUpdate update{attribute.key, to};
      out.append(fragment.substr(copied, event.offset - copied));
      out += xml::rewrite_event_attributes(event, std::span(&update, 1));
      copied = event.offset + event.raw.size();
      break;
    }
  }
  out.append(fragment.substr(copied));
  return out;
}

/// True when some element of `slide_xml` outside `ranges` names `relationship_id`.
bool named_outside(std::string_view slide_xml, const std::vector<std::pair<size_t, size_t>>& ranges,
                   std::string_view relationship_id) {
  std::string rest;
  size_t from = 0;
  // The ranges must be ascending and non-overlapping: each piece runs from the end of the previous
  // range to the start of the next one.
  for (const auto& [begin, end] : ranges) {
    rest.append(slide_xml.substr(from, begin - from));
    from = end;
  }
  rest.append(slide_xml.substr(from));
  // The cut leaves whole elements out, so what is left still reads as XML.
  return package::relationship_ids_in_xml(rest).contains(std::string(relationship_id));
}


// Written as the uri of each extension element that svg_extension builds.
constexpr std::string_view kSvgExtension = "{96DAC541-7B7A-43D3-8B79-37D633B846F1}";

/// The r:embed of every svgBlip in `fragment` (the SVG that newer viewers show
/// in place of the blip's own image).
std::set<std::string> svg_blip_ids(std::string_view fragment) {
  std::set<std::string> ids;
  xml::Reader reader(fragment);
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    if (!event.is_tag() || event.local_name() != "svgBlip") continue;
    for (const xml::Attribute& attribute : event.attributes()) {
      // Every embed attribute of each svgBlip is collected; a value that fails to unescape is
      // recorded as an empty id.
      if (xml::local_name(attribute.key) == "embed") ids.insert(xml::unescape(attribute.value).value_or(""));
    }
  }
  return ids;
}

std::string svg_extension(std::string_view svg_id) {
  // The svgBlip declares its own namespace prefix, so the extension reads correctly wherever it is
  // placed; svg_id is inserted as given.
  return xml::concat({"<a:ext uri=\"", kSvgExtension,
                      "\"><asvg:svgBlip xmlns:asvg=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" "
                      "r:embed=\"",
                      svg_id, "\"/></a:ext>"});
}

/// `fragment` with its blips' SVG images changed: without `svg_id`, each
/// extension holding an svgBlip is dropped (the blip's own image shows
/// everywhere); with it, every svgBlip names `svg_id`, and a blip without one
/// gets one in its extension list.
std::string with_svg_blips(std::string_view fragment, const std::optional<std::string>& svg_id) {
  std::string out;
  xml::Reader reader(fragment);
  // Open elements from the innermost blip down: 0 outside a blip.
  size_t blip_depth = 0;
  bool has_svg = false;
  size_t ext_start = 0;  // where the current extension of the blip's list began in `out`
  bool in_ext = false;
  size_t list_start = 0, list_open_end = 0;  // the blip's extension list's start tag in `out`
  bool ext_has_svg = false;
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    const std::string_view local = event.local_name();
    if (blip_depth == 0) {
      if (event.is_tag() && local == "blip") {
        has_svg = false;
        // An empty blip has no room for extensions, so with svg_id it is rewritten as a start tag,
        // a new list holding the SVG extension, and an end tag of the same name; without svg_id it
        // is copied unchanged.
        if (event.is_empty() && svg_id) {
          out += xml::as_start_tag(event.raw);
          out += xml::concat({"<a:extLst>", svg_extension(*svg_id), "</a:extLst></", event.name(), ">"});
          continue;
        }
        if (event.is_start()) blip_depth = 1;
      }
      out.append(event.raw);
      continue;
    }
    // Seeing an svgBlip marks both the whole blip and the current extension as holding one; that
    // flag later decides whether the extension is dropped or a new one is added.
    if (event.is_tag() && local == "svgBlip") {
      has_svg = ext_has_svg = true;
      if (event.is_start()) ++blip_depth;
      if (svg_id) {
        // Every embed attribute is removed whatever its prefix and a single r:embed carrying
        // svg_id is written in its place, so no duplicate embed remains.
        const xml::AttributeUpdate update{"r:embed", *svg_id};
        std::vector<std::string_view> remove;
        for (const xml::Attribute& attribute : event.attributes()) {
          if (xml::local_name(attribute.key) == "embed") remove.push_back(attribute.key);
        }
        out += xml::with_raw_attributes(event, remove, std::span(&update, 1));
        continue;
      }
    } else if (event.is_start()) {
      ++blip_depth;
      // The list's start tag begins at the current end of out and is appended at the bottom of the
      // loop, so list_open_end is where its content will start.
      if (blip_depth == 2 && local == "extLst") {
        list_start = out.size();
        list_open_end = list_start + event.raw.size();
      }
      if (blip_depth == 3 && local == "ext") {
        ext_start = out.size();
        in_ext = true;
        ext_has_svg = false;
      }
    } else if (event.is_end()) {
      // Without svg_id an extension that held an svgBlip is cut from out back to where it began: a
      // blip with one SVG extension loses that extension here, its list then closes empty and is
      // cut at the next check, leaving the blip with no extension list.
      if (blip_depth == 3 && local == "ext" && in_ext) {
        in_ext = false;
        if (ext_has_svg && !svg_id) {
          out.resize(ext_start);  // the extension goes, end tag and all
          --blip_depth;
          continue;
        }
      }
      // out ending right after the list's start tag means every extension in it was dropped.
      if (blip_depth == 2 && local == "extLst" && !svg_id && out.size() == list_open_end) {
        out.resize(list_start);  // a list left empty goes too
        --blip_depth;
        continue;
      }
      // With svg_id, a list that held no SVG extension gets one before its end tag, and has_svg
      // keeps the blip's end from adding another list.
      if (blip_depth == 2 && local == "extLst" && svg_id && !has_svg) {
        out += svg_extension(*svg_id);
        has_svg = true;
      }
      // The blip's own end tag: with svg_id and no SVG seen anywhere, a whole new list is added
      // just before it.
      if (blip_depth == 1 && svg_id && !has_svg) {
        out += xml::concat({"<a:extLst>", svg_extension(*svg_id), "</a:extLst>"});
      }
      --blip_depth;
    }
    out.append(event.raw);
  }
  return out;
}
}  // namespace

std::optional<ImageType> sniff_image_type(std::string_view bytes) {
  // The checks run in this order and the first match wins; SVG, being text, is tried last so a
  // binary format is never taken for it.
  if (starts_with_bytes(bytes, "\x89PNG\r\n\x1A\n")) return ImageType{"png", "image/png"};
  if (starts_with_bytes(bytes, "\xFF\xD8\xFF")) return ImageType{"jpg", "image/jpeg"};
  if (starts_with_bytes(bytes, "GIF87a") || starts_with_bytes(bytes, "GIF89a")) return ImageType{"gif", "image/gif"};
  // A file starting "BM" counts only when it has at least 26 bytes and its 32-bit little-endian
  // field at byte 14 holds one of the listed values.
  if (starts_with_bytes(bytes, "BM") && bytes.size() >= 26) {
    const uint32_t header = little_endian_32(bytes, 14);
    if (header == 12 || header == 40 || header == 52 || header == 56 || header == 64 || header == 108 ||
        header == 124) {
      return ImageType{"bmp", "image/bmp"};
    }
  }
  if (starts_with_bytes(bytes, std::string_view("II*\0", 4)) || starts_with_bytes(bytes, std::string_view("MM\0*", 4))) {
    return ImageType{"tiff", "image/tiff"};
  }
  if (starts_with_bytes(bytes, "RIFF") && starts_with_bytes(bytes, "WEBP", 8)) return ImageType{"webp", "image/webp"};
  // Needs 44 bytes: the 32-bit value at byte 0 must be 1 and " EMF" must appear at byte 40.
  if (bytes.size() >= 44 && little_endian_32(bytes, 0) == 1 && starts_with_bytes(bytes, " EMF", 40)) {
    return ImageType{"emf", "image/x-emf"};
  }
  // The first pattern stands alone; either of the other two also needs at least 18 bytes.
  if (starts_with_bytes(bytes, "\xD7\xCD\xC6\x9A") ||
      ((starts_with_bytes(bytes, std::string_view("\x01\x00\x09\x00", 4)) ||
        starts_with_bytes(bytes, std::string_view("\x02\x00\x09\x00", 4))) &&
       bytes.size() >= 18)) {
    return ImageType{"wmf", "image/x-wmf"};
  }
  if (looks_like_svg(bytes)) return ImageType{"svg", "image/svg+xml"};
  return std::nullopt;
}

PictureReplacementSummary replace_picture(const std::string& input, const std::string& output,
                                          const shapes::SlideReference& slide, const shapes::ShapeReference& shape,
                                          const std::string& image_path) {
  const std::string image_bytes = read_image_file(image_path);
  // Unlike add_image, the type comes from the bytes, so the image's file name and extension play
  // no part.
  const std::optional<ImageType> type = sniff_image_type(image_bytes);
  // An unrecognized image is rejected before the output folder is prepared or the package opened.
  if (!type) {
    about_path(image_path, [&] {
      throw_invalid_input(image_path +
                          " holds no image of a known format (PNG, JPEG, GIF, BMP, TIFF, WebP, EMF, WMF, SVG)");
    });
  }
  package::prepare_output_parent(output);
  const zip::Archive package = package::open_package(input);
  PictureReplacementSummary summary;
  summary.path = output;
  summary.slide_part = shapes::slide_part_of(package::slide_parts(package), slide);
  summary.content_type = type->content_type;
  const std::string& slide_part = summary.slide_part;
  std::string slide_xml = package::read_required_part(package, slide_part);

  package::RewritePlan plan;
  plan.mode = package::RewriteMode::ReEncode;
  // Every step that reads or edits the slide runs inside about_part, so errors raised here are
  // tied to the slide part.
  about_part(slide_part, [&] {
    const std::vector<shapes::ShapeElement> elements = shapes::slide_shape_elements(slide_xml);
    const shapes::ResolvedShape resolved = shapes::resolve_shape(elements, shape, slide_part);
    // The first copy of the resolved shape supplies the id and the relationship; ranges below
    // cover every copy, so all are edited alike.
    const shapes::ShapeElement& first = elements[resolved.copies.front()];
    summary.shape_id = first.id;
    if (!first.image_relationship_id) {
      throw_invalid_input(xml::concat({"the shape with ", shape.describe(), " on slide ", slide_part,
                                       " shows no picture"}));
    }
    const std::string old_id = *first.image_relationship_id;
    std::vector<std::pair<size_t, size_t>> ranges;
    for (const size_t copy : resolved.copies) ranges.emplace_back(elements[copy].begin, elements[copy].end);

    const std::string rels_part = package::relationship_part_name(slide_part);
    std::optional<std::string> rels_xml = package::read_archive_text(package, rels_part);
    std::optional<package::RelationshipSummary> relationship;
    if (rels_xml) {
      for (package::RelationshipSummary& r : package::parse_relationships(*rels_xml)) {
        // With duplicate ids in the relationships part, the last one listed wins.
        if (r.id == old_id) relationship = std::move(r);
      }
    }
    // A missing relationships part leaves relationship empty and fails here, so rels_xml holds a
    // value in every later step that dereferences it.
    if (!relationship || !relationship->relationship_type.ends_with("/image")) {
      throw_invalid_input(xml::concat({"the picture with ", shape.describe(), " on slide ", slide_part,
                                       " names image relationship ", old_id, ", which the slide does not hold"}));
    }
    if (is_external(*relationship)) {
      throw_invalid_input(xml::concat({"the picture with ", shape.describe(), " on slide ", slide_part,
                                       " shows a linked image, not one stored in the package"}));
    }
    const std::string previous = package::resolve_target(slide_part, relationship->target);
    summary.previous_part = previous;
    const std::string content_types = read_content_types(package);
    // A target not in the package can be neither replaced in place nor removed; the new image then
    // always goes to a new part.
    const bool stored = package.index_of(previous).has_value();
    const std::vector<ImageReference> scope{{slide_part, old_id, previous}};
    const bool shared_elsewhere = stored && shared_targets(package, scope, {previous}).contains(previous);
    // True when the slide names the id outside this picture's copies, so another element still
    // uses the relationship.
    const bool shared_in_slide = named_outside(slide_xml, ranges, old_id);
    // The declared type must equal the sniffed one exactly; otherwise the old part name would keep
    // a content type that no longer fits its bytes.
    const bool same_type = stored && declared_content_type(content_types, previous) == type->content_type;

    summary.relationship_id = old_id;
    std::set<std::string> old_svg_ids;
    // SVG ids are gathered before any edit, so the cleanup below can tell which of them the edits
    // left unnamed.
    for (const auto& [begin, end] : ranges) old_svg_ids.merge(svg_blip_ids(std::string_view(slide_xml).substr(begin, end - begin)));
    std::string types = content_types;
    const auto edit_copies = [&](const auto& rewrite) {
      // Copies are replaced from the last range back so earlier offsets stay valid when a fragment
      // changes length; this needs ranges in ascending order. The plan keeps the latest slide
      // text.
      for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        const auto [begin, end] = *it;
        slide_xml.replace(begin, end - begin, rewrite(std::string_view(slide_xml).substr(begin, end - begin)));
      }
      plan.replaced.insert_or_assign(slide_part, slide_xml);
    };

    if (type->extension == "svg") {
      // An SVG is shown through the blip's SVG extension; the blip's own
      // image stays as the picture for viewers without SVG.
      const std::string media_part = next_numbered_media_part(package, "image", type->extension);
      summary.image_part = media_part;
      // The blip keeps its old relationship as the fallback image; the new relationship serves
      // only the svgBlips written by with_svg_blips.
      summary.relationship_id = package::next_relationship_id(*rels_xml);
      *rels_xml = add_image_relationship(*rels_xml, summary.relationship_id,
                                         package::make_relative_target(slide_part, media_part));
      edit_copies([&](std::string_view fragment) { return with_svg_blips(fragment, summary.relationship_id); });
      plan.appended.emplace_back(media_part, image_bytes);
    } else if (stored && !shared_elsewhere && !shared_in_slide && same_type) {
      summary.in_place = true;
      summary.image_part = previous;
      plan.replaced.emplace(previous, image_bytes);
    } else {
      const std::string media_part = next_numbered_media_part(package, "image", type->extension);
      const std::string target = package::make_relative_target(slide_part, media_part);
      summary.image_part = media_part;
      // The slide's other users keep the old id and target, so the picture is moved to a new
      // relationship instead of retargeting the shared one.
      if (shared_in_slide) {
        // Other elements of the slide keep the relationship; the picture gets one of its own.
        summary.relationship_id = package::next_relationship_id(*rels_xml);
        *rels_xml = add_image_relationship(*rels_xml, summary.relationship_id, target);
        edit_copies([&](std::string_view fragment) { return renamed_blips(fragment, old_id, summary.relationship_id); });
      } else {
        *rels_xml = retargeted_relationships(*rels_xml, old_id, target);
      }
      plan.appended.emplace_back(media_part, image_bytes);
      // When the previous part existed and only this picture used it, it is left out of the output
      // and its override is dropped; when it is shared it stays.
      if (stored && !shared_elsewhere && !shared_in_slide) {
        // Nothing shows the previous image any more.
        plan.omitted.insert(previous);
        types = without_override(types, previous);
        summary.removed_parts.push_back(previous);
      }
    }
    // A raster or metafile replacement would otherwise still be hidden behind the old SVG in
    // viewers that read the extension.
    if (type->extension != "svg" && !old_svg_ids.empty()) {
      // The SVG that newer viewers would show instead goes from this picture.
      edit_copies([&](std::string_view fragment) { return with_svg_blips(fragment, std::nullopt); });
    }
    // SVG images of this picture that nothing on the slide shows any more go,
    // and their parts too when nothing else in the package refers to them.
    const package::RelationshipIdSet still_named = package::relationship_ids_in_xml(slide_xml);
    package::RelationshipIdSet dropped;
    for (const std::string& id : old_svg_ids) {
      // An id still named on the slide after the edits is kept, and the blip's own id is never
      // dropped here.
      if (still_named.contains(id) || id == old_id) continue;
      dropped.insert(id);
      for (const package::RelationshipSummary& r : package::parse_relationships(*rels_xml)) {
        if (r.id != id || is_external(r)) continue;
        const std::string part = package::resolve_target(slide_part, r.target);
        const std::vector<ImageReference> svg_scope{{slide_part, id, part}};
        // The SVG part is removed only if it exists and no relationship outside this one refers to
        // it.
        if (package.index_of(part) && !shared_targets(package, svg_scope, {part}).contains(part)) {
          plan.omitted.insert(part);
          types = without_override(types, part);
          summary.removed_parts.push_back(part);
        }
      }
    }
    // Dropped ids leave the relationships part only after every edit; the part is then written
    // whether or not it changed.
    if (!dropped.empty()) *rels_xml = package::remove_relationships_by_id(*rels_xml, dropped).xml;
    plan.replaced.insert_or_assign(rels_part, *rels_xml);
    // The content types carry any removed overrides and a Default for the new image's extension.
    plan.replaced.insert_or_assign("[Content_Types].xml",
                                   package::ensure_default_content_type(types, type->extension, type->content_type));
  });
  // The plan is written only after the slide edit completes; an error inside about_part leaves no
  // output package.
  const package::PackageFacts facts = package::write_package_file(package, output, plan);
  summary.part_count = facts.part_count;
  summary.has_vba = facts.has_vba;
  return summary;
}

}  // namespace velmora::media
