// text_bodies.cpp - the paragraph passes of a shape summary, run once per slide and shared by its shape blocks.
#include "summary/text_bodies.h"

#include <algorithm>
#include <iterator>

#include "xml/escape.h"
#include "xml/number.h"
#include "xml/reader.h"
#include "xml/shape_tree.h"
#include "xml/utf8.h"

namespace velmora::summary {
namespace {

using xml::Event;
using xml::EventKind;

std::optional<bool> flag_value(const std::optional<std::string_view>& raw) {
  if (!raw) return std::nullopt;
  if (*raw == "1" || *raw == "on" || *raw == "true") return true;
  if (*raw == "0" || *raw == "off" || *raw == "false") return false;
  return std::nullopt;
}

std::optional<bool> underline_value(const std::optional<std::string_view>& raw) {
  if (!raw) return std::nullopt;
  return *raw != "none";
}

std::optional<int64_t> font_size_value(const std::optional<std::string_view>& raw) {
  return raw ? xml::parse_i64(*raw) : std::nullopt;
}

// The name of a start, end or empty tag.
std::string_view tag_name(const Event& event) noexcept {
  return event.raw.substr(event.kind == EventKind::End ? 2 : 1, event.name_length);
}

// One of xml::kShapeElementNames ("p:sp", "p:pic", "p:graphicFrame", "p:grpSp", "p:cxnSp").
// The prefix rules out most tags before the list is searched.
bool is_shape_element(std::string_view name) noexcept {
  return name.starts_with("p:") && std::ranges::find(xml::kShapeElementNames, name) != std::end(xml::kShapeElementNames);
}

// Where RunPropertyPass keeps a value that is not UTF-8 as empty text.
std::optional<std::string_view> kept_value(const std::optional<std::string_view>& raw) {
  if (!raw) return std::nullopt;
  return xml::is_valid_utf8(*raw) ? *raw : std::string_view();
}

}  // namespace

// Each run close appends exactly one value to each of the four open-paragraph lists, so those
// lists stay index-aligned run by run. Values from kept_value that are empty text read as absent
// for the flags and size, but as underlined.
void RunFormatPass::close_run() {
  bold_.push_back(flag_value(kept_value(raw_[0])));
  italic_.push_back(flag_value(kept_value(raw_[1])));
  underline_.push_back(underline_value(kept_value(raw_[2])));
  font_size_.push_back(font_size_value(kept_value(raw_[3])));
}

// Paragraph and run state follow the classification, not the tag name. A paragraph end only counts
// while one is open, so the outer end after a nested paragraph adds nothing; only the inner
// paragraph is emitted.
void RunFormatPass::on(const xml::Event& event, TextElement element) {
  static constexpr std::string_view kNames[4] = {"b", "i", "u", "sz"};
  // The opening and closing of RunPropertyPass, for the four attributes at once.
  if (element == TextElement::Paragraph) {
    // An empty paragraph tag still adds one entry to every list, keeping the outer lists at one
    // entry per paragraph.
    if (event.is_empty()) {
      bold.emplace_back();
      italic.emplace_back();
      underline.emplace_back();
      font_size.emplace_back();
    } else if (event.is_start()) {
      // A nested paragraph start throws away the runs the outer paragraph collected so far.
      bold_.clear();
      italic_.clear();
      underline_.clear();
      font_size_.clear();
      paragraph_inside_ = true;
    } else if (paragraph_inside_) {
      paragraph_inside_ = false;
      bold.push_back(std::exchange(bold_, {}));
      italic.push_back(std::exchange(italic_, {}));
      underline.push_back(std::exchange(underline_, {}));
      font_size.push_back(std::exchange(font_size_, {}));
    }
  } else if (element == TextElement::Run) {
    // An empty run inside an open paragraph resets raw_ and closes at once, giving a run with
    // every value absent. run_inside_ is left as it was, so an enclosing run keeps collecting
    // after it.
    if (event.is_empty()) {
      if (paragraph_inside_) {
        for (auto& value : raw_) value.reset();
        close_run();
      }
    } else if (event.is_start()) {
      if (paragraph_inside_) {
        for (auto& value : raw_) value.reset();
        run_inside_ = true;
      }
    } else if (run_inside_) {
      run_inside_ = false;
      close_run();
    }
  }
  // Every rPr inside an open run first resets all four values, so the last rPr wins wholly. For
  // example, "b" from an earlier rPr is lost if the last rPr lacks it. Within one tag only the
  // first attribute with each local name is taken.
  if (!run_inside_ || !event.is_tag() || event.local_name() != "rPr") return;
  for (auto& value : raw_) value.reset();
  for (const xml::Attribute& attribute : event.attributes()) {
    const std::string_view local = xml::local_name(attribute.key);
    for (size_t k = 0; k < 4; ++k) {
      if (!raw_[k] && local == kNames[k]) raw_[k] = attribute.value;
    }
  }
}

std::optional<std::string_view> TextBodyScan::kept(std::string_view value) const {
  // A value that is not UTF-8 is kept as empty text; a slice between quotes of checked text is UTF-8.
  return utf8_checked_ || xml::is_valid_utf8(value) ? value : std::string_view();
}

void TextBodyScan::paragraph(EventKind kind) {
  if (kind == EventKind::Empty) {
    const size_t runs = runs_.size();
    const size_t breaks = breaks_.size();
    const size_t fields = fields_.size();
    const size_t text = paragraph_chars_.size();
    // Empty ranges at the current end of every list: fill gives this paragraph empty text and no
    // runs, breaks or fields.
    paragraphs_.push_back({{text, text}, {runs, runs}, {breaks, breaks}, {fields, fields}});
  } else if (kind == EventKind::Start) {
    // A paragraph opened inside another starts every list afresh, as each pass does.
    paragraph_open_ = true;
    // These counters are per paragraph and give breaks and fields their positions, e.g. a break
    // after two run tags records 2.
    run_tags_ = 0;
    line_breaks_ = 0;
    open_.text.begin = paragraph_chars_.size();
    open_.runs.begin = runs_.size();
    open_.breaks.begin = breaks_.size();
    open_.fields.begin = fields_.size();
  } else if (paragraph_open_) {
    paragraph_open_ = false;
    open_.text.end = paragraph_chars_.size();
    open_.runs.end = runs_.size();
    open_.breaks.end = breaks_.size();
    open_.fields.end = fields_.size();
    paragraphs_.push_back(open_);
  }
}

// The text range runs from the run's start to the current end of run_chars_. raw_ already went
// through kept() in run_properties, so its values are converted directly.
void TextBodyScan::close_run() {
  runs_.push_back({{run_text_begin_, run_chars_.size()},
                   font_,
                   font_size_value(raw_[3]),
                   flag_value(raw_[0]),
                   flag_value(raw_[1]),
                   underline_value(raw_[2])});
}

// Start and empty run tags both count in run_tags_, and both are ignored outside an open
// paragraph.
void TextBodyScan::run(EventKind kind) {
  if (kind == EventKind::Empty) {
    if (!paragraph_open_) return;
    ++run_tags_;
    // An empty run in an open one clears the open run's formatting, as in RunFormatPass, but
    // not its typeface.
    for (auto& value : raw_) value.reset();
    const size_t text = run_chars_.size();
    runs_.push_back({{text, text}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  } else if (kind == EventKind::Start) {
    if (!paragraph_open_) return;
    ++run_tags_;
    for (auto& value : raw_) value.reset();
    // Each run start clears the typeface, so a run with no "latin" tag has none.
    font_.reset();
    run_open_ = true;
    run_text_begin_ = run_chars_.size();
  } else if (run_open_) {
    // A run closing after its paragraph (paragraphs nested in it) adds an entry that no
    // paragraph's range takes in.
    run_open_ = false;
    close_run();
  }
}

void TextBodyScan::line_break(EventKind kind) {
  // Start and empty break tags each count once, while the end tag is ignored, so "<a:br></a:br>"
  // gives one "\v" in the paragraph text and one entry in breaks_.
  if (kind == EventKind::End || !paragraph_open_) return;
  paragraph_chars_ += '\v';
  breaks_.push_back(run_tags_);
  ++line_breaks_;
}

// A non-empty field takes its run slot and line-break count when it closes, not when it opens, so
// run tags and breaks nested inside the field are counted too.
void TextBodyScan::field(EventKind kind) {
  if (kind == EventKind::Empty) {
    if (!paragraph_open_) return;
    const size_t text = field_chars_.size();
    fields_.push_back({run_tags_, line_breaks_, {text, text}});
  } else if (kind == EventKind::Start) {
    if (!paragraph_open_) return;
    field_open_ = true;
    field_text_begin_ = field_chars_.size();
  } else if (field_open_) {
    field_open_ = false;
    fields_.push_back({run_tags_, line_breaks_, {field_text_begin_, field_chars_.size()}});
  }
}

// A text element start opens text for whichever of paragraph, run and field are open at that
// moment. Any text element end closes all three at once, including the text of an outer element.
void TextBodyScan::text_element(EventKind kind, SlideWidePass* wide) {
  if (kind == EventKind::Start) {
    if (paragraph_open_) paragraph_text_ = true;
    if (run_open_) run_text_ = true;
    if (field_open_) field_text_ = true;
  } else if (kind == EventKind::End) {
    paragraph_text_ = run_text_ = field_text_ = false;
  }
  if (wide != nullptr) wide->texts.text_element(kind);
}

// The first attribute with each local name "b", "i", "u" or "sz" is kept, whatever its prefix.
// kept() turns a value that is not UTF-8 into empty text.
void TextBodyScan::run_properties(const Event& event) {
  static constexpr std::string_view kNames[4] = {"b", "i", "u", "sz"};
  for (auto& value : raw_) value.reset();
  for (const xml::Attribute& attribute : event.attributes()) {
    const std::string_view local = xml::local_name(attribute.key);
    for (size_t k = 0; k < 4; ++k) {
      if (!raw_[k] && local == kNames[k]) raw_[k] = kept(attribute.value);
    }
  }
}

// Only the first "typeface" attribute counts. A "latin" tag without one clears a typeface that an
// earlier "latin" in the same run gave.
void TextBodyScan::latin(const Event& event) {
  font_.reset();
  for (const xml::Attribute& attribute : event.attributes()) {
    if (xml::local_name(attribute.key) != "typeface") continue;
    font_ = kept(attribute.value);
    break;
  }
}

// Character data goes to each buffer whose element and text element are both open, and to the
// slide-wide text while that pass collects. Text that is not UTF-8 is dropped from every buffer at
// once.
void TextBodyScan::character_data(const Event& event, SlideWidePass* wide) {
  const bool paragraph = paragraph_open_ && paragraph_text_;
  const bool run = run_open_ && run_text_;
  const bool field = field_open_ && field_text_;
  const bool wide_text = wide != nullptr && wide->texts.in_text();
  if (!paragraph && !run && !field && !wide_text) return;
  if (event.kind == EventKind::Text) {
    const std::string_view content = event.raw;
    // Trimming takes only ASCII off the ends, so the trimmed text is UTF-8 exactly when the whole is.
    if (content.empty() || (!utf8_checked_ && !xml::is_valid_utf8(content))) return;
    if (paragraph) append_normalized_text(paragraph_chars_, content);
    if (run) append_normalized_text(run_chars_, content);
    if (field) append_normalized_text(field_chars_, content);
    if (wide_text) {
      // The slide-wide text takes trimmed segments, so text that is all spaces adds nothing there.
      const std::string_view segment = trimmed(content);
      if (!segment.empty()) append_normalized_text(wide->texts.buffer(), segment);
    }
    return;
  }
  // A reference whose content xml_reference_content cannot give is dropped. Otherwise its text is
  // appended as is, without normalising.
  const std::optional<std::string> text = xml::xml_reference_content(event);
  if (!text) return;
  if (paragraph) paragraph_chars_ += *text;
  if (run) run_chars_ += *text;
  if (field) field_chars_ += *text;
  if (wide_text) wide->texts.buffer() += *text;
}

void TextBodyScan::on(const Event& event, SlideWidePass* wide) {
  switch (event.kind) {
    case EventKind::Text:
    case EventKind::Reference: character_data(event, wide); return;
    case EventKind::Start:
    case EventKind::Empty:
    case EventKind::End: break;
    default: return;
  }
  const std::string_view name = tag_name(event);
  // Guards name.back() below.
  if (name.empty()) return;
  // True for start and empty tags: rPr, latin, transition and timing count either way, and never
  // on their end tags.
  const bool tag = event.kind != EventKind::End;
  // Sorted by the name's last byte, most names are ruled out by one comparison.
  switch (name.back()) {
    case 'p':
      if (has_local_name(name, "p")) paragraph(event.kind);
      break;
    case 'r':
      if (has_local_name(name, "r")) {
        run(event.kind);
      } else if (has_local_name(name, "br")) {
        line_break(event.kind);
      } else if (tag && run_open_ && has_local_name(name, "rPr")) {
        run_properties(event);
      }
      break;
    case 't':
      if (has_local_name(name, "t")) text_element(event.kind, wide);
      break;
    case 'd':
      if (has_local_name(name, "fld")) field(event.kind);
      break;
    case 'n':
      if (tag && run_open_ && has_local_name(name, "latin")) latin(event);
      if (tag && wide != nullptr && has_local_name(name, "transition")) wide->has_transition = true;
      break;
    case 'g':
      if (tag && wide != nullptr && has_local_name(name, "timing")) wide->has_timing = true;
      break;
    default:
      break;
  }
}

// The nine parallel lists are cleared and then get one entry per paragraph in [first, last).
// text_size counts one separator per paragraph, one byte more than needed: "ab" and "c" reserve 5
// bytes for "ab\nc".
void TextBodyScan::fill(ShapeSummary& shape, size_t first, size_t last) const {
  const size_t count = last - first;
  shape.paragraphs.clear();
  shape.paragraph_runs.clear();
  shape.paragraph_line_breaks.clear();
  shape.paragraph_fields.clear();
  shape.paragraph_run_bold.clear();
  shape.paragraph_run_italic.clear();
  shape.paragraph_run_underline.clear();
  shape.paragraph_run_font_size.clear();
  shape.paragraph_run_font_name.clear();
  shape.paragraphs.reserve(count);
  shape.paragraph_runs.reserve(count);
  shape.paragraph_line_breaks.reserve(count);
  shape.paragraph_fields.reserve(count);
  shape.paragraph_run_bold.reserve(count);
  shape.paragraph_run_italic.reserve(count);
  shape.paragraph_run_underline.reserve(count);
  shape.paragraph_run_font_size.reserve(count);
  shape.paragraph_run_font_name.reserve(count);
  size_t text_size = 0;
  for (size_t p = first; p < last; ++p) {
    const Paragraph& paragraph = paragraphs_[p];
    const std::string_view text =
        std::string_view(paragraph_chars_).substr(paragraph.text.begin, paragraph.text.end - paragraph.text.begin);
    text_size += text.size() + 1;
    shape.paragraphs.emplace_back(text);
    const auto run_begin = runs_.begin() + static_cast<std::ptrdiff_t>(paragraph.runs.begin);
    const auto run_end = runs_.begin() + static_cast<std::ptrdiff_t>(paragraph.runs.end);
    const size_t run_count = paragraph.runs.end - paragraph.runs.begin;
    auto& texts = shape.paragraph_runs.emplace_back();
    auto& bold = shape.paragraph_run_bold.emplace_back();
    auto& italic = shape.paragraph_run_italic.emplace_back();
    auto& underline = shape.paragraph_run_underline.emplace_back();
    auto& font_size = shape.paragraph_run_font_size.emplace_back();
    auto& font_name = shape.paragraph_run_font_name.emplace_back();
    if (run_count > 0) {
      texts.reserve(run_count);
      bold.reserve(run_count);
      italic.reserve(run_count);
      underline.reserve(run_count);
      font_size.reserve(run_count);
      font_name.reserve(run_count);
    }
    for (auto run = run_begin; run != run_end; ++run) {
      texts.emplace_back(std::string_view(run_chars_).substr(run->text.begin, run->text.end - run->text.begin));
      bold.push_back(run->bold);
      italic.push_back(run->italic);
      underline.push_back(run->underline);
      font_size.push_back(run->font_size);
      // The typeface is copied out of the view into an owned string, and empty text stays distinct
      // from absent.
      if (run->font) {
        font_name.emplace_back(std::in_place, *run->font);
      } else {
        font_name.emplace_back();
      }
    }
    // Each break entry is the count of run tags that preceded it in its paragraph.
    shape.paragraph_line_breaks.emplace_back(breaks_.begin() + static_cast<std::ptrdiff_t>(paragraph.breaks.begin),
                                             breaks_.begin() + static_cast<std::ptrdiff_t>(paragraph.breaks.end));
    auto& fields = shape.paragraph_fields.emplace_back();
    if (paragraph.fields.end > paragraph.fields.begin) fields.reserve(paragraph.fields.end - paragraph.fields.begin);
    for (size_t f = paragraph.fields.begin; f < paragraph.fields.end; ++f) {
      const Field& field = fields_[f];
      const std::string_view field_text =
          std::string_view(field_chars_).substr(field.text.begin, field.text.end - field.text.begin);
      fields.push_back({field.run_slot, field.line_breaks_before, std::string(field_text)});
    }
  }
  shape.text.clear();
  shape.text.reserve(text_size);
  for (const std::string& paragraph : shape.paragraphs) {
    // Comparing addresses skips the separator before the first paragraph. With no paragraphs the
    // text stays empty.
    if (&paragraph != &shape.paragraphs.front()) shape.text += '\n';
    shape.text += paragraph;
  }
}

// The same join as fill's text, without building the run lists. paragraph_text uses it for table
// cells.
std::string TextBodyScan::joined_text(size_t first, size_t last) const {
  std::string text;
  for (size_t p = first; p < last; ++p) {
    if (p > first) text += '\n';
    text.append(paragraph_chars_, paragraphs_[p].text.begin, paragraphs_[p].text.end - paragraphs_[p].text.begin);
  }
  return text;
}

SlideTextBodies::SlideTextBodies(std::string_view slide_text, SlideWidePass* wide, bool utf8)
    : text_(slide_text), utf8_(utf8), scan_(utf8) {
  // The stack of elements whose end tag has not been seen yet, innermost last.
  struct OpenElement {
    bool shape;    ///< in shapes_, else in cells_
    size_t index;
    size_t depth;  ///< the reader's depth inside its start tag
  };
  std::vector<OpenElement> open;
  xml::Reader reader(slide_text);
  try {
    for (Event event = reader.next(); event.kind != EventKind::Eof; event = reader.next()) {
      if (event.kind == EventKind::Start) {
        const std::string_view name = tag_name(event);
        // Shape elements and cells are listed apart, so each list stays sorted by start offset,
        // which element_at relies on.
        std::vector<ShapeElement>* list = is_shape_element(name) ? &shapes_ : name == "a:tc" ? &cells_ : nullptr;
        if (list != nullptr) {
          open.push_back({list == &shapes_, list->size(), reader.depth()});
          // The record is pushed before the scan sees the start tag, so first_paragraph and
          // idle_at_start describe the state just before the element.
          list->push_back({event.offset, 0, scan_.paragraph_count(), 0, scan_.idle()});
        }
      }
      scan_.on(event, wide);
      // The reader pairs every end tag with its start tag: the one that brings the depth
      // back below an open element's ends it.
      if (event.kind == EventKind::End && !open.empty() && reader.depth() < open.back().depth) {
        ShapeElement& element = (open.back().shape ? shapes_ : cells_)[open.back().index];
        // end is one past the end tag, so begin to end spans the whole element.
        element.end = event.offset + event.raw.size();
        element.last_paragraph = scan_.paragraph_count();
        open.pop_back();
      }
    }
  } catch (const VelmoraError&) {
    // Elements left open keep end 0: their blocks are read alone.
  }
}

namespace {

// The block must be a slice of the same text: its offset from the text start is found by binary
// search on begin. It matches only when its start, exact length and idle start all agree. An
// element left open has end 0 and so matches no non-empty block.
template <class Element>
const Element* element_at(const std::vector<Element>& elements, std::string_view text, std::string_view block) {
  const size_t begin = static_cast<size_t>(block.data() - text.data());
  const auto found = std::lower_bound(elements.begin(), elements.end(), begin,
                                      [](const Element& element, size_t offset) { return element.begin < offset; });
  if (found != elements.end() && found->begin == begin && found->end == begin + block.size() && found->idle_at_start) {
    return &*found;
  }
  return nullptr;
}

}  // namespace

// Absent when the cell was not closed inside the slide-wide run, or when a pass was busy at its
// start tag.
std::optional<std::string> SlideTextBodies::paragraph_text(std::string_view cell) const {
  const ShapeElement* found = element_at(cells_, text_, cell);
  if (found == nullptr) return std::nullopt;
  return scan_.joined_text(found->first_paragraph, found->last_paragraph);
}

void SlideTextBodies::fill(ShapeSummary& shape, std::string_view block) const {
  if (const ShapeElement* found = element_at(shapes_, text_, block)) {
    scan_.fill(shape, found->first_paragraph, found->last_paragraph);
    return;
  }
  // The block is read on its own with the slide text's UTF-8 setting, so its paragraph indices
  // start at 0.
  TextBodyScan alone(utf8_);
  run_passes(block, alone);
  alone.fill(shape, 0, alone.paragraph_count());
}

}  // namespace velmora::summary
