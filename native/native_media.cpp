// native_media.cpp - the media group: pictures, movies and OLE objects.
#include "frame.h"
#include "media/movies.h"
#include "media/ole.h"
#include "media/pictures.h"

namespace velmora::native {

namespace {

// The request of an OLE row whose object arguments begin at `first`.
media::OleObjectRequest ole_request(const Args& a, size_t first) {
  // Nine consecutive arguments from first: object_path, prog_id, x, y, cx and cy, then icon_path
  // read as an optional string, then icon_cx_emu and icon_cy_emu. For the plain row first is 3, so
  // icon_cy_emu is at 11, the last of twelve parameters; for the deeper nested row first is 6 and
  // it ends at 14.
  return {a.text(first), a.text(first + 1), a.u64(first + 2), a.u64(first + 3), a.u64(first + 4), a.u64(first + 5),
          a.opt_text(first + 6), a.u64(first + 7), a.u64(first + 8)};
}

// Every OLE row keeps input, output and slide_index at 0 to 2; only the placement target and the
// start of the object arguments differ.
Outcome add_ole(const Args& a, const shapes::ShapePlacement& target, size_t first) {
  return json_result(media::add_slide_ole_object_with_target(a.text(0), a.text(1), a.u64(2), target, ole_request(a, first)));
}

// name, parameters, core operation.
constexpr FunctionRow kRows[] = {
    {"replace_slide_image_json", "input, output, relationship_id, image_path",
     [](const Args& a) {
       // std::nullopt stands for the slide index the next row reads at 2, which pushes
       // relationship_id and image_path from 2 and 3 to 3 and 4.
       return json_result(media::replace_slide_image_inner(a.text(0), a.text(1), std::nullopt, a.text(2), a.text(3)));
     }},
    {"replace_slide_image_at_index_json", "input, output, slide_index, relationship_id, image_path",
     [](const Args& a) {
       return json_result(media::replace_slide_image_inner(a.text(0), a.text(1), a.u64(2), a.text(3), a.text(4)));
     }},
    {"add_slide_image_json", "input, output, slide_index, image_path, x_emu, y_emu, cx_emu, cy_emu",
     [](const Args& a) {
       // Picture rows put image_path just before the four placement numbers: here at 3, with x_emu
       // to cy_emu at 4 to 7.
       return json_result(media::add_slide_image(a.text(0), a.text(1), a.u64(2), a.text(3), a.u64(4), a.u64(5),
                                                 a.u64(6), a.u64(7)));
     }},
    {"add_slide_group_image_json", "input, output, slide_index, group_index, image_path, x_emu, y_emu, cx_emu, cy_emu",
     [](const Args& a) {
       return json_result(media::add_slide_group_image(a.text(0), a.text(1), a.u64(2), a.u64(3), a.text(4), a.u64(5),
                                                       a.u64(6), a.u64(7), a.u64(8)));
     }},
    {"add_slide_nested_group_image_json", "input, output, slide_index, group_index, nested_group_child_index, image_path, x_emu, y_emu, cx_emu, cy_emu",
     [](const Args& a) {
       return json_result(media::add_slide_nested_group_image(a.text(0), a.text(1), a.u64(2), a.u64(3), a.u64(4),
                                                              a.text(5), a.u64(6), a.u64(7), a.u64(8), a.u64(9)));
     }},
    {"add_slide_deeper_nested_group_image_json", "input, output, slide_index, group_index, nested_group_child_index, deeper_group_child_index, image_path, x_emu, y_emu, cx_emu, cy_emu",
     [](const Args& a) {
       // With all three group indices at 3 to 5, image_path is at 6 and the placement at 7 to 10.
       return json_result(media::add_slide_deeper_nested_group_image(a.text(0), a.text(1), a.u64(2), a.u64(3),
                                                                     a.u64(4), a.u64(5), a.text(6), a.u64(7),
                                                                     a.u64(8), a.u64(9), a.u64(10)));
     }},
    {"add_slide_nested_group_image_in_new_group_json", "input, output, slide_index, group_index, image_path, x_emu, y_emu, cx_emu, cy_emu",
     [](const Args& a) {
       // The new-group row reads only group_index at 3, like the group row, so image_path is at 4.
       return json_result(media::add_slide_nested_group_image_in_new_group(
           a.text(0), a.text(1), a.u64(2), a.u64(3), a.text(4), a.u64(5), a.u64(6), a.u64(7), a.u64(8)));
     }},
    {"add_slide_movie_json", "input, output, slide_index, movie_path, poster_frame_path, x_emu, y_emu, cx_emu, cy_emu, mime_type",
     [](const Args& a) {
       // The braces gather movie_path, poster_frame_path, the four placement numbers and
       // mime_type, at 3 to 9, into one request.
       return json_result(media::add_slide_movie(
           a.text(0), a.text(1), a.u64(2), {a.text(3), a.text(4), a.u64(5), a.u64(6), a.u64(7), a.u64(8), a.text(9)}));
     }},
    {"add_slide_ole_object_json", "input, output, slide_index, object_path, prog_id, x_emu, y_emu, cx_emu, cy_emu, icon_path, icon_cx_emu, icon_cy_emu",
     [](const Args& a) { return add_ole(a, shapes::ShapePlacement::shape_tree(), 3); }},
    {"add_slide_group_ole_object_json", "input, output, slide_index, group_index, object_path, prog_id, x_emu, y_emu, cx_emu, cy_emu, icon_path, icon_cx_emu, icon_cy_emu",
     [](const Args& a) { return add_ole(a, shapes::ShapePlacement::into(shapes::GroupTarget::group(a.u64(3))), 4); }},
    {"add_slide_nested_group_ole_object_json", "input, output, slide_index, group_index, nested_group_child_index, object_path, prog_id, x_emu, y_emu, cx_emu, cy_emu, icon_path, icon_cx_emu, icon_cy_emu",
     [](const Args& a) {
       // The nested target takes group_index and nested_group_child_index, so the object arguments
       // start at 5.
       return add_ole(a, shapes::ShapePlacement::into(shapes::GroupTarget::nested(a.u64(3), a.u64(4))), 5);
     }},
    {"add_slide_deeper_nested_group_ole_object_json", "input, output, slide_index, group_index, nested_group_child_index, deeper_group_child_index, object_path, prog_id, x_emu, y_emu, cx_emu, cy_emu, icon_path, icon_cx_emu, icon_cy_emu",
     [](const Args& a) {
       // Three group indices at 3 to 5 move the object arguments to 6.
       return add_ole(a, shapes::ShapePlacement::into(shapes::GroupTarget::deeper(a.u64(3), a.u64(4), a.u64(5))), 6);
     }},
    {"add_slide_nested_group_ole_object_in_new_group_json", "input, output, slide_index, group_index, object_path, prog_id, x_emu, y_emu, cx_emu, cy_emu, icon_path, icon_cx_emu, icon_cy_emu",
     [](const Args& a) { return add_ole(a, shapes::ShapePlacement::in_new_group(a.u64(3)), 4); }},
};

}  // namespace

int add_native_media(PyObject* module) {
  return PyModule_AddFunctions(module, method_table<kRows, std::size(kRows)>());
}

}  // namespace velmora::native
