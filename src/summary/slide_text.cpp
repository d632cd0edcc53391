// slide_text.cpp - every text element's text of a slide or notes part.
#include "summary/slide_text.h"

namespace velmora::summary {
namespace {

// Only the four XML white-space characters count here, so a non-breaking space or any other
// Unicode space stays in the text.
bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_xml_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_xml_space(text.back())) text.remove_suffix(1);
  return text;
}

// A start tag clears the buffer and opens collection. An end tag keeps the buffered text only when
// it is non-empty, so a text element without character data adds no entry. Other event kinds
// change nothing.
void TextRunPass::text_element(xml::EventKind kind) {
  if (kind == xml::EventKind::Start) {
    buffer_.clear();
    in_text_ = true;
  } else if (kind == xml::EventKind::End) {
    if (!buffer_.empty()) texts.push_back(buffer_);
    buffer_.clear();
    in_text_ = false;
  }
}

void TextRunPass::on(const xml::Event& event, TextElement element) {
  if (element == TextElement::Text && (event.is_start() || event.is_end())) {
    text_element(event.kind);
  } else if (in_text_ && event.kind == xml::EventKind::Text) {
    // Each segment is trimmed on its own. For "a &amp; b" the segments "a " and " b" become "a"
    // and "b", and the reference between them adds "&", giving "a&b". A segment that is all white
    // space adds nothing.
    const xml::Event segment{xml::EventKind::Text, trimmed(event.raw), event.offset};
    if (!segment.raw.empty()) append_character_data(buffer_, segment);
  } else if (in_text_ && event.kind == xml::EventKind::Reference) {
    append_character_data(buffer_, event);
  }
}

void SlideWidePass::on(const xml::Event& event, TextElement element) {
  texts.on(event, element);
  // Once both flags are set, only the text runs still need events. Non-tag events never name an
  // element.
  if ((has_transition && has_timing) || !event.is_tag()) return;
  // Most tags are ruled out by their name's last byte, without looking for the prefix.
  const std::string_view name = event.name();
  // Both wanted names end in 'n' or 'g'.
  if (name.empty() || (name.back() != 'n' && name.back() != 'g')) return;
  const std::string_view local = event.local_name();
  if (local == "transition") has_transition = true;
  if (local == "timing") has_timing = true;
}

std::vector<std::string> extract_text_runs(std::string_view xml_bytes) {
  TextRunPass pass;
  run_passes(xml_bytes, pass);
  return std::move(pass.texts);
}

}  // namespace velmora::summary
