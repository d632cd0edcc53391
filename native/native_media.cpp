// native_media.cpp - the media group: pictures, movies and OLE objects.
#include "frame.h"
#include "media/pictures.h"

namespace velmora::native {

namespace {

// name, parameters, core operation (null: not built yet).
constexpr FunctionRow kRows[] = {
    {"replace_slide_image_json", "input, output, relationship_id, image_path",
     [](const Args& a) {
       return json_result(media::replace_slide_image_inner(a.text(0), a.text(1), std::nullopt, a.text(2), a.text(3)));
     }},
    {"replace_slide_image_at_index_json", "input, output, slide_index, relationship_id, image_path",
     [](const Args& a) {
       return json_result(media::replace_slide_image_inner(a.text(0), a.text(1), a.u64(2), a.text(3), a.text(4)));
     }},
    {"add_slide_image_json", "input, output, slide_index, image_path, x_emu, y_emu, cx_emu, cy_emu",
     [](const Args& a) {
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
       return json_result(media::add_slide_deeper_nested_group_image(a.text(0), a.text(1), a.u64(2), a.u64(3),
                                                                     a.u64(4), a.u64(5), a.text(6), a.u64(7),
                                                                     a.u64(8), a.u64(9), a.u64(10)));
     }},
    {"add_slide_nested_group_image_in_new_group_json", "input, output, slide_index, group_index, image_path, x_emu, y_emu, cx_emu, cy_emu",
     [](const Args& a) {
       return json_result(media::add_slide_nested_group_image_in_new_group(
           a.text(0), a.text(1), a.u64(2), a.u64(3), a.text(4), a.u64(5), a.u64(6), a.u64(7), a.u64(8)));
     }},
    {"add_slide_movie_json", "input, output, slide_index, movie_path, poster_frame_path, x_emu, y_emu, cx_emu, cy_emu, mime_type",
     nullptr},
    {"add_slide_ole_object_json", "input, output, slide_index, object_path, prog_id, x_emu, y_emu, cx_emu, cy_emu, icon_path, icon_cx_emu, icon_cy_emu",
     nullptr},
    {"add_slide_group_ole_object_json", "input, output, slide_index, group_index, object_path, prog_id, x_emu, y_emu, cx_emu, cy_emu, icon_path, icon_cx_emu, icon_cy_emu",
     nullptr},
    {"add_slide_nested_group_ole_object_json", "input, output, slide_index, group_index, nested_group_child_index, object_path, prog_id, x_emu, y_emu, cx_emu, cy_emu, icon_path, icon_cx_emu, icon_cy_emu",
     nullptr},
    {"add_slide_deeper_nested_group_ole_object_json", "input, output, slide_index, group_index, nested_group_child_index, deeper_group_child_index, object_path, prog_id, x_emu, y_emu, cx_emu, cy_emu, icon_path, icon_cx_emu, icon_cy_emu",
     nullptr},
    {"add_slide_nested_group_ole_object_in_new_group_json", "input, output, slide_index, group_index, object_path, prog_id, x_emu, y_emu, cx_emu, cy_emu, icon_path, icon_cx_emu, icon_cy_emu",
     nullptr},
};

}  // namespace

int add_native_media(PyObject* module) {
  return PyModule_AddFunctions(module, method_table<kRows, std::size(kRows)>());
}

}  // namespace velmora::native
