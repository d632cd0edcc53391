// ole.cpp - files embedded on a slide as OLE objects shown as an icon: the embedding and icon parts, their relationships and the graphic frame.
#include "media/ole.h"

#include "media/media_parts.h"
#include "media/slide_media_edit.h"
#include "package/content_types.h"
#include "package/file_source.h"
#include "text/values.h"
#include "xml/concat.h"
#include "xml/escape.h"
#include "xml/shape_tree.h"

namespace velmora::media {

namespace {

// The graphicData uri of the frame, paired with the p:oleObj element inside it.
constexpr std::string_view kOleGraphicUri = "http://schemas.openxmlformats.org/presentationml/2006/ole";
// Registered as an override for the one embedding part (with a leading "/"), not as a default for
// ".bin".
constexpr std::string_view kOleObjectContentType = "application/vnd.openxmlformats-officedocument.oleObject";

// 1x1, 8-bit RGBA, one opaque mid-grey pixel.
constexpr char kBuiltinIcon[] =
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00"
    "\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63\x68\x68\x68\xf8\x0f\x00\x05\x84\x02\x80"
    "\x53\x93\x74\x36\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82";

/// The icon's bytes and how they are stored.
struct Icon {
  ImageType type;
  std::string bytes;
};

Icon read_icon(const std::optional<std::string>& icon_path) {
  // The built-in icon is always stored as PNG. Otherwise the type is taken from the name first, so
  // an unsupported extension throws before the file is read.
  if (!icon_path) return {{"png", "image/png"}, std::string(builtin_icon_png())};
  ImageType type = image_type(*icon_path);
  return {std::move(type), read_input_file(*icon_path)};
}

std::string embedding_target(std::string_view embedding_part) {
  // If the part name has no '/', rfind gives npos and npos + 1 wraps to 0, so the whole name is
  // used. "ppt/embeddings/oleObject3.bin" gives "../embeddings/oleObject3.bin".
  return xml::concat({"../embeddings/", embedding_part.substr(embedding_part.rfind('/') + 1)});
}

}  // namespace

// The length is explicit, so the \x00 bytes inside the array are kept; the -1 drops only the
// literal's closing NUL.
std::string_view builtin_icon_png() { return {kBuiltinIcon, sizeof kBuiltinIcon - 1}; }

std::string next_embedding_part(const zip::Archive& package) {
  return first_free_numbered_part(package, "ppt/embeddings/oleObject", ".bin");
}

std::string ole_object_shape_xml(std::string_view ole_relationship_id, std::string_view icon_relationship_id,
                                 uint64_t shape_id, std::string_view prog_id, uint64_t x, uint64_t y, uint64_t cx,
                                 uint64_t cy, uint64_t icon_cx, uint64_t icon_cy) {
  // Shape 5 is named "Object 4". Id 0 is guarded so the subtraction cannot wrap and gives "Object
  // 0".
  const std::string name = "Object " + std::to_string(shape_id == 0 ? 0 : shape_id - 1);
  // `off` and `ext` are built once and written twice, so the frame and its icon picture always
  // share the same box.
  const std::string off = xml::concat({"<a:off x=\"", std::to_string(x), "\" y=\"", std::to_string(y), "\"/>"});
  const std::string ext = xml::concat({"<a:ext cx=\"", std::to_string(cx), "\" cy=\"", std::to_string(cy), "\"/>"});
  return xml::concat(
      {"<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"", std::to_string(shape_id), "\" name=\"",
       xml::xml_attr(name),
       "\"/><p:cNvGraphicFramePr><a:graphicFrameLocks noGrp=\"1\"/></p:cNvGraphicFramePr><p:nvPr/>"
       "</p:nvGraphicFramePr><p:xfrm>",
       off, ext, "</p:xfrm><a:graphic><a:graphicData uri=\"", kOleGraphicUri,
       "\"><p:oleObj showAsIcon=\"1\" r:id=\"", xml::xml_attr(ole_relationship_id), "\" imgW=\"",
       std::to_string(icon_cx), "\" imgH=\"", std::to_string(icon_cy), "\" progId=\"", xml::xml_attr(prog_id),
       "\"><p:embed/><p:pic><p:nvPicPr><p:cNvPr id=\"0\" name=\"\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
       "<p:blipFill><a:blip r:embed=\"",
       xml::xml_attr(icon_relationship_id),
       "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm>", off, ext,
       "</a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic></p:oleObj></a:graphicData>"
       "</a:graphic></p:graphicFrame>"});
}

OleObjectAddSummary add_slide_ole_object_with_target(const std::string& input, const std::string& output,
                                                     uint64_t slide_index, const shapes::ShapePlacement& target,
                                                     const OleObjectRequest& request) {
  text::check_box(request.x, request.y, request.cx, request.cy);
  // imgW and imgH are 32-bit attributes, so each icon extent is checked under its own member name.
  text::check_extent32(request.icon_cx, "icon_cx_emu");
  text::check_extent32(request.icon_cy, "icon_cy_emu");
  package::prepare_output_parent(output);
  // The object is only opened here; its bytes are streamed into the output.
  package::check_readable_file(request.object_path);
  Icon icon = read_icon(request.icon_path);

  const zip::Archive package = package::open_package(input);
  SlideMediaEdit edit = start_slide_media_edit(package, slide_index);
  // Chosen against the input package: an existing oleObject1.bin makes the next part
  // oleObject2.bin.
  const std::string ole_part = next_embedding_part(package);
  const std::string icon_part = next_numbered_media_part(package, "image", icon.type.extension);

  // The oleObject relationship is added before the image one, so its id is allocated first.
  const std::string ole_id =
      add_next_relationship(edit.relationships, kOleObjectRelationshipType, embedding_target(ole_part));
  const std::string icon_id = add_next_image_relationship(edit.relationships, media_target(icon_part));
  const uint64_t first_id = shapes::next_shape_id(xml::max_cnvpr_id(edit.slide_xml));
  // place_shapes passes in the id it settles on, which can differ from first_id when a new group
  // takes the first free id. That is why the summary uses placed.shape_id.
  shapes::PlacedShapes placed = shapes::place_shapes(edit.slide_xml, target, first_id, [&](uint64_t id) {
    return shapes::NewShapes{ole_object_shape_xml(ole_id, icon_id, id, request.prog_id, request.x,
                                                  request.y, request.cx, request.cy, request.icon_cx, request.icon_cy),
                             id};
  });
  edit.slide_xml = std::move(placed.slide_xml);
  // The leading "/" makes the override key a part name like "/ppt/embeddings/oleObject1.bin".
  edit.content_types_xml = package::ensure_content_type_override(edit.content_types_xml, "/" + ole_part,
                                                                 kOleObjectContentType);
  edit.content_types_xml =
      package::ensure_default_content_type(edit.content_types_xml, icon.type.extension, icon.type.content_type);
  // As with movies, the embedding stays empty here and is streamed in from object_path during the
  // write.
  edit.new_parts.emplace_back(ole_part, std::string());
  edit.file_parts.emplace(ole_part, request.object_path);
  edit.new_parts.emplace_back(icon_part, std::move(icon.bytes));

  // Filled before `edit` is moved into the write, which is the last use of `edit`.
  OleObjectAddSummary summary{output, slide_index, edit.slide_part, ole_id, icon_id, ole_part,
                              icon_part, placed.shape_id, 0, false};
  const package::PackageFacts facts = write_slide_media_edit(package, output, std::move(edit));
  set_package_facts(summary, facts);
  return summary;
}

}  // namespace velmora::media
