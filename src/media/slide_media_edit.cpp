// slide_media_edit.cpp - the start of a slide edit that adds stored files: the slide, its relationships and the content types read.
#include "media/slide_media_edit.h"

#include <optional>

#include "error.h"
#include "package/relationships.h"
#include "package/slide_edit.h"
#include "xml/concat.h"

namespace velmora::media {

// Reads the slide's text, relationships and content types in that order, so a missing slide part
// is refused before the relationship and content-type parts are read.
SlideMediaEdit start_slide_media_edit(const zip::Archive& package, uint64_t slide_index) {
  SlideMediaEdit edit;
  edit.slide_part = package::required_slide_part(package, slide_index);
  std::optional<std::string> slide_xml = package::read_archive_text(package, edit.slide_part);
  // A slide index that names a part the archive does not hold is refused here instead of being
  // edited as empty text.
  if (!slide_xml) throw_invalid_input(xml::concat({"slide part ", edit.slide_part, " was not found"}));
  edit.slide_xml = std::move(*slide_xml);
  edit.relationships = read_slide_relationships(package, edit.slide_part);
  edit.content_types_xml = read_content_types(package);
  return edit;
}

// The id comes from the current relationships text, so repeated calls on the same object each get
// a fresh id.
std::string add_next_relationship(SlideRelationships& relationships, std::string_view type, std::string_view target) {
  std::string id = package::next_relationship_id(relationships.xml);
  relationships.xml = package::add_relationship(relationships.xml, id, type, target);
  return id;
}

// Works like add_next_relationship, but the relationship is written by add_image_relationship.
std::string add_next_image_relationship(SlideRelationships& relationships, std::string_view target) {
  std::string id = package::next_relationship_id(relationships.xml);
  relationships.xml = add_image_relationship(relationships.xml, id, target);
  return id;
}

}  // namespace velmora::media
