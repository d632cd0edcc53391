// text_bodies.cpp - the paragraph passes of a shape summary, run once per slide and shared by its shape blocks.
#include "summary/text_bodies.h"

#include <algorithm>
#include <iterator>

#include "xml/number.h"
#include "xml/utf8.h"

namespace velmora::summary {
namespace {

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

template <class T>
std::vector<T> slice(std::vector<T>& list, size_t first, size_t last, bool take) {
  const auto begin = list.begin() + static_cast<std::ptrdiff_t>(first);
  const auto end = list.begin() + static_cast<std::ptrdiff_t>(last);
  if (take) return std::vector<T>(std::make_move_iterator(begin), std::make_move_iterator(end));
  return std::vector<T>(begin, end);
}

// Where RunPropertyPass keeps a value that is not UTF-8 as empty text.
std::optional<std::string_view> kept_value(const std::optional<std::string_view>& raw) {
  if (!raw) return std::nullopt;
  return xml::is_valid_utf8(*raw) ? *raw : std::string_view();
}

}  // namespace

void RunFormatPass::close_run() {
  bold_.push_back(flag_value(kept_value(raw_[0])));
  italic_.push_back(flag_value(kept_value(raw_[1])));
  underline_.push_back(underline_value(kept_value(raw_[2])));
  font_size_.push_back(font_size_value(kept_value(raw_[3])));
}

void RunFormatPass::on(const xml::Event& event, TextElement element) {
  static constexpr std::string_view kNames[4] = {"b", "i", "u", "sz"};
  // The opening and closing of RunPropertyPass, for the four attributes at once.
  if (element == TextElement::Paragraph) {
    if (event.is_empty()) {
      bold.emplace_back();
      italic.emplace_back();
      underline.emplace_back();
      font_size.emplace_back();
    } else if (event.is_start()) {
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
  if (!run_inside_ || !event.is_tag() || event.local_name() != "rPr") return;
  for (auto& value : raw_) value.reset();
  for (const xml::Attribute& attribute : event.attributes()) {
    const std::string_view local = xml::local_name(attribute.key);
    for (size_t k = 0; k < 4; ++k) {
      if (!raw_[k] && local == kNames[k]) raw_[k] = attribute.value;
    }
  }
}

void TextBodyScan::on(const xml::Event& event, TextElement element) {
  texts.on(event, element);
  runs.on(event, element);
  line_breaks.on(event, element);
  fields.on(event, element);
  run_properties.on(event, element);
  font_name.on(event, element);
}

bool TextBodyScan::idle() const {
  return texts.idle() && runs.idle() && line_breaks.idle() && fields.idle() && run_properties.idle() &&
         font_name.idle();
}

void TextBodyScan::fill(ShapeSummary& shape, size_t first, size_t last, bool take) {
  shape.paragraphs = slice(texts.paragraphs, first, last, take);
  shape.text.clear();
  size_t size = 0;
  for (const std::string& paragraph : shape.paragraphs) size += paragraph.size() + 1;
  shape.text.reserve(size);
  for (const std::string& paragraph : shape.paragraphs) {
    if (&paragraph != &shape.paragraphs.front()) shape.text += '\n';
    shape.text += paragraph;
  }
  shape.paragraph_runs = slice(runs.paragraphs, first, last, take);
  shape.paragraph_line_breaks = slice(line_breaks.paragraphs, first, last, take);
  shape.paragraph_fields = slice(fields.paragraphs, first, last, take);
  shape.paragraph_run_bold = slice(run_properties.bold, first, last, take);
  shape.paragraph_run_italic = slice(run_properties.italic, first, last, take);
  shape.paragraph_run_underline = slice(run_properties.underline, first, last, take);
  shape.paragraph_run_font_size = slice(run_properties.font_size, first, last, take);
  shape.paragraph_run_font_name = slice(font_name.paragraphs, first, last, take);
}

SlideTextBodies::SlideTextBodies(std::string_view slide_text, SlideWidePass* wide, bool utf8)
    : text_(slide_text), utf8_(utf8) {
  constexpr size_t kNotShape = static_cast<size_t>(-1);
  const CheckedUtf8Scope checked(utf8_);
  std::vector<size_t> open;  // per open element: its index in shapes_, or kNotShape
  xml::Reader reader(slide_text);
  try {
    for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
      if (event.is_start()) {
        // Every shape element name has the prefix "p:".
        if (event.raw.starts_with("<p:")) {
          open.push_back(shapes_.size());
          shapes_.push_back({event.offset, 0, scan_.paragraph_count(), 0, scan_.idle()});
        } else {
          open.push_back(kNotShape);
        }
      }
      const TextElement element = text_element(event);
      scan_.on(event, element);
      if (wide != nullptr) wide->on(event, element);
      if (event.is_end() && !open.empty()) {
        if (open.back() != kNotShape) {
          ShapeElement& shape = shapes_[open.back()];
          shape.end = event.offset + event.raw.size();
          shape.last_paragraph = scan_.paragraph_count();
        }
        open.pop_back();
      }
    }
  } catch (const VelmoraError&) {
    // Elements left open keep end 0: their blocks are read alone.
  }
}

void SlideTextBodies::fill(ShapeSummary& shape, std::string_view block, bool last_use) {
  const size_t begin = static_cast<size_t>(block.data() - text_.data());
  const auto found = std::lower_bound(shapes_.begin(), shapes_.end(), begin,
                                      [](const ShapeElement& element, size_t offset) { return element.begin < offset; });
  if (found != shapes_.end() && found->begin == begin && found->end == begin + block.size() && found->idle_at_start) {
    scan_.fill(shape, found->first_paragraph, found->last_paragraph, last_use);
    return;
  }
  TextBodyScan alone;
  const CheckedUtf8Scope checked(utf8_);
  run_passes(block, alone);
  alone.fill(shape, 0, alone.paragraph_count(), true);
}

}  // namespace velmora::summary
