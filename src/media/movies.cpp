// movies.cpp - movies placed on a slide: the movie and poster parts, three relationships, the playing picture and its video node.
#include "media/movies.h"

#include "error.h"
#include "media/media_parts.h"
#include "media/slide_media_edit.h"
#include "media/movie_timing.h"
#include "package/content_types.h"
#include "package/file_source.h"
#include "package/slide_edit.h"
#include "shapes/placement.h"
#include "text/values.h"
#include "text/xml_chars.h"
#include "xml/concat.h"
#include "xml/escape.h"
#include "xml/shape_tree.h"
#include "xml/utf8.h"

namespace velmora::media {

namespace {

constexpr std::string_view kPowerPoint2010Main = "http://schemas.microsoft.com/office/powerpoint/2010/main";

// Plain ASCII range tests, so the result never depends on the locale or on whether `char` is
// signed.
bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

/// The characters of a part name's extension in a package's content types.
bool is_extension_text(std::string_view extension) {
  for (size_t i = 0; i < extension.size(); ++i) {
    const char c = extension[i];
    if (is_ascii_alnum(c) || std::string_view("-_~!$&'()*+,:=@").find(c) != std::string_view::npos) continue;
    if (c == '%' && i + 2 < extension.size() && is_hex_digit(extension[i + 1]) && is_hex_digit(extension[i + 2])) {
      i += 2;
      continue;
    }
    return false;
  }
  return true;
}

/// A token of a content type: printable ASCII without blanks or separators.
size_t token_length(std::string_view text) {
  // Stops at the first blank or control byte, DEL, any byte of 0x80 and above (as a signed char it
  // is below ' ', as an unsigned one it is not below 0x7F) or a separator. So "video/mp4" gives 5,
  // stopping at the '/'.
  size_t n = 0;
  while (n < text.size() && text[n] > ' ' && text[n] < 0x7F &&
         std::string_view("()<>@,;:\\\"/[]?={}").find(text[n]) == std::string_view::npos) {
    ++n;
  }
  return n;
}

size_t blank_length(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && (text[n] == ' ' || text[n] == '\t')) ++n;
  return n;
}

/// The length of a quoted parameter value at the start of `text`, 0 when
/// there is none: printable Latin-1 (as UTF-8) and backslash escapes.
size_t quoted_length(std::string_view text) {
  // The length counts both quotes. For "a\"b" with its quotes the escape at 2 skips the quote at
  // 3, and the closing quote at 5 gives 6. An unterminated value, or an escape followed by a byte
  // of 0x80 or more, gives 0.
  if (text.empty() || text[0] != '"') return 0;
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] == '"') return i + 1;
    if (text[i] == '\\') {
      ++i;
      if (i >= text.size() || static_cast<unsigned char>(text[i]) >= 0x80) return 0;
    } else if (static_cast<unsigned char>(text[i]) < 0x20 || text[i] == 0x7F) {
      return 0;
    }
  }
  return 0;
}

