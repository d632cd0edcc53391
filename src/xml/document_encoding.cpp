// document_encoding.cpp - byte-order marks, UTF-16 to UTF-8 and the declared encoding.
#include "xml/document_encoding.h"

#include <cstdint>

#include "xml/utf8.h"

namespace velmora::xml {
namespace {

bool starts_with_bytes(std::string_view bytes, std::string_view prefix) noexcept {
  // `substr` clamps to the input, so input shorter than the prefix simply compares unequal.
  return bytes.substr(0, prefix.size()) == prefix;
}

bool is_declaration_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool equals_ascii_lower(std::string_view text, std::string_view lower) noexcept {
  if (text.size() != lower.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only ASCII letters are folded, so `lower` must already be given in lower case.
    const char c = (text[i] >= 'A' && text[i] <= 'Z') ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// Where the value of the declaration's encoding pseudo-attribute lies: offset and length.
std::optional<std::pair<size_t, size_t>> encoding_value_span(std::string_view text) noexcept {
  // The character after "<?xml" must be a blank, so a processing instruction such as
  // "<?xml-stylesheet" is not taken for a declaration.
  if (!text.starts_with("<?xml") || text.size() < 6 || !is_declaration_space(text[5])) return std::nullopt;
  const size_t end = text.find("?>");
  if (end == std::string_view::npos) return std::nullopt;
  // Cutting the text at the first "?>" keeps the search from finding "encoding" in the document
  // body.
  const std::string_view declaration = text.substr(0, end);
  // Pseudo-attributes in order: version, encoding, standalone; "encoding" is found as a name
  // preceded by white space and followed by optional space and "=".
  for (size_t at = declaration.find("encoding"); at != std::string_view::npos;
       at = declaration.find("encoding", at + 1)) {
    // Index `at - 1` always exists, because the text begins with "<?xml". The check rejects
    // matches such as "xencoding".
    if (!is_declaration_space(declaration[at - 1])) continue;
    size_t i = at + 8;
    while (i < declaration.size() && is_declaration_space(declaration[i])) ++i;
    // A match that is not followed by '=' is skipped, and the search continues.
    if (i >= declaration.size() || declaration[i] != '=') continue;
    ++i;
    while (i < declaration.size() && is_declaration_space(declaration[i])) ++i;
    // Once "encoding=" is found, a missing quote ends the search with absent rather than trying
    // further matches.
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return std::nullopt;
    const char quote = declaration[i];
    const size_t close = declaration.find(quote, i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    // The span covers the value between the quotes. Its offsets also hold for the full text,
    // because the declaration begins at offset 0.
    return std::pair{i + 1, close - i - 1};
  }
  return std::nullopt;
}

}  // namespace

DocumentStart document_start(std::string_view bytes) noexcept {
  // The UTF-8 mark is tested first. The UTF-16 marks need only two bytes.
  if (starts_with_bytes(bytes, "\xEF\xBB\xBF")) return DocumentStart::Utf8Bom;
  if (starts_with_bytes(bytes, "\xFF\xFE")) return DocumentStart::Utf16LeBom;
  if (starts_with_bytes(bytes, "\xFE\xFF")) return DocumentStart::Utf16BeBom;
  // The explicit length of 4 keeps the embedded NUL bytes in the pattern.
  if (starts_with_bytes(bytes, std::string_view("<\0?\0", 4))) return DocumentStart::Utf16LeNoBom;
  if (starts_with_bytes(bytes, std::string_view("\0<\0?", 4))) return DocumentStart::Utf16BeNoBom;
  return DocumentStart::Plain;
}

std::optional<std::string> utf16_to_utf8(std::string_view units, bool big_endian, std::string* problem) {
  if (units.size() % 2 != 0) {
    if (problem) *problem = "an odd number of bytes";
    return std::nullopt;
  }
  auto unit_at = [&](size_t i) -> char32_t {
    const auto first = static_cast<uint8_t>(units[i]), second = static_cast<uint8_t>(units[i + 1]);
    // For example, bytes 3C 00 give unit 0x003C when little-endian and 0x3C00 when big-endian.
    return big_endian ? static_cast<char32_t>(first << 8 | second) : static_cast<char32_t>(second << 8 | first);
  };
  std::string out;
  out.reserve(units.size() / 2 + units.size() / 8);
  for (size_t i = 0; i < units.size(); i += 2) {
    char32_t unit = unit_at(i);
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      // A valid pair needs a high surrogate (D800–DBFF) followed by a low one. `i + 3 < size`
      // makes sure the second unit exists, and a low surrogate that comes first is rejected.
      const bool paired = unit <= 0xDBFF && i + 3 < units.size() && unit_at(i + 2) >= 0xDC00 && unit_at(i + 2) <= 0xDFFF;
      if (!paired) {
        if (problem) {
          static constexpr char hex[] = "0123456789ABCDEF";
          std::string name = "U+";
          // The unit is printed as four hex digits, and `i` is the byte offset within `units`,
          // after the mark was removed.
          for (int shift = 12; shift >= 0; shift -= 4) name += hex[(unit >> shift) & 0xF];
          *problem = "a lone surrogate " + name + " at byte " + std::to_string(i);
        }
        return std::nullopt;
      }
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (unit_at(i + 2) - 0xDC00);
      // This skips the low unit; the loop's own step then moves past the pair.
      i += 2;
    }
    append_utf8(out, unit);
  }
  return out;
}

std::optional<std::string_view> declared_encoding(std::string_view text) noexcept {
  const auto span = encoding_value_span(text);
  if (!span) return std::nullopt;
  return text.substr(span->first, span->second);
}

std::string with_utf8_declaration(std::string text) {
  const auto span = encoding_value_span(text);
  if (!span) return text;
  const std::string_view value = std::string_view(text).substr(span->first, span->second);
  // "utf-8" in any case, such as "Utf-8", leaves the text untouched.
  if (equals_ascii_lower(value, "utf-8")) return text;
  // Only the value is replaced and its quotes stay, so encoding='UTF-16' becomes encoding='UTF-8'.
  text.replace(span->first, span->second, "UTF-8");
  return text;
}

}  // namespace velmora::xml
