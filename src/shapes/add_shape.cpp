// add_shape.cpp - adding text boxes, auto shapes, connectors and freeforms to a slide, at the top level or in a group.
#include "shapes/add_shape.h"

#include <limits>

#include "error.h"
#include "shapes/presets.h"
#include "text/values.h"
#include "xml/concat.h"

namespace velmora::shapes {
namespace {

// Copies the preset into the summary as an owned string, because the view may not outlive the
// call.
PresetShapeAddSummary preset_shape_add_summary(const std::string& output, uint64_t slide_index,
                                               std::string_view preset, SlideShapesResult result) {
  return {output, slide_index, std::move(result.slide_part), std::string(preset), result.shape_id,
          result.facts.part_count, result.facts.has_vba};
}

/// A builder of one shape that takes the first id.
template <class Build>
ShapeBuilder one_shape(Build build) {
  // The builder gets the first free id, uses it for its only shape, and reports that same id. The
  // wrapped builders capture by reference, which holds only while add_shapes_to_slide runs.
  return [build](uint64_t id) { return NewShapes{build(id), id}; };
}

/// The end points of a connector, named "{prefix}begin_x_emu" and so on:
/// its offset is their minimum and its extent their distance, so both stay
/// in range when every end point is a position of 0 or more.
void check_connector_ends(uint64_t begin_x, uint64_t begin_y, uint64_t end_x, uint64_t end_y,
                          std::string_view prefix = "") {
  // Each end is checked on its own; the offset (minimum) and extent (distance) derived from them
  // need no separate check.
  text::check_position(begin_x, xml::concat({prefix, "begin_x_emu"}));
  text::check_position(begin_y, xml::concat({prefix, "begin_y_emu"}));
  text::check_position(end_x, xml::concat({prefix, "end_x_emu"}));
  text::check_position(end_y, xml::concat({prefix, "end_y_emu"}));
}

/// A value written to an unsigned 32-bit attribute (the `id` and `idx` of
/// a:stCxn and a:endCxn), named `member` in the refusal.
void check_u32(uint64_t value, std::string_view member) {
  // Values up to 4294967295 pass; 4294967296 and above throw, naming the member.
  if (value <= std::numeric_limits<uint32_t>::max()) return;
  throw_invalid_input(xml::concat(
      {member, " ", std::to_string(value), " is not accepted: expected an unsigned 32-bit number, 0..4294967295"}));
}

/// The glue of a connector end, named "{end}_shape_id" and "{end}_cxn_pt_idx".
void check_connection(const std::optional<ConnectionEnd>& connection, std::string_view end) {
  // A free end carries no glue, so there is nothing to check.
  if (!connection) return;
  // The end name gives members such as "begin_shape_id" and "end_cxn_pt_idx".
  check_u32(connection->shape_id, xml::concat({end, "_shape_id"}));
  check_u32(connection->site_index, xml::concat({end, "_cxn_pt_idx"}));
}

/// The values of a freeform that its XML would carry as given.
void check_freeform(int64_t x, int64_t y, int64_t cx, int64_t cy, int64_t path_w, int64_t path_h,
                    std::span<const FreeformPathOperation> operations) {
  // The box goes through the same check as text boxes, here with signed values.
  text::check_box(x, y, cx, cy);
  text::check_extent(path_w, "path_w");
  text::check_extent(path_h, "path_h");
  // Each point is named by its index, e.g. "operations_json[3].y". An empty list passes here and
  // is refused later by the builder.
  for (size_t i = 0; i < operations.size(); ++i) {
    const std::string point = xml::concat({"operations_json[", std::to_string(i), "]"});
    text::check_position(operations[i].x, point + ".x");
    text::check_position(operations[i].y, point + ".y");
  }
}

}  // namespace

// Summary for the text box and freeform operations, which report no preset.
ShapeAddSummary shape_add_summary(const std::string& output, uint64_t slide_index, SlideShapesResult result) {
  return {output, slide_index, std::move(result.slide_part), result.shape_id, result.facts.part_count,
          result.facts.has_vba};
}

TextBoxAddSummary add_text_box(const std::string& input, const std::string& output, uint64_t slide_index,
                               const ShapePlacement& placement, uint64_t x, uint64_t y, uint64_t cx, uint64_t cy,
                               std::optional<std::string_view> text) {
  // The box is checked before add_shapes_to_slide reads the input or creates any directory.
  text::check_box(x, y, cx, cy);
  return shape_add_summary(output, slide_index,
                           add_shapes_to_slide(input, output, slide_index, placement, one_shape([&](uint64_t id) {
                                                 return text_box_shape_xml(id, x, y, cx, cy, text);
                                               })));
}

AutoShapeAddSummary add_auto_shape(const std::string& input, const std::string& output, uint64_t slide_index,
                                   const ShapePlacement& placement, std::string_view preset, uint64_t x, uint64_t y,
                                   uint64_t cx, uint64_t cy, std::optional<std::string_view> text,
                                   std::span<const AdjustmentGuide> guides) {
  // Called only for its check: an unknown preset throws, and the name is discarded.
  auto_shape_display_name(preset);
  text::check_box(x, y, cx, cy);
  return preset_shape_add_summary(
      output, slide_index, preset,
      add_shapes_to_slide(input, output, slide_index, placement, one_shape([&](uint64_t id) {
                            return auto_shape_xml(id, preset, x, y, cx, cy, text, guides);
                          })));
}

ConnectorAddSummary add_connector(const std::string& input, const std::string& output, uint64_t slide_index,
                                  const ShapePlacement& placement, std::string_view preset, uint64_t begin_x,
                                  uint64_t begin_y, uint64_t end_x, uint64_t end_y,
                                  std::optional<ConnectionEnd> start_connection,
                                  std::optional<ConnectionEnd> end_connection) {
  // Called only to refuse an unknown connector preset before any file access.
  connector_preset_geometry(preset);
  check_connector_ends(begin_x, begin_y, end_x, end_y);
  // The start end is named "begin", so its members are "begin_shape_id" and "begin_cxn_pt_idx".
  check_connection(start_connection, "begin");
  check_connection(end_connection, "end");
  return preset_shape_add_summary(
      output, slide_index, preset,
      add_shapes_to_slide(input, output, slide_index, placement, one_shape([&](uint64_t id) {
                            return connector_shape_xml(id, preset, begin_x, begin_y, end_x, end_y, start_connection,
                                                       end_connection);
                          })));
}

// Uses three ids from the first free one, e.g. a slide whose largest id is 7 gives 8 for `begin`,
// 9 for `end` and 10 for the connector. The connector's id is the one reported.
ConnectorAddSummary add_connected_connector_with_auto_shapes(const std::string& input, const std::string& output,
                                                             uint64_t slide_index, const ShapePlacement& placement,
                                                             const AutoShapeBox& begin, const AutoShapeBox& end,
                                                             const ConnectorLine& connector, uint64_t begin_site,
                                                             uint64_t end_site) {
  auto_shape_display_name(begin.preset);
  auto_shape_display_name(end.preset);
  connector_preset_geometry(connector.preset);
  // The two boxes get distinct prefixes so a refusal says which shape's box is wrong.
  text::check_box(begin.x, begin.y, begin.cx, begin.cy, "begin_");
  text::check_box(end.x, end.y, end.cx, end.cy, "end_");
  check_connector_ends(connector.begin_x, connector.begin_y, connector.end_x, connector.end_y, "connector_");
  // The sites are checked here because the ConnectionEnds are built inside the builder, once the
  // ids are known, after the file system has been touched.
  check_u32(begin_site, "begin_cxn_pt_idx");
  check_u32(end_site, "end_cxn_pt_idx");
  const ShapeBuilder build = [&](uint64_t begin_id) {
    // The ids are chained from `begin_id` by the same rule the single-shape path uses, so all
    // three follow the slide's existing ids.
    const uint64_t end_id = next_shape_id(begin_id), connector_id = next_shape_id(end_id);
    // The glued auto shapes carry no text and no adjustment guides.
    std::string xml = auto_shape_xml(begin_id, begin.preset, begin.x, begin.y, begin.cx, begin.cy, std::nullopt, {});
    xml += auto_shape_xml(end_id, end.preset, end.x, end.y, end.cx, end.cy, std::nullopt, {});
    // The connector comes last in the XML so it is drawn above both shapes, and each end is glued
    // to the id just given.
    xml += connector_shape_xml(connector_id, connector.preset, connector.begin_x, connector.begin_y,
                               connector.end_x, connector.end_y, ConnectionEnd{begin_id, begin_site},
                               ConnectionEnd{end_id, end_site});
    return NewShapes{std::move(xml), connector_id};
  };
  return preset_shape_add_summary(output, slide_index, connector.preset,
                                  add_shapes_to_slide(input, output, slide_index, placement, build));
}

FreeformShapeAddSummary add_freeform_shape(const std::string& input, const std::string& output, uint64_t slide_index,
                                           const ShapePlacement& placement, int64_t x, int64_t y, int64_t cx,
                                           int64_t cy, int64_t path_w, int64_t path_h,
                                           std::span<const FreeformPathOperation> operations,
                                           std::optional<std::string_view> text) {
  // The path's extents and points are checked here; an empty operation list is refused later, by
  // freeform_shape_xml.
  check_freeform(x, y, cx, cy, path_w, path_h, operations);
  return shape_add_summary(output, slide_index,
                           add_shapes_to_slide(input, output, slide_index, placement, one_shape([&](uint64_t id) {
                                                 return freeform_shape_xml(id, x, y, cx, cy, path_w, path_h,
                                                                           operations, text);
                                               })));
}

// Each wrapper below passes `ShapePlacement::shape_tree()`, so the shape lands at the top level of
// the slide's shape tree.
TextBoxAddSummary add_slide_text_box_impl(const std::string& input, const std::string& output, uint64_t slide_index,
                                          uint64_t x, uint64_t y, uint64_t cx, uint64_t cy,
                                          std::optional<std::string_view> text) {
  return add_text_box(input, output, slide_index, ShapePlacement::shape_tree(), x, y, cx, cy, text);
}

AutoShapeAddSummary add_slide_auto_shape_impl(const std::string& input, const std::string& output,
                                              uint64_t slide_index, std::string_view preset, uint64_t x, uint64_t y,
                                              uint64_t cx, uint64_t cy, std::optional<std::string_view> text,
                                              std::span<const AdjustmentGuide> guides) {
  return add_auto_shape(input, output, slide_index, ShapePlacement::shape_tree(), preset, x, y, cx, cy, text, guides);
}

ConnectorAddSummary add_slide_connector(const std::string& input, const std::string& output, uint64_t slide_index,
                                        std::string_view preset, uint64_t begin_x, uint64_t begin_y, uint64_t end_x,
                                        uint64_t end_y) {
  // Both ends are passed as absent, so the connector is free at each end.
  return add_connector(input, output, slide_index, ShapePlacement::shape_tree(), preset, begin_x, begin_y, end_x,
                       end_y, std::nullopt, std::nullopt);
}

// Without a shape id the end is free and any site is dropped. With one, a missing site becomes 0,
// e.g. id 5 and no site give {5, 0}.
std::optional<ConnectionEnd> connection_end(std::optional<uint64_t> shape_id, std::optional<uint64_t> site_index) {
  if (!shape_id) return std::nullopt;
  return ConnectionEnd{*shape_id, site_index.value_or(0)};
}

ConnectorAddSummary add_slide_connected_connector(const std::string& input, const std::string& output,
                                                  uint64_t slide_index, std::string_view preset, uint64_t begin_x,
                                                  uint64_t begin_y, uint64_t end_x, uint64_t end_y,
                                                  std::optional<uint64_t> begin_shape_id,
                                                  std::optional<uint64_t> begin_site,
                                                  std::optional<uint64_t> end_shape_id,
                                                  std::optional<uint64_t> end_site) {
  // Each end's pair is turned into a glue end, or none, before add_connector checks it.
  return add_connector(input, output, slide_index, ShapePlacement::shape_tree(), preset, begin_x, begin_y, end_x,
                       end_y, connection_end(begin_shape_id, begin_site), connection_end(end_shape_id, end_site));
}

ConnectorAddSummary add_slide_connected_connector_with_auto_shapes(const std::string& input,
                                                                   const std::string& output, uint64_t slide_index,
                                                                   const AutoShapeBox& begin, const AutoShapeBox& end,
                                                                   const ConnectorLine& connector,
                                                                   uint64_t begin_site, uint64_t end_site) {
  // Same ids, order and checks as the placement form; only the placement is fixed.
  return add_connected_connector_with_auto_shapes(input, output, slide_index, ShapePlacement::shape_tree(), begin,
                                                  end, connector, begin_site, end_site);
}

FreeformShapeAddSummary add_slide_freeform_shape_impl(const std::string& input, const std::string& output,
                                                      uint64_t slide_index, int64_t x, int64_t y, int64_t cx,
                                                      int64_t cy, int64_t path_w, int64_t path_h,
                                                      std::span<const FreeformPathOperation> operations,
                                                      std::optional<std::string_view> text) {
  // The empty-path refusal still comes from the builder, after the slide has been read.
  return add_freeform_shape(input, output, slide_index, ShapePlacement::shape_tree(), x, y, cx, cy, path_w, path_h,
                            operations, text);
}

}  // namespace velmora::shapes
