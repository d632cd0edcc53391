// xml_chars.cpp - checks that caller text holds only characters an XML part can carry.
#include "text/xml_chars.h"

#include <cstdint>
#include <cstdio>

#include "error.h"

namespace velmora::text {

namespace {

bool is_xml_char(char32_t c) noexcept {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Decodes one UTF-8 sequence at `i`, advancing it; U+FFFD for a malformed one
// (U+FFFD is writable, so malformed input is reported by the caller's own
// UTF-8 check, not here).
char32_t next_code_point(std::string_view s, size_t& i) noexcept {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return s[i++];
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length == 1 || i + length > s.size()) {
    ++i;
    return 0xFFFD;
  }
  char32_t c = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  i += length;
  return c;
}

}  // namespace

std::optional<char32_t> first_unwritable_char(std::string_view text, bool allow_line_break) noexcept {
  for (size_t i = 0; i < text.size();) {
    // Fast path: printable ASCII and the three writable controls.
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b >= 0x20 && b < 0x80) {
      ++i;
      continue;
    }
    const char32_t c = next_code_point(text, i);
    if (c == 0xB && allow_line_break) continue;
    if (!is_xml_char(c)) return c;
  }
  return std::nullopt;
}

std::string code_point_name(char32_t code_point) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(code_point));
  return buffer;
}

void check_writable_text(std::string_view text, std::string_view what, bool allow_line_break) {
  if (const auto c = first_unwritable_char(text, allow_line_break)) {
    throw_invalid_input(std::string(what) + " holds " + code_point_name(*c) + ", a character XML cannot carry");
  }
}

}  // namespace velmora::text
