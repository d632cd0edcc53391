// slide_text_edits.h - the package operations that replace slide text: text nodes, a shape's text, a paragraph's text, a run's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/record.h"

namespace velmora::text {

struct TextReplacementSummary {
  std::string path;  ///< the output path as passed
  uint64_t replacements = 0;
  uint64_t part_count = 0;
  bool has_vba = false;
};

struct ShapeTextSetSummary {
  std::string path;
  uint64_t slide_index = 0;
  uint64_t shape_index = 0;
  uint64_t replacements = 0;
  uint64_t part_count = 0;
  bool has_vba = false;
};

struct ParagraphTextSetSummary {
  std::string path;
  uint64_t slide_index = 0;
  uint64_t shape_index = 0;
  uint64_t paragraph_index = 0;
  uint64_t replacements = 0;
  uint64_t part_count = 0;
  bool has_vba = false;
};

struct TextRunReplacementSummary {
  std::string path;
  uint64_t slide_index = 0;
  uint64_t run_index = 0;
  uint64_t replacements = 0;
  uint64_t part_count = 0;
  bool has_vba = false;
};

constexpr auto record_fields(const TextReplacementSummary*) {
  return std::tuple{json::field("path", &TextReplacementSummary::path),
                    json::field("replacements", &TextReplacementSummary::replacements),
                    json::field("part_count", &TextReplacementSummary::part_count),
                    json::field("has_vba", &TextReplacementSummary::has_vba)};
}

constexpr auto record_fields(const ShapeTextSetSummary*) {
  return std::tuple{json::field("path", &ShapeTextSetSummary::path),
                    json::field("slide_index", &ShapeTextSetSummary::slide_index),
                    json::field("shape_index", &ShapeTextSetSummary::shape_index),
                    json::field("replacements", &ShapeTextSetSummary::replacements),
                    json::field("part_count", &ShapeTextSetSummary::part_count),
                    json::field("has_vba", &ShapeTextSetSummary::has_vba)};
}

constexpr auto record_fields(const ParagraphTextSetSummary*) {
  return std::tuple{json::field("path", &ParagraphTextSetSummary::path),
                    json::field("slide_index", &ParagraphTextSetSummary::slide_index),
                    json::field("shape_index", &ParagraphTextSetSummary::shape_index),
                    json::field("paragraph_index", &ParagraphTextSetSummary::paragraph_index),
                    json::field("replacements", &ParagraphTextSetSummary::replacements),
                    json::field("part_count", &ParagraphTextSetSummary::part_count),
                    json::field("has_vba", &ParagraphTextSetSummary::has_vba)};
}

constexpr auto record_fields(const TextRunReplacementSummary*) {
  return std::tuple{json::field("path", &TextRunReplacementSummary::path),
                    json::field("slide_index", &TextRunReplacementSummary::slide_index),
                    json::field("run_index", &TextRunReplacementSummary::run_index),
                    json::field("replacements", &TextRunReplacementSummary::replacements),
                    json::field("part_count", &TextRunReplacementSummary::part_count),
                    json::field("has_vba", &TextRunReplacementSummary::has_vba)};
}

// Each operation writes the whole package anew (every entry dated 1980-01-01,
// with its own compression method and content) with the target slide passed
// through its slide-XML edit of text_edits.h while it is written. In order:
// a replacement holding a character XML cannot carry is InvalidInput; the
// output's parent directory is created; the input is opened (Io, Zip); a
// slide index without a slide is InvalidInput "slide index {} was not found".
// Only then is the output written, atomically: an edit failure (Xml for a
// malformed slide, XmlTextDecode, InvalidInput) or a corrupt entry leaves no
// output file. `replacements` is the edit's count (the sum over the slides).

/// replace_text_nodes on every "ppt/slides/slide{n}.xml" entry, listed in the
/// presentation or not, or on the slide at `slide_index` only. An empty
/// search changes nothing (replacements 0).
TextReplacementSummary replace_slide_text_inner(const std::string& input, const std::string& output,
                                                std::optional<uint64_t> slide_index, std::string_view search,
                                                std::string_view replacement);

/// set_shape_text_at_index_in_slide on the slide at `slide_index`.
ShapeTextSetSummary set_slide_shape_text_at_index(const std::string& input, const std::string& output,
                                                  uint64_t slide_index, uint64_t shape_index,
                                                  std::string_view replacement);

/// set_shape_paragraph_text_at_index_in_slide on the slide at `slide_index`.
ParagraphTextSetSummary set_slide_shape_paragraph_text_at_index(const std::string& input, const std::string& output,
                                                                uint64_t slide_index, uint64_t shape_index,
                                                                uint64_t paragraph_index, std::string_view replacement);

/// replace_text_run_at_index_in_slide on the slide at `slide_index`.
TextRunReplacementSummary replace_slide_text_run_at_index(const std::string& input, const std::string& output,
                                                          uint64_t slide_index, uint64_t run_index,
                                                          std::string_view replacement);

}  // namespace velmora::text
