// reader.cpp - pull tokenizer: one small scanner per construct.
#include "xml/reader.h"

#include <array>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "error.h"
#include "xml/concat.h"

namespace velmora::xml {
namespace {

bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/// A table of the bytes in `stops`, so that a scan tests each byte with one load.
struct ByteSet {
  std::array<bool, 256> has{};
  constexpr explicit ByteSet(std::string_view stops) {
    for (const char c : stops) has[static_cast<unsigned char>(c)] = true;
  }
  bool operator[](char c) const noexcept { return has[static_cast<unsigned char>(c)]; }
  /// True when no byte above `highest` is in the set.
  constexpr bool all_at_most(unsigned char highest) const {
    for (size_t c = highest + 1U; c < has.size(); ++c) {
      if (has[c]) return false;
    }
    return true;
  }
};

constexpr ByteSet kStartNameEnd(" \t\n\r/><");  // ends the name of a start tag
constexpr ByteSet kEndNameEnd(" \t\n\r><");     // ends the name of an end tag
static_assert(kStartNameEnd.all_at_most('>') && kEndNameEnd.all_at_most('>'),
              "scan_to_name_end looks at low bytes only");

/// The first position at or after `from` whose byte is in `stops`; `text.size()` when none is.
size_t scan_to(std::string_view text, size_t from, const ByteSet& stops) noexcept {
  while (from < text.size() && !stops[text[from]]) ++from;
  return from;
}

#if defined(__SSE2__)
/// A bit per byte of the sixteen at `data` that equals `c`.
unsigned bytes_equal(__m128i block, char c) noexcept {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(c))));
}

__m128i load16(const char* data) noexcept { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data)); }
#endif

/// scan_to for the end of a tag name (kStartNameEnd, kEndNameEnd: bytes no higher than '>').
/// Sixteen bytes at a time, only the bytes no higher than '>' (in a name, ':' and digits) looked
/// up in the set.
size_t scan_to_name_end(std::string_view text, size_t from, const ByteSet& stops) noexcept {
#if defined(__SSE2__)
  const __m128i highest = _mm_set1_epi8('>');
  for (; from + 16 <= text.size(); from += 16) {
    const __m128i block = load16(text.data() + from);
    for (unsigned low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(block, highest), highest)));
         low != 0; low &= low - 1) {
      const size_t at = from + static_cast<size_t>(__builtin_ctz(low));
      if (stops[text[at]]) return at;
    }
  }
#endif
  return scan_to(text, from, stops);
}

/// The first position at or after `from` whose byte is one of `Bytes`; `text.size()` when none
/// is. Sixteen bytes at a time: text and attribute lists run long between their stops.
template <char... Bytes>
size_t find_any(std::string_view text, size_t from) noexcept {
#if defined(__SSE2__)
  for (; from + 16 <= text.size(); from += 16) {
    const __m128i block = load16(text.data() + from);
    if (const unsigned found = (bytes_equal(block, Bytes) | ...); found != 0) {
      return from + static_cast<size_t>(__builtin_ctz(found));
    }
  }
#endif
  while (from < text.size() && ((text[from] != Bytes) && ...)) ++from;
  return from;
}

/// The first position at or after `from` whose byte is `c`; `text.size()` when none is. Most
/// attribute values are short: the first sixteen bytes are looked at without a call.
size_t find_byte(std::string_view text, size_t from, char c) noexcept {
#if defined(__SSE2__)
  if (from + 16 <= text.size()) {
    const unsigned found = bytes_equal(load16(text.data() + from), c);
    if (found != 0) return from + static_cast<size_t>(__builtin_ctz(found));
    from += 16;
  }
#endif
  if (from >= text.size()) return text.size();
  const auto* at = static_cast<const char*>(std::memchr(text.data() + from, c, text.size() - from));
  return at == nullptr ? text.size() : static_cast<size_t>(at - text.data());
}

/// True when `text` begins with `prefix`, ignoring ASCII case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) noexcept {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string at_offset(size_t offset) { return concat({" at offset ", std::to_string(offset)}); }
std::string opened_at(size_t offset) { return concat({" (opened at offset ", std::to_string(offset), ")"}); }

}  // namespace

void Reader::fail(std::initializer_list<std::string_view> message) {
  failed_ = true;
  throw_xml(concat(message));
}

Event Reader::emit(EventKind kind, size_t end, size_t name_length) {
  Event event{kind, input_.substr(pos_, end - pos_), at(pos_), name_length};
  pos_ = end;
  return event;
}

