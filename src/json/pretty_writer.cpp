// pretty_writer.cpp - two-space pretty JSON output.
#include "json/pretty_writer.h"

#include <algorithm>
#include <array>
#include <charconv>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora::json {

namespace {

// What each byte becomes inside a JSON string: 0 for itself, 1 for \u00xx,
// else the letter after the reverse solidus.
constexpr std::array<char, 256> kEscapes = [] {
  std::array<char, 256> table{};
  for (size_t c = 0; c < 0x20; ++c) table[c] = 1;
  table['"'] = '"';
  table['\\'] = '\\';
  table['\n'] = 'n';
  table['\r'] = 'r';
  table['\t'] = 't';
  table['\b'] = 'b';
  table['\f'] = 'f';
  return table;
}();

// A line feed and enough spaces for the indentation of most documents: the
// indentation is a slice of it.
constexpr size_t kIndentSpaces = 128;
constexpr std::array<char, kIndentSpaces + 1> kNewlineIndent = [] {
  std::array<char, kIndentSpaces + 1> line{};
  line[0] = '\n';
  for (size_t i = 1; i < line.size(); ++i) line[i] = ' ';
  return line;
}();

// Most results are a few kilobytes; a summary is hundreds. Growing from a
// reserved start saves the first doublings.
constexpr size_t kInitialCapacity = size_t{1} << 14;

// The length of the longest prefix of `text` that a JSON string holds as it is.
size_t plain_prefix(std::string_view text) {
  const char* const data = text.data();
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: a control (at most 0x1F), a quote or a reverse solidus stops it.
  const __m128i controls = _mm_set1_epi8(0x1F);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i solidus = _mm_set1_epi8('\\');
  for (; i + 16 <= text.size(); i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(block, controls), controls),
                                       _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, solidus)));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  while (i < text.size() && kEscapes[static_cast<unsigned char>(data[i])] == 0) ++i;
  return i;
}

}  // namespace

void write_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  const char* const data = text.data();
  size_t run_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char escape = kEscapes[static_cast<unsigned char>(data[i])];
    if (escape == 0) continue;
    out.append(data + run_start, i - run_start);
    run_start = i + 1;
    if (escape == 1) {
      const unsigned char c = static_cast<unsigned char>(data[i]);
      const char code[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(code, sizeof code);
    } else {
      const char pair[2] = {'\\', escape};
      out.append(pair, sizeof pair);
    }
  }
  out.append(data + run_start, text.size() - run_start);
  out += '"';
}

PrettyWriter::PrettyWriter() { out_.resize(kInitialCapacity); }

PrettyWriter::PrettyWriter(size_t base_depth) : base_depth_(base_depth) { out_.resize(kInitialCapacity); }

void PrettyWriter::grow(size_t size) { out_.resize(std::max(2 * out_.size(), length_ + size)); }

void PrettyWriter::put_string(std::string_view text) {
  const size_t plain = plain_prefix(text);
  if (plain == text.size()) {
    char* at = room(text.size() + 2);
    at[0] = '"';
    std::memcpy(at + 1, text.data(), text.size());
    at[text.size() + 1] = '"';
    length_ += text.size() + 2;
    return;
  }
  std::string escaped;
  write_string(escaped, text);
  put(escaped.data(), escaped.size());
}

void PrettyWriter::newline_indent(size_t depth) {
  const size_t spaces = (base_depth_ + depth) * 2;
  if (spaces <= kIndentSpaces) {
    put(kNewlineIndent.data(), spaces + 1);
    return;
  }
  put('\n');
  std::memset(room(spaces), ' ', spaces);
  length_ += spaces;
}

void PrettyWriter::separate() {
  if (counts_.back()++ != 0) put(',');
  newline_indent(counts_.size());
}

void PrettyWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (counts_.empty()) return;  // the document's root value
  separate();
}

PrettyWriter& PrettyWriter::key(std::string_view name) {
  separate();
  put_string(name);
  put(": ", 2);
  after_key_ = true;
  return *this;
}

void PrettyWriter::open(char bracket) {
  before_value();
  put(bracket);
  counts_.push_back(0);
}

void PrettyWriter::close(char bracket) {
  const bool empty = counts_.back() == 0;
  counts_.pop_back();
  if (!empty) newline_indent(counts_.size());
  put(bracket);
}

void PrettyWriter::begin_object() { open('{'); }
void PrettyWriter::end_object() { close('}'); }
void PrettyWriter::begin_array() { open('['); }
void PrettyWriter::end_array() { close(']'); }

void PrettyWriter::value(std::string_view text) {
  before_value();
  put_string(text);
}

void PrettyWriter::value(uint64_t number) {
  before_value();
  char* const at = room(24);
  length_ += static_cast<size_t>(std::to_chars(at, at + 24, number).ptr - at);
}

void PrettyWriter::value(int64_t number) {
  before_value();
  char* const at = room(24);
  length_ += static_cast<size_t>(std::to_chars(at, at + 24, number).ptr - at);
}

void PrettyWriter::value(bool flag) {
  before_value();
  if (flag) {
    put("true", 4);
  } else {
    put("false", 5);
  }
}

void PrettyWriter::null() {
  before_value();
  put("null", 4);
}

}  // namespace velmora::json
