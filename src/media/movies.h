// movies.h - movies placed on a slide: the movie and poster parts, three relationships, the playing picture and its video node.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "json/record.h"

namespace velmora::media {

/// What adding a movie reports.
struct MovieAddSummary {
  std::string path;  ///< the output path as passed
  uint64_t slide_index = 0;
  std::string slide_part;
  std::string media_relationship_id;   ///< the Office 2007 media relationship
  std::string video_relationship_id;   ///< the video relationship
  std::string poster_relationship_id;  ///< the image relationship to the poster
  std::string media_part;              ///< the new movie part
  std::string poster_part;             ///< the new poster image part
  uint64_t shape_id = 0;               ///< the id of the new picture
  uint64_t part_count = 0;
  bool has_vba = false;
};

constexpr auto record_fields(const MovieAddSummary*) {
  return std::tuple{json::field("path", &MovieAddSummary::path),
                    json::field("slide_index", &MovieAddSummary::slide_index),
                    json::field("slide_part", &MovieAddSummary::slide_part),
                    json::field("media_relationship_id", &MovieAddSummary::media_relationship_id),
                    json::field("video_relationship_id", &MovieAddSummary::video_relationship_id),
                    json::field("poster_relationship_id", &MovieAddSummary::poster_relationship_id),
                    json::field("media_part", &MovieAddSummary::media_part),
                    json::field("poster_part", &MovieAddSummary::poster_part),
                    json::field("shape_id", &MovieAddSummary::shape_id),
                    json::field("part_count", &MovieAddSummary::part_count),
                    json::field("has_vba", &MovieAddSummary::has_vba)};
}

/// The movie, its poster and the frame it is shown in.
struct MovieRequest {
  std::string movie_path;
  std::string poster_frame_path;
  uint64_t x = 0, y = 0, cx = 0, cy = 0;
  std::string mime_type;  ///< the content type registered for the movie's extension
};

/// Adds a movie at the top of the slide's shape tree: the movie becomes
/// ppt/media/media{k}.{ext} and the poster ppt/media/image{k}.{ext}, always
/// as new parts, linked by a media, a video and an image relationship in
/// that order; the slide gains the picture and a video node in its timing.
/// Checks, in order: the position and extent (text::check_box), the movie's extension (movie_extension), the movie's content type (InvalidInput
/// "mime type is not a valid content type: {}"), that the movie file can be
/// read (Io), the poster's type and bytes, the slide ("slide index {} was
/// not found", "slide part {} was not found"), the content types, the
/// relationship part's end tag, the slide's "</p:spTree>" and, without
/// timing, "</p:sld>". The movie is streamed into the output, never held
/// whole. Nothing is written before every check has passed.
MovieAddSummary add_slide_movie(const std::string& input, const std::string& output, uint64_t slide_index,
                                const MovieRequest& request);

/// The picture that plays a movie, inserted before the slide's last
/// "</p:spTree>" (InvalidInput "slide XML is missing </p:spTree>"), with the
/// name and ids escaped for attributes, then the video node of
/// add_video_to_timing.
std::string add_movie_to_slide_xml(std::string_view slide_xml, std::string_view video_relationship_id,
                                   std::string_view media_relationship_id, std::string_view poster_relationship_id,
                                   uint64_t shape_id, std::string_view name, uint64_t x, uint64_t y, uint64_t cx,
                                   uint64_t cy);

/// The shape name of a movie: the path's last component when it is UTF-8
/// made only of characters an attribute can carry, otherwise "Movie {id}".
std::string movie_shape_name(std::string_view movie_path, uint64_t shape_id);

/// The movie's stored extension: the path's extension with ASCII letters
/// lower-cased. InvalidInput "movie path has no extension: {path}" when
/// there is none or it is empty ("clip."), and "unsupported movie extension:
/// {}" when it holds characters that a part name's extension cannot carry
/// (anything but ASCII letters, digits, -_~!$&'()*+,:=@ and %XX escapes).
std::string movie_extension(std::string_view movie_path);

/// Throws InvalidInput "mime type is not a valid content type: {}" unless
/// `mime_type` reads as "type/subtype" with optional "; name=value"
/// parameters, the form a package's content types must have.
void check_content_type(std::string_view mime_type);

}  // namespace velmora::media
