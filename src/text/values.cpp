// values.cpp - caller values checked against the schema types of the attributes they fill.
#include "text/values.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "error.h"
#include "text/xml_chars.h"
#include "xml/concat.h"

namespace velmora::text {

namespace {

constexpr int64_t kEmuPerHundredthPoint = 127;
constexpr int64_t kMinFontSize = 100;          // ST_TextFontSize, hundredths of a point
constexpr int64_t kMaxFontSize = 400000;
constexpr int64_t kMaxPointSpacing = 158400;   // ST_TextSpacingPoint, hundredths of a point
constexpr int64_t kMaxPercentSpacing = 13200000;  // ST_TextSpacingPercent, thousandths of a percent
constexpr double kPercentPerMultiple = 100000.0;
constexpr int64_t kMaxMargin = 51206400;       // ST_TextMargin, EMU
constexpr uint64_t kMaxLevel = 8;              // ST_TextIndentLevelType
constexpr size_t kMaxSubtagLength = 8;         // BCP 47 subtags

// Every refusal message has the form "member shown is not accepted: accepted". Callers pass the
// value already quoted or formatted as a number.
[[noreturn]] void refuse(std::string_view member, std::string_view shown, std::string_view accepted) {
  throw_invalid_input(xml::concat({member, " ", shown, " is not accepted: ", accepted}));
}

std::string quoted(std::string_view value) { return xml::concat({"\"", value, "\""}); }

// std::to_chars writes without a terminator and without locale, and the string is cut at
// result.ptr. A 32-character buffer holds any 64-bit integer in decimal.
template <class Number>
std::string decimal(Number value) {
  std::array<char, 32> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  return std::string(buffer.data(), result.ptr);
}

bool is_hex_digit(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool is_letter(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// One subtag of a language tag: 1 to 8 letters (and digits unless it is the first).
bool is_subtag(std::string_view subtag, bool first) noexcept {
  if (subtag.empty() || subtag.size() > kMaxSubtagLength) return false;
  for (char c : subtag) {
    if (!is_letter(c) && (first || !is_digit(c))) return false;
  }
  return true;
}

// Splits at each hyphen and checks the part before it. For example, "en-US" passes, "en-" fails on
// its empty last subtag, "" fails at once, and "1a-b" fails because the first subtag holds a
// digit.
bool is_language_tag(std::string_view value) noexcept {
  bool first = true;
  for (;;) {
    const size_t hyphen = value.find('-');
    if (!is_subtag(value.substr(0, hyphen), first)) return false;
    if (hyphen == std::string_view::npos) return true;
    value.remove_prefix(hyphen + 1);
    first = false;
  }
}

// Returns the value only when the change is present and its inner value is set. Any other change
// yields null, so the checks below skip it.
template <class T>
const T* set_value(const Change<T>& change) noexcept {
  return change && *change ? &**change : nullptr;
}

bool is_one_of(std::string_view value, std::initializer_list<std::string_view> accepted) noexcept {
  for (std::string_view candidate : accepted) {
    if (value == candidate) return true;
  }
  return false;
}

// The four enumerations and margin names of a text frame, each refused with its own message.
void check_text_frame_value(const Change<std::string>& change, std::initializer_list<std::string_view> accepted,
                            std::string_view what) {
  const std::string* value = set_value(change);
  if (value && !is_one_of(*value, accepted)) {
    throw_invalid_input(xml::concat({"unsupported text frame ", what, " value: ", *value}));
  }
}

// Only the Emu and Multiple kinds carry a number to check. The converted text is discarded here,
// because the call is made for its range check alone.
void check_spacing(const std::optional<ParagraphSpacingValue>& spacing, std::string_view member) {
  if (!spacing) return;
  if (spacing->kind == ParagraphSpacingValue::Kind::Emu) point_spacing_value(spacing->emu, member);
  if (spacing->kind == ParagraphSpacingValue::Kind::Multiple) percent_spacing_value(spacing->multiple, member);
}

// The members that run properties and default run properties share.
template <class Patch>
void check_character_members(const Patch& patch) {
  if (const int64_t* size = set_value(patch.size)) font_size_value(*size, "size");
  if (const std::string* name = set_value(patch.name)) check_typeface(*name, "name");
  if (const std::string* color = set_value(patch.color)) check_color(*color, "color");
}

}  // namespace

// Hundredths are found by integer division, so any EMU value that truncates into 100..400000 is
// accepted. For example, 12700 gives 100 and is accepted, 12699 gives 99 and is refused, and
// 50800126 gives 400000.99, truncated to 400000 and still accepted. Negative sizes truncate toward
// zero and are refused.
std::string font_size_value(int64_t size_emu, std::string_view member) {
  const int64_t hundredths = size_emu / kEmuPerHundredthPoint;  // truncates toward zero
  if (hundredths < kMinFontSize || hundredths > kMaxFontSize) {
    refuse(member, decimal(size_emu), "a font size must be 12700..50800126 EMU (1 to 4000 points)");
  }
  return decimal(hundredths);
}

void check_color(std::string_view value, std::string_view member) {
  if (value.size() != 6 || !std::ranges::all_of(value, is_hex_digit)) {
    refuse(member, quoted(value), "expected six hexadecimal digits of an RGB colour, such as FF0000");
  }
}

void check_alignment(std::string_view value, std::string_view member) {
  if (!is_one_of(value, {"l", "ctr", "r", "just", "justLow", "dist", "thaiDist"})) {
    refuse(member, quoted(value), "expected one of l, ctr, r, just, justLow, dist, thaiDist");
  }
}

void check_level(uint64_t level, std::string_view member) {
  if (level > kMaxLevel) refuse(member, decimal(level), "an outline level must be 0..8");
}

void check_fill_type(std::string_view value, std::string_view member) {
  if (!is_one_of(value, {"solid", "background"})) refuse(member, quoted(value), "expected solid or background");
}

void check_language(std::string_view value, std::string_view member) {
  if (!is_language_tag(value)) {
    refuse(member, quoted(value),
           "expected a language tag such as en-US (subtags of 1 to 8 letters or digits joined by hyphens, the "
           "first of letters)");
  }
}

void check_typeface(std::string_view value, std::string_view member) {
  if (value.empty()) refuse(member, quoted(value), "expected a typeface name");
  check_writable_text(value, member, /*allow_line_break=*/false);
}

void check_margin(int64_t emu, std::string_view member) {
  if (emu < 0 || emu > kMaxMargin) refuse(member, decimal(emu), "a text frame margin must be 0..51206400 EMU");
}

namespace {

// std::cmp_less and std::cmp_greater compare signed and unsigned values correctly. Without them, a
// uint64_t above INT64_MAX would wrap and could pass as a negative position.
template <class Number>
void check_coordinate(Number emu, int64_t min, int64_t max, std::string_view member, std::string_view what) {
  if (std::cmp_less(emu, min) || std::cmp_greater(emu, max)) {
    refuse(member, decimal(emu), xml::concat({what, " must be ", decimal(min), "..", decimal(max), " EMU"}));
  }
}

constexpr int64_t kMaxCoordinate32 = 2147483647;
constexpr uint64_t kMaxIndex = 4294967295;

// Empty text is accepted so that the attribute can be left out. The refusal lists every accepted
// value, joined by ", ".
void check_enumeration(std::string_view value, std::string_view member, std::initializer_list<std::string_view> accepted) {
  if (value.empty() || is_one_of(value, accepted)) return;
  std::string list;
  for (std::string_view candidate : accepted) list += xml::concat({list.empty() ? "" : ", ", candidate});
  refuse(member, quoted(value), "expected one of " + list);
}

}  // namespace

void check_position(int64_t emu, std::string_view member) {
  check_coordinate(emu, kMinCoordinate, kMaxCoordinate, member, "a position");
}
void check_position(uint64_t emu, std::string_view member) {
  check_coordinate(emu, kMinCoordinate, kMaxCoordinate, member, "a position");
}
void check_extent(int64_t emu, std::string_view member) {
  check_coordinate(emu, 0, kMaxCoordinate, member, "an extent");
}
void check_extent(uint64_t emu, std::string_view member) {
  check_coordinate(emu, 0, kMaxCoordinate, member, "an extent");
}
void check_extent32(uint64_t emu, std::string_view member) {
  check_coordinate(emu, 0, kMaxCoordinate32, member, "an extent");
}

namespace {

template <class Number>
void check_box_members(Number x, Number y, Number cx, Number cy, std::string_view prefix) {
  check_position(x, xml::concat({prefix, "x_emu"}));
  check_position(y, xml::concat({prefix, "y_emu"}));
  check_extent(cx, xml::concat({prefix, "cx_emu"}));
  check_extent(cy, xml::concat({prefix, "cy_emu"}));
}

}  // namespace

void check_box(uint64_t x, uint64_t y, uint64_t cx, uint64_t cy, std::string_view prefix) {
  check_box_members(x, y, cx, cy, prefix);
}
void check_box(int64_t x, int64_t y, int64_t cx, int64_t cy, std::string_view prefix) {
  check_box_members(x, y, cx, cy, prefix);
}

void check_placeholder_type(std::string_view value, std::string_view member) {
  check_enumeration(value, member, {"title", "body", "ctrTitle", "subTitle", "dt", "sldNum", "ftr", "hdr", "obj",
                                    "chart", "tbl", "clipArt", "dgm", "media", "sldImg", "pic"});
}
void check_placeholder_orient(std::string_view value, std::string_view member) {
  check_enumeration(value, member, {"horz", "vert"});
}
void check_placeholder_size(std::string_view value, std::string_view member) {
  check_enumeration(value, member, {"full", "half", "quarter"});
}
// The digit check rules out signs, spaces and other characters, std::from_chars reports overflow
// past 64 bits, and the end check requires the whole text to be consumed. For example, "007"
// passes, "4294967296" is refused as larger than kMaxIndex, and "" passes to leave the attribute
// out.
void check_placeholder_idx(std::string_view value, std::string_view member) {
  uint64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  const bool digits = std::ranges::all_of(value, is_digit);
  if (value.empty() || (digits && error == std::errc() && end == value.data() + value.size() && number <= kMaxIndex)) {
    return;
  }
  refuse(member, quoted(value), "expected an unsigned 32-bit number, 0..4294967295");
}

// Rounds half away from zero by looking at twice the absolute remainder. For example, 190 gives 1
// remainder 63, and 126 < 127 keeps 1. Then 191 gives remainder 64, and 128 >= 127 makes it 2.
// Also -64 rounds to -1 and is refused, while -63 rounds to 0 and is accepted.
std::string point_spacing_value(int64_t emu, std::string_view member) {
  // The upper bound is 158400 × 127 = 20116800 EMU, but up to 63 EMU more still rounds down to
  // 158400 and passes.
  int64_t hundredths = emu / kEmuPerHundredthPoint;
  const int64_t rest = emu % kEmuPerHundredthPoint;
  if (2 * (rest < 0 ? -rest : rest) >= kEmuPerHundredthPoint) hundredths += emu < 0 ? -1 : 1;
  if (hundredths < 0 || hundredths > kMaxPointSpacing) {
    refuse(member, decimal(emu), "a point spacing must be 0..20116800 EMU (0 to 1584 points)");
  }
  return decimal(hundredths);
}

std::string percent_spacing_value(double multiple, std::string_view member) {
  // For example, a multiple of 1.5 becomes 150000. Values from -0.5 (exclusive) to 0 round to 0
  // and pass. Infinity and NaN are refused by the finiteness test.
  const double scaled = multiple * kPercentPerMultiple;
  // Compared before rounding, so that no out-of-range value reaches llround.
  if (!std::isfinite(scaled) || scaled <= -0.5 || scaled >= static_cast<double>(kMaxPercentSpacing) + 0.5) {
    // The refused multiple is printed with std::to_chars for double, which gives the shortest form
    // that reads back exactly.
    refuse(member, decimal(multiple), "a spacing multiple must be 0 to 132 (times the line height)");
  }
  return decimal(static_cast<int64_t>(std::llround(scaled)));  // halves away from zero
}

void check_patch(const TextRunFormattingPatch& patch) { check_character_members(patch); }

// Adds the fill type and language checks to the shared character members. They run after size,
// name and colour.
void check_patch(const ParagraphFontPatch& patch) {
  check_character_members(patch);
  if (const std::string* fill_type = set_value(patch.fill_type)) check_fill_type(*fill_type, "fill_type");
  if (const std::string* language = set_value(patch.language_id)) check_language(*language, "language_id");
}

// The level is a plain optional, not a Change, so any level that is present is checked. Each of
// the three spacings is checked under its own member name.
void check_patch(const ParagraphPropertiesPatch& patch) {
  if (const std::string* alignment = set_value(patch.alignment)) check_alignment(*alignment, "alignment");
  if (patch.level) check_level(*patch.level, "level");
  check_spacing(patch.spacing.line_spacing, "line_spacing");
  check_spacing(patch.spacing.space_before, "space_before");
  check_spacing(patch.spacing.space_after, "space_after");
}

// Margin keys are all checked before any enumeration and margin values are checked last. So an
// unknown margin key is reported even when another member is also bad.
void check_patch(const TextFramePropertiesPatch& patch) {
  for (const auto& [key, value] : patch.margins) {  // sorted by key
    if (!is_one_of(key, {"lIns", "rIns", "tIns", "bIns"})) {
      throw_invalid_input("unsupported text frame margin attribute: " + key);
    }
  }
  check_text_frame_value(patch.word_wrap, {"none", "square"}, "word wrap");
  check_text_frame_value(patch.vertical_anchor, {"t", "ctr", "b", "just", "dist"}, "vertical anchor");
  check_text_frame_value(patch.auto_size, {"noAutofit", "normAutofit", "spAutoFit"}, "auto-size");
  // Each inset is reported under a member such as "margin lIns" and must lie in 0..51206400 EMU.
  for (const auto& [key, value] : patch.margins) check_margin(value, "margin " + key);
}

}  // namespace velmora::text
