// escape.h - escaping for attribute values and text, unescaping, and decoding of text and reference events.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "xml/event.h"

namespace velmora::xml {

// What the escaping writers guarantee: text read back by any XML reader is
// the text that was passed in.
// - Character data: "&", "<", ">", "\"" and "'" become entities, and a
//   carriage return becomes "&#13;" (written as a raw byte, every XML reader
//   would turn it, and a CR LF pair, into one line feed). Tabs and line
//   feeds are written as they are. Escaping ">" everywhere also means that
//   "]]>" can never appear in the output, however text read from a part and
//   new text are joined.
// - Attribute values: the same, and tabs and line feeds become "&#9;" and
//   "&#10;" too, since attribute-value normalisation turns raw ones into
//   blanks.
// - Characters XML 1.0 cannot carry at all (C0 controls other than tab, line
//   feed and carriage return; U+FFFE, U+FFFF; bytes that are not UTF-8) are
//   not handled here: callers refuse them with InvalidInput before any file
//   is touched (`text::check_writable_text`), and these writers pass them on
//   as they are. Dropping them silently would write text other than the one
//   asked for; a character reference to them would be malformed as well.
//   U+000B is such a character; DrawingML writers turn it into a line break
//   element before text reaches these functions.

/// `text` ready for an attribute value of generated XML: "&" becomes
/// "&amp;", "\"" "&quot;", "<" "&lt;" and ">" "&gt;"; tab, line feed and
/// carriage return become "&#9;", "&#10;" and "&#13;". The apostrophe is
/// left alone (generated attributes are always double-quoted).
std::string xml_attr(std::string_view text);

/// `text` as character data: the five special characters written as
/// entities ("&amp;", "&lt;", "&gt;", "&quot;", "&apos;") and a carriage
/// return as "&#13;"; nothing else is escaped.
std::string xml_escape(std::string_view text);
/// Appends `xml_escape(text)` to `out`.
void append_escaped(std::string& out, std::string_view text);

/// `text` as an attribute value in either quote: the five special
/// characters as entities, and tab, line feed and carriage return as "&#9;",
/// "&#10;" and "&#13;". Used for attribute values set by rewriting.
std::string xml_escape_attribute(std::string_view text);
/// Appends `xml_escape_attribute(text)` to `out`.
void append_escaped_attribute(std::string& out, std::string_view text);

/// `raw` text of a Text event with line ends normalised as an XML reader
/// delivers them (CR LF and a lone CR become LF). A Text event holds no
/// references (they are events of their own), so this is the text the
/// event stands for.
std::string normalize_line_ends(std::string_view raw);

/// The character of a numeric character reference name ("#65", "#x41"; hex
/// digits only after a lower-case "x"): absent when the digits are missing
/// or invalid, or the value is 0, a surrogate or above U+10FFFF.
std::optional<char32_t> decode_char_ref(std::string_view name) noexcept;

/// `raw` with the five predefined entities and numeric character
/// references replaced by their characters. Absent when `raw` is not valid
/// UTF-8, holds an "&" without a closing ";", an unknown entity name or an
/// invalid character reference.
std::optional<std::string> unescape(std::string_view raw);

/// The text of a Text event, decoded as UTF-8 with line ends normalised (CR
/// LF and a lone CR become LF). Absent when the bytes are not valid UTF-8 or
/// the result is empty.
std::optional<std::string> xml_text_content(const Event& text_event);

/// The text a Reference event stands for: a numeric character reference
/// gives its character; "lt", "gt", "amp", "quot", "apos" give < > & " ';
/// any other name, and a character reference that does not decode, gives
/// the reference itself ("&foo;"). Absent when the name is not valid UTF-8.
std::optional<std::string> xml_reference_content(const Event& reference_event);

}  // namespace velmora::xml