Event Reader::wait_for_input() {
  // The piece is about to go, so the open names move to kept_ (names kept earlier for
  // elements closed since are dropped).
  std::string kept;
  for (const Open& open : open_) kept += open.name;
  kept_ = std::move(kept);
  size_t start = 0;
  for (Open& open : open_) {
    open.name = std::string_view(kept_).substr(start, open.name.size());
    start += open.name.size();
  }
  needs_input_ = true;
  return Event{EventKind::Eof, input_.substr(pos_, 0), at(pos_)};
}

void Reader::refill(std::string_view xml, bool more_input) noexcept {
  base_ += pos_;
  input_ = xml;
  pos_ = 0;
  more_input_ = more_input;
  needs_input_ = false;
}

Event Reader::next() {
  if (failed_ || needs_input_) return Event{EventKind::Eof, {}, at(pos_)};
  if (pos_ >= input_.size()) {
    if (more_input_) return wait_for_input();
    if (!open_.empty()) {
      fail({"unexpected end of input: <", open_.back().name, "> not closed", opened_at(open_.back().offset)});
    }
    return Event{EventKind::Eof, input_.substr(input_.size()), at(input_.size())};
  }
  if (at(pos_) == 0 && input_.size() < 2 && more_input_) return wait_for_input();  // a byte order mark?
  if (at(pos_) == 0 && (input_.starts_with("\xFF\xFE") || input_.starts_with("\xFE\xFF"))) {
    fail({"UTF-16 input is not supported: byte order mark at offset 0"});
  }
  switch (input_[pos_]) {
    case '<': return markup();
    case '&': return reference();
    default: return text();
  }
}

// Text that runs to the end of a piece is delivered as far as it goes.
Event Reader::text() { return emit(EventKind::Text, find_any<'<', '&'>(input_, pos_)); }

Event Reader::reference() {
  size_t i = pos_ + 1;
  while (i < input_.size() && input_[i] != ';' && input_[i] != '<' && input_[i] != '&' && !is_blank(input_[i])) ++i;
  if (i >= input_.size() && more_input_) return wait_for_input();
  if (i >= input_.size() || input_[i] != ';') {
    fail({"reference not closed: `;` not found after `&`", at_offset(at(pos_))});
  }
  if (i == pos_ + 1) fail({"empty reference `&;`", at_offset(at(pos_))});
  return emit(EventKind::Reference, i + 1);
}

Event Reader::markup() {
  if (pos_ + 1 >= input_.size()) {
    if (more_input_) return wait_for_input();
    fail({"unexpected end of input after `<`", at_offset(at(pos_))});
  }
  const std::string_view rest = input_.substr(pos_);
  switch (rest[1]) {
    case '/': return end_tag();
    case '?': return processing_instruction();
    case '!': break;
    default: return start_tag();
  }
  if (rest.starts_with("<!--")) return comment();
  if (rest.starts_with("<![CDATA[")) return cdata();
  if (starts_with_nocase(rest, "<!DOCTYPE")) return doctype();
  for (std::string_view opener : {"<!--", "<![CDATA[", "<!DOCTYPE"}) {
    // `rest` cut short of an opener, in any letter case as DOCTYPE may be.
    if (rest.size() < opener.size() && starts_with_nocase(rest, opener.substr(0, rest.size()))) {
      if (more_input_) return wait_for_input();
      fail({"unexpected end of input in `", rest, "`", at_offset(at(pos_))});
    }
  }
  fail({"unknown markup `<!`", at_offset(at(pos_)), ": expected a comment, CDATA section or DOCTYPE"});
}

Event Reader::start_tag() {
  size_t i = scan_to_name_end(input_, pos_ + 1, kStartNameEnd);
  const size_t name_length = i - pos_ - 1;
  if (name_length == 0) fail({"stray `<`", at_offset(at(pos_)), ": expected a tag name"});
  const std::string_view name = input_.substr(pos_ + 1, name_length);
  // Outside quotes only a quote, `<` and `>` matter; inside, only the closing quote.
  char quote = 0;
  while ((i = find_any<'"', '\'', '<', '>'>(input_, i)) < input_.size()) {
    const char c = input_[i];
    if (c == '>') break;
    if (c == '<') {
      fail({"unexpected `<` inside start tag <", name, ">", at_offset(at(i)), " (tag opened at offset ",
            std::to_string(at(pos_)), ")"});
    }
    const size_t close = find_byte(input_, i + 1, c);
    if (close == input_.size()) {
      quote = c;
      i = input_.size();
      break;
    }
    i = close + 1;
  }
  if (i >= input_.size()) {
    if (more_input_) return wait_for_input();
    if (quote != 0) {
      fail({"attribute value not closed: `", std::string_view(&quote, 1), "` not found before end of input (in <", name,
            "> opened at offset ", std::to_string(at(pos_)), ")"});
    }
    fail({"start tag <", name, "> not closed: `>` not found before end of input", opened_at(at(pos_))});
  }
  if (input_[i - 1] == '/' && i - 1 > pos_ + name_length) return emit(EventKind::Empty, i + 1, name_length);
  open_.push_back({name, at(pos_)});
  return emit(EventKind::Start, i + 1, name_length);
}

