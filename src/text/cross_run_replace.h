// cross_run_replace.h - replacing texts as the reader sees them: a match may
// span the runs of a paragraph, whatever formatting splits it.
//
// Matching. The text of a paragraph (an element with local name "p") is read
// as the concatenation of its runs' text, cut into segments wherever
// something other than a run stands between two runs: a line break, a field,
// an equation, any other element. So a match never spans two paragraphs, a
// line break or a field. Run text is matched as a reader sees it: entity and
// character references decoded, CDATA included, line ends normalised;
// matching is byte-exact (case-sensitive, no normalisation).
//
// Many pairs in one pass. At each position of a segment the longest search
// text that starts there wins (leftmost, then longest); scanning goes on
// after the match, and replaced text is never searched again. So the order of
// the pairs does not change the result, and overlapping search texts ("a b"
// and "b c" in "a b c") give the leftmost one.
//
// Rewriting. The replacement goes into the run where the match starts, in
// place of the match, so it takes that run's properties; the matched text is
// removed from the runs after it. A run that the matches leave without text
// disappears (the start run included, when the replacement is empty); a run
// that still holds text keeps it. A paragraph whose every run disappears stays
// with whatever else it holds (its paragraph properties, breaks, fields, end
// properties): DrawingML allows a paragraph without runs. Written text goes
// through runs.h: escaped, and each U+000B of a replacement a line break
// after which the text goes on in a like run. Runs no match touches, and
// everything outside them, keep their bytes.
//
// Alternate content. Both branches of mc:AlternateContent are rewritten alike.
// They show the same content twice, so an alternate content block counts, for
// each pair, the matches of the branch that holds the most.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "json/record.h"

namespace velmora::text {

/// One search text and its replacement.
struct TextPair {
  std::string search;
  std::string replacement;
};

/// Throws InvalidInput unless every pair can be searched and written: a
/// search text must be non-empty, given once, hold no U+000B (matches never
/// cross a line break) and no character XML cannot carry; a replacement must
/// hold only characters XML can carry (U+000B becomes a line break).
void check_text_pairs(const std::vector<TextPair>& pairs);

/// What one part's replacement did.
struct CrossRunEdit {
  bool changed = false;        ///< false: `xml` is empty and the part keeps its bytes
  std::string xml;             ///< the new part when changed
  std::vector<uint64_t> matches;  ///< per pair, in the order of the pairs
  uint64_t runs_removed = 0;   ///< run elements the matches emptied and removed
};

/// The pairs replaced across the runs of every paragraph of `xml` (a slide,
/// a notes slide or any DrawingML part). The pairs must have passed
/// check_text_pairs. Malformed XML throws Xml with the reader's message.
CrossRunEdit replace_across_runs(std::string_view xml, const std::vector<TextPair>& pairs);

// --- the package operation -------------------------------------------------

/// A slide as the caller names it: its position in the presentation or its
/// part name.
using SlideChoice = std::variant<uint64_t, std::string>;

struct CrossRunScope {
  /// Absent: every slide part of the package, listed in the presentation or
  /// not. Otherwise the slides named (each once, whatever the repeats).
  std::optional<std::vector<SlideChoice>> slides;
  /// Also the notes slide of each slide searched.
  bool notes = false;
};

struct PairReplacementCount {
  std::string search;
  std::string replacement;
  uint64_t matches = 0;
};

struct PartReplacementCount {
  std::string part;
  std::string kind;  ///< "slide" or "notes"
  /// The position of the slide (of the notes' slide) in the presentation;
  /// null for a slide part the presentation does not list.
  std::optional<uint64_t> slide_index;
  uint64_t matches = 0;
  std::vector<uint64_t> pair_matches;  ///< per pair, in the order of the pairs
  uint64_t runs_removed = 0;
  bool changed = false;  ///< false: the part was written back byte for byte
};

struct CrossRunReplacementSummary {
  std::string path;  ///< the output path as passed
  uint64_t matches = 0;
  uint64_t parts_changed = 0;
  uint64_t runs_removed = 0;
  std::vector<PairReplacementCount> pairs;
  std::vector<PartReplacementCount> parts;  ///< every part searched, slides in presentation order, notes after their slide
  uint64_t part_count = 0;
  bool has_vba = false;
};

/// replace_across_runs on the slides of `scope` (and their notes) of the
/// package `input`, written to `output`. In order: the pairs are checked
/// (InvalidInput); the output's parent directory is created; the input is
/// opened (Io, Zip); the slides named are looked up (InvalidInput "slide
/// index {} was not found", "slide part {} was not found"); every part is
/// searched in memory (Xml, Io for a part that is not UTF-8, each about its
/// part). Only then is the output written, atomically, with the changed
/// parts replaced and every other entry copied raw: a failure leaves no
/// output.
CrossRunReplacementSummary replace_text_across_runs(const std::string& input, const std::string& output,
                                                    const std::vector<TextPair>& pairs, const CrossRunScope& scope);

constexpr auto record_fields(const PairReplacementCount*) {
  return std::tuple{json::field("search", &PairReplacementCount::search),
                    json::field("replacement", &PairReplacementCount::replacement),
                    json::field("matches", &PairReplacementCount::matches)};
}

constexpr auto record_fields(const PartReplacementCount*) {
  return std::tuple{json::field("part", &PartReplacementCount::part), json::field("kind", &PartReplacementCount::kind),
                    json::field("slide_index", &PartReplacementCount::slide_index),
                    json::field("matches", &PartReplacementCount::matches),
                    json::field("pair_matches", &PartReplacementCount::pair_matches),
                    json::field("runs_removed", &PartReplacementCount::runs_removed),
                    json::field("changed", &PartReplacementCount::changed)};
}

constexpr auto record_fields(const CrossRunReplacementSummary*) {
  return std::tuple{json::field("path", &CrossRunReplacementSummary::path),
                    json::field("matches", &CrossRunReplacementSummary::matches),
                    json::field("parts_changed", &CrossRunReplacementSummary::parts_changed),
                    json::field("runs_removed", &CrossRunReplacementSummary::runs_removed),
                    json::field("pairs", &CrossRunReplacementSummary::pairs),
                    json::field("parts", &CrossRunReplacementSummary::parts),
                    json::field("part_count", &CrossRunReplacementSummary::part_count),
                    json::field("has_vba", &CrossRunReplacementSummary::has_vba)};
}

}  // namespace velmora::text
