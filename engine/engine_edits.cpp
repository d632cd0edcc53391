// engine_edits.cpp - edits addressed as users see shapes: by slide index or
// part, by shape id or name; the shapes of every slide as the API shows
// them; replacing the image of one picture.
#include "batch/addressed_edits.h"
#include "engine.h"
#include "media/pictures.h"
#include "objects.h"
#include "package/package.h"
#include "package/slide_list.h"
#include "shapes/lookup.h"
#include "xml/shape_tree.h"

namespace velmora::engine {
namespace {

// Every slide's shapes, in presentation order.
std::vector<shapes::SlideOutline> outline_presentation(const std::string& path) {
  const zip::Archive package = package::open_package_for_xml(path);
  std::vector<shapes::SlideOutline> slides;
  for (const std::string& part : package::slide_parts(package)) {
    const std::string xml = package::read_required_part(package, part);
    slides.push_back(about_part(part, [&] {
      xml::check_group_nesting(xml, "the slide");
      return shapes::outline_slide(part, xml);
    }));
  }
  return slides;
}

constexpr FunctionRow kRows[] = {
    {"apply_edits", "input, output, edits_data",
     [](const Args& a) { return native::object_result(batch::apply_addressed_edits(a.text(0), a.text(1), a.data(2))); }},
    {"check_edits", "edits_data",
     [](const Args& a) { return native::object_result(batch::check_addressed_edits(a.data(0))); }},
    {"outline_shapes", "path", [](const Args& a) { return native::object_result(outline_presentation(a.text(0))); }},
    {"replace_picture", "input, output, slide_data, shape_data, image_path",
     [](const Args& a) {
       return native::object_result(media::replace_picture(a.text(0), a.text(1), batch::slide_reference_of(a.data(2)),
                                                           batch::shape_reference_of(a.data(3)), a.text(4)));
     }},
};

const EngineGroup group("edits", &add_rows<kRows, std::size(kRows)>);

}  // namespace
}  // namespace velmora::engine
