// update_plan.cpp - checking cell updates and merging them into the value map and clear set.
#include "workbook/update_plan.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "error.h"
#include "text/xml_chars.h"

namespace velmora::workbook {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Consumes a run of digits from the front of `text`, returning how many there were.
size_t take_digits(std::string_view& text) {
  const size_t n = std::find_if_not(text.begin(), text.end(), is_digit) - text.begin();
  text.remove_prefix(n);
  return n;
}

// The decimal order of magnitude of a number already known to match the grammar: the
// exponent of its first significant digit. Only its sign matters (overflow or underflow),
// so the exponent saturates far beyond the double range.
int64_t decimal_order(std::string_view mantissa, std::string_view exponent) {
  int64_t exp = 0;
  bool negative = exponent.starts_with('-');
  if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.remove_prefix(1);
  for (char c : exponent) exp = std::min<int64_t>(exp * 10 + (c - '0'), 1'000'000'000);
  if (negative) exp = -exp;
  const size_t point = std::min(mantissa.find('.'), mantissa.size());
  const size_t first = mantissa.find_first_of("123456789");
  if (first == std::string_view::npos) return 0;
  const int64_t position = first < point ? static_cast<int64_t>(point - first - 1) : -static_cast<int64_t>(first - point);
  return position + exp;
}

void add_update(UpdatePlan& plan, CellKey key, const WorkbookCellValue& value) {
  if (std::holds_alternative<Clear>(value)) {
    plan.values.erase(key);
    plan.clears.insert(key);
    return;
  }
  plan.clears.erase(key);
  if (const auto* number = std::get_if<Number>(&value)) {
    plan.values.insert_or_assign(key, *number);
  } else {
    plan.values.insert_or_assign(key, std::get<Text>(value));
  }
}

}  // namespace

bool is_finite_number(std::string_view text) noexcept {
  std::string_view rest = text;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) rest.remove_prefix(1);
  const std::string_view unsigned_part = rest;
  const size_t whole = take_digits(rest);
  size_t fraction = 0;
  if (rest.starts_with('.')) {
    rest.remove_prefix(1);
    fraction = take_digits(rest);
  }
  if (whole + fraction == 0) return false;  // also the words inf and nan: never finite
  const std::string_view mantissa = unsigned_part.substr(0, unsigned_part.size() - rest.size());
  std::string_view exponent;
  if (!rest.empty() && (rest[0] == 'e' || rest[0] == 'E')) {
    rest.remove_prefix(1);
    exponent = rest;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) rest.remove_prefix(1);
    if (take_digits(rest) == 0) return false;
  }
  if (!rest.empty()) return false;
  // from_chars reads the grammar's numbers exactly; out of range is either overflow (a large
  // order of magnitude: not finite) or underflow (a tiny one: the value rounds to 0, finite).
  double value = 0;
  const std::string_view digits = text.substr(text.starts_with('+') ? 1 : 0);
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (result.ec == std::errc::result_out_of_range) return decimal_order(mantissa, exponent) < 0;
  return result.ec == std::errc() && result.ptr == digits.data() + digits.size();
}

UpdatePlan build_update_plan(const std::vector<WorkbookCellUpdate>& updates) {
  UpdatePlan plan;
  for (const WorkbookCellUpdate& update : updates) {
    const std::optional<CellKey> key = parse_cell_reference(update.reference);
    if (!key) throw_invalid_input("invalid cell reference: " + update.reference);
    if (const auto* number = std::get_if<Number>(&update.value); number && !is_finite_number(number->text)) {
      throw_invalid_input("cell " + update.reference + " value is not a finite number: " + number->text);
    }
    if (const auto* text = std::get_if<Text>(&update.value)) {
      text::check_writable_text(text->text, "cell " + update.reference + " text", false);
    }
    add_update(plan, *key, update.value);
  }
  return plan;
}

}  // namespace velmora::workbook
