// text_values_test.cpp - caller values checked against the schema types they fill, and their conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "error.h"
#include "text/values.h"
#include "text_edit_cases.h"

namespace velmora::text {
namespace {

// The call is held as a std::function, so each case can wrap a check of a different signature;
// name becomes the gtest case name and message is the exact text expected.
struct Refusal {
  std::string name;
  std::function<void()> call;
  std::string message;
};

void PrintTo(const Refusal& c, std::ostream* out) { *out << c.name; }

class RefusalTest : public testing::TestWithParam<Refusal> {};

// testing_support::refusal runs the call and returns the message of its refusal, which is compared
// whole, so any wording change breaks the matching case.
TEST_P(RefusalTest, IsInvalidInputWithItsMessage) {
  EXPECT_EQ(testing_support::refusal(GetParam().call), GetParam().message);
}

// Builds a text frame patch from margins keyed by attribute name, then wrap, anchor and auto-size
// in that order. The braced return follows the member order of TextFramePropertiesPatch. Omitted
// changes default to {}.
TextFramePropertiesPatch frame(std::map<std::string, int64_t> margins, Change<std::string> wrap = {},
                               Change<std::string> anchor = {}, Change<std::string> auto_size = {}) {
  return {std::move(margins), std::move(wrap), std::move(anchor), std::move(auto_size)};
}

// Only spacing.space_before is set, so a refusal from the patch check names space_before, as the
// ParagraphPatchSpacing case expects.
ParagraphPropertiesPatch spacing_patch(ParagraphSpacingValue value) {
  ParagraphPropertiesPatch patch;
  patch.spacing.space_before = value;
  return patch;
}

const ParagraphSpacingValue kPoints{ParagraphSpacingValue::Kind::Emu, 0, 0};

// The last argument names each case from Refusal::name, so names must be unique and made of
// letters, digits and underscores. The font size upper bound is the largest EMU whose quotient by
// 127 truncates to 400000: 50800126/127 is 400000.99, while 50800127/127 is 400001. For point
// spacing the check falls on the rounded value: 20116864/127 is 158400.504, which rounds to 158401
// and is refused, and -64 gives -0.504, which rounds to -1. Frame keys and values are refused
// before margin ranges, since FrameWrap's lIns -5 loses to the wrap message.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusalTest,
    testing::Values(
        // 200 EMU would be written as sz="1", -200 as sz="-1": both outside ST_TextFontSize.
        Refusal{"SizeTooSmall", [] { font_size_value(200, "size"); },
                "size 200 is not accepted: a font size must be 12700..50800126 EMU (1 to 4000 points)"},
        Refusal{"SizeNegative", [] { font_size_value(-200, "size"); },
                "size -200 is not accepted: a font size must be 12700..50800126 EMU (1 to 4000 points)"},
        Refusal{"SizeJustBelow", [] { font_size_value(12699, "size"); },
                "size 12699 is not accepted: a font size must be 12700..50800126 EMU (1 to 4000 points)"},
        Refusal{"SizeTooLarge", [] { font_size_value(50800127, "size"); },
                "size 50800127 is not accepted: a font size must be 12700..50800126 EMU (1 to 4000 points)"},
        // Both signednesses meet the same bounds; the largest unsigned value is shown as it is.
        Refusal{"PositionBelow", [] { check_position(kMinCoordinate - 1, "x_emu"); },
                "x_emu -27273042329601 is not accepted: a position must be -27273042329600..27273042316900 EMU"},
        Refusal{"PositionAboveUnsigned", [] { check_position(uint64_t{27273042316901}, "y_emu"); },
                "y_emu 27273042316901 is not accepted: a position must be -27273042329600..27273042316900 EMU"},
        Refusal{"ExtentNegative", [] { check_extent(int64_t{-1}, "cx_emu"); },
                "cx_emu -1 is not accepted: an extent must be 0..27273042316900 EMU"},
        Refusal{"ExtentLargestUnsigned", [] { check_extent(std::numeric_limits<uint64_t>::max(), "cy_emu"); },
                "cy_emu 18446744073709551615 is not accepted: an extent must be 0..27273042316900 EMU"},
        Refusal{"Extent32", [] { check_extent32(2147483648, "icon_cx_emu"); },
                "icon_cx_emu 2147483648 is not accepted: an extent must be 0..2147483647 EMU"},
        Refusal{"BoxPrefix", [] { check_box(uint64_t{0}, 0, 0, uint64_t{27273042316901}, "end_"); },
                "end_cy_emu 27273042316901 is not accepted: an extent must be 0..27273042316900 EMU"},
        Refusal{"IndexSigned", [] { check_placeholder_idx("+1", "idx"); },
                "idx \"+1\" is not accepted: expected an unsigned 32-bit number, 0..4294967295"},
        Refusal{"IndexPast64Bits", [] { check_placeholder_idx("99999999999999999999", "idx"); },
                "idx \"99999999999999999999\" is not accepted: expected an unsigned 32-bit number, 0..4294967295"},
        Refusal{"ColorShort", [] { check_color("F00", "color"); },
                "color \"F00\" is not accepted: expected six hexadecimal digits of an RGB colour, such as FF0000"},
        Refusal{"ColorName", [] { check_color("red", "color"); },
                "color \"red\" is not accepted: expected six hexadecimal digits of an RGB colour, such as FF0000"},
        Refusal{"ColorHash", [] { check_color("#FF000", "color"); },
                "color \"#FF000\" is not accepted: expected six hexadecimal digits of an RGB colour, such as FF0000"},
        Refusal{"Alignment", [] { check_alignment("center", "alignment"); },
                "alignment \"center\" is not accepted: expected one of l, ctr, r, just, justLow, dist, thaiDist"},
        Refusal{"Level", [] { check_level(9, "level"); }, "level 9 is not accepted: an outline level must be 0..8"},
        Refusal{"FillType", [] { check_fill_type("gradient", "fill_type"); },
                "fill_type \"gradient\" is not accepted: expected solid or background"},
        Refusal{"LanguageUnderscore", [] { check_language("en_US", "language_id"); },
                "language_id \"en_US\" is not accepted: expected a language tag such as en-US (subtags of 1 to 8 "
                "letters or digits joined by hyphens, the first of letters)"},
        Refusal{"LanguageEmptySubtag", [] { check_language("en--US", "language_id"); },
                "language_id \"en--US\" is not accepted: expected a language tag such as en-US (subtags of 1 to 8 "
                "letters or digits joined by hyphens, the first of letters)"},
        Refusal{"LanguageDigitFirst", [] { check_language("1en", "language_id"); },
                "language_id \"1en\" is not accepted: expected a language tag such as en-US (subtags of 1 to 8 "
                "letters or digits joined by hyphens, the first of letters)"},
        Refusal{"LanguageEmpty", [] { check_language("", "language_id"); },
                "language_id \"\" is not accepted: expected a language tag such as en-US (subtags of 1 to 8 "
                "letters or digits joined by hyphens, the first of letters)"},
        Refusal{"TypefaceEmpty", [] { check_typeface("", "name"); },
                "name \"\" is not accepted: expected a typeface name"},
        Refusal{"TypefaceControl", [] { check_typeface("Ari\x01l", "name"); },
                "name holds U+0001, a character XML cannot carry"},
        // A line break has no meaning in an attribute.
        Refusal{"TypefaceLineBreak", [] { check_typeface("A\vB", "name"); },
                "name holds U+000B, a character XML cannot carry"},
        Refusal{"Margin", [] { check_margin(-1, "margin lIns"); },
                "margin lIns -1 is not accepted: a text frame margin must be 0..51206400 EMU"},
        Refusal{"PointSpacingNegative", [] { point_spacing_value(-64, "space_before"); },
                "space_before -64 is not accepted: a point spacing must be 0..20116800 EMU (0 to 1584 points)"},
        Refusal{"PointSpacingTooLarge", [] { point_spacing_value(20116864, "line_spacing"); },
                "line_spacing 20116864 is not accepted: a point spacing must be 0..20116800 EMU (0 to 1584 points)"},
        Refusal{"PercentNegative", [] { percent_spacing_value(-1, "line_spacing"); },
                "line_spacing -1 is not accepted: a spacing multiple must be 0 to 132 (times the line height)"},
        Refusal{"PercentTooLarge", [] { percent_spacing_value(132.00001, "line_spacing"); },
                "line_spacing 132.00001 is not accepted: a spacing multiple must be 0 to 132 (times the line "
                "height)"},
        Refusal{"PercentNotANumber", [] { percent_spacing_value(std::nan(""), "space_after"); },
                "space_after nan is not accepted: a spacing multiple must be 0 to 132 (times the line height)"},
        Refusal{"PercentInfinite",
                [] { percent_spacing_value(std::numeric_limits<double>::infinity(), "space_after"); },
                "space_after inf is not accepted: a spacing multiple must be 0 to 132 (times the line height)"},
        // The text frame messages, checked in this order: margin keys (sorted), wrap, anchor, auto-fit.
        Refusal{"FrameMarginKey", [] { check_patch(frame({{"left", 1}, {"top", 1}}, std::optional<std::string>("x"))); },
                "unsupported text frame margin attribute: left"},
        Refusal{"FrameWrap",
                [] { check_patch(frame({{"lIns", -5}}, std::optional<std::string>("wrap"),
                                       std::optional<std::string>("middle"))); },
                "unsupported text frame word wrap value: wrap"},
        Refusal{"FrameAnchor",
                [] { check_patch(frame({}, {}, std::optional<std::string>("middle"), std::optional<std::string>("x"))); },
                "unsupported text frame vertical anchor value: middle"},
        Refusal{"FrameAutoSize", [] { check_patch(frame({}, {}, {}, std::optional<std::string>("shrink"))); },
                "unsupported text frame auto-size value: shrink"},
        Refusal{"FrameMarginValue", [] { check_patch(frame({{"tIns", 51206401}})); },
                "margin tIns 51206401 is not accepted: a text frame margin must be 0..51206400 EMU"},
        // The patch checks name the members of the edit operations.
        Refusal{"RunPatchSize", [] { check_patch(TextRunFormattingPatch{.size = std::optional<int64_t>(200)}); },
                "size 200 is not accepted: a font size must be 12700..50800126 EMU (1 to 4000 points)"},
        Refusal{"RunPatchColor",
                [] { check_patch(TextRunFormattingPatch{.color = std::optional<std::string>("GGGGGG")}); },
                "color \"GGGGGG\" is not accepted: expected six hexadecimal digits of an RGB colour, such as FF0000"},
        Refusal{"FontPatchLanguage",
                [] { check_patch(ParagraphFontPatch{.language_id = std::optional<std::string>("en US")}); },
                "language_id \"en US\" is not accepted: expected a language tag such as en-US (subtags of 1 to 8 "
                "letters or digits joined by hyphens, the first of letters)"},
        Refusal{"FontPatchFillType",
                [] { check_patch(ParagraphFontPatch{.fill_type = std::optional<std::string>("pattern")}); },
                "fill_type \"pattern\" is not accepted: expected solid or background"},
        Refusal{"ParagraphPatchAlignment",
                [] { check_patch(ParagraphPropertiesPatch{.alignment = std::optional<std::string>("centre")}); },
                "alignment \"centre\" is not accepted: expected one of l, ctr, r, just, justLow, dist, thaiDist"},
        Refusal{"ParagraphPatchLevel", [] { check_patch(ParagraphPropertiesPatch{.level = 12}); },
                "level 12 is not accepted: an outline level must be 0..8"},
        Refusal{"ParagraphPatchSpacing",
                [] { check_patch(spacing_patch({ParagraphSpacingValue::Kind::Emu, -12700, 0})); },
                "space_before -12700 is not accepted: a point spacing must be 0..20116800 EMU (0 to 1584 points)"}),
    [](const testing::TestParamInfo<Refusal>& param) { return param.param.name; });

// The result is hundredths of a point: EMU divided by 127 and truncated. 152400/127 is 1200
// exactly (12 points), 12826/127 is 100.99 and becomes "100", and 50800126/127 is 400000.99 and
// becomes "400000".
TEST(FontSize, IsEmuOver127TruncatedTowardZero) {
  EXPECT_EQ(font_size_value(152400, "size"), "1200");  // 12 points
  EXPECT_EQ(font_size_value(12700, "size"), "100");
  EXPECT_EQ(font_size_value(12826, "size"), "100");
  EXPECT_EQ(font_size_value(50800126, "size"), "400000");
}

// Point spacing is also EMU over 127, but rounded half away from zero: 190/127 is 1.496, giving
// "1", and 191/127 is 1.504, giving "2". -63 gives -0.496, rounding to 0, which is in range.
// Percent spacing is the multiple times 100000: 1.5 gives 150000, and 0.000005 gives 0.5, which
// rounds up to 1.
TEST(Spacing, RoundsHalvesAwayFromZero) {
  EXPECT_EQ(point_spacing_value(152400, "s"), "1200");
  EXPECT_EQ(point_spacing_value(190, "s"), "1");    // 1.496
  EXPECT_EQ(point_spacing_value(191, "s"), "2");    // 1.504
  EXPECT_EQ(point_spacing_value(-63, "s"), "0");    // -0.496 rounds to zero, a valid spacing
  EXPECT_EQ(point_spacing_value(20116863, "s"), "158400");
  EXPECT_EQ(percent_spacing_value(1.0, "s"), "100000");
  EXPECT_EQ(percent_spacing_value(1.5, "s"), "150000");
  EXPECT_EQ(percent_spacing_value(0.000005, "s"), "1");  // 0.5 thousandths of a percent
  EXPECT_EQ(percent_spacing_value(0.0, "s"), "0");
  EXPECT_EQ(percent_spacing_value(132.0, "s"), "13200000");
}

TEST(Values, AcceptWhatTheSchemaAccepts) {
  // Hex digits of either case are accepted.
  for (const char* colour : {"FF0000", "00ff7f", "aBcDeF"}) EXPECT_NO_THROW(check_color(colour, "color"));
  for (const char* alignment : {"l", "ctr", "r", "just", "justLow", "dist", "thaiDist"}) {
    EXPECT_NO_THROW(check_alignment(alignment, "alignment"));
  }
  EXPECT_NO_THROW(check_level(0, "level"));
  EXPECT_NO_THROW(check_level(8, "level"));
  // Accepted tags include a one-letter first subtag ("x") and a later subtag of digits ("1996"),
  // as the rule lets any subtag after the first hold digits.
  for (const char* language : {"en", "en-US", "zh-Hant-TW", "x-private", "sr-Latn-RS", "de-CH-1996"}) {
    EXPECT_NO_THROW(check_language(language, "language_id")) << language;
  }
  // An ampersand and double quotes pass the typeface check; they are not among the characters
  // reported as ones XML cannot carry.
  EXPECT_NO_THROW(check_typeface("Noto Sans CJK & \"Co\"", "name"));
  EXPECT_NO_THROW(check_margin(0, "m"));
  EXPECT_NO_THROW(check_margin(51206400, "m"));
  // The arguments run x, y, cx, cy: position bounds hold for x and y, and extents for cx and cy,
  // with either signedness.
  EXPECT_NO_THROW(check_box(kMinCoordinate, kMaxCoordinate, int64_t{0}, kMaxCoordinate));
  EXPECT_NO_THROW(check_box(uint64_t{kMaxCoordinate}, 0, 0, uint64_t{kMaxCoordinate}));
  EXPECT_NO_THROW(check_extent32(2147483647, "icon_cx_emu"));
  // An empty index, leading zeros and the 32-bit maximum all pass.
  for (const char* idx : {"", "0", "007", "4294967295"}) EXPECT_NO_THROW(check_placeholder_idx(idx, "idx")) << idx;
  EXPECT_NO_THROW(check_placeholder_type("sldImg", "t"));
  // An empty orient value passes the check.
  EXPECT_NO_THROW(check_placeholder_orient("", "o"));
  EXPECT_NO_THROW(check_placeholder_size("quarter", "s"));
  // All four margin keys are accepted together, with lIns at 91440 EMU.
  EXPECT_NO_THROW(check_patch(frame({{"bIns", 0}, {"lIns", 91440}, {"rIns", 1}, {"tIns", 2}},
                                    std::optional<std::string>("square"), std::optional<std::string>("ctr"),
                                    std::optional<std::string>("normAutofit"))));
  // Cleared members carry no value to check.
  EXPECT_NO_THROW(check_patch(frame({}, std::optional<std::string>(), std::optional<std::string>(),
                                    std::optional<std::string>())));
  // Empty optionals for size and colour are clears, so the font patch has nothing to range-check.
  EXPECT_NO_THROW(check_patch(ParagraphFontPatch{.size = std::optional<int64_t>(), .color = std::optional<std::string>()}));
}

}  // namespace
}  // namespace velmora::text
