// values.h - caller values checked against the schema types of the attributes
// they fill, so that no edit writes a value that makes an office application
// offer a repair. Each check throws InvalidInput naming the member, the value
// and what is accepted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/patches.h"

namespace velmora::text {

/// The `sz` attribute text of a font size given in EMU (hundredths of a
/// point: EMU / 127, truncated toward zero), which must lie in 100..400000.
std::string font_size_value(int64_t size_emu, std::string_view member);
/// Six hexadecimal digits (an sRGB colour such as "FF0000").
void check_color(std::string_view value, std::string_view member);
/// l, ctr, r, just, justLow, dist or thaiDist.
void check_alignment(std::string_view value, std::string_view member);
/// An outline level 0..8.
void check_level(uint64_t level, std::string_view member);
/// "solid" or "background".
void check_fill_type(std::string_view value, std::string_view member);
/// A language tag such as "en-US".
void check_language(std::string_view value, std::string_view member);
/// A typeface name: any text XML can carry in an attribute, not empty.
void check_typeface(std::string_view value, std::string_view member);
/// A text frame margin (inset) in EMU, 0..51206400.
void check_margin(int64_t emu, std::string_view member);

/// The largest extent and position DrawingML takes, in EMU
/// (ST_PositiveCoordinate and ST_Coordinate), and the smallest position.
inline constexpr int64_t kMaxCoordinate = 27273042316900;
inline constexpr int64_t kMinCoordinate = -27273042329600;

/// A position of a shape (ST_Coordinate):
/// -27273042329600..27273042316900 EMU.
void check_position(int64_t emu, std::string_view member);
void check_position(uint64_t emu, std::string_view member);
/// An extent of a shape (ST_PositiveCoordinate): 0..27273042316900 EMU.
void check_extent(int64_t emu, std::string_view member);
void check_extent(uint64_t emu, std::string_view member);
/// An extent written to a 32-bit attribute (ST_PositiveCoordinate32):
/// 0..2147483647 EMU.
void check_extent32(uint64_t emu, std::string_view member);
/// check_position on `x` and `y`, check_extent on `cx` and `cy`, the
/// members named "{prefix}x_emu", "{prefix}y_emu", "{prefix}cx_emu" and
/// "{prefix}cy_emu".
void check_box(uint64_t x, uint64_t y, uint64_t cx, uint64_t cy, std::string_view prefix = "");
void check_box(int64_t x, int64_t y, int64_t cx, int64_t cy, std::string_view prefix = "");

/// A placeholder type (ST_PlaceholderType: title, body, ctrTitle, ...),
/// orientation (ST_Direction: horz, vert), size (ST_PlaceholderSize: full,
/// half, quarter) and index (an unsigned 32-bit decimal number). Empty text
/// passes: it leaves the attribute out.
void check_placeholder_type(std::string_view value, std::string_view member);
void check_placeholder_orient(std::string_view value, std::string_view member);
void check_placeholder_size(std::string_view value, std::string_view member);
void check_placeholder_idx(std::string_view value, std::string_view member);

/// The `val` text of an a:spcPts: EMU / 127 rounded to the nearest integer,
/// halves away from zero (hundredths of a point), which must lie in 0..158400.
std::string point_spacing_value(int64_t emu, std::string_view member);
/// The `val` text of an a:spcPct: the multiple of the line height times
/// 100000 rounded likewise (thousandths of a percent), in 0..13200000.
std::string percent_spacing_value(double multiple, std::string_view member);

/// Every value of the patches (colours, sizes, names, enumerations, margins,
/// spacings): the checks the edit readers run before any file is touched.
void check_patch(const TextRunFormattingPatch& patch);
void check_patch(const ParagraphFontPatch& patch);
void check_patch(const ParagraphPropertiesPatch& patch);
void check_patch(const TextFramePropertiesPatch& patch);

}  // namespace velmora::text
