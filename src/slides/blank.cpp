// blank.cpp - a new last slide holding the emptied placeholders of a slide layout.
#include "slides/blank.h"

#include <utility>

#include "error.h"
#include "package/package.h"
#include "package/relationships.h"
#include "package/slide_list.h"
#include "shapes/placeholders.h"
#include "xml/concat.h"
#include "xml/escape.h"

namespace velmora::slides {

namespace {

// The empty shape tree's own group properties take cNvPr id 1. Placeholder shapes copied from the
// layout keep the ids and names they had there.
constexpr std::string_view kSlideXmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">\n"
    "  <p:cSld>\n"
    "    <p:spTree>\n"
    "      <p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>\n"
    "      <p:grpSpPr/>\n"
    "      ";
// The colour mapping override defers to the master's mapping.
constexpr std::string_view kSlideXmlTail =
    "\n"
    "    </p:spTree>\n"
    "  </p:cSld>\n"
    "  <p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>\n"
    "</p:sld>\n";

// The relationship part holds one relationship, rId1, of type slideLayout. Its target is written
// between this head and kLayoutRelsTail.
constexpr std::string_view kLayoutRelsHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\""
    " Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout\" Target=\"";
constexpr std::string_view kLayoutRelsTail = "\"/></Relationships>\n";

// Matching on this suffix accepts any relationship type that ends in "/slideLayout".
constexpr std::string_view kLayoutTypeSuffix = "/slideLayout";

std::string chosen_layout_target(const zip::Archive& package, const std::vector<std::string>& slides,
                                 std::optional<uint64_t> layout_index) {
  // An explicit layout index takes precedence; otherwise the layout of the first slide that has
  // one is used.
  if (layout_index) return package::slide_layout_target_at_index(package, *layout_index);
  return first_slide_layout_target(package, slides);
}

}  // namespace

std::string blank_slide_xml(std::string_view shapes_xml) {
  return xml::concat({kSlideXmlHead, shapes_xml, kSlideXmlTail});
}

// The target comes unescaped from the slide's relationship part, so it is
// escaped again: a "&" in it would otherwise break the new part.
std::string slide_layout_rels_xml(std::string_view layout_target) {
  // For example, the target "a&b.xml" is written as "a&amp;b.xml".
  return xml::concat({kLayoutRelsHead, xml::xml_attr(layout_target), kLayoutRelsTail});
}

std::string first_slide_layout_target(const zip::Archive& package, const std::vector<std::string>& slide_parts) {
  // Slides are checked in list order. A slide whose relationship part is missing or unreadable is
  // skipped, and the first layout relationship found wins.
  for (const std::string& slide : slide_parts) {
    const std::optional<std::string> rels =
        package::read_archive_text(package, package::relationship_part_name(slide));
    if (!rels) continue;
    for (const package::RelationshipSummary& relationship : package::parse_relationships(*rels)) {
      if (relationship.relationship_type.ends_with(kLayoutTypeSuffix)) return relationship.target;
    }
  }
  // Reached when no slide has a layout relationship, which includes a presentation with no slides
  // when no layout index is given.
  throw_xml_text_decode("no slide layout relationship found");
}

SlideAddSummary add_blank_slide(const std::string& input, const std::string& output,
                                std::optional<uint64_t> layout_index) {
  package::prepare_output_parent(output);
  const zip::Archive package = package::open_package(input);
  const std::vector<std::string> slides = package::slide_parts(package);
  SlideAddSummary summary;
  summary.path = output;
  // The layout is chosen before any part is edited, so a missing layout fails before anything is
  // written.
  summary.layout_target = chosen_layout_target(package, slides, layout_index);
  // The slide number is one past the largest number among the existing slide parts; gaps are never
  // reused.
  summary.slide_part = slide_part_name(next_slide_number(slides));
  PresentationParts parts = read_presentation_parts(package);
  // The new slide's override goes before the closing tag: content types
  // without one (a root written with a prefix, "</ct:Types>", included) have
  // no place for it, which is told as the appending routine tells it.
  const SlideRegistration registration = register_slide(parts, summary.slide_part, true);
  summary.relationship_id = registration.relationship_id;
  summary.slide_id = registration.slide_id;
  // The layout target is resolved against the new slide's part name, which is in the same folder
  // as the slides it was read from.
  const std::string shapes =
      shapes::placeholder_shapes_from_layout(package, summary.slide_part, summary.layout_target);
  AppendedParts appended;
  // The new slide part and its relationship part are appended in this order, after every input
  // entry.
  appended.emplace_back(summary.slide_part, blank_slide_xml(shapes));
  appended.emplace_back(package::relationship_part_name(summary.slide_part),
                        slide_layout_rels_xml(summary.layout_target));
  const package::PackageFacts facts = write_slide_package(package, output, std::move(parts), std::move(appended));
  // The count is the number of slides read before the addition plus one.
  summary.slide_count = slides.size() + 1;
  summary.part_count = facts.part_count;
  summary.has_vba = facts.has_vba;
  return summary;
}

}  // namespace velmora::slides
