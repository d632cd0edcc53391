// cell_reference.h - A1-style cell references: parsing, writing and the cell key they name.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::workbook {

/// A cell's position, rows and columns counted from 1; keys order by row, then column.
struct CellKey {
  uint32_t row = 0;
  uint32_t column = 0;

  auto operator<=>(const CellKey&) const = default;
};

/// The largest column (XFD) and row a spreadsheet application holds.
constexpr uint32_t kMaxColumn = 16384;
constexpr uint32_t kMaxRow = 1048576;

/// The key of a reference such as "B7", "$B$7" or "b7": every "$" is dropped, then 1 to 3
/// ASCII letters of either case (the column, bijective base 26) followed by a row of decimal
/// digits with an optional leading "+". Absent when the text does not have that form, or
/// the cell lies beyond column XFD or row 1048576, where no spreadsheet application can
/// hold it.
std::optional<CellKey> parse_cell_reference(std::string_view text);

/// The column letters of `column` (1 gives "A", 27 "AA", 703 "AAA").
std::string column_letters(uint32_t column);

/// The text form of a cell: its column letters and then its row in decimal ("B7").
std::string cell_reference(uint32_t row, uint32_t column);
inline std::string cell_reference(CellKey key) { return cell_reference(key.row, key.column); }

/// An unsigned 32-bit decimal number with an optional leading "+" and nothing else.
std::optional<uint32_t> parse_u32(std::string_view text) noexcept;

}  // namespace velmora::workbook
