// media_parts.h - what pictures, movies and embedded objects share: media part naming, caller files, relationship types and the write of a slide that gains media.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "package/package.h"
#include "zip/reader.h"

namespace velmora::media {

/// Relationship types of the media a slide refers to.
inline constexpr std::string_view kImageRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr std::string_view kVideoRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/video";
inline constexpr std::string_view kOleObjectRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/oleObject";
/// The Office 2007 media relationship of a movie.
inline constexpr std::string_view kMediaRelationshipType =
    "http://schemas.microsoft.com/office/2007/relationships/media";

/// The first "{stem}{k}{suffix}" for k = 1, 2, 3, ... that is not the name
/// of an entry of `package`. Only exact names block.
std::string first_free_numbered_part(const zip::Archive& package, std::string_view stem, std::string_view suffix);

/// The first free "ppt/media/{prefix}{k}.{extension}" (image1.png does not
/// block image1.jpg).
std::string next_numbered_media_part(const zip::Archive& package, std::string_view prefix,
                                     std::string_view extension);

/// "../media/{file name}", the target of a media part from a slide (the part
/// name after its last "/").
std::string media_target(std::string_view media_part);

/// An image's extension as stored (lower-cased, "jpeg" and its kin read as
/// "jpg", "tif" as "tiff") and its content type.
struct ImageType {
  std::string extension;
  std::string content_type;
};

/// The type of the image at `path`, from its name only. Throws InvalidInput
/// "image path has no extension: {path}" or "unsupported image extension:
/// {extension}".
ImageType image_type(std::string_view path);

/// The whole content of a caller's file. Throws Io with the system's text
/// when it cannot be opened or read, or names a directory.
std::string read_input_file(const std::string& path);

/// The id of the first relationship whose type ends with "/image", whose
/// target is exactly `target` and which has no target mode; absent when
/// there is none.
std::optional<std::string> existing_image_relationship_id(std::string_view relationships_xml, std::string_view target);

/// The relationship part with an image relationship (`id`, `target`) added
/// before its last "</Relationships>". Throws InvalidInput "relationships
/// part is missing </Relationships>".
std::string add_image_relationship(std::string_view relationships_xml, std::string_view id, std::string_view target);

/// A slide's relationship part as read for an edit.
struct SlideRelationships {
  std::string part;  ///< its name ("ppt/slides/_rels/slide1.xml.rels")
  std::string xml;   ///< its text, or an empty relationship part when the input has none
  bool existed = false;
};

/// The relationship part of `slide_part`, or an empty one when the input has
/// none. Throws Io when it is not UTF-8 or cannot be read.
SlideRelationships read_slide_relationships(const zip::Archive& package, std::string_view slide_part);

/// The text of "[Content_Types].xml". Throws InvalidInput "[Content_Types].xml
/// was not found".
std::string read_content_types(const zip::Archive& package);

/// Everything a slide edit that adds media writes.
struct SlideMediaEdit {
  std::string slide_part;
  std::string slide_xml;
  SlideRelationships relationships;
  std::string content_types_xml;
  /// New parts (name, bytes), appended in this order after the relationship
  /// part when that is new.
  std::vector<std::pair<std::string, std::string>> new_parts;
  /// New parts among `new_parts` (their bytes left empty there) whose
  /// content is the file at the mapped path, streamed in while writing.
  std::map<std::string, std::string, std::less<>> file_parts;
};

/// Writes the output with the raw-copy rewrite, directory entries written
/// anew: the slide, its relationship part (replaced, or appended when new)
/// and the content types replaced, then the new parts appended.
package::PackageFacts write_slide_media_edit(const zip::Archive& package, const std::string& output,
                                             SlideMediaEdit edit);

}  // namespace velmora::media
