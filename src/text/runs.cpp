// runs.cpp - the one writer of caller text into DrawingML: runs, line breaks and paragraphs.
#include "text/runs.h"

#include "error.h"
#include "text/xml_chars.h"
#include "xml/escape.h"

namespace velmora::text {

namespace {

// Caller text marks a line break with U+000B (vertical tab); a line feed separates paragraphs
// instead.
constexpr char kLineBreak = '\v';

void check(std::string_view text) { check_writable_text(text, "text"); }

std::string_view prefix_of(std::string_view qualified_name) {
  // The qualified name is cut after its last colon, so the colon is kept: "a:r" gives "a:" and "r"
  // gives "".
  const size_t colon = qualified_name.rfind(':');
  return colon == std::string_view::npos ? std::string_view() : qualified_name.substr(0, colon + 1);
}

// Escaped pieces of `text` between line breaks, with `between` written at each break.
template <class Between>
void append_broken(std::string& out, std::string_view text, Between between) {
  for (;;) {
    // substr(0, npos) takes the rest of the text, so the last piece needs no special case. For
    // example, "ab\vcd" writes "ab", calls between, then writes "cd". Consecutive breaks give
    // empty pieces.
    const size_t brk = text.find(kLineBreak);
    xml::append_escaped(out, text.substr(0, brk));
    if (brk == std::string_view::npos) return;
    between();
    text.remove_prefix(brk + 1);
  }
}

}  // namespace

void append_text_run(std::string& out, std::string_view text) {
  check(text);
  out += "<a:r><a:t>";
  // For example, "x\vy" becomes "<a:r><a:t>x</a:t></a:r><a:br/><a:r><a:t>y</a:t></a:r>".
  append_broken(out, text, [&] { out += "</a:t></a:r><a:br/><a:r><a:t>"; });
  out += "</a:t></a:r>";
}

void append_replacement_paragraphs(std::string& out, std::string_view text) {
  for (;;) {
    // For example, "a\nb" gives two paragraphs; "a\n" also gives two, the second holding an empty
    // run.
    const size_t line_end = text.find('\n');
    out += "<a:p>";
    append_text_run(out, text.substr(0, line_end));
    out += "</a:p>";
    if (line_end == std::string_view::npos) return;
    text.remove_prefix(line_end + 1);
  }
}

std::string replacement_paragraphs_xml(std::string_view text) {
  std::string out;
  // The reserve is only a first capacity; the escapes and tags grow the string past it.
  out.reserve(text.size() + 32);
  append_replacement_paragraphs(out, text);
  return out;
}

void append_run_text(std::string& out, std::string_view text, const RunSplit* split) {
  check(text);
  if (split == nullptr) {
    // A text element outside a run cannot be split into runs, so a break there is refused rather
    // than written.
    if (text.find(kLineBreak) != std::string_view::npos) {
      throw_invalid_input("a line break (U+000B) cannot be written inside text that is not a run's, such as a field's");
    }
    xml::append_escaped(out, text);
    return;
  }
  // For example, with run "a:r", text "a:t" and properties "<a:rPr b=\"1\"/>", each break writes
  // "</a:t></a:r><a:br/><a:r><a:rPr b=\"1\"/><a:t>". The new run therefore repeats the old run's
  // formatting.
  append_broken(out, text, [&] {
    out += "</";
    out += split->text_name;
    out += "></";
    out += split->run_name;
    out += "><";
    out += prefix_of(split->run_name);
    out += "br/><";
    out += split->run_name;
    out += '>';
    out += split->properties;
    out += '<';
    out += split->text_name;
    out += '>';
  });
}

}  // namespace velmora::text
