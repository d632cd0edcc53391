// slide_edit.cpp - opening, reading and writing back one slide.
#include "package/slide_edit.h"

#include "error.h"
#include "package/slide_list.h"
#include "xml/splice.h"

namespace velmora::package {

namespace {
// The search is for this literal text, so a slide that writes its shape tree with another prefix
// has no marker.
constexpr std::string_view kShapeTreeEnd = "</p:spTree>";
}

// The index is zero-based into `slide_parts`, whose order is the presentation's when it is
// consistent and natural name order otherwise.
std::string required_slide_part(const zip::Archive& package, uint64_t slide_index) {
  std::optional<std::string> part = slide_part_at_index(package, slide_index);
  if (!part) throw_invalid_input("slide index " + std::to_string(slide_index) + " was not found");
  return std::move(*part);
}

SlideEdit open_slide_edit(const std::string& input, const std::string& output, uint64_t slide_index) {
  // The output folder is created first, so it exists even when opening the input or finding the
  // slide fails afterwards.
  prepare_output_parent(output);
  SlideEdit edit{open_package(input), slide_index, {}, {}};
  edit.slide_part = required_slide_part(edit.package, slide_index);
  std::optional<std::string> xml = read_archive_text(edit.package, edit.slide_part);
  // A slide can be listed but still fail to read as text, and that failure gets its own message.
  if (!xml) throw_invalid_input("slide part " + edit.slide_part + " was not found");
  edit.slide_xml = std::move(*xml);
  return edit;
}

PackageFacts write_slide_edit(const SlideEdit& edit, const std::string& output, std::string new_xml) {
  // The part is replaced in `edit.package`, and `new_xml` is moved through to the writer.
  return write_package_with_replaced_part(edit.package, output, edit.slide_part, std::move(new_xml));
}

void require_shape_tree_end(std::string_view slide_xml) {
  if (slide_xml.find(kShapeTreeEnd) == std::string_view::npos) {
    throw_invalid_input("slide XML is missing </p:spTree>");
  }
}

std::string insert_into_shape_tree(std::string_view slide_xml, std::string_view shapes) {
  // The marker is checked first so a missing one fails with the slide message rather than
  // `insert_before`'s.
  require_shape_tree_end(slide_xml);
  return xml::insert_before(slide_xml, kShapeTreeEnd, shapes);
}

}  // namespace velmora::package
