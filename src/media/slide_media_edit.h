// slide_media_edit.h - the start of a slide edit that adds stored files: the slide, its relationships and the content types read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "media/media_parts.h"
#include "zip/reader.h"

namespace velmora::media {

/// A SlideMediaEdit of the slide at `slide_index` (presentation order) with
/// everything read and nothing changed yet. Throws InvalidInput "slide index
/// {} was not found", "slide part {} was not found" and "[Content_Types].xml
/// was not found", in that order, and the Io errors of reading.
SlideMediaEdit start_slide_media_edit(const zip::Archive& package, uint64_t slide_index);

/// Adds a relationship of `type` to `target` with the next free id
/// (package::add_relationship, values escaped) and returns that id.
std::string add_next_relationship(SlideRelationships& relationships, std::string_view type, std::string_view target);

/// Adds an image relationship to `target` with the next free id
/// (add_image_relationship) and returns that id.
std::string add_next_image_relationship(SlideRelationships& relationships, std::string_view target);

/// The summary's package facts.
template <class Summary>
void set_package_facts(Summary& summary, const package::PackageFacts& facts) {
  summary.part_count = facts.part_count;
  summary.has_vba = facts.has_vba;
}

}  // namespace velmora::media
