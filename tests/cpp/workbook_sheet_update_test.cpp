// workbook_sheet_update_test.cpp - the worksheet rewrite: cells, new rows, dimension, spans, prefixes.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "error.h"
#include "workbook/sheet_update.h"
#include "xml/reader.h"

namespace velmora::workbook {
namespace {

// One table-driven case: name becomes the gtest name through the lambda closing the suite, so it
// must be a unique identifier. The sheet goes to the rewriter as it stands, and the output must
// match expected byte for byte.
struct RewriteCase {
  const char* name;
  std::string sheet;  // the sheetData element (and what precedes it, where the case needs it)
  std::vector<WorkbookCellUpdate> updates;
  std::string expected;
  // When false, the rewriter gets no shared-string table, and text is then written as inline
  // strings.
  bool with_table = true;
};

// Builds the plan from the case's updates on every call, and passes the table only when with_table
// is set, so one table object serves either kind of case.
std::string rewrite(const RewriteCase& c, SharedStringTable& table) {
  const UpdatePlan plan = build_update_plan(c.updates);
  WorksheetCellRewriter rewriter(plan, c.with_table ? &table : nullptr);
  return rewriter.rewrite(c.sheet);
}

class SheetRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(SheetRewrite, WritesTheExpectedXml) {
  const RewriteCase& c = GetParam();
  // A table of one item, "old", so that a new text gets index 1.
  SharedStringTable table = SharedStringTable::parse("<sst><si><t>old</t></si></sst>");
  EXPECT_EQ(rewrite(c, table), c.expected);
}

// Row 2 holds a number in A2 and a styled shared-string cell C2 pointing at index 0 ("old"), with
// spans 1:3. Row 5 is empty and self-closing, so cases can add cells before, between and after
// rows, and into an empty row.
const std::string kRows =
    "<sheetData><row r=\"2\" spans=\"1:3\"><c r=\"A2\"><v>1</v></c><c r=\"C2\" s=\"3\" t=\"s\"><v>0</v></c></row>"
    "<row r=\"5\"/></sheetData>";

// "old" already sits at index 0, so C2 keeps <v>0</v> and nothing is appended. E2 is column 5,
// which widens 1:3 to 1:5, and H1 turns "1:2 5:6" into 1:8. "new" gets index 1 once, and C9 reuses
// it. The prefix case drops vm and cm and writes s before t. A9 grows B2:C3 to A2:C9, while the
// cleared D1 adds nothing. An unreadable ref stays as written. With no updates, "<sheetData/>"
// still comes out opened and closed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SheetRewrite,
    ::testing::Values(
        RewriteCase{"ReplacesAStringCellKeepingItsStyle", kRows, {{"C2", Text{"old"}}},
                    "<sheetData><row r=\"2\" spans=\"1:3\"><c r=\"A2\"><v>1</v></c><c r=\"C2\" s=\"3\" t=\"s\"><v>0</v></c>"
                    "</row><row r=\"5\"/></sheetData>"},
        RewriteCase{"ClearsACellKeepingItsStyle", kRows, {{"C2", Clear{}}},
                    "<sheetData><row r=\"2\" spans=\"1:3\"><c r=\"A2\"><v>1</v></c><c r=\"C2\" s=\"3\"/></row>"
                    "<row r=\"5\"/></sheetData>"},
        RewriteCase{"ClearingAMissingCellChangesNothing", kRows, {{"B2", Clear{}}, {"A9", Clear{}}}, kRows},
        RewriteCase{"NewCellsGoBetweenNeighboursAndWidenSpans", kRows,
                    {{"E2", Number{"5"}}, {"B2", Number{"1e3"}}},
                    "<sheetData><row r=\"2\" spans=\"1:5\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>1e3</v></c>"
                    "<c r=\"C2\" s=\"3\" t=\"s\"><v>0</v></c><c r=\"E2\"><v>5</v></c></row><row r=\"5\"/></sheetData>"},
        RewriteCase{"NewRowsGoBetweenRowsAndAtTheEnd", kRows,
                    {{"B3", Text{"new"}}, {"A1", Text{"old"}}, {"C9", Text{"new"}}},
                    "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row><row r=\"2\" spans=\"1:3\">"
                    "<c r=\"A2\"><v>1</v></c><c r=\"C2\" s=\"3\" t=\"s\"><v>0</v></c></row>"
                    "<row r=\"3\"><c r=\"B3\" t=\"s\"><v>1</v></c></row><row r=\"5\"/>"
                    "<row r=\"9\"><c r=\"C9\" t=\"s\"><v>1</v></c></row></sheetData>"},
        RewriteCase{"AnEmptyRowReceivingCellsIsExpanded", kRows, {{"D5", Number{"-2"}}},
                    "<sheetData><row r=\"2\" spans=\"1:3\"><c r=\"A2\"><v>1</v></c><c r=\"C2\" s=\"3\" t=\"s\"><v>0</v></c>"
                    "</row><row r=\"5\"><c r=\"D5\"><v>-2</v></c></row></sheetData>"},
        RewriteCase{"SeparateSpansCollapseIntoOne",
                    "<sheetData><row r=\"1\" spans=\"1:2 5:6\"><c r=\"A1\"/></row></sheetData>",
                    {{"H1", Number{"8"}}, {"E1", Number{"5"}}},
                    "<sheetData><row r=\"1\" spans=\"1:8\"><c r=\"A1\"/><c r=\"E1\"><v>5</v></c>"
                    "<c r=\"H1\"><v>8</v></c></row></sheetData>"},
        RewriteCase{"InlineStringsWithoutATable", "<sheetData/>", {{"B1", Text{" x"}}},
                    "<sheetData><row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> x</t></is></c>"
                    "</row></sheetData>",
                    false},
        RewriteCase{"ThePrefixOfSheetDataIsUsed",
                    "<x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\" vm=\"1\" cm=\"2\" s=\"4\">"
                    "<x:is><x:t>a</x:t></x:is></x:c></x:row></x:sheetData>",
                    {{"A1", Text{"b"}}, {"B2", Number{"2"}}},
                    "<x:sheetData><x:row r=\"1\"><x:c r=\"A1\" s=\"4\" t=\"inlineStr\"><x:is><x:t>b</x:t></x:is></x:c>"
                    "</x:row><x:row r=\"2\"><x:c r=\"B2\"><x:v>2</x:v></x:c></x:row></x:sheetData>",
                    false},
        RewriteCase{"DimensionGrowsOverEveryValue",
                    "<dimension ref=\"B2:C3\"/><sheetData/>", {{"A9", Number{"1"}}, {"D1", Clear{}}},
                    "<dimension ref=\"A2:C9\"/><sheetData><row r=\"9\"><c r=\"A9\"><v>1</v></c></row></sheetData>"},
        RewriteCase{"DimensionIsNormalisedEvenUnextended", "<dimension ref=\"$a$1\"></dimension><sheetData/>", {},
                    "<dimension ref=\"A1\"></dimension><sheetData></sheetData>"},
        RewriteCase{"DimensionThatDoesNotReadIsKept", "<dimension ref=\"A1:?\"/><sheetData/>", {{"B2", Number{"1"}}},
                    "<dimension ref=\"A1:?\"/><sheetData><row r=\"2\"><c r=\"B2\"><v>1</v></c></row></sheetData>"},
        // Found by workbook_sheet_fuzz: "<sheetData//>" became "<sheetData/>" followed by
        // rows and an end tag that closed nothing.
        RewriteCase{"EmptyTagWithTwoSlashesOpensProperly", "<sheetData//>", {{"A1", Number{"1"}}},
                    "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"}),
    [](const ::testing::TestParamInfo<RewriteCase>& param_info) { return std::string(param_info.param.name); });

// A sheet of several windows, read in pieces of odd sizes, comes out as when read whole:
// cells updated, cleared and added in every window, a shared string among them.
TEST(SheetRewrite, ReadingInPiecesGivesTheSameSheet) {
  // Twenty thousand rows, each with a numeric A cell and a shared-string C cell under a prefixed
  // root, so even 65536-byte pieces cut the text many times.
  std::string sheet = "<x:worksheet xmlns:x=\"m\"><x:dimension ref=\"A1:C20000\"/><x:sheetData>";
  for (int row = 1; row <= 20000; ++row) {
    const std::string r = std::to_string(row);
    sheet += "<x:row r=\"" + r + "\" spans=\"1:3\"><x:c r=\"A" + r + "\"><x:v>" + r + "</x:v></x:c><x:c r=\"C" + r +
             "\" t=\"s\"><x:v>0</x:v></x:c></x:row>";
  }
  sheet += "</x:sheetData></x:worksheet>";
  // D20001 lies past the last row, so its row can only be appended after everything has been read.
  std::vector<WorkbookCellUpdate> updates{{"D20001", Text{"end"}}};
  // Rows 7, 1004, … up to 19947 give 21 rounds, since 7 + 997 × 20 = 19947 and the next step
  // passes 20000. Each round adds a B cell, clears a shared-string C cell, and overwrites the
  // numeric A cell of the following row with text holding a '<' that must be escaped.
  for (int row = 7; row <= 20000; row += 997) {
    updates.push_back({"B" + std::to_string(row), Number{"1.5"}});
    updates.push_back({"C" + std::to_string(row), Clear{}});
    updates.push_back({"A" + std::to_string(row + 1), Text{"a < b"}});
  }
  // One plan serves every reading. Each reading gets a fresh table, so appends from the whole-text
  // run cannot shift indices in the piecewise runs.
  const UpdatePlan plan = build_update_plan(updates);
  SharedStringTable whole_table = SharedStringTable::parse("<sst><si><t>old</t></si></sst>");
  const std::string whole = WorksheetCellRewriter(plan, &whole_table).rewrite(sheet);
  // 7 bytes cuts nearly every tag and value, 1000 cuts rows apart, and 65536 cuts rarely.
  for (const size_t size : {size_t{65536}, size_t{1000}, size_t{7}}) {
    SharedStringTable table = SharedStringTable::parse("<sst><si><t>old</t></si></sst>");
    WorksheetCellRewriter rewriter(plan, &table);
    std::string out;
    rewriter.rewrite_pieces(
        [&](const WorksheetCellRewriter::Output& piece) {
          // The source pushes the sheet through the given output, and substr clamps the last piece
          // to what remains.
          for (size_t at = 0; at < sheet.size(); at += size) piece(std::string_view(sheet).substr(at, size));
        },
        [&](std::string_view piece) { out += piece; });
    EXPECT_EQ(out, whole) << "pieces of " << size;
    EXPECT_EQ(table.appended(), whole_table.appended());
    // Each of the 21 cleared C cells drops a reference to string 0. The overwritten A cells held
    // numbers, so they remove none.
    EXPECT_EQ(rewriter.strings_removed(), 21u);
  }
  // Guards against both outputs being wrong in the same way: the B7 update must actually appear.
  EXPECT_NE(whole.find("<x:c r=\"B7\"><x:v>1.5</x:v></x:c>"), std::string::npos);
}

// Returns the error the rewrite throws. If nothing is thrown, it raises std::logic_error, which is
// not a VelmoraError, so the calling test fails instead of comparing a missing error. No table is
// passed.
VelmoraError rewrite_error(std::string_view sheet, const std::vector<WorkbookCellUpdate>& updates) {
  const UpdatePlan plan = build_update_plan(updates);
  WorksheetCellRewriter rewriter(plan, nullptr);
  try {
    rewriter.rewrite(sheet);
  } catch (const VelmoraError& error) {
    return error;
  }
  throw std::logic_error("expected a VelmoraError");
}

// Each tuple holds a sheet, its updates, and the message after the "invalid input: " prefix. Most
// cases have no updates, so these checks run while reading even when nothing changes. A formula in
// the cell to update is refused whether <f> comes before or after <v>, and for Clear as for
// Number.
TEST(SheetRewriteErrors, RefusesWhatItCannotPlaceSafely) {
  const std::vector<std::tuple<std::string, std::vector<WorkbookCellUpdate>, std::string>> cases{
      {"<sheetData><row><c r=\"A1\"/></row></sheetData>", {}, "worksheet row has no index"},
      {"<sheetData><row r=\"-1\"/></sheetData>", {}, "worksheet row has no index"},
      {"<sheetData><row r=\"1\"><c/></row></sheetData>", {}, "worksheet cell has no reference"},
      {"<sheetData><row r=\"1\"><c r=\"A2\"/></row></sheetData>", {}, "worksheet cell reference is outside its row"},
      {"<sheetData><row r=\"1\"><c r=\"A1\"><f>B1</f><v>2</v></c></row></sheetData>", {{"A1", Number{"1"}}},
       "worksheet cell to update holds a formula"},
      {"<sheetData><row r=\"1\"><c r=\"A1\"><v>2</v><f/></c></row></sheetData>", {{"A1", Clear{}}},
       "worksheet cell to update holds a formula"},
      {"<worksheet/>", {{"A1", Number{"1"}}}, "worksheet has no sheetData"},
      {"<sheetData><row r=\"3\"/><row r=\"2\"/></sheetData>", {}, "worksheet rows are out of order"},
      {"<sheetData><row r=\"3\"/><row r=\"3\"/></sheetData>", {}, "worksheet rows are out of order"},
      {"<sheetData><row r=\"1\"><c r=\"B1\"/><c r=\"A1\"/></row></sheetData>", {}, "worksheet cells are out of order"},
      // One sheetData, a child of the worksheet: rows written into another would be lost or out of order.
      {"<worksheet><sheetData/><sheetData/></worksheet>", {}, "worksheet has more than one sheetData"},
      {"<worksheet><sheetData><sheetData/></sheetData></worksheet>", {},
       "worksheet sheetData is not a child of its worksheet"},
      {"<worksheet><extLst><sheetData/></extLst><sheetData/></worksheet>", {{"A1", Number{"1"}}},
       "worksheet sheetData is not a child of its worksheet"},
      {"<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><sheetData/></c></row></sheetData></worksheet>", {},
       "worksheet sheetData is not a child of its worksheet"},
  };
  for (const auto& [sheet, updates, message] : cases) {
    const VelmoraError error = rewrite_error(sheet, updates);
    EXPECT_EQ(error.kind(), ErrorKind::InvalidInput) << sheet;
    EXPECT_EQ(std::string(error.what()), "invalid input: " + message) << sheet;
  }
  // An unclosed row is malformed XML rather than a misplaced cell, so the reader's Xml kind comes
  // through instead of InvalidInput.
  EXPECT_EQ(rewrite_error("<sheetData><row r=\"1\"></sheetData>", {}).kind(), ErrorKind::Xml);
}

TEST(SheetRewriteErrors, FormulasElsewhereStayUntouched) {
  const UpdatePlan plan = build_update_plan({{"B1", Number{"7"}}});
  WorksheetCellRewriter rewriter(plan, nullptr);
  const std::string sheet = "<sheetData><row r=\"1\"><c r=\"A1\"><f>B1*2</f><v>2</v></c></row></sheetData>";
  // A1's formula reads B1, yet adding B1 is allowed. Only the cell being updated is checked, and
  // B1 is new, so it is appended after A1.
  EXPECT_EQ(rewriter.rewrite(sheet),
            "<sheetData><row r=\"1\"><c r=\"A1\"><f>B1*2</f><v>2</v></c><c r=\"B1\"><v>7</v></c></row></sheetData>");
}

TEST(SheetRewriteCounts, CountsStringsAddedAndRemoved) {
  SharedStringTable table = SharedStringTable::parse("<sst><si><t>old</t></si></sst>");
  const UpdatePlan plan = build_update_plan({{"A1", Text{"n"}}, {"B1", Clear{}}, {"C1", Number{"1"}}});
  WorksheetCellRewriter rewriter(plan, &table);
  rewriter.rewrite(
      "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>0</v></c>"
      "<c r=\"C1\" t=\"s\"><v>0</v></c></row></sheetData>");
  // A1 swaps string 0 for the new "n" (one added, one removed). B1 is cleared, and C1 becomes a
  // number. So three references to string 0 are removed, and only "n" is appended.
  EXPECT_EQ(rewriter.strings_added(), 1u);
  EXPECT_EQ(rewriter.strings_removed(), 3u);
  EXPECT_EQ(table.appended(), std::vector<std::string>{"n"});
}

}  // namespace
}  // namespace velmora::workbook

