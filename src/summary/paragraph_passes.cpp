// paragraph_passes.cpp - event passes over text bodies: paragraph texts, runs, line breaks, fields and run attributes.
#include "summary/paragraph_passes.h"

#include "xml/escape.h"
#include "xml/utf8.h"

namespace velmora::summary {

using xml::Event;
using xml::EventKind;

void append_normalized_text(std::string& out, std::string_view text) {
  if (text.find('\r') == std::string_view::npos) {
    out += text;
  } else {
    out += xml::normalize_line_ends(text);
  }
}

TextElement text_element(const Event& event) {
  if (!event.is_tag() && !event.is_end()) return TextElement::Other;
  // Every event goes through here: sorted by the name's last byte, most names are ruled out
  // by one comparison.
  const std::string_view name = event.name();
  const auto is = [name](std::string_view local) { return has_local_name(name, local); };
  // The switch runs on the name's last byte and an empty name falls to default. For "a:br" the
  // case is 'r': is("r") fails because the byte before that 'r' is 'b', not ':', so is("br")
  // matches and gives LineBreak.
  switch (name.empty() ? '\0' : name.back()) {
    case 'p': return is("p") ? TextElement::Paragraph : TextElement::Other;
    case 'r': return is("r") ? TextElement::Run : is("br") ? TextElement::LineBreak : TextElement::Other;
    case 't': return is("t") ? TextElement::Text : TextElement::Other;
    case 'd': return is("fld") ? TextElement::Field : TextElement::Other;
    default: return TextElement::Other;
  }
}

void append_character_data(std::string& out, const Event& event) {
  if (event.kind == EventKind::Text) {
    // xml::xml_text_content without its temporary: most text has no carriage return to normalise.
    const std::string_view content = event.content();
    if (content.empty() || !xml::is_valid_utf8(content)) return;
    append_normalized_text(out, content);
    return;
  }
  // A Reference event adds its text only when xml_reference_content returns one; any other event
  // kind leaves text empty and appends nothing.
  std::optional<std::string> text;
  if (event.kind == EventKind::Reference) {
    text = xml::xml_reference_content(event);
  }
  if (text) out += *text;
}

void ParagraphTextPass::on(const Event& event, TextElement element) {
  if (!event.is_tag() && !event.is_end()) {
    // Character data counts only while both a paragraph and a text element are open, so text
    // outside any t element, such as in properties, never reaches the paragraph.
    if (paragraph_.inside && in_text_) append_character_data(paragraph_.content, event);
    return;
  }
  switch (element) {
    case TextElement::Paragraph:
      if (auto text = paragraph_.on(event)) paragraphs.push_back(std::move(*text));
      break;
    case TextElement::Text:
      // A text element opens only at a start tag inside a paragraph, but any end tag of one closes
      // it.
      if (event.is_start() && paragraph_.inside) in_text_ = true;
      if (event.is_end()) in_text_ = false;
      break;
    case TextElement::LineBreak:
      // is_tag covers start and empty tags, so a break counts once at its start, whether or not it
      // is written with an end tag.
      if (event.is_tag() && paragraph_.inside) paragraph_.content += '\v';
      break;
    default:
      break;
  }
}

void RunTextPass::on(const Event& event, TextElement element) {
  if (!event.is_tag() && !event.is_end()) {
    if (run_.inside && in_text_) append_character_data(run_.content, event);
    return;
  }
  switch (element) {
    case TextElement::Paragraph:
      if (auto runs = paragraph_.on(event)) paragraphs.push_back(std::move(*runs));
      break;
    case TextElement::Run:
      // A run opens only inside a paragraph (may_open); when it closes, its text joins the current
      // paragraph's list of runs.
      if (auto run = run_.on(event, paragraph_.inside)) paragraph_.content.push_back(std::move(*run));
      break;
    case TextElement::Text:
      if (event.is_start() && run_.inside) in_text_ = true;
      if (event.is_end()) in_text_ = false;
      break;
    default:
      break;
  }
}

void LineBreakPass::on(const Event& event, TextElement element) {
  if (!event.is_tag() && !event.is_end()) return;
  switch (element) {
    case TextElement::Paragraph:
      // The run count restarts at each paragraph start. For a paragraph holding an empty run, a
      // non-empty run and then a break, the start and empty tags counted give 2, so the entry is
      // [2].
      if (event.is_start()) runs_ = 0;
      if (auto breaks = paragraph_.on(event)) paragraphs.push_back(std::move(*breaks));
      break;
    case TextElement::Run:
      if (event.is_tag() && paragraph_.inside) ++runs_;
      break;
    case TextElement::LineBreak:
      if (event.is_tag() && paragraph_.inside) paragraph_.content.push_back(runs_);
      break;
    default:
      break;
  }
}

void FieldPass::on(const Event& event, TextElement element) {
  if (!event.is_tag() && !event.is_end()) {
    if (field_.inside && in_text_) append_character_data(field_.content, event);
    return;
  }
  switch (element) {
    case TextElement::Paragraph:
      // Both counters restart with each paragraph, and a field's record takes them as they stand
      // when the field closes.
      if (event.is_start()) runs_ = breaks_ = 0;
      if (auto fields = paragraph_.on(event)) paragraphs.push_back(std::move(*fields));
      break;
    case TextElement::Run:
      if (event.is_tag() && paragraph_.inside) ++runs_;
      break;
    case TextElement::LineBreak:
      if (event.is_tag() && paragraph_.inside) ++breaks_;
      break;
    case TextElement::Field:
      if (auto text = field_.on(event, paragraph_.inside)) {
        paragraph_.content.push_back({runs_, breaks_, std::move(*text)});
      }
      break;
    case TextElement::Text:
      if (event.is_start() && field_.inside) in_text_ = true;
      if (event.is_end()) in_text_ = false;
      break;
    default:
      break;
  }
}

void RunPropertyPass::on(const Event& event, TextElement element) {
  if (element == TextElement::Paragraph) {
    // Unlike the other passes, every event is seen here, so the run value is set from tags alone
    // and character data is never read.
    if (auto values = paragraph_.on(event)) paragraphs.push_back(std::move(*values));
  } else if (element == TextElement::Run) {
    if (auto value = run_.on(event, paragraph_.inside)) paragraph_.content.push_back(std::move(*value));
  }
  // This check runs after run_.on, so the run's own start tag is already counted as inside. Each
  // matching element clears the value first: the last match wins, and one without the attribute
  // leaves the run's value absent.
  if (run_.inside && event.is_tag() && has_local_name(event.name(), element_)) {
    run_.content.reset();
    for (const xml::Attribute& attribute : event.attributes()) {
      if (xml::local_name(attribute.key) != attribute_) continue;
      run_.content = xml::is_valid_utf8(attribute.value) ? std::string(attribute.value) : std::string();
      break;
    }
  }
}

std::vector<std::string> extract_paragraph_texts(std::string_view xml) {
  ParagraphTextPass pass;
  // The pass runs over the whole text in a single reading; entries gathered before an XML error
  // are returned as they stand.
  run_passes(xml, pass);
  return std::move(pass.paragraphs);
}

std::vector<std::vector<std::optional<std::string>>> extract_paragraph_run_property(std::string_view xml,
                                                                                     std::string_view element,
                                                                                     std::string_view attribute) {
  RunPropertyPass pass(element, attribute);
  // element and attribute are held as views inside the pass, so they must outlive it; here the
  // pass ends before this function returns.
  run_passes(xml, pass);
  return std::move(pass.paragraphs);
}

}  // namespace velmora::summary
