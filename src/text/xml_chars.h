// xml_chars.h - checks that caller text holds only characters an XML part can carry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora::text {

/// The first code point of `text` (UTF-8) outside XML 1.0's Char set (tab,
/// line feed, carriage return, U+0020-U+D7FF, U+E000-U+FFFD,
/// U+10000-U+10FFFF); U+000B counts as writable when `allow_line_break`,
/// because DrawingML text writes it as a line break element. Bytes that are
/// not UTF-8 are reported as U+FFFD.
std::optional<char32_t> first_unwritable_char(std::string_view text, bool allow_line_break) noexcept;

/// "U+0001": the code point as the refusal messages name it.
std::string code_point_name(char32_t code_point);

/// Throws InvalidInput "{what} holds U+0001, a character XML cannot carry"
/// for the first character of `text` that no XML part can hold. U+000B is
/// accepted in DrawingML text (`allow_line_break`) and refused elsewhere
/// (attribute values, names).
void check_writable_text(std::string_view text, std::string_view what, bool allow_line_break = true);

}  // namespace velmora::text
