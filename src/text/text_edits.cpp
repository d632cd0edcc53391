// text_edits.cpp - text replacement in slide XML, event by event: text nodes, a shape's text, a paragraph's text, a run's text.
#include "text/text_edits.h"

#include <string>

#include "error.h"
#include "text/runs.h"
#include "xml/attributes.h"
#include "xml/escape.h"
#include "xml/utf8.h"

namespace velmora::text {

namespace {

bool is_start_of(const xml::Event& e, std::string_view local) { return e.is_start() && e.local_name() == local; }
bool is_end_of(const xml::Event& e, std::string_view local) { return e.is_end() && e.local_name() == local; }
bool is_character_data(const xml::Event& e) {
  return e.kind == xml::EventKind::Text || e.kind == xml::EventKind::CData;
}

/// True when the tag event `e` (Start, Empty or End) has the one-letter local
/// name `letter`; the same test as `e.local_name() == letter`, without
/// looking for a colon through the whole name.
bool has_local_letter(const xml::Event& e, char letter) {
  const std::string_view name = e.raw.substr(e.is_end() ? 2 : 1, e.name_length);
  return !name.empty() && name.back() == letter && (name.size() == 1 || name[name.size() - 2] == ':');
}

/// An empty-element tag written as the start tag of the same element.
void append_as_start_tag(std::string& out, const xml::Event& empty) { out += xml::as_start_tag(empty.raw); }

void append_end_tag(std::string& out, std::string_view name) {
  out += "</";
  out += name;
  out += '>';
}

/// The run enclosing the events read so far, as text written into its text
/// elements needs it: the run's name and its properties element as read, so
/// that a line break can close the run and open a like one.
class RunContext {
 public:
  explicit RunContext(std::string_view input) : input_(input) {}

  /// Called with every event right after it is read; `depth` is the
  /// reader's depth then.
  void observe(const xml::Event& e, size_t depth) {
    if (e.is_start() && has_local_letter(e, 'r')) {
      run_name_ = e.name();
      run_depth_ = depth;
      properties_ = {};
      properties_begin_ = kNone;
    } else if (run_depth_ == 0) {
      return;
    } else if (e.is_end() && depth < run_depth_) {
      run_depth_ = 0;
    } else if (is_run_child(e, depth) && e.local_name() == "rPr") {
      if (e.is_empty()) {
        properties_ = e.raw;
      } else {
        properties_begin_ = e.offset;
      }
    } else if (e.is_end() && depth == run_depth_ && properties_begin_ != kNone) {
      properties_ = input_.substr(properties_begin_, e.offset + e.raw.size() - properties_begin_);
      properties_begin_ = kNone;
    }
  }

  /// True when the start or empty-element tag just observed at `depth` is a
  /// direct child of the open run.
  bool is_run_child(const xml::Event& e, size_t depth) const {
    if (run_depth_ == 0) return false;
    return (e.is_start() && depth == run_depth_ + 1) || (e.is_empty() && depth == run_depth_);
  }

  /// How text written into the text element `text_tag` (just observed at
  /// `depth`) breaks lines: null when the element is not a run's direct
  /// child, so a line break cannot be written there.
  const RunSplit* split_for(const xml::Event& text_tag, size_t depth) {
    if (!is_run_child(text_tag, depth)) return nullptr;
    split_ = RunSplit{run_name_, text_tag.name(), properties_};
    return &split_;
  }

