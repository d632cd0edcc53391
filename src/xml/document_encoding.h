// document_encoding.h - how an XML document's bytes are encoded: byte-order marks, UTF-16
// decoding and the encoding named by the XML declaration.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::xml {

/// The encodings a byte-order mark (or, for UTF-16 without one, the first characters "<?")
/// tells apart at the start of a document.
enum class DocumentStart {
  Plain,            ///< no byte-order mark: UTF-8 or ASCII-compatible
  Utf8Bom,          ///< EF BB BF
  Utf16LeBom,       ///< FF FE
  Utf16BeBom,       ///< FE FF
  Utf16LeNoBom,     ///< 3C 00 3F 00: "<?" in UTF-16LE without the mark XML requires
  Utf16BeNoBom,     ///< 00 3C 00 3F: "<?" in UTF-16BE without the mark XML requires
};

/// How `bytes` begin (see DocumentStart). Four bytes decide; fewer can only be Plain or a
/// UTF-16 mark.
DocumentStart document_start(std::string_view bytes) noexcept;

/// UTF-16 code units (`units`, the byte-order mark already removed) as UTF-8. Absent when
/// the units cannot be UTF-16: an odd number of bytes, or a surrogate without its partner;
/// `problem` then says which ("an odd number of bytes", "a lone surrogate U+D800 at byte 6").
std::optional<std::string> utf16_to_utf8(std::string_view units, bool big_endian, std::string* problem = nullptr);

/// The value of the encoding pseudo-attribute of the XML declaration that begins `text`
/// ("UTF-16" in `<?xml version="1.0" encoding="UTF-16"?>`), as written; absent when the
/// text does not begin with a declaration or the declaration names no encoding.
std::optional<std::string_view> declared_encoding(std::string_view text) noexcept;

/// `text` with the encoding its XML declaration names made "UTF-8" when it names another
/// (compared without regard to case); unchanged when it already says UTF-8, names none or
/// there is no declaration.
std::string with_utf8_declaration(std::string text);

}  // namespace velmora::xml
