// lookup.h - shapes as users see them: every shape element of a slide, at any
// depth, with its cNvPr id and name, and where the slide-wide numberings of
// the edit routines place it. A shape addressed by id or by name resolves to
// the element (or, inside mc:AlternateContent, the copies of the element in
// each branch) that an edit acts on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/record.h"

namespace velmora::shapes {

/// One shape element of a slide (local name sp, pic, cxnSp, grpSp or
/// graphicFrame), wherever it sits: at the top of the shape tree, inside
/// groups, inside a branch of mc:AlternateContent.
struct ShapeElement {
  size_t begin = 0;  ///< offset of its "<"
  size_t end = 0;    ///< offset just past its end tag (or its empty tag)
  std::string kind;  ///< the local name: sp, pic, cxnSp, grpSp, graphicFrame
  std::optional<uint64_t> id;
  std::optional<std::string> name;  ///< unescaped
  /// Index into the slide's element list of the innermost shape holding it.
  std::optional<size_t> parent;
  size_t depth = 0;  ///< enclosing group shapes
  /// The outermost mc:AlternateContent of the shape tree holding it, as
  /// (begin, end) offsets; absent outside any.
  std::optional<std::pair<size_t, size_t>> alternate;
  /// True inside a shape that is not a group (the preview picture of an
  /// embedded object, say): part of that shape, not a shape of its own, so
  /// references and outlines pass it by.
  bool embedded = false;
  /// True when the element is a direct child of a branch (mc:Choice or
  /// mc:Fallback) of that block.
  bool branch_child = false;

  // Numberings of the edit routines, all zero-based in document order.
  std::optional<uint64_t> sp_index;        ///< sp start tags of the slide (text edits); sp only
  std::optional<uint64_t> geometry_index;  ///< shapes in no other shape (geometry)
  std::optional<uint64_t> group_index;     ///< grpSp start tags of the slide; grpSp only
  /// For a direct child of a group: its place among the group's direct shape
  /// children (geometry) and among its direct sp children (text).
  std::optional<uint64_t> child_geometry_index;
  std::optional<uint64_t> child_text_index;
  uint64_t run_base = 0;    ///< run start tags (a:r) of the slide before this element
  uint64_t table_base = 0;  ///< table start tags (a:tbl) of the slide before this element
  uint64_t tables = 0;      ///< table start tags inside it
  /// Run start tags per paragraph of its own text body (sp: p:txBody);
  /// absent when it has none.
  std::optional<std::vector<uint64_t>> paragraph_runs;
  /// The empty-element paragraphs ("<a:p/>") among them, as (offset, length)
  /// of their tags: the paragraph edits number paragraph start tags only.
  std::vector<std::pair<size_t, size_t>> empty_paragraph_tags;
  /// For a table frame: rows, and cells of the first row.
  uint64_t table_rows = 0;
  uint64_t table_columns = 0;
  /// The r:embed of its picture fill (a:blip), if any.
  std::optional<std::string> image_relationship_id;
};

/// Every shape element of the slide in document order (a group before its
/// members). Reading stops at the end of the first shape tree. Throws Xml
/// for malformed XML.
std::vector<ShapeElement> slide_shape_elements(std::string_view slide_xml);

/// A slide as a caller names it: by its zero-based index in presentation
/// order or by its part name.
struct SlideReference {
  std::optional<uint64_t> index;
  std::optional<std::string> part;
};

/// The part of the slide `slide` names among `slide_parts` (presentation
/// order). Throws InvalidInput "slide index {} was not found", "slide part {}
/// was not found".
std::string slide_part_of(const std::vector<std::string>& slide_parts, const SlideReference& slide);

/// A shape as a caller names it: by its cNvPr id or by its name.
struct ShapeReference {
  std::optional<uint64_t> id;
  std::optional<std::string> name;

  /// "id 5" or "name \"Title 1\"".
  std::string describe() const;
};

/// The copies of one shape: a shape outside mc:AlternateContent has one; one
/// inside has the matching element of each branch that holds it.
struct ResolvedShape {
  std::vector<size_t> copies;  ///< indices into the element list
};

/// Resolves `reference` among `elements` (of the slide `slide`, used in
/// messages). Matches inside one mc:AlternateContent block are copies of one
/// shape. Throws InvalidInput "no shape with {id 5|name "x"} on slide {}"
/// and "{reference} matches {n} shapes on slide {}: name one by id".
ResolvedShape resolve_shape(const std::vector<ShapeElement>& elements, const ShapeReference& reference,
                            std::string_view slide);

/// What the API shows of a shape: its identity, its place and what editing
/// it may address (paragraphs and runs, table cells).
struct ShapeOutline {
  std::optional<uint64_t> id;
  std::optional<std::string> name;
  std::string kind;
  std::optional<uint64_t> parent_id;  ///< the enclosing group's id
  uint64_t depth = 0;
  bool alternate_content = false;
  std::optional<std::vector<uint64_t>> paragraph_runs;
  uint64_t table_rows = 0;
  uint64_t table_columns = 0;
  bool has_image = false;
};

constexpr auto record_fields(const ShapeOutline*) {
  return std::tuple{json::field("id", &ShapeOutline::id),
                    json::field("name", &ShapeOutline::name),
                    json::field("kind", &ShapeOutline::kind),
                    json::field("parent_id", &ShapeOutline::parent_id),
                    json::field("depth", &ShapeOutline::depth),
                    json::field("alternate_content", &ShapeOutline::alternate_content),
                    json::field("paragraph_runs", &ShapeOutline::paragraph_runs),
                    json::field("table_rows", &ShapeOutline::table_rows),
                    json::field("table_columns", &ShapeOutline::table_columns),
                    json::field("has_image", &ShapeOutline::has_image)};
}

/// The shapes of one slide as the API shows them: copies of a shape in the
/// branches of mc:AlternateContent appear once (the first branch's).
struct SlideOutline {
  std::string part;
  std::vector<ShapeOutline> shapes;
};

constexpr auto record_fields(const SlideOutline*) {
  return std::tuple{json::field("part", &SlideOutline::part), json::field("shapes", &SlideOutline::shapes)};
}

SlideOutline outline_slide(std::string part, std::string_view slide_xml);

}  // namespace velmora::shapes
