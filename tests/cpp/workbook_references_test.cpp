// workbook_references_test.cpp - cell references, number checks and the merged update plan.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "error.h"
#include "workbook/cell_reference.h"
#include "workbook/update_plan.h"

namespace velmora::workbook {
namespace {

// A reference text and the key it should parse to, or nullopt when refused. CellKey is {row,
// column}: "AA10" gives {10, 27}.
struct ReferenceCase {
  const char* text;
  std::optional<CellKey> key;
};

class ParseReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ParseReference, GivesTheKeyOrNothing) {
  const auto& c = GetParam();
  EXPECT_EQ(parse_cell_reference(c.text), c.key) << c.text;
}

// Letters are read case-insensitively, $ may precede the letters and the row, and a single + may
// precede the row. Refused: row 0, four or more letters, digits first, no row, a minus, a doubled
// plus, trailing letters, a space, a non-ASCII letter, and anything past column XFD (16384) or row
// 1048576, including a row too big for 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseReference,
    ::testing::Values(ReferenceCase{"A1", CellKey{1, 1}}, ReferenceCase{"a1", CellKey{1, 1}},
                      ReferenceCase{"$A$1", CellKey{1, 1}}, ReferenceCase{"A+1", CellKey{1, 1}},
                      ReferenceCase{"$b$7", CellKey{7, 2}}, ReferenceCase{"AA10", CellKey{10, 27}},
                      ReferenceCase{"XFD1048576", CellKey{1048576, 16384}}, ReferenceCase{"A0", std::nullopt},
                      ReferenceCase{"AAAA1", std::nullopt}, ReferenceCase{"1A", std::nullopt},
                      ReferenceCase{"A", std::nullopt}, ReferenceCase{"A-1", std::nullopt},
                      ReferenceCase{"A++1", std::nullopt}, ReferenceCase{"A1B", std::nullopt},
                      ReferenceCase{"", std::nullopt}, ReferenceCase{"A 1", std::nullopt},
                      ReferenceCase{"\xC3\x84" "1", std::nullopt},
                      // Beyond what spreadsheet applications hold: column XFE, row 1048577,
                      // and a row that does not fit 32 bits.
                      ReferenceCase{"XFE1", std::nullopt}, ReferenceCase{"ZZZ1", std::nullopt},
                      ReferenceCase{"A1048577", std::nullopt}, ReferenceCase{"A4294967296", std::nullopt}));

// Columns are bijective base 26, with A as 1 and no zero digit. For 27: (27-1)%26 is 0, giving A,
// and (27-1)/26 is 1, giving another A, hence "AA". 703 is 26*27+1, hence "AAA". Each column is
// also parsed back to check the round trip.
TEST(CellReference, WritesBijectiveBase26Letters) {
  for (const auto& [column, letters] : std::vector<std::pair<uint32_t, std::string>>{
           {1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}}) {
    EXPECT_EQ(cell_reference(5, column), letters + "5");
    EXPECT_EQ(parse_cell_reference(letters + "5"), (CellKey{5, column}));
  }
}

// The grammar is an optional sign, digits with an optional point (digits on at least one side),
// then an optional exponent with digits. Values that overflow a double (1e400, 1.8e308) are
// refused, while the underflowing 1e-400 and the zero 0e999999999999 are accepted. Leading zeros
// pass, but surrounding spaces, commas, hex and named infinities or NaN do not.
TEST(FiniteNumber, ReadsTheDecimalGrammar) {
  for (const char* good : {"0", "-1", "+2.5", "1.", ".5", "1e3", "1E+3", "-4.25e-2", "1e-400", "1.7976931348623157e308",
                           "00012", "0e999999999999"}) {
    EXPECT_TRUE(is_finite_number(good)) << good;
  }
  for (const char* bad : {"", "+", ".", "e3", "1e", "1e+", " 1", "1 ", "1,5", "0x10", "inf", "-Infinity", "nan",
                          "NaN", "1e400", "-1e400", "1.8e308", "1..2", "--1", "1e3.5"}) {
    EXPECT_FALSE(is_finite_number(bad)) << bad;
  }
}

// Returns the VelmoraError that build_update_plan throws, and throws std::logic_error when it
// accepts the updates, so a caller comparing messages fails instead of reading a default error.
VelmoraError plan_error(const std::vector<WorkbookCellUpdate>& updates) {
  try {
    build_update_plan(updates);
  } catch (const VelmoraError& error) {
    return error;
  }
  throw std::logic_error("expected a VelmoraError");
}

// Updates are keyed by the parsed CellKey, so "A1", "a1" and "$a$1" are one cell and the last
// update wins. A clear puts the key in clears and drops its value, and a later value takes the key
// back out of clears.
TEST(UpdatePlan, LastUpdateOfACellWinsWhateverTheReferenceForm) {
  const UpdatePlan cleared = build_update_plan({{"A1", Number{"1"}}, {"$a$1", Clear{}}, {"B2", Text{"x"}}});
  EXPECT_EQ(cleared.clears, (std::set<CellKey>{{1, 1}}));
  ASSERT_EQ(cleared.values.size(), 1u);
  EXPECT_EQ(std::get<Text>(cleared.values.at({2, 2})).text, "x");

  const UpdatePlan written = build_update_plan({{"A1", Clear{}}, {"a1", Number{"1e3"}}, {"A1", Number{"2"}}});
  EXPECT_TRUE(written.clears.empty());
  EXPECT_EQ(std::get<Number>(written.values.at({1, 1})).text, "2");
}

// Updates are checked in order and the first bad one ends the plan. Its reference is checked
// before its value, so A0 with "x" reports the reference. Messages quote the reference as given
// ("$b$2"). Unlike run text, cell text refuses \v as well as control characters.
TEST(UpdatePlan, RefusesTheFirstBadUpdate) {
  EXPECT_STREQ(plan_error({{"A1", Number{"1"}}, {"A0", Number{"x"}}}).what(), "invalid input: invalid cell reference: A0");
  EXPECT_STREQ(plan_error({{"XFE1", Clear{}}}).what(), "invalid input: invalid cell reference: XFE1");
  EXPECT_STREQ(plan_error({{"$b$2", Number{"1e400"}}}).what(),
               "invalid input: cell $b$2 value is not a finite number: 1e400");
  EXPECT_STREQ(plan_error({{"C3", Text{"a\x01" "b"}}}).what(),
               "invalid input: cell C3 text holds U+0001, a character XML cannot carry");
  EXPECT_STREQ(plan_error({{"C3", Text{"a\vb"}}}).what(),
               "invalid input: cell C3 text holds U+000B, a character XML cannot carry");
  EXPECT_EQ(plan_error({{"C3", Text{"\xEF\xBF\xBE"}}}).kind(), ErrorKind::InvalidInput);  // U+FFFE
}

}  // namespace
}  // namespace velmora::workbook
