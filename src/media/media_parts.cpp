// media_parts.cpp - media part naming, caller files, image relationships and the write of a slide that gains media.
#include "media/media_parts.h"

#include <unistd.h>

#include <cerrno>
#include <unordered_set>

#include "error.h"
#include "package/content_types.h"
#include "package/relationships.h"
#include "xml/concat.h"
#include "zip/file_path.h"

namespace velmora::media {

namespace {

/// Closes a descriptor when it goes out of scope.
class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  // Closes the descriptor on every way out of the scope, including when a read throws.
  ~FileCloser() { ::close(fd_); }
  // Copying is deleted so that no second object closes the same descriptor.
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

// The size test comes first so that substr never starts past the end of the text.
bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

// Collects every entry name once, then tries k = 1, 2, ...: with image1.png and image2.png present
// under the stem "ppt/media/image" and suffix ".png", it returns ppt/media/image3.png, and a gap
// is filled first. The loop ends because the archive holds finitely many names.
std::string first_free_numbered_part(const zip::Archive& package, std::string_view stem, std::string_view suffix) {
  std::unordered_set<std::string_view> names;
  names.reserve(package.size());
  for (size_t i = 0; i < package.size(); ++i) names.insert(package.entry(i).name);
  for (uint64_t k = 1;; ++k) {
    std::string candidate = xml::concat({stem, std::to_string(k), suffix});
    if (!names.contains(candidate)) return candidate;
  }
}

// For prefix "image" and extension "png" the candidates are ppt/media/image1.png,
// ppt/media/image2.png and so on.
std::string next_numbered_media_part(const zip::Archive& package, std::string_view prefix,
                                     std::string_view extension) {
  return first_free_numbered_part(package, xml::concat({"ppt/media/", prefix}), xml::concat({".", extension}));
}

// Keeps only the file name: "ppt/media/image3.png" gives "../media/image3.png", and a name without
// a slash is used whole.
std::string media_target(std::string_view media_part) {
  const size_t slash = media_part.rfind('/');
  return xml::concat({"../media/", slash == std::string_view::npos ? media_part : media_part.substr(slash + 1)});
}

ImageType image_type(std::string_view path) {
  ImageType type;
  type.extension = package::image_extension(path);
  type.content_type = package::image_content_type(type.extension);
  return type;
}

// The descriptor is owned by the closer. When the buffer fills, it grows by 64 KiB and the read is
// retried, so a file that grew since it was opened is read completely; an empty file ends at the
// first zero-length read. EINTR is retried and any other error throws with the path.
std::string read_input_file(const std::string& path) {
  const zip::OpenedFile file = zip::open_regular_file(path);
  const int fd = file.fd;
  FileCloser closer(fd);
  std::string bytes;
  // The size is only a hint: the file is read to its end, whatever it holds by then.
  bytes.resize(static_cast<size_t>(file.size));
  size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) bytes.resize(bytes.size() + 65536);
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw_os(errno, path);
    }
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

// Returns the first relationship whose type ends in "/image", whose target matches exactly and
// which has no target mode set; "../media/a.png" and "media/a.png" do not match.
std::optional<std::string> existing_image_relationship_id(std::string_view relationships_xml, std::string_view target) {
  for (const package::RelationshipSummary& relationship : package::parse_relationships(relationships_xml)) {
    if (ends_with(relationship.relationship_type, "/image") && relationship.target == target &&
        !relationship.target_mode) {
      return relationship.id;
    }
  }
  return std::nullopt;
}

std::string add_image_relationship(std::string_view relationships_xml, std::string_view id, std::string_view target) {
  // Ids and targets made here never hold characters that need escaping; escaping anyway keeps a
  // caller's odd file name from breaking the part.
  return package::add_relationship(relationships_xml, id, kImageRelationshipType, target);
}

// When the slide has no relationship part yet, it starts from empty relationship XML and records
// existed = false, so the write adds the part rather than replacing it.
SlideRelationships read_slide_relationships(const zip::Archive& package, std::string_view slide_part) {
  SlideRelationships relationships;
  relationships.part = package::relationship_part_name(slide_part);
  std::optional<std::string> xml = package::read_archive_text(package, relationships.part);
  relationships.existed = xml.has_value();
  relationships.xml = xml ? std::move(*xml) : package::empty_relationships_xml();
  return relationships;
}

// A package without a content-types part is refused as invalid input.
std::string read_content_types(const zip::Archive& package) {
  std::optional<std::string> xml = package::read_archive_text(package, "[Content_Types].xml");
  if (!xml) throw_invalid_input("[Content_Types].xml was not found");
  return std::move(*xml);
}

package::PackageFacts write_slide_media_edit(const zip::Archive& package, const std::string& output,
                                             SlideMediaEdit edit) {
  package::RewritePlan plan;
  plan.recreate_directories = true;
  plan.replaced.emplace(edit.slide_part, std::move(edit.slide_xml));
  plan.replaced.emplace("[Content_Types].xml", std::move(edit.content_types_xml));
  // An existing relationship part is replaced in place, and a new one is appended; listing a new
  // part as replaced would name an entry the archive does not hold.
  if (edit.relationships.existed) {
    plan.replaced.emplace(edit.relationships.part, std::move(edit.relationships.xml));
  } else {
    plan.appended.emplace_back(edit.relationships.part, std::move(edit.relationships.xml));
  }
  for (auto& part : edit.new_parts) plan.appended.push_back(std::move(part));
  plan.appended_files = std::move(edit.file_parts);
  return package::write_package_file(package, output, plan);
}

}  // namespace velmora::media
