// native_shapes.cpp - the shapes group: placeholders, auto shapes and connectors.
#include "frame.h"
#include "shapes/add_shape.h"
#include "shapes/add_placeholders.h"

namespace velmora::native {

namespace {

// name, parameters, core operation.
constexpr FunctionRow kRows[] = {
    {"add_slide_placeholder_shape_json", "input, output, slide_index, placeholder_type, placeholder_orient, placeholder_size, placeholder_idx",
     [](const Args& a) {
       // Each row's lambda reads its arguments by position. Positions 0 and 1 are the input and
       // output paths and 2 is the slide index. The four optional texts at positions 3 to 6 go
       // together into one brace-initialised argument, in the order the parameter string lists
       // them.
       return json_result(shapes::add_slide_placeholder_shape(
           a.text(0), a.text(1), a.u64(2), {a.opt_text(3), a.opt_text(4), a.opt_text(5), a.opt_text(6)}));
     }},
    {"add_slide_placeholder_shapes_json", "input, output, slide_index, placeholders_json",
     [](const Args& a) {
       // The placeholder list comes in as JSON text at position 3. It is parsed into
       // PlaceholderShapeSpecs before the core routine sees it.
       return json_result(shapes::add_slide_placeholder_shapes(a.text(0), a.text(1), a.u64(2),
                                                               a.parsed<json::PlaceholderShapeSpecs>(3)));
     }},
    {"add_slide_layout_placeholders_json", "input, output, slide_index, layout_index",
     [](const Args& a) {
       return json_result(shapes::add_slide_layout_placeholders(a.text(0), a.text(1), a.u64(2), a.u64(3)));
     }},
    {"add_slide_auto_shape_json", "input, output, slide_index, preset_geometry, x_emu, y_emu, cx_emu, cy_emu",
     [](const Args& a) {
       // The plain row passes std::nullopt as the text and an empty guide list. The three
       // auto-shape rows share one implementation and differ only in these two trailing arguments.
       return json_result(shapes::add_slide_auto_shape_impl(
           a.text(0), a.text(1), a.u64(2), a.text(3), a.u64(4), a.u64(5), a.u64(6), a.u64(7), std::nullopt, {}));
     }},
    {"add_slide_auto_shape_with_text_json", "input, output, slide_index, preset_geometry, x_emu, y_emu, cx_emu, cy_emu, text",
     [](const Args& a) {
       // The same call as the plain row, except that argument 8 is read as required text and
       // passed through as the shape's text.
       return json_result(shapes::add_slide_auto_shape_impl(
           a.text(0), a.text(1), a.u64(2), a.text(3), a.u64(4), a.u64(5), a.u64(6), a.u64(7), a.text(8), {}));
     }},
    {"add_slide_auto_shape_with_options_json", "input, output, slide_index, preset_geometry, x_emu, y_emu, cx_emu, cy_emu, text, adjustment_guides_json",
     [](const Args& a) {
       // Here argument 8 is optional, unlike in the with-text row. The conditional turns the
       // optional text into an optional string_view. Argument 9 is parsed as adjustment guides.
       return json_result(shapes::add_slide_auto_shape_impl(
           a.text(0), a.text(1), a.u64(2), a.text(3), a.u64(4), a.u64(5), a.u64(6), a.u64(7),
           a.opt_text(8) ? std::optional<std::string_view>(*a.opt_text(8)) : std::nullopt,
           a.parsed<json::AdjustmentGuides>(9)));
     }},
    {"add_slide_connector_json", "input, output, slide_index, preset_geometry, begin_x_emu, begin_y_emu, end_x_emu, end_y_emu",
     [](const Args& a) {
       // A connector is given by its begin and end points, not by an offset and extent as an auto
       // shape is.
       return json_result(shapes::add_slide_connector(
           a.text(0), a.text(1), a.u64(2), a.text(3), a.u64(4), a.u64(5), a.u64(6), a.u64(7)));
     }},
    {"add_slide_connected_connector_json", "input, output, slide_index, preset_geometry, begin_x_emu, begin_y_emu, end_x_emu, end_y_emu, begin_shape_id, begin_cxn_pt_idx, end_shape_id, end_cxn_pt_idx",
     [](const Args& a) {
       // The four connection arguments are optional unsigned values, so either end of the
       // connector may be left unconnected.
       return json_result(shapes::add_slide_connected_connector(
           a.text(0), a.text(1), a.u64(2), a.text(3), a.u64(4), a.u64(5), a.u64(6), a.u64(7), a.opt_u64(8),
           a.opt_u64(9), a.opt_u64(10), a.opt_u64(11)));
     }},
    {"add_slide_connected_connector_with_auto_shapes_json", "input, output, slide_index, begin_preset_geometry, begin_x_emu, begin_y_emu, begin_cx_emu, begin_cy_emu, end_preset_geometry, end_x_emu, end_y_emu, end_cx_emu, end_cy_emu, connector_preset_geometry, connector_begin_x_emu, connector_begin_y_emu, connector_end_x_emu, connector_end_y_emu, begin_cxn_pt_idx, end_cxn_pt_idx",
     [](const Args& a) {
       // Three brace groups of five values each describe the begin shape (positions 3 to 7), the
       // end shape (8 to 12) and the connector (13 to 17). Each group holds a geometry name
       // followed by four numbers. The begin and end connection point indices come last, at 18 and
       // 19.
       return json_result(shapes::add_slide_connected_connector_with_auto_shapes(
           a.text(0), a.text(1), a.u64(2), {a.text(3), a.u64(4), a.u64(5), a.u64(6), a.u64(7)},
           {a.text(8), a.u64(9), a.u64(10), a.u64(11), a.u64(12)},
           {a.text(13), a.u64(14), a.u64(15), a.u64(16), a.u64(17)}, a.u64(18), a.u64(19)));
     }},
};

}  // namespace

int add_native_shapes(PyObject* module) {
  // Adds every row of kRows to the module. The result is PyModule_AddFunctions' own: 0 on success,
  // -1 with a Python exception set on failure.
  return PyModule_AddFunctions(module, method_table<kRows, std::size(kRows)>());
}

}  // namespace velmora::native
