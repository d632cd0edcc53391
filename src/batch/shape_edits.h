// shape_edits.h - the slide edits of edit batches: deleting shapes and group
// children, setting shape geometry, and setting the text of shapes in groups.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "package/relationships.h"
#include "text/slide_xml_edit.h"

namespace velmora::batch {

// Numberings, all zero-based in document order:
// - deletion index: the shape elements (local names sp, pic, cxnSp, grpSp,
//   graphicFrame) that are direct children of the slide's first spTree;
// - geometry index: shape elements not inside another shape element,
//   anywhere in the slide (both branches of mc:AlternateContent count);
// - group index: every grpSp tag of the slide, nested groups included;
// - child index for geometry: the shape elements that are direct children
//   of the group; child index for text: only its direct sp children.
// A shape's id is the `id` of the first cNvPr inside it.

/// What a deletion removed from a slide.
struct ShapeDeletion {
  std::string xml;
  /// The relationship ids that the tags of the dropped element refer to.
  package::RelationshipIdSet relationship_ids;
  /// The ids of every cNvPr inside the dropped element (its members' too).
  std::set<uint64_t> shape_ids;
};

/// Drops the shape with deletion index `shape_index`, content and all.
/// Throws InvalidInput "shape index {} was not found"; XmlTextDecode
/// "unexpected EOF while deleting shape" when the slide ends inside it; Xml
/// for malformed XML.
ShapeDeletion delete_shape_at_index_in_slide(std::string_view slide_xml, uint64_t shape_index);

/// Drops the direct child with id `child_shape_id` of the group with id
/// `group_shape_id` (the first grpSp whose own cNvPr carries that id). The
/// group's transform is left as it was. Throws InvalidInput "group shape id
/// {} was not found", "group child shape id {} was not found in group {}";
/// XmlTextDecode "unexpected EOF while reading group child shape"; Xml.
ShapeDeletion delete_group_shape_child_in_slide(std::string_view slide_xml, uint64_t group_shape_id,
                                                uint64_t child_shape_id);

/// The position and size of a shape, EMU.
struct ShapeGeometry {
  int64_t x = 0;
  int64_t y = 0;
  int64_t cx = 0;
  int64_t cy = 0;
};

/// In the first transform (local name xfrm) at the shape's own level, the
/// first off gets x and y and the first ext cx and cy; child offsets and
/// extents stay, and no transform is made where none exists. Count 1 when
/// something was rewritten; 0 for a shape index beyond the slide. The values
/// are written as given: callers check them first (check_edit_values).
text::SlideXmlEdit set_shape_geometry_at_index_in_slide(std::string_view slide_xml, uint64_t shape_index,
                                                        const ShapeGeometry& geometry);

/// The same for the direct child `child_index` (child index for geometry)
/// of the group `group_index`; count 0 when there is no such child.
text::SlideXmlEdit set_group_shape_child_geometry_in_slide(std::string_view slide_xml, uint64_t group_index,
                                                           uint64_t child_index, const ShapeGeometry& geometry);

// The three group-child text edits address the child by the child index for
// text; a missing group, child, paragraph or run gives count 0.

/// All paragraphs of the child's text body replaced by paragraphs of
/// `replacement` (text::rewrite_text_body_content and its count).
text::SlideXmlEdit set_group_shape_child_text_in_slide(std::string_view slide_xml, uint64_t group_index,
                                                       uint64_t child_index, std::string_view replacement);

/// Paragraph `paragraph_index` of the child (start tags with local name p):
/// the first character data of its text elements receives `replacement`,
/// later ones are emptied, one count each; a text element that ends empty
/// before anything was written receives it too. When the index equals the
/// number of paragraphs, a new paragraph with one plain run is appended to
/// the text body (count 1).
text::SlideXmlEdit set_group_shape_child_paragraph_text_in_slide(std::string_view slide_xml, uint64_t group_index,
                                                                 uint64_t child_index, uint64_t paragraph_index,
                                                                 std::string_view replacement);

/// Run `run_index` of that paragraph (start or empty tags with local name
/// r) gets `replacement` as its text, keeping its properties (count 1). When
/// the index equals the number of runs, a plain run is added after the last
/// run, before any a:endParaRPr (count 1).
text::SlideXmlEdit set_group_shape_child_run_text_in_slide(std::string_view slide_xml, uint64_t group_index,
                                                           uint64_t child_index, uint64_t paragraph_index,
                                                           uint64_t run_index, std::string_view replacement);

}  // namespace velmora::batch