namespace velmora::workbook {
namespace {

// Like rewrite, but with explicit rules and always with a table holding "old" at index 0.
std::string rewrite_with(const std::string& sheet, const std::vector<WorkbookCellUpdate>& updates, SheetRules rules) {
  const UpdatePlan plan = build_update_plan(updates);
  SharedStringTable table = SharedStringTable::parse("<sst><si><t>old</t></si></sst>");
  WorksheetCellRewriter rewriter(plan, &table, rules);
  return rewriter.rewrite(sheet);
}

// Both flags are set. The tests below show that this form accepts rows and cells with no reference
// and overwrites formula cells, which the default {} refuses.
constexpr SheetRules kEngine{true, true};

TEST(SheetRules, RowsAndCellsWithoutReferencesTakeTheirPlaceFromOrder) {
  const std::string sheet = "<sheetData><row><c><v>1</v></c><c><v>2</v></c></row><row r=\"3\"><c r=\"B3\"/><c/></row>"
                            "<row><c/></row></sheetData>";
  // The first unnumbered row counts as 1, and its cells as A1 and B1, so the second cell is
  // rewritten in place without gaining an r. D1 is new and gets one. Row 2 is inserted after row
  // 1, and the <c/> after B3 is C3. The last row counts as 4, and clearing its already empty A4
  // leaves <c/> as it was.
  EXPECT_EQ(rewrite_with(sheet, {{"B1", Boolean{true}}, {"D1", Number{"4"}}, {"A2", Formula{"A1*2"}},
                                 {"C3", InlineText{"i"}}, {"A4", Clear{}}},
                         kEngine),
            "<sheetData><row><c><v>1</v></c><c t=\"b\"><v>1</v></c><c r=\"D1\"><v>4</v></c></row>"
            "<row r=\"2\"><c r=\"A2\"><f>A1*2</f></c></row><row r=\"3\"><c r=\"B3\"/>"
            "<c t=\"inlineStr\"><is><t>i</t></is></c></row><row><c/></row></sheetData>");
  // The strict form refuses them, as it always has.
  EXPECT_THROW(rewrite_with(sheet, {{"B1", Number{"1"}}}, {}), VelmoraError);
}

TEST(SheetRules, AFormulaGoesWithTheOldContentUnlessOthersReadIt) {
  const std::string sheet = "<sheetData><row r=\"1\"><c r=\"A1\"><f>B1</f><v>2</v></c>"
                            "<c r=\"B1\"><f t=\"shared\" ref=\"B1:B2\" si=\"0\">C1</f><v>1</v></c>"
                            "<c r=\"C1\"><f t=\"array\" ref=\"C1\">1</f><v>1</v></c></row></sheetData>";
  // A1 holds a plain formula and C1 a single-cell array, so both go with their old values, giving
  // formulas_removed of 2. B1 leads a shared formula over B1:B2, so overwriting it is refused,
  // with the range named in the detail.
  const UpdatePlan plan = build_update_plan({{"A1", Number{"5"}}, {"C1", Clear{}}});
  WorksheetCellRewriter rewriter(plan, nullptr, kEngine);
  EXPECT_EQ(rewriter.rewrite(sheet),
            "<sheetData><row r=\"1\"><c r=\"A1\"><v>5</v></c>"
            "<c r=\"B1\"><f t=\"shared\" ref=\"B1:B2\" si=\"0\">C1</f><v>1</v></c><c r=\"C1\"/></row></sheetData>");
  EXPECT_EQ(rewriter.formulas_removed(), 2u);
  try {
    rewrite_with(sheet, {{"B1", Number{"1"}}}, kEngine);
    FAIL() << "a shared formula's cell overwritten";
  } catch (const VelmoraError& error) {
    EXPECT_EQ(error.detail(), "cell B1 holds the formula of a shared formula, array or data table over B1:B2");
  }
}

}  // namespace
}  // namespace velmora::workbook
