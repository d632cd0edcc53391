// text_bodies.h - the paragraph passes of a shape summary, run once per slide and shared by its shape blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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
/// texts are never kept. One difference: an empty run tag inside an open run
/// clears the open run's values read so far. TextBodyScan reads the same.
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

/// Every paragraph pass of a shape summary in one: per paragraph, what
/// ParagraphTextPass, RunTextPass, LineBreakPass and FieldPass collect, and
/// per run what RunFormatPass gives and the typeface of its last "latin" as
/// RunPropertyPass("latin", "typeface") collects it. All passes
/// open and close paragraphs on the same events, so one classification of
/// each event serves them all. The entries are kept in flat lists, one
/// record per paragraph, run, line break and field, and only turned into a
/// shape's nested lists by fill(); run attribute values stay views of the
/// text read, which must outlive the scan's fills.
class TextBodyScan {
 public:
  /// `utf8_checked`: the text read is UTF-8 throughout (checked or decoded),
  /// so its text is not checked again segment by segment.
  explicit TextBodyScan(bool utf8_checked = false) : utf8_checked_(utf8_checked) {}

  /// Feeds one event; with `wide`, feeds it that pass as well, from the same
  /// look at the event.
  void on(const xml::Event& event, SlideWidePass* wide = nullptr);
  /// For run_passes: the classification given is not needed.
  void on(const xml::Event& event, TextElement) { on(event); }
  /// Every pass idle: no paragraph, run, field or text element open.
  bool idle() const {
    return !paragraph_open_ && !run_open_ && !field_open_ && !paragraph_text_ && !run_text_ && !field_text_;
  }
  size_t paragraph_count() const { return paragraphs_.size(); }

  /// Sets the paragraph members of `shape` (paragraphs, text, runs, breaks,
  /// fields and the five run attributes) from paragraphs [first, last).
  void fill(ShapeSummary& shape, size_t first, size_t last) const;
  /// The texts of paragraphs [first, last) joined by "\n".
  std::string joined_text(size_t first, size_t last) const;

 private:
  struct Range {
    size_t begin = 0;
    size_t end = 0;
  };
  struct Paragraph {
    Range text;  ///< in paragraph_chars_
    Range runs;
    Range breaks;
    Range fields;
  };
  struct Run {
    Range text;  ///< in run_chars_
    std::optional<std::string_view> font;
    std::optional<int64_t> font_size;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
  };
  struct Field {
    uint64_t run_slot = 0;
    uint64_t line_breaks_before = 0;
    Range text;  ///< in field_chars_
  };

  void paragraph(xml::EventKind kind);
  void run(xml::EventKind kind);
  void close_run();
  void line_break(xml::EventKind kind);
  void field(xml::EventKind kind);
  void text_element(xml::EventKind kind, SlideWidePass* wide);
  void run_properties(const xml::Event& event);
  void latin(const xml::Event& event);
  void character_data(const xml::Event& event, SlideWidePass* wide);
  std::optional<std::string_view> kept(std::string_view value) const;

  bool utf8_checked_ = false;
  std::vector<Paragraph> paragraphs_;
  std::vector<Run> runs_;
  std::vector<uint64_t> breaks_;
  std::vector<Field> fields_;
  std::string paragraph_chars_;
  std::string run_chars_;
  std::string field_chars_;

  // The open paragraph: where its entries begin in the lists above.
  bool paragraph_open_ = false;
  Paragraph open_;
  uint64_t run_tags_ = 0;   ///< run tags seen in the open paragraph
  uint64_t line_breaks_ = 0;  ///< line break tags seen in it
  // The open run and field.
  bool run_open_ = false;
  size_t run_text_begin_ = 0;
  std::optional<std::string_view> raw_[4];  ///< the open run's "b", "i", "u" and "sz"
  std::optional<std::string_view> font_;    ///< the open run's typeface
  bool field_open_ = false;
  size_t field_text_begin_ = 0;
  // Text elements open for the paragraph text, the run text and the field text.
  bool paragraph_text_ = false;
  bool run_text_ = false;
  bool field_text_ = false;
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
  /// block alone otherwise.
  void fill(ShapeSummary& shape, std::string_view block) const;
  /// The paragraph texts of `cell`, a slice of the slide text that is a
  /// table cell ("a:tc"), joined by "\n", as extract_paragraph_texts gives
  /// them for the cell alone; absent where the slide-wide run does not
  /// apply.
  std::optional<std::string> paragraph_text(std::string_view cell) const;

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
  std::vector<ShapeElement> shapes_;  ///< the shape elements (xml::kShapeElementNames), in order of their start tags
  std::vector<ShapeElement> cells_;   ///< the table cells ("a:tc"), in order of their start tags
};

}  // namespace velmora::summary
