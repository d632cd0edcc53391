// text_bodies.h - the paragraph passes of a shape summary, run once per slide and shared by its shape blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "summary/paragraph_passes.h"
#include "summary/records.h"
#include "summary/slide_text.h"

namespace velmora::summary {

/// The run formatting a shape summary gives per run: bold ("b"), italic
/// ("i"), underline ("u") and font size ("sz") of the run's last "rPr", as
/// RunPropertyPass("rPr", attribute) collects each of them, every raw value
/// read into its member's type as soon as the run closes, so that the raw
/// texts are never kept.
class RunFormatPass {
 public:
  void on(const xml::Event& event, TextElement element);
  bool idle() const { return !paragraph_inside_ && !run_inside_; }

  std::vector<std::vector<std::optional<bool>>> bold;
  std::vector<std::vector<std::optional<bool>>> italic;
  std::vector<std::vector<std::optional<bool>>> underline;
  std::vector<std::vector<std::optional<int64_t>>> font_size;

 private:
  void close_run();

  bool paragraph_inside_ = false;
  bool run_inside_ = false;
  std::vector<std::optional<bool>> bold_;  ///< the open paragraph's runs, per member
  std::vector<std::optional<bool>> italic_;
  std::vector<std::optional<bool>> underline_;
  std::vector<std::optional<int64_t>> font_size_;
  std::optional<std::string_view> raw_[4];  ///< the open run's raw values, in the order above
};

/// Every paragraph pass of a shape summary, fed the same events. All passes
/// open and close paragraphs on the same events, so their lists always have
/// the same length.
struct TextBodyScan {
  ParagraphTextPass texts;
  RunTextPass runs;
  LineBreakPass line_breaks;
  FieldPass fields;
  /// bold ("b"), italic ("i"), underline ("u") and font size ("sz"), in that order.
  RunFormatPass run_properties;
  RunPropertyPass font_name{"latin", "typeface"};

  void on(const xml::Event& event, TextElement element);
  bool idle() const;
  size_t paragraph_count() const { return texts.paragraphs.size(); }

  /// Sets the paragraph members of `shape` (paragraphs, text, runs, breaks,
  /// fields and the five run attributes) from paragraphs [first, last).
  /// With `take`, the entries are moved out, leaving those paragraphs
  /// unusable for a later fill.
  void fill(ShapeSummary& shape, size_t first, size_t last, bool take = false);
};

/// The passes run once over a whole slide text, with the paragraph range of
/// every shape element. A shape block read on its own gives exactly the
/// paragraphs that the slide-wide run gave between its start and end tags
/// when the block is one element of that run, closed inside it, and every
/// pass was idle at its start tag; otherwise the block has to be read alone.
class SlideTextBodies {
 public:
  /// With `wide`, the same reading of the slide feeds it every event too.
  /// `utf8` says that the text is UTF-8 throughout (checked or decoded).
  explicit SlideTextBodies(std::string_view slide_text, SlideWidePass* wide = nullptr, bool utf8 = false);

  /// Sets the paragraph members of `shape` for `block`, a slice of the
  /// slide text: from the slide-wide run where it applies, by reading the
  /// block alone otherwise. `last_use` says that no later fill asks for a
  /// block overlapping this one (each shape is filled before the shapes
  /// nested in it, and a shape with none nested is the last to use its
  /// paragraphs), so they can be moved out rather than copied.
  void fill(ShapeSummary& shape, std::string_view block, bool last_use = false);

 private:
  struct ShapeElement {
    size_t begin = 0;           ///< offset of the start tag
    size_t end = 0;             ///< offset after the matching end tag; 0 while open
    size_t first_paragraph = 0;
    size_t last_paragraph = 0;  ///< one past the last
    bool idle_at_start = false;
  };

  std::string_view text_;
  bool utf8_ = false;
  TextBodyScan scan_;
  std::vector<ShapeElement> shapes_;  ///< in order of their start tags
};

}  // namespace velmora::summary