  std::string_view run_name() const { return run_name_; }
  std::string_view properties() const { return properties_; }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  std::string_view input_;
  std::string_view run_name_;
  size_t run_depth_ = 0;  // the reader's depth inside the open run; 0 when none is open
  std::string_view properties_;
  size_t properties_begin_ = kNone;  // offset of an open rPr start tag
  RunSplit split_;
};

/// A text element named after the run ("a:t" in "a:r", "t" in "r")
/// holding `replacement`.
void write_run_text_element(std::string& out, std::string_view run_name, std::string_view properties,
                            std::string_view replacement) {
  const size_t colon = run_name.rfind(':');
  std::string text_name(colon == std::string_view::npos ? std::string_view() : run_name.substr(0, colon + 1));
  text_name += 't';
  const RunSplit split{run_name, text_name, properties};
  out += '<';
  out += text_name;
  out += '>';
  append_run_text(out, replacement, &split);
  append_end_tag(out, text_name);
}

bool opens_text(const xml::Event& e) { return e.is_start() && has_local_letter(e, 't'); }
bool closes_text(const xml::Event& e) { return e.is_end() && has_local_letter(e, 't'); }

void require_utf8_text(const xml::Event& text) {
  if (!xml::is_valid_utf8(text.raw)) {
    throw_xml_text_decode("text at byte " + std::to_string(text.offset) + " is not valid UTF-8");
  }
}

/// True when `search` can occur in the line-end normalised form of a text
/// only where it occurs in the text's own bytes: when it holds no line end.
bool found_as_written(std::string_view search) { return search.find_first_of("\r\n") == std::string_view::npos; }

/// One character-data segment of a text element with every occurrence of
/// `search` replaced, appended to `out` after `before` (the input since the
/// last segment written); nothing is appended when there is none. The
/// segment is searched as an XML reader sees it (its line ends normalised; a
/// Text event holds no references), and when something was replaced the
/// whole segment is written escaped: text kept from the part is escaped like
/// the replacement, so their join can never form markup such as "]]>", and
/// nothing is escaped twice. Returns the number of occurrences.
uint64_t replace_in_segment(std::string& out, std::string_view before, const xml::Event& text,
                            std::string_view search, std::string_view replacement, const RunSplit* split) {
  require_utf8_text(text);
  if (found_as_written(search) && text.raw.find(search) == std::string_view::npos) return 0;
  std::string normalized;
  std::string_view rest = text.raw;
  if (rest.find('\r') != std::string_view::npos) rest = normalized = xml::normalize_line_ends(text.raw);
  size_t at = rest.find(search);
  if (at == std::string_view::npos) return 0;
  out += before;
  uint64_t found = 0;
  for (; at != std::string_view::npos; at = rest.find(search)) {
    xml::append_escaped(out, rest.substr(0, at));
    append_run_text(out, replacement, split);
    rest.remove_prefix(at + search.size());
    ++found;
  }
  xml::append_escaped(out, rest);
  return found;
}

/// Reads the whole of `xml` as replace_text_nodes does, failing where it
/// would, for a slide where nothing can be replaced.
void check_text_nodes(std::string_view xml) {
  xml::Reader reader(xml);
  bool in_text = false;
  for (xml::Event e = reader.next(); e.kind != xml::EventKind::Eof; e = reader.next()) {
    if (e.kind == xml::EventKind::Text) {
      if (in_text) require_utf8_text(e);
    } else if (opens_text(e)) {
      in_text = true;
    } else if (closes_text(e)) {
      in_text = false;
    }
  }
}

}  // namespace

SlideXmlEdit replace_text_nodes(std::string_view xml, std::string_view search, std::string_view replacement) {
  SlideXmlEdit edit;
  if (search.empty() || (found_as_written(search) && xml.find(search) == std::string_view::npos)) {
    if (!search.empty()) check_text_nodes(xml);
    edit.xml = xml;
    return edit;
  }
  edit.xml.reserve(xml.size());
  xml::Reader reader(xml);
  RunContext runs(xml);
  bool in_text = false;
  const RunSplit* split = nullptr;
  // The events cover the input without a gap, so what no replacement touches is
  // copied in whole stretches: the input before `copied` is in the output.
  size_t copied = 0;
  for (xml::Event e = reader.next(); e.kind != xml::EventKind::Eof; e = reader.next()) {
    runs.observe(e, reader.depth());
    if (opens_text(e)) {
      in_text = true;
      split = runs.split_for(e, reader.depth());
    } else if (closes_text(e)) {
      in_text = false;
    } else if (in_text && e.kind == xml::EventKind::Text) {
      const uint64_t found =
          replace_in_segment(edit.xml, xml.substr(copied, e.offset - copied), e, search, replacement, split);
      if (found != 0) {
        edit.count += found;
        copied = e.offset + e.raw.size();
      }
    }
  }
  edit.xml.append(xml.substr(copied));
  return edit;
}

SlideXmlEdit set_shape_text_at_index_in_slide(std::string_view xml, uint64_t shape_index,
                                              std::string_view replacement) {
  SlideXmlEdit edit;
  edit.xml.reserve(xml.size() + replacement.size());
  xml::Reader reader(xml);
  uint64_t shapes = 0;
  bool in_target = false;
  // The events cover the input without a gap, so what lies outside the target's text
  // body is copied in whole stretches: the input before `copied` is in the output.
  size_t copied = 0;
  for (xml::Event e = reader.next(); e.kind != xml::EventKind::Eof; e = reader.next()) {
    if (is_start_of(e, "sp")) {
      in_target = shapes++ == shape_index;
    } else if (is_end_of(e, "sp")) {
      in_target = false;
    }
    if (in_target && is_start_of(e, "txBody")) {
      edit.xml.append(xml.substr(copied, reader.position() - copied));
      edit.count += rewrite_text_body_content(reader, edit.xml, replacement);
      copied = reader.position();
    }
  }
  edit.xml.append(xml.substr(copied, reader.position() - copied));
  return edit;
}

uint64_t rewrite_text_body_content(xml::Reader& reader, std::string& out, std::string_view replacement) {
  const size_t body_depth = reader.depth();
  uint64_t removed = 0;
  // The input ending anywhere inside the body, a paragraph being skipped
  // included, is this one failure (checked before the reader would report the
  // elements left open).
  auto next = [&reader] {
    if (reader.at_end()) throw_xml_text_decode("unexpected end of XML while rewriting text body");
    return reader.next();
  };
  for (;;) {
    const xml::Event e = next();
    if (e.is_tag() && e.local_name() == "p") {
      for (size_t depth = e.is_start() ? 1 : 0; depth > 0;) {
        const xml::Event inner = next();
        if (inner.is_start()) ++depth;
        if (inner.is_end()) --depth;
      }
      ++removed;
    } else if (e.is_end() && reader.depth() < body_depth) {
      append_replacement_paragraphs(out, replacement);
      out += e.raw;
      return removed == 0 ? 1 : removed;
    } else {
      out += e.raw;
    }
  }
}

// The paragraph's text elements lose their old text: its first character
// data (text or CDATA) is replaced, later ones and every entity or character
// reference among them are dropped, so the paragraph holds exactly the
// replacement. A paragraph without character data is written back as read.
SlideXmlEdit set_shape_paragraph_text_at_index_in_slide(std::string_view xml, uint64_t shape_index,
                                                        uint64_t paragraph_index, std::string_view replacement) {
  SlideXmlEdit edit;
  edit.xml.reserve(xml.size() + replacement.size());
  xml::Reader reader(xml);
  RunContext runs(xml);
  uint64_t shapes = 0;
  uint64_t paragraphs = 0;
  bool in_shape = false;
  bool in_paragraph = false;
  bool in_text = false;
  bool written = false;
  size_t paragraph_out = 0;    // where the target paragraph begins in the output
  size_t paragraph_begin = 0;  // and in the input
  const RunSplit* split = nullptr;
  for (xml::Event e = reader.next(); e.kind != xml::EventKind::Eof; e = reader.next()) {
    runs.observe(e, reader.depth());
    if (is_start_of(e, "sp")) {
      in_shape = shapes++ == shape_index;
      paragraphs = 0;
    } else if (is_end_of(e, "sp")) {
      in_shape = false;
    } else if (in_shape && is_start_of(e, "p")) {
      in_paragraph = paragraphs++ == paragraph_index;
      written = false;
      paragraph_out = edit.xml.size();
      paragraph_begin = e.offset;
    } else if (in_paragraph && is_end_of(e, "p")) {
      in_paragraph = false;
      if (!written) {
        edit.xml.resize(paragraph_out);
        edit.xml += xml.substr(paragraph_begin, e.offset + e.raw.size() - paragraph_begin);
        continue;
      }
    } else if (in_paragraph && is_start_of(e, "t")) {
      in_text = true;
      split = runs.split_for(e, reader.depth());
    } else if (is_end_of(e, "t")) {
      in_text = false;
    } else if (in_paragraph && in_text && is_character_data(e)) {
      ++edit.count;
      if (!written) append_run_text(edit.xml, replacement, split);
      written = true;
      continue;
    } else if (in_paragraph && in_text && e.kind == xml::EventKind::Reference) {
      continue;
    }
    edit.xml += e.raw;
  }
  return edit;
}

SlideXmlEdit replace_text_run_at_index_in_slide(std::string_view xml, uint64_t run_index,
                                                std::string_view replacement) {
  SlideXmlEdit edit;
  edit.xml.reserve(xml.size() + replacement.size());
  xml::Reader reader(xml);
  uint64_t runs = 0;
  for (xml::Event e = reader.next(); e.kind != xml::EventKind::Eof; e = reader.next()) {
    if (e.is_tag() && e.local_name() == "r" && runs++ == run_index) {
      edit.count = 1;
      if (e.is_empty()) {
        write_text_only_run(edit.xml, e, replacement);
      } else {
        edit.xml += e.raw;
        write_replaced_run_body(reader, edit.xml, xml, e, replacement);
      }
      continue;
    }
    edit.xml += e.raw;
  }
  return edit;
}

void write_replaced_run_body(xml::Reader& reader, std::string& out, std::string_view input,
                             const xml::Event& run_start, std::string_view replacement) {
  RunContext run(input);
  run.observe(run_start, reader.depth());
  const size_t run_depth = reader.depth();
  bool in_text = false;
  bool written = false;
  const RunSplit* split = nullptr;
  for (xml::Event e = reader.next(); e.kind != xml::EventKind::Eof; e = reader.next()) {
    const size_t depth = reader.depth();
    const bool text_child = !written && e.local_name() == "t" && run.is_run_child(e, depth);
    run.observe(e, depth);
    if (text_child && e.is_start()) {
      in_text = true;
      split = run.split_for(e, depth);
    } else if (text_child) {  // an empty text element
      append_as_start_tag(out, e);
      append_run_text(out, replacement, run.split_for(e, depth));
      append_end_tag(out, e.name());
      written = true;
      continue;
    } else if (in_text && e.is_end() && depth == run_depth) {
      append_run_text(out, replacement, split);
      in_text = false;
      written = true;
    } else if (in_text && (is_character_data(e) || e.kind == xml::EventKind::Reference)) {
      continue;  // the old text
    } else if (e.is_end() && depth < run_depth) {
      if (!written) write_run_text_element(out, run.run_name(), run.properties(), replacement);
      out += e.raw;
      return;
    }
    out += e.raw;
  }
}

void write_text_only_run(std::string& out, const xml::Event& run_tag, std::string_view replacement) {
  append_as_start_tag(out, run_tag);
  write_run_text_element(out, run_tag.name(), {}, replacement);
  append_end_tag(out, run_tag.name());
}

}  // namespace velmora::text
