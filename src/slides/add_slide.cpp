// add_slide.cpp - registering an appended slide in the presentation and writing the package that holds it.
#include "slides/add_slide.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "error.h"
#include "package/content_types.h"
#include "package/relationships.h"
#include "package/slide_list.h"
#include "xml/concat.h"
#include "xml/splice.h"

namespace velmora::slides {

namespace {

constexpr std::string_view kPresentationPart = "ppt/presentation.xml";
constexpr std::string_view kPresentationRels = "ppt/_rels/presentation.xml.rels";
constexpr std::string_view kContentTypesPart = "[Content_Types].xml";

constexpr std::string_view kRelationshipsContentType = "application/vnd.openxmlformats-package.relationships+xml";

// Content types that declare relationship parts by their extension, in any
// letter case, are kept; others (packages that give every relationship part
// an override of its own) gain the default, since the new slide's
// relationship part would otherwise have no type.
std::string declare_relationship_parts(std::string content_types) {
  // This ASCII-lowercased copy is used only for the search. When the declaration is found, the
  // original text is returned unchanged.
  std::string lowered = content_types;
  std::ranges::transform(lowered, lowered.begin(),
                         [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  // Lowercasing covers the attribute name too: `Extension="RELS"` becomes `extension="rels"` and
  // matches, so no second default is added.
  if (lowered.find("extension=\"rels\"") != std::string::npos) return content_types;
  return package::ensure_default_content_type(content_types, "rels", kRelationshipsContentType);
}

}  // namespace

uint64_t next_slide_number(const std::vector<std::string>& slide_parts) {
  std::optional<uint64_t> largest;
  for (const std::string& part : slide_parts) {
    // Part names with no slide number are ignored.
    if (const std::optional<uint64_t> number = package::slide_number(part)) {
      // value_or(0) makes the first number found become the largest.
      largest = std::max(largest.value_or(0), *number);
    }
  }
  // With no numbered slide parts, as in a presentation with no slides, numbering starts at 1.
  if (!largest) return 1;
  // Adding 1 to the largest 64-bit value would wrap to 0, so that case throws.
  if (*largest == std::numeric_limits<uint64_t>::max()) {
    throw_invalid_input(xml::concat({"no slide number is left after ", std::to_string(*largest)}));
  }
  return *largest + 1;
}

std::string slide_part_name(uint64_t number) {
  return xml::concat({"ppt/slides/slide", std::to_string(number), ".xml"});
}

PresentationParts read_presentation_parts(const zip::Archive& package) {
  PresentationParts parts;
  // The content types are read as raw bytes and then checked as UTF-8 separately, so their failure
  // is reported as XmlTextDecode and not Io.
  parts.presentation = package::read_required_text(package, kPresentationPart);
  parts.relationships = package::read_required_text(package, kPresentationRels);
  parts.content_types = package::read_required_part(package, kContentTypesPart);
  package::about_package(package, [&] {
    package::require_utf8(kContentTypesPart, parts.content_types, ErrorKind::XmlTextDecode);
  });
  return parts;
}

SlideRegistration register_slide(PresentationParts& parts, std::string_view slide_part, bool types_close_required) {
  SlideRegistration registration;
  about_part(kPresentationRels, [&] {
    // The relationship id is taken before the presentation is edited, because the new p:sldId must
    // name it.
    registration.relationship_id = package::next_relationship_id(parts.relationships);
  });
  about_part(kPresentationPart, [&] {
    registration.slide_id = package::next_slide_id(parts.presentation);
    parts.presentation =
        package::append_slide_id(parts.presentation, registration.slide_id, registration.relationship_id);
  });
  about_part(kPresentationRels, [&] {
    parts.relationships =
        package::append_relationship(parts.relationships, registration.relationship_id, kSlideRelationshipType,
                                     package::make_relative_target(kPresentationPart, slide_part));
  });
  about_part(kContentTypesPart, [&] {
    // The closing marker is checked before the override is ensured, so its absence is reported by
    // this check.
    if (types_close_required) xml::require_closing_marker(parts.content_types, "</Types>");
    parts.content_types = package::ensure_content_type_override(
        parts.content_types, xml::concat({"/", slide_part}), kSlideContentType);
    // This runs after the override is added, so the "rels" default is checked against the updated
    // text.
    parts.content_types = declare_relationship_parts(std::move(parts.content_types));
  });
  return registration;
}

package::PackageFacts write_slide_package(const zip::Archive& package, const std::string& output,
                                          PresentationParts parts, AppendedParts appended) {
  // A second entry under a name already in the package (a stray relationship
  // part left behind by another tool, say) would make the archive ambiguous.
  for (const auto& [name, content] : appended) {
    // Every appended name is checked before anything is written, so a clash leaves no partial
    // output.
    if (package.index_of(name)) throw_invalid_input(xml::concat({"part ", name, " already exists in the package"}));
  }
  package::RewritePlan plan;
  // Untouched entries are copied raw. Only the three presentation parts are replaced, and the new
  // parts are appended after them.
  plan.mode = package::RewriteMode::RawCopy;
  plan.recreate_directories = true;
  plan.replaced.emplace(kContentTypesPart, std::move(parts.content_types));
  plan.replaced.emplace(kPresentationPart, std::move(parts.presentation));
  plan.replaced.emplace(kPresentationRels, std::move(parts.relationships));
  plan.appended = std::move(appended);
  return package::write_package_file(package, output, plan);
}

}  // namespace velmora::slides