Event Reader::end_tag() {
  // Most end tags are the innermost open name and ">" at once: a start tag's name holds no byte
  // that ends an end tag's name, so reading it as below would find the same.
  if (!open_.empty()) {
    const std::string_view expected = open_.back().name;
    const size_t close = pos_ + 2 + expected.size();
    if (close < input_.size() && input_[close] == '>') {
      size_t k = 0;
      while (k < expected.size() && input_[pos_ + 2 + k] == expected[k]) ++k;
      if (k == expected.size()) {
        open_.pop_back();
        return emit(EventKind::End, close + 1, expected.size());
      }
    }
  }
  size_t i = scan_to_name_end(input_, pos_ + 2, kEndNameEnd);
  const std::string_view name = input_.substr(pos_ + 2, i - pos_ - 2);
  while (i < input_.size() && is_blank(input_[i])) ++i;
  if (i >= input_.size()) {
    if (more_input_) return wait_for_input();
    fail({"end tag </", name, "> not closed: `>` not found before end of input", opened_at(at(pos_))});
  }
  if (input_[i] != '>') fail({"malformed end tag </", name, at_offset(at(pos_)), ": expected `>`"});
  if (open_.empty()) {
    fail({"unexpected end tag </", name, ">", at_offset(at(pos_)), ": no element is open"});
  }
  if (open_.back().name != name) {
    fail({"mismatched end tag: expected </", open_.back().name, ">, found </", name, ">", at_offset(at(pos_))});
  }
  open_.pop_back();
  return emit(EventKind::End, i + 1, name.size());
}

Event Reader::comment() {
  const size_t close = input_.find("-->", pos_ + 4);
  if (close == std::string_view::npos) {
    if (more_input_) return wait_for_input();
    fail({"comment not closed: `-->` not found before end of input", opened_at(at(pos_))});
  }
  return emit(EventKind::Comment, close + 3);
}

Event Reader::cdata() {
  const size_t close = input_.find("]]>", pos_ + 9);
  if (close == std::string_view::npos) {
    if (more_input_) return wait_for_input();
    fail({"CDATA not closed: `]]>` not found before end of input", opened_at(at(pos_))});
  }
  return emit(EventKind::CData, close + 3);
}

Event Reader::processing_instruction() {
  // "<?xml" followed by a blank or "?>" is the XML declaration; any other
  // target ("xml-stylesheet" included) is a processing instruction.
  const std::string_view target = input_.substr(pos_ + 2);
  const bool decl = target.starts_with("xml") && target.size() > 3 && (is_blank(target[3]) || target[3] == '?');
  const size_t close = input_.find("?>", pos_ + 2);
  if (close == std::string_view::npos) {
    if (more_input_) return wait_for_input();
    fail({decl ? "XML declaration" : "processing instruction", " not closed: `?>` not found before end of input",
          opened_at(at(pos_))});
  }
  return emit(decl ? EventKind::Decl : EventKind::PI, close + 2);
}

Event Reader::doctype() {
  // Quotes hide brackets and ">" (entity values, system ids); the internal
  // subset between "[" and "]" may hold declarations ending in ">" and
  // comments, which are skipped whole. Nothing is expanded.
  size_t depth = 0;
  char quote = 0;
  for (size_t i = pos_ + 9; i < input_.size(); ++i) {
    const char c = input_[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (depth > 0 && input_.substr(i).starts_with("<!--")) {
      const size_t close = input_.find("-->", i + 4);
      if (close == std::string_view::npos) break;
      i = close + 2;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++depth;
    } else if (c == ']') {
      if (depth > 0) --depth;
    } else if (c == '>' && depth == 0) {
      return emit(EventKind::DocType, i + 1);
    }
  }
  if (more_input_) return wait_for_input();
  fail({"DOCTYPE not closed: `>` not found before end of input", opened_at(at(pos_))});
}

}  // namespace velmora::xml
