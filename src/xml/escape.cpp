// escape.cpp - escaping, unescaping and decoding of text and reference events.
#include "xml/escape.h"

#include <cstdint>

#include "xml/utf8.h"

namespace velmora::xml {
namespace {

/// The character of a predefined entity name, or 0.
char predefined_entity(std::string_view name) noexcept {
  // Names outside these five return 0, which callers test as false.
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "amp") return '&';
  if (name == "quot") return '"';
  if (name == "apos") return '\'';
  return 0;
}

int digit_value(char c, unsigned base) noexcept {
  // In base 10, hex letters return -1, so "#1a" is rejected.
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class Apostrophe { Kept, AsEntity };
enum class Blanks { Raw, AsReferences };

// The one escaping loop behind the public writers.
template <Apostrophe apostrophe, Blanks blanks>
void append_with(std::string& out, std::string_view text) {
  // Runs of bytes that need no escaping are copied with one append each, just before the next
  // entity or at the end.
  size_t plain = 0;  // start of the run of bytes not yet written
  for (size_t i = 0; i < text.size(); ++i) {
    std::string_view entity;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'':
        if (apostrophe == Apostrophe::AsEntity) entity = "&apos;";
        break;
      // A carriage return is always escaped, because a literal CR would be turned into a newline
      // when the XML is read back.
      case '\r': entity = "&#13;"; break;
      case '\n':
        // In attribute mode, newlines and tabs become references, because XML reads literal ones
        // in an attribute as spaces.
        if (blanks == Blanks::AsReferences) entity = "&#10;";
        break;
      case '\t':
        if (blanks == Blanks::AsReferences) entity = "&#9;";
        break;
      default: break;
    }
    if (entity.empty()) continue;
    out.append(text, plain, i - plain);
    out += entity;
    plain = i + 1;
  }
  out.append(text, plain);
}

}  // namespace

std::string xml_attr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The apostrophe stays raw, which is fine inside double quotes. For example, "a'b\n" gives
  // "a'b&#10;".
  append_with<Apostrophe::Kept, Blanks::AsReferences>(out, text);
  return out;
}

void append_escaped(std::string& out, std::string_view text) {
  append_with<Apostrophe::AsEntity, Blanks::Raw>(out, text);
}

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

void append_escaped_attribute(std::string& out, std::string_view text) {
  append_with<Apostrophe::AsEntity, Blanks::AsReferences>(out, text);
}

std::string xml_escape_attribute(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped_attribute(out, text);
  return out;
}

std::string normalize_line_ends(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  // Copied in stretches between carriage returns; most text has none.
  size_t from = 0;
  for (size_t cr = raw.find('\r'); cr != std::string_view::npos; cr = raw.find('\r', from)) {
    out.append(raw, from, cr - from);
    out += '\n';
    // CRLF becomes one newline, and a lone CR becomes a newline too. For example, "a\r\nb\rc"
    // gives "a\nb\nc".
    from = cr + 1 < raw.size() && raw[cr + 1] == '\n' ? cr + 2 : cr + 1;
  }
  out.append(raw, from);
  return out;
}

std::optional<char32_t> decode_char_ref(std::string_view name) noexcept {
  if (!name.starts_with('#')) return std::nullopt;
  name.remove_prefix(1);
  unsigned base = 10;
  // Only a lowercase 'x' starts hex. In "#X41", the 'X' then fails as a digit.
  if (name.starts_with('x')) {
    base = 16;
    name.remove_prefix(1);
  }
  if (name.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : name) {
    const int digit = digit_value(c, base);
    if (digit < 0) return std::nullopt;
    value = value * base + static_cast<uint32_t>(digit);
    // The value is checked after each digit, so it never exceeds 0x10FFFF × 16 and cannot overflow
    // 32 bits.
    if (value > 0x10FFFF) return std::nullopt;
  }
  // NUL and surrogate code points are rejected. For example, "#x41" gives 'A'.
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

std::optional<std::string> unescape(std::string_view raw) {
  // The whole input is checked as UTF-8 before any decoding.
  if (!is_valid_utf8(raw)) return std::nullopt;
  std::string out;
  out.reserve(raw.size());
  size_t pos = 0;
  for (size_t amp = raw.find('&'); amp != std::string_view::npos; amp = raw.find('&', pos)) {
    out.append(raw, pos, amp - pos);
    const size_t semi = raw.find(';', amp + 1);
    // An '&' with no ';' after it, or an unknown name such as "nbsp", makes the whole result
    // absent.
    if (semi == std::string_view::npos) return std::nullopt;
    const std::string_view name = raw.substr(amp + 1, semi - amp - 1);
    if (const char c = predefined_entity(name)) {
      out += c;
    } else if (const auto code_point = decode_char_ref(name)) {
      append_utf8(out, *code_point);
    } else {
      return std::nullopt;
    }
    pos = semi + 1;
  }
  out.append(raw, pos);
  return out;
}

std::optional<std::string> xml_text_content(const Event& text_event) {
  const std::string_view text = text_event.content();
  // Empty text gives absent, the same as invalid UTF-8.
  if (text.empty() || !is_valid_utf8(text)) return std::nullopt;
  return normalize_line_ends(text);
}

std::optional<std::string> xml_reference_content(const Event& reference_event) {
  const std::string_view name = reference_event.name();
  if (name.empty() || !is_valid_utf8(name)) return std::nullopt;
  if (const char c = predefined_entity(name)) return std::string(1, c);
  std::string out;
  if (const auto code_point = decode_char_ref(name)) {
    append_utf8(out, *code_point);
  } else {
    // Unlike `unescape`, an unknown entity does not fail. It is rebuilt as "&name;" and passed
    // through.
    out += '&';
    out += name;
    out += ';';
  }
  return out;
}

}  // namespace velmora::xml