bool is_content_type(std::string_view text) {
  // Walks "type/subtype" and then each "; name=value". For "video/mp4; codecs=avc1" it reads
  // "video", '/', "mp4", then ';', "codecs", '=' and "avc1", which leaves the text empty and gives
  // true. A missing '/' ("video") fails here, and "a/b;c" fails at the '=' test.
  size_t n = token_length(text);
  if (n == 0 || n >= text.size() || text[n] != '/') return false;
  text.remove_prefix(n + 1);
  if ((n = token_length(text)) == 0) return false;
  text.remove_prefix(n);
  while (!text.empty()) {
    text.remove_prefix(blank_length(text));
    // Blanks are removed before this test, so trailing blanks ("video/mp4 ") leave the text empty
    // here and are rejected.
    if (text.empty() || text[0] != ';') return false;
    text.remove_prefix(1);
    text.remove_prefix(blank_length(text));
    if ((n = token_length(text)) == 0 || n >= text.size() || text[n] != '=') return false;
    text.remove_prefix(n + 1);
    n = token_length(text);
    // A value is either a token or a quoted string; a value that is neither ends the check with
    // false.
    if (n == 0) n = quoted_length(text);
    if (n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

std::string_view file_name_of(std::string_view path) {
  // Only '/' separates components, so a path with backslashes is kept whole.
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

/// The ids of the movie's relationships, added in this order.
struct MovieLinks {
  std::string media_id;
  std::string video_id;
  std::string poster_id;
};

}  // namespace

std::string movie_extension(std::string_view movie_path) {
  std::string extension = package::media_extension(movie_path, "movie");
  // Checked before is_extension_text, which would accept the empty string.
  if (extension.empty()) throw_invalid_input(xml::concat({"movie path has no extension: ", movie_path}));
  if (!is_extension_text(extension)) throw_invalid_input(xml::concat({"unsupported movie extension: ", extension}));
  return extension;
}

void check_content_type(std::string_view mime_type) {
  if (!is_content_type(mime_type)) {
    throw_invalid_input(xml::concat({"mime type is not a valid content type: ", mime_type}));
  }
}

std::string movie_shape_name(std::string_view movie_path, uint64_t shape_id) {
  const std::string_view file_name = file_name_of(movie_path);
  // "clips/intro.mp4" gives "intro.mp4". A name that is not UTF-8 or holds a character an
  // attribute cannot carry gives "Movie 7" for shape 7.
  if (xml::is_valid_utf8(file_name) && !text::first_unwritable_char(file_name, false)) return std::string(file_name);
  return "Movie " + std::to_string(shape_id);
}

std::string add_movie_to_slide_xml(std::string_view slide_xml, std::string_view video_relationship_id,
                                   std::string_view media_relationship_id, std::string_view poster_relationship_id,
                                   uint64_t shape_id, std::string_view name, uint64_t x, uint64_t y, uint64_t cx,
                                   uint64_t cy) {
  const std::string id = std::to_string(shape_id);
  const std::string picture = xml::concat(
      {"<p:pic><p:nvPicPr><p:cNvPr id=\"", id, "\" name=\"", xml::xml_attr(name),
       "\"><a:hlinkClick r:id=\"\" action=\"ppaction://media\"/></p:cNvPr><p:cNvPicPr><a:picLocks "
       "noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr><a:videoFile r:link=\"",
       xml::xml_attr(video_relationship_id),
       "\"/><p:extLst><p:ext uri=\"{DAA4B4D4-6D71-4841-9C94-3DE7FCFB9230}\"><p14:media xmlns:p14=\"",
       kPowerPoint2010Main, "\" r:embed=\"", xml::xml_attr(media_relationship_id),
       "\"/></p:ext></p:extLst></p:nvPr></p:nvPicPr><p:blipFill><a:blip r:embed=\"",
       xml::xml_attr(poster_relationship_id),
       "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x=\"", std::to_string(x),
       "\" y=\"", std::to_string(y), "\"/><a:ext cx=\"", std::to_string(cx), "\" cy=\"", std::to_string(cy),
       "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>"});
  // The picture goes in first, then the video node that targets its shape id. The picture holds no
  // p:cTn, so the next time node id is the same either way.
  return add_video_to_timing(package::insert_into_shape_tree(slide_xml, picture), shape_id);
}

MovieAddSummary add_slide_movie(const std::string& input, const std::string& output, uint64_t slide_index,
                                const MovieRequest& request) {
  // Every caller input is checked and the poster is read before the package is opened, so a bad
  // request fails before any archive work or output.
  text::check_box(request.x, request.y, request.cx, request.cy);
  package::prepare_output_parent(output);
  const std::string movie_ext = movie_extension(request.movie_path);
  check_content_type(request.mime_type);
  // The movie is only opened here; its bytes are streamed into the output.
  package::check_readable_file(request.movie_path);
  const ImageType poster_type = image_type(request.poster_frame_path);
  std::string poster_bytes = read_input_file(request.poster_frame_path);

  const zip::Archive package = package::open_package(input);
  SlideMediaEdit edit = start_slide_media_edit(package, slide_index);
  // Both names are chosen against the input package with different prefixes, so they never
  // collide. With ppt/media/image1.png present, a PNG poster becomes image2.png.
  const std::string media_part = next_numbered_media_part(package, "media", movie_ext);
  const std::string poster_part = next_numbered_media_part(package, "image", poster_type.extension);

  const std::string movie_target = media_target(media_part);
  // A braced list is evaluated left to right, so the ids are allocated media, video, poster. The
  // first two relationships point at the same movie target.
  const MovieLinks links{add_next_relationship(edit.relationships, kMediaRelationshipType, movie_target),
                         add_next_relationship(edit.relationships, kVideoRelationshipType, movie_target),
                         add_next_image_relationship(edit.relationships, media_target(poster_part))};
  // Taken from the slide before the picture is added, so the new id lies above every existing
  // cNvPr id.
  const uint64_t shape_id = shapes::next_shape_id(xml::max_cnvpr_id(edit.slide_xml));
  edit.slide_xml = add_movie_to_slide_xml(edit.slide_xml, links.video_id, links.media_id, links.poster_id, shape_id,
                                          movie_shape_name(request.movie_path, shape_id), request.x, request.y,
                                          request.cx, request.cy);
  // The movie and the poster each have their extension registered with a default content type.
  edit.content_types_xml = package::ensure_default_content_type(edit.content_types_xml, movie_ext, request.mime_type);
  edit.content_types_xml =
      package::ensure_default_content_type(edit.content_types_xml, poster_type.extension, poster_type.content_type);
  // The movie's entry keeps its place among the new parts with empty bytes; file_parts names the
  // file whose content is streamed in at write time.
  edit.new_parts.emplace_back(media_part, std::string());
  edit.file_parts.emplace(media_part, request.movie_path);
  edit.new_parts.emplace_back(poster_part, std::move(poster_bytes));

  // Built before the write because `edit` is moved into it. part_count and has_vba start at 0 and
  // false and are passed to set_package_facts after the write.
  MovieAddSummary summary{output, slide_index, edit.slide_part, links.media_id, links.video_id, links.poster_id,
                          media_part, poster_part, shape_id, 0, false};
  const package::PackageFacts facts = write_slide_media_edit(package, output, std::move(edit));
  set_package_facts(summary, facts);
  return summary;
}

}  // namespace velmora::media
