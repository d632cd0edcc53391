// cell_reference.cpp - A1-style cell references to and from cell keys.
#include "workbook/cell_reference.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace velmora::workbook {
namespace {

// Only ASCII letters count: a non-ASCII byte ends the column part and leaves the rest to the row
// parse, which refuses it.
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The all-digits check before from_chars refuses an empty text, a sign after the "+", spaces and
// "-". from_chars reports values past 4294967295 as out of range, so "4294967296" gives no value.
std::optional<uint32_t> parse_u32(std::string_view text) noexcept {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), is_ascii_digit)) return std::nullopt;
  uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<CellKey> parse_cell_reference(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  // A "$" is dropped wherever it stands, so "B$$7" and "$B7$" also read as B7.
  std::copy_if(text.begin(), text.end(), std::back_inserter(plain), [](char c) { return c != '$'; });
  const size_t letters = std::find_if_not(plain.begin(), plain.end(), is_ascii_letter) - plain.begin();
  const std::string_view column_text = std::string_view(plain).substr(0, letters);
  if (column_text.empty() || column_text.size() > 3) return std::nullopt;
  uint32_t column = 0;
  // OR-ing 0x20 folds upper case onto lower case. "AB" gives 1 * 26 + 2 = 28. Three letters reach
  // at most 18278 ("ZZZ"), so the sum cannot overflow before the kMaxColumn check.
  for (char c : column_text) column = column * 26 + static_cast<uint32_t>((c | 0x20) - 'a' + 1);
  const std::optional<uint32_t> row = parse_u32(std::string_view(plain).substr(column_text.size()));
  if (!row || *row < 1 || *row > kMaxRow || column > kMaxColumn) return std::nullopt;
  return CellKey{*row, column};
}

std::string column_letters(uint32_t column) {
  std::string letters;
  // Each step puts (n - 1) % 26 in front and goes on with (n - 1) / 26. For 28 that gives "B",
  // then n = 1 gives "A", so "AB". Column 0 gives an empty text.
  for (uint32_t n = column; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
}

std::string cell_reference(uint32_t row, uint32_t column) { return column_letters(column) + std::to_string(row); }

}  // namespace velmora::workbook
