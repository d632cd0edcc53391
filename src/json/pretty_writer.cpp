// pretty_writer.cpp - two-space pretty JSON output.
#include "json/pretty_writer.h"

#include <array>
#include <charconv>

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

PrettyWriter::PrettyWriter() { out_.reserve(kInitialCapacity); }

PrettyWriter::PrettyWriter(size_t base_depth) : base_depth_(base_depth) { out_.reserve(kInitialCapacity); }

void PrettyWriter::newline_indent(size_t depth) {
  const size_t spaces = (base_depth_ + depth) * 2;
  if (spaces <= kIndentSpaces) {
    out_.append(kNewlineIndent.data(), spaces + 1);
    return;
  }
  out_ += '\n';
  out_.append(spaces, ' ');
}

void PrettyWriter::separate() {
  if (counts_.back()++ != 0) out_ += ',';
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
  write_string(out_, name);
  out_.append(": ", 2);
  after_key_ = true;
  return *this;
}

void PrettyWriter::open(char bracket) {
  before_value();
  out_ += bracket;
  counts_.push_back(0);
}

void PrettyWriter::close(char bracket) {
  const bool empty = counts_.back() == 0;
  counts_.pop_back();
  if (!empty) newline_indent(counts_.size());
  out_ += bracket;
}

void PrettyWriter::begin_object() { open('{'); }
void PrettyWriter::end_object() { close('}'); }
void PrettyWriter::begin_array() { open('['); }
void PrettyWriter::end_array() { close(']'); }

void PrettyWriter::value(std::string_view text) {
  before_value();
  write_string(out_, text);
}

void PrettyWriter::value(uint64_t number) {
  before_value();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, number);
  out_.append(buf, res.ptr);
}

void PrettyWriter::value(int64_t number) {
  before_value();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, number);
  out_.append(buf, res.ptr);
}

void PrettyWriter::value(bool flag) {
  before_value();
  if (flag) {
    out_.append("true", 4);
  } else {
    out_.append("false", 5);
  }
}

void PrettyWriter::null() {
  before_value();
  out_.append("null", 4);
}

}  // namespace velmora::json
