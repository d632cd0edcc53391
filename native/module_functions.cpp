// module_functions.cpp - the functions defined with the module: group shapes, freeforms and edit batches.
#include "batch/apply.h"
#include "frame.h"
#include "shapes/groups.h"

namespace velmora::native {

namespace {

// name, parameters, core operation.
constexpr FunctionRow kRows[] = {
    {"add_slide_group_auto_shape_with_text_json", "input, output, slide_index, group_index, preset_geometry, x_emu, y_emu, cx_emu, cy_emu, text",
     [](const Args& a) {
       // Each lambda reads its arguments by their position in the params string: input and output
       // at 0 and 1, slide_index 2, group_index 3, preset_geometry 4, the four placement numbers 5
       // to 8 and text 9. Every accessor's std::get must name the alternative the frame stored at
       // that position, or it throws std::bad_variant_access.
       return json_result(shapes::add_slide_group_auto_shape_with_text(
           a.text(0), a.text(1), a.u64(2), a.u64(3), a.text(4), a.u64(5), a.u64(6), a.u64(7), a.u64(8),
           a.text(9)));
     }},
    {"add_slide_nested_group_auto_shape_with_text_json", "input, output, slide_index, group_index, nested_group_child_index, preset_geometry, x_emu, y_emu, cx_emu, cy_emu, text",
     [](const Args& a) {
       // Adding nested_group_child_index at 4 moves every later argument one place right, so
       // preset_geometry is at 5 and text, the eleventh parameter, at 10.
       return json_result(shapes::add_slide_nested_group_auto_shape_with_text(
           a.text(0), a.text(1), a.u64(2), a.u64(3), a.u64(4), a.text(5), a.u64(6), a.u64(7), a.u64(8),
           a.u64(9), a.text(10)));
     }},
    {"add_slide_deeper_nested_group_auto_shape_with_text_json", "input, output, slide_index, group_index, nested_group_child_index, deeper_group_child_index, preset_geometry, x_emu, y_emu, cx_emu, cy_emu, text",
     [](const Args& a) {
       // With deeper_group_child_index as well, the three group indices fill 3 to 5, the geometry
       // 6, the placement 7 to 10 and the text 11.
       return json_result(shapes::add_slide_deeper_nested_group_auto_shape_with_text(
           a.text(0), a.text(1), a.u64(2), a.u64(3), a.u64(4), a.u64(5), a.text(6), a.u64(7), a.u64(8),
           a.u64(9), a.u64(10), a.text(11)));
     }},
    {"add_slide_nested_group_auto_shape_in_new_group_with_text_json", "input, output, slide_index, group_index, preset_geometry, x_emu, y_emu, cx_emu, cy_emu, text",
     [](const Args& a) {
       return json_result(shapes::add_slide_nested_group_auto_shape_in_new_group_with_text(
           a.text(0), a.text(1), a.u64(2), a.u64(3), a.text(4), a.u64(5), a.u64(6), a.u64(7), a.u64(8),
           a.text(9)));
     }},
    {"add_slide_group_connector_json", "input, output, slide_index, group_index, preset_geometry, begin_x_emu, begin_y_emu, end_x_emu, end_y_emu",
     [](const Args& a) {
       // The four std::nullopt take the places of begin_shape_id, begin_cxn_pt_idx, end_shape_id
       // and end_cxn_pt_idx, so this row and the next share one implementation and differ only in
       // those arguments.
       return json_result(shapes::add_slide_group_connector_impl(
           a.text(0), a.text(1), a.u64(2), a.u64(3), a.text(4), a.u64(5), a.u64(6), a.u64(7), a.u64(8),
           std::nullopt, std::nullopt, std::nullopt, std::nullopt));
     }},
    {"add_slide_connected_group_connector_json", "input, output, slide_index, group_index, preset_geometry, begin_x_emu, begin_y_emu, end_x_emu, end_y_emu, begin_shape_id, begin_cxn_pt_idx, end_shape_id, end_cxn_pt_idx",
     [](const Args& a) {
       // The four connection arguments are read with opt_u64 and passed on as the same optional
       // type the previous row fills with std::nullopt.
       return json_result(shapes::add_slide_group_connector_impl(
           a.text(0), a.text(1), a.u64(2), a.u64(3), a.text(4), a.u64(5), a.u64(6), a.u64(7), a.u64(8),
           a.opt_u64(9), a.opt_u64(10), a.opt_u64(11), a.opt_u64(12)));
     }},
    {"add_slide_connected_group_connector_with_auto_shapes_json", "input, output, slide_index, group_index, begin_preset_geometry, begin_x_emu, begin_y_emu, begin_cx_emu, begin_cy_emu, end_preset_geometry, end_x_emu, end_y_emu, end_cx_emu, end_cy_emu, connector_preset_geometry, connector_begin_x_emu, connector_begin_y_emu, connector_end_x_emu, connector_end_y_emu, begin_cxn_pt_idx, end_cxn_pt_idx",
     [](const Args& a) {
       // Twenty-one arguments form three brace-initialised blocks of five, geometry then x, y, cx
       // and cy: the begin shape at 4 to 8, the end shape at 9 to 13, the connector at 14 to 18;
       // the two connection point indices follow at 19 and 20.
       return json_result(shapes::add_slide_connected_group_connector_with_auto_shapes(
           a.text(0), a.text(1), a.u64(2), a.u64(3), {a.text(4), a.u64(5), a.u64(6), a.u64(7), a.u64(8)},
           {a.text(9), a.u64(10), a.u64(11), a.u64(12), a.u64(13)},
           {a.text(14), a.u64(15), a.u64(16), a.u64(17), a.u64(18)}, a.u64(19), a.u64(20)));
     }},
    {"add_slide_nested_group_connector_json", "input, output, slide_index, group_index, nested_group_child_index, preset_geometry, begin_x_emu, begin_y_emu, end_x_emu, end_y_emu",
     [](const Args& a) {
       // Connector rows put begin and end points where shape rows put x, y, cx and cy: begin_x_emu
       // at 6 through end_y_emu at 9, after the child index at 4 and geometry at 5.
       return json_result(shapes::add_slide_nested_group_connector(
           a.text(0), a.text(1), a.u64(2), a.u64(3), a.u64(4), a.text(5), a.u64(6), a.u64(7), a.u64(8),
           a.u64(9)));
     }},
    {"add_slide_deeper_nested_group_connector_json", "input, output, slide_index, group_index, nested_group_child_index, deeper_group_child_index, preset_geometry, begin_x_emu, begin_y_emu, end_x_emu, end_y_emu",
     [](const Args& a) {
       // One more group index puts the geometry at 6 and end_y_emu at 10, the last of eleven
       // parameters.
       return json_result(shapes::add_slide_deeper_nested_group_connector(
           a.text(0), a.text(1), a.u64(2), a.u64(3), a.u64(4), a.u64(5), a.text(6), a.u64(7), a.u64(8),
           a.u64(9), a.u64(10)));
     }},
    {"add_slide_nested_group_connector_in_new_group_json", "input, output, slide_index, group_index, preset_geometry, begin_x_emu, begin_y_emu, end_x_emu, end_y_emu",
     [](const Args& a) {
       return json_result(shapes::add_slide_nested_group_connector_in_new_group(
           a.text(0), a.text(1), a.u64(2), a.u64(3), a.text(4), a.u64(5), a.u64(6), a.u64(7), a.u64(8)));
     }},
    {"add_slide_group_shape_json", "input, output, slide_index",
     [](const Args& a) {
       // Group shape rows take no geometry, placement or text; this one needs only input, output
       // and slide_index.
       return json_result(shapes::add_slide_group_shape(
           a.text(0), a.text(1), a.u64(2)));
     }},
    {"add_slide_nested_group_shape_json", "input, output, slide_index, group_index",
     [](const Args& a) {
       // The next rows each add one index after slide_index: group_index at 3, then
       // nested_group_child_index at 4, then deeper_group_child_index at 5.
       return json_result(shapes::add_slide_nested_group_shape(
           a.text(0), a.text(1), a.u64(2), a.u64(3)));
     }},
    {"add_slide_group_shape_to_nested_group_json", "input, output, slide_index, group_index, nested_group_child_index",
     [](const Args& a) {
       return json_result(shapes::add_slide_group_shape_to_nested_group(
           a.text(0), a.text(1), a.u64(2), a.u64(3), a.u64(4)));
     }},
    {"add_slide_group_shape_to_deeper_nested_group_json", "input, output, slide_index, group_index, nested_group_child_index, deeper_group_child_index",
     [](const Args& a) {
       return json_result(shapes::add_slide_group_shape_to_deeper_nested_group(
           a.text(0), a.text(1), a.u64(2), a.u64(3), a.u64(4), a.u64(5)));
     }},
    {"group_slide_existing_group_children_json", "input, output, slide_index, group_index, child_indices",
     [](const Args& a) {
       // child_indices is read as a whole list with u64_list and always comes last, after the
       // group indices; here at 4.
       return json_result(shapes::group_slide_existing_group_children(
           a.text(0), a.text(1), a.u64(2), a.u64(3), a.u64_list(4)));
     }},
    {"group_slide_existing_nested_group_children_json", "input, output, slide_index, group_index, nested_group_child_index, child_indices",
     [](const Args& a) {
       return json_result(shapes::group_slide_existing_nested_group_children(
           a.text(0), a.text(1), a.u64(2), a.u64(3), a.u64(4), a.u64_list(5)));
     }},
    {"group_slide_existing_deeper_nested_group_children_json", "input, output, slide_index, group_index, nested_group_child_index, deeper_group_child_index, child_indices",
     [](const Args& a) {
       // At the deepest level the three group indices fill 3 to 5 and child_indices moves to 6.
       return json_result(shapes::group_slide_existing_deeper_nested_group_children(
           a.text(0), a.text(1), a.u64(2), a.u64(3), a.u64(4), a.u64(5), a.u64_list(6)));
     }},
    {"add_slide_freeform_shape_json", "input, output, slide_index, x_emu, y_emu, cx_emu, cy_emu, path_w, path_h, operations_json",
     [](const Args& a) {
       // Freeform rows read placement and path size with i64, not u64, and operations_json arrives
       // already parsed into FreeformPathOperations, since the frame parses JSON arguments before
       // the core operation runs. This row passes std::nullopt where the next row passes text.
       return json_result(shapes::add_slide_freeform_shape_impl(
           a.text(0), a.text(1), a.u64(2), a.i64(3), a.i64(4), a.i64(5), a.i64(6), a.i64(7), a.i64(8),
           a.parsed<json::FreeformPathOperations>(9), std::nullopt));
     }},
    {"add_slide_freeform_shape_with_text_json", "input, output, slide_index, x_emu, y_emu, cx_emu, cy_emu, path_w, path_h, operations_json, text",
     [](const Args& a) {
       // The same implementation gets the text at 10 instead of std::nullopt; operations_json
       // stays at 9.
       return json_result(shapes::add_slide_freeform_shape_impl(
           a.text(0), a.text(1), a.u64(2), a.i64(3), a.i64(4), a.i64(5), a.i64(6), a.i64(7), a.i64(8),
           a.parsed<json::FreeformPathOperations>(9), a.text(10)));
     }},
    {"add_slide_group_freeform_shape_with_text_json", "input, output, slide_index, group_index, x_emu, y_emu, cx_emu, cy_emu, path_w, path_h, operations_json, text",
     [](const Args& a) {
       // group_index at 3 shifts the six signed numbers to 4 through 9, operations_json to 10 and
       // text to 11.
       return json_result(shapes::add_slide_group_freeform_shape_with_text(
           a.text(0), a.text(1), a.u64(2), a.u64(3), a.i64(4), a.i64(5), a.i64(6), a.i64(7), a.i64(8),
           a.i64(9), a.parsed<json::FreeformPathOperations>(10), a.text(11)));
     }},
    {"add_slide_nested_group_freeform_shape_with_text_json", "input, output, slide_index, group_index, nested_group_child_index, x_emu, y_emu, cx_emu, cy_emu, path_w, path_h, operations_json, text",
     [](const Args& a) {
       return json_result(shapes::add_slide_nested_group_freeform_shape_with_text(
           a.text(0), a.text(1), a.u64(2), a.u64(3), a.u64(4), a.i64(5), a.i64(6), a.i64(7), a.i64(8),
           a.i64(9), a.i64(10), a.parsed<json::FreeformPathOperations>(11), a.text(12)));
     }},
    {"add_slide_deeper_nested_group_freeform_shape_with_text_json", "input, output, slide_index, group_index, nested_group_child_index, deeper_group_child_index, x_emu, y_emu, cx_emu, cy_emu, path_w, path_h, operations_json, text",
     [](const Args& a) {
       // Three group indices at 3 to 5 put the signed numbers at 6 to 11, operations_json at 12
       // and text at 13, fourteen parameters in all.
       return json_result(shapes::add_slide_deeper_nested_group_freeform_shape_with_text(
           a.text(0), a.text(1), a.u64(2), a.u64(3), a.u64(4), a.u64(5), a.i64(6), a.i64(7), a.i64(8),
           a.i64(9), a.i64(10), a.i64(11), a.parsed<json::FreeformPathOperations>(12), a.text(13)));
     }},
    {"add_slide_nested_group_freeform_shape_in_new_group_with_text_json", "input, output, slide_index, group_index, x_emu, y_emu, cx_emu, cy_emu, path_w, path_h, operations_json, text",
     [](const Args& a) {
       // Positions match the group row above, with only group_index before the placement.
       return json_result(shapes::add_slide_nested_group_freeform_shape_in_new_group_with_text(
           a.text(0), a.text(1), a.u64(2), a.u64(3), a.i64(4), a.i64(5), a.i64(6), a.i64(7), a.i64(8),
           a.i64(9), a.parsed<json::FreeformPathOperations>(10), a.text(11)));
     }},
    {"apply_edit_batch_json", "input, output, edits_json",
     [](const Args& a) {
       // edits_json goes through the batch branch of parsed, which takes the EditOperations held
       // directly in the Value rather than from inside a JsonArgument, as the batch has its own
       // reader.
       return json_result(batch::apply_edit_batch(a.text(0), a.text(1), a.parsed<batch::EditOperations>(2)));
     }},
};

}  // namespace

// Registered last by exec_module; a failure here ends initialisation.
int add_module_functions(PyObject* module) {
  // method_table builds the NULL-terminated table once for this row set, each entry a trampoline
  // bound to its row index; Module::Native is the default, so these calls read XML parts as UTF-8
  // alone. PyModule_AddFunctions returns -1 on failure.
  return PyModule_AddFunctions(module, method_table<kRows, std::size(kRows)>());
}

}  // namespace velmora::native
