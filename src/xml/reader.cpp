// reader.cpp - pull tokenizer: one small scanner per construct.
#include "xml/reader.h"

#include <array>
#include <bit>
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
};

constexpr ByteSet kEndNameEnd(" \t\n\r><");  // ends the name of an end tag

/// The first position at or after `from` whose byte is in `stops`; `text.size()` when none is.
size_t scan_to(std::string_view text, size_t from, const ByteSet& stops) noexcept {
  while (from < text.size() && !stops[text[from]]) ++from;
  return from;
}

/// scan_to for the bytes `Stops`, sixteen bytes at a time where the input has them.
template <char... Stops>
size_t scan_for(std::string_view text, size_t from) noexcept {
#if defined(__SSE2__)
  for (; from + 16 <= text.size(); from += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + from));
    __m128i hits = _mm_setzero_si128();
    ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, _mm_set1_epi8(Stops)))), ...);
    if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0) {
      return from + static_cast<size_t>(std::countr_zero(mask));
    }
  }
#endif
  while (from < text.size() && ((text[from] != Stops) && ...)) ++from;
  return from;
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
Event Reader::text() {
  const char* const data = input_.data();
  const auto* markup = static_cast<const char*>(std::memchr(data + pos_, '<', input_.size() - pos_));
  size_t end = markup == nullptr ? input_.size() : static_cast<size_t>(markup - data);
  if (const auto* amp = static_cast<const char*>(std::memchr(data + pos_, '&', end - pos_))) {
    end = static_cast<size_t>(amp - data);
  }
  return emit(EventKind::Text, end);
}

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
  // The bytes that end the name of a start tag.
  size_t i = scan_for<' ', '\t', '\n', '\r', '/', '>', '<'>(input_, pos_ + 1);
  const size_t name_length = i - pos_ - 1;
  if (name_length == 0) fail({"stray `<`", at_offset(at(pos_)), ": expected a tag name"});
  const std::string_view name = input_.substr(pos_ + 1, name_length);
  // Outside quotes only a quote, `<` and `>` matter; inside, only the closing quote.
  char quote = 0;
  while ((i = scan_for<'"', '\'', '<', '>'>(input_, i)) < input_.size()) {
    const char c = input_[i];
    if (c == '>') break;
    if (c == '<') {
      fail({"unexpected `<` inside start tag <", name, ">", at_offset(at(i)), " (tag opened at offset ",
            std::to_string(at(pos_)), ")"});
    }
    const size_t close = c == '"' ? scan_for<'"'>(input_, i + 1) : scan_for<'\''>(input_, i + 1);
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
  // The name is most often the open element's, which holds no byte that ends a name: it ends
  // where that name does when a byte that ends a name follows.
  size_t i = pos_ + 2;
  if (const std::string_view open = open_.empty() ? std::string_view() : open_.back().name;
      !open.empty() && input_.substr(i, open.size()) == open && i + open.size() < input_.size() &&
      kEndNameEnd[input_[i + open.size()]]) {
    i += open.size();
  } else {
    i = scan_to(input_, i, kEndNameEnd);
  }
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
