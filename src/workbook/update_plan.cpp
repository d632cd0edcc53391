// update_plan.cpp - checking cell updates and merging them into the value map and clear set.
#include "workbook/update_plan.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <type_traits>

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
  std::visit(
      [&](const auto& write) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(write)>, Clear>) plan.values.insert_or_assign(key, write);
      },
      value);
}

// The length of UTF-8 text in UTF-16 code units, as spreadsheet applications count characters.
size_t utf16_length(std::string_view text) {
  size_t units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

constexpr size_t kMaxCellText = 32767;
constexpr size_t kMaxFormula = 8192;

void check_text(const std::string& reference, std::string_view what, const std::string& text, size_t limit) {
  text::check_writable_text(text, "cell " + reference + " " + std::string(what), false);
  if (utf16_length(text) > limit) {
    throw_invalid_input("cell " + reference + " " + std::string(what) + " is longer than " + std::to_string(limit) +
                        " characters");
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

UpdatePlan build_update_plan(const std::vector<WorkbookCellUpdate>& updates, bool application_limits) {
  UpdatePlan plan;
  for (const WorkbookCellUpdate& update : updates) {
    const std::optional<CellKey> key = parse_cell_reference(update.reference);
    if (!key) throw_invalid_input("invalid cell reference: " + update.reference);
    if (const auto* number = std::get_if<Number>(&update.value); number && !is_finite_number(number->text)) {
      throw_invalid_input("cell " + update.reference + " value is not a finite number: " + number->text);
    }
    if (const auto* text = std::get_if<Text>(&update.value)) {
      text::check_writable_text(text->text, "cell " + update.reference + " text", false);
      if (application_limits) check_text(update.reference, "text", text->text, kMaxCellText);
    }
    if (const auto* text = std::get_if<InlineText>(&update.value)) {
      check_text(update.reference, "text", text->text, kMaxCellText);
    }
    if (const auto* formula = std::get_if<Formula>(&update.value)) {
      if (formula->text.empty()) throw_invalid_input("cell " + update.reference + " formula is empty");
      check_text(update.reference, "formula", formula->text, kMaxFormula);
    }
    add_update(plan, *key, update.value);
  }
  return plan;
}

bool writes_formulas(const UpdatePlan& plan) {
  return std::any_of(plan.values.begin(), plan.values.end(),
                     [](const auto& entry) { return std::holds_alternative<Formula>(entry.second); });
}

}  // namespace velmora::workbook
