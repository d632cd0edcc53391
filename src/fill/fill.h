// fill.h - a report in one call: a template deck, a data set, a deck made of the template's slides in the
// order the data lists them, each with its tokens, tables and pictures filled, written once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/record.h"

namespace velmora::fill {

/// What a fill may leave as it found it.
struct FillOptions {
  /// Tokens no value names stay in the output as they stand (else an error lists them).
  bool keep_unknown = false;
  /// The folder relative picture paths start from ("" : the working directory).
  std::string base;
};

/// A token left in the output (with `keep_unknown`), and where it stands.
struct TokenPlace {
  std::string token;          ///< "{{name}}"
  uint64_t slide_index = 0;   ///< the slide's position in the output
  std::string part;           ///< the slide or notes part
  std::string shape;          ///< the name of the shape holding it ("" outside any named shape)
};

/// One slide of the output.
struct FilledSlide {
  uint64_t slide_index = 0;
  std::string template_slide;   ///< the template's slide part it was made from
  std::string slide_part;       ///< its part in the output
  uint64_t tokens = 0;          ///< tokens replaced (slide and notes)
  uint64_t table_rows = 0;      ///< table rows written from the data
  uint64_t pictures = 0;        ///< pictures given a new image
  uint64_t charts = 0;          ///< charts given new data (caches and embedded workbook)
};

struct FillSummary {
  std::string path;  ///< the output path as passed
  uint64_t slide_count = 0;
  std::vector<FilledSlide> slides;
  uint64_t media_parts = 0;  ///< distinct images the pictures show (each stored once)
  std::vector<TokenPlace> unknown_tokens;
  uint64_t part_count = 0;
  bool has_vba = false;
};

/// Fills the template deck `input` from `data` and writes `output`, once, atomically.
///
/// `data` is {"values": {name: text | [texts]}, "slides": [entry, ...]}; an
/// entry is {"template": index | name, "values", "tables", "pictures",
/// "charts"}. A name is a slide's title text (its title placeholder's text)
/// or the value of the tag "name" in the slide's tags. The output holds one
/// slide per entry, in the entries' order: the first entry naming a
/// template slide takes that slide, later ones a deep copy of it; template
/// slides no entry names are deleted with what only they used.
///
/// On each slide and its notes, every "{{name}}" (found across runs, never
/// across a line break or a field) takes the entry's value for the name, or
/// the top-level one: a text in place of the token in the run where it
/// starts, a list of texts one paragraph per item (the token alone in its
/// paragraph). Then tables (graphic frames by shape name) take rows of texts,
/// written as given (tokens in them stay text): the
/// header row stays, the template's last row is the pattern of every row
/// written, the other rows go. Pictures (by shape name) take an image file
/// ({"path", "mode": "fit" | "crop"} or a path, "fit" by default), shown in
/// the frame's place and size, letterboxed or cropped through the blip's
/// source rectangle; one media part per distinct image.
///
/// Every check comes before the output is touched; a failure writes nothing.
/// InvalidInput for a template index or name that names no slide or a name
/// that names several, a value that is not text, a list token sharing its
/// paragraph, a token split by a line break or a field, tokens no value
/// names (all listed, with slide and shape), a shape name that names no
/// table (picture) or several shapes, a row with more cells than the table,
/// a file that is not an image, and "charts are not supported yet" for a
/// "charts" member; Io for an image file that cannot be read.
FillSummary fill_deck(const std::string& input, const std::string& output, const nlohmann::json& data,
                      const FillOptions& options);

constexpr auto record_fields(const TokenPlace*) {
  return std::tuple{json::field("token", &TokenPlace::token), json::field("slide_index", &TokenPlace::slide_index),
                    json::field("part", &TokenPlace::part), json::field("shape", &TokenPlace::shape)};
}

constexpr auto record_fields(const FilledSlide*) {
  return std::tuple{json::field("slide_index", &FilledSlide::slide_index),
                    json::field("template_slide", &FilledSlide::template_slide),
                    json::field("slide_part", &FilledSlide::slide_part), json::field("tokens", &FilledSlide::tokens),
                    json::field("table_rows", &FilledSlide::table_rows),
                    json::field("pictures", &FilledSlide::pictures), json::field("charts", &FilledSlide::charts)};
}

constexpr auto record_fields(const FillSummary*) {
  return std::tuple{json::field("path", &FillSummary::path), json::field("slide_count", &FillSummary::slide_count),
                    json::field("slides", &FillSummary::slides), json::field("media_parts", &FillSummary::media_parts),
                    json::field("unknown_tokens", &FillSummary::unknown_tokens),
                    json::field("part_count", &FillSummary::part_count),
                    json::field("has_vba", &FillSummary::has_vba)};
}

}  // namespace velmora::fill
