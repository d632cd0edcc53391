// table_cell_text_test.cpp - cell addressing, cell text replacement, merge flags and table inspection.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "error.h"
#include "package_test_fixture.h"
#include "table/cell_text.h"
#include "xml/reader.h"

namespace velmora::table {
namespace {

using package::testing_support::error_of;

constexpr std::string_view kEmptyRunCell = "<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t></a:t></a:r></a:p></a:txBody></a:tc>";

// Builds a cell with one run whose text goes in as given, unescaped, so callers pass text already
// in XML form: cell("&amp;") holds an escaped ampersand. The run's rPr and the tcPr after the body
// let the cases check that formatting and cell properties survive an edit.
std::string cell(std::string_view text) {
  return "<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:rPr lang=\"en-US\"/><a:t>" + std::string(text) +
         "</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>";
}

// Grid columns are counted from the first row only, each 100 wide, and every row is 50 high. A
// table with no rows gets an empty grid. For example, {{a, b}, {c, d, e}} gets two gridCol
// elements, even though its second row holds three cells.
std::string table(const std::vector<std::vector<std::string>>& rows) {
  std::string out = "<p:graphicFrame><a:graphic><a:graphicData><a:tbl><a:tblGrid>";
  for (size_t c = 0; c < (rows.empty() ? 0 : rows[0].size()); ++c) out += "<a:gridCol w=\"100\"/>";
  out += "</a:tblGrid>";
  for (const auto& row : rows) {
    out += "<a:tr h=\"50\">";
    for (const std::string& tc : row) out += tc;
    out += "</a:tr>";
  }
  return out + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}

// Wraps the shapes in a slide's sld, cSld and spTree elements, after an XML declaration, with the
// a and p prefixes declared.
std::string slide(const std::string& shapes) {
  return "<?xml version=\"1.0\"?>\n<p:sld xmlns:a=\"a\" xmlns:p=\"p\"><p:cSld><p:spTree>" + shapes +
         "</p:spTree></p:cSld></p:sld>";
}

// A slide whose only table is `before`; the expected slide is the same with `after`.
struct CellCase {
  std::string name;
  std::string cell_before;
  std::string replacement;
  // When this is empty, the test expects the slide back byte for byte rather than a rebuilt one.
  std::string cell_after;  // empty: the slide is unchanged
  // The count the edit must report: 1 when the cell had a text element to write into, 0 when it
  // had none.
  uint64_t count;
};

// Lets GoogleTest name each parameterized case by its description instead of dumping the struct's
// bytes.
void PrintTo(const CellCase& c, std::ostream* out) { *out << c.name; }

class ReplaceCell : public ::testing::TestWithParam<CellCase> {};

// The edited cell always sits at table 0, row 0, column 1, behind a "left" cell. The whole-slide
// comparison therefore also checks that column 0 is skipped and left as it was.
TEST_P(ReplaceCell, RewritesOnlyTheTextOfTheCell) {
  const CellCase& c = GetParam();
  const std::string before = slide(table({{cell("left"), c.cell_before}}));
  const text::SlideXmlEdit edit = replace_table_cell_text_in_slide(before, 0, 0, 1, c.replacement);
  // A whole-slide comparison catches stray changes outside the cell as well as wrong text inside
  // it.
  const std::string after = c.cell_after.empty() ? before : slide(table({{cell("left"), c.cell_after}}));
  EXPECT_EQ(edit.xml, after);
  EXPECT_EQ(edit.count, c.count);
}

// Across these cases, the new text goes into the cell's first text element, and later text
// elements are emptied but kept. A "\v" becomes a break followed by a new run that copies the
// first run's properties. With "a\v", the first run has no rPr, so the run after the break has
// none either. The x-prefixed case shows that the elements are matched by local name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceCell,
    ::testing::Values(
        CellCase{"two runs: the first takes the text, the second is emptied",
                 "<a:tc><a:txBody><a:p><a:r><a:t>one</a:t></a:r><a:r><a:rPr b=\"1\"/><a:t>two</a:t></a:r></a:p>"
                 "</a:txBody></a:tc>",
                 "new",
                 "<a:tc><a:txBody><a:p><a:r><a:t>new</a:t></a:r><a:r><a:rPr b=\"1\"/><a:t></a:t></a:r></a:p>"
                 "</a:txBody></a:tc>",
                 1},
        CellCase{"paragraphs after the first are emptied but kept",
                 "<a:tc><a:txBody><a:p><a:r><a:t>a</a:t></a:r></a:p><a:p><a:r><a:t>b</a:t></a:r></a:p>"
                 "</a:txBody></a:tc>",
                 "x",
                 "<a:tc><a:txBody><a:p><a:r><a:t>x</a:t></a:r></a:p><a:p><a:r><a:t></a:t></a:r></a:p>"
                 "</a:txBody></a:tc>",
                 1},
        CellCase{"an empty text element receives the text", std::string(kEmptyRunCell), "filled",
                 "<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>filled</a:t></a:r></a:p></a:txBody></a:tc>", 1},
        CellCase{"the text is escaped", cell("old"), "a<b & \"c\" 'd'",
                 cell("a&lt;b &amp; &quot;c&quot; &apos;d&apos;"), 1},
        CellCase{"only an end-of-paragraph element: unchanged",
                 "<a:tc><a:txBody><a:bodyPr/><a:p><a:endParaRPr lang=\"en-US\"/></a:p></a:txBody><a:tcPr/></a:tc>",
                 "x", "", 0},
        CellCase{"a self-closing text element never receives text",
                 "<a:tc><a:txBody><a:p><a:r><a:t/></a:r></a:p></a:txBody></a:tc>", "x", "", 0},
        CellCase{"references in the old text go with it",
                 "<a:tc><a:txBody><a:p><a:r><a:t>&amp;x&#65;</a:t></a:r><a:r><a:t>&lt;</a:t></a:r></a:p>"
                 "</a:txBody></a:tc>",
                 "y",
                 "<a:tc><a:txBody><a:p><a:r><a:t>y</a:t></a:r><a:r><a:t></a:t></a:r></a:p></a:txBody></a:tc>", 1},
        CellCase{"a reference alone is replaced too",
                 "<a:tc><a:txBody><a:p><a:r><a:t>&amp;</a:t></a:r></a:p></a:txBody></a:tc>", "&",
                 "<a:tc><a:txBody><a:p><a:r><a:t>&amp;</a:t></a:r></a:p></a:txBody></a:tc>", 1},
        CellCase{"CDATA is old text", "<a:tc><a:txBody><a:p><a:r><a:t><![CDATA[<old>]]></a:t></a:r></a:p></a:txBody></a:tc>",
                 "new", "<a:tc><a:txBody><a:p><a:r><a:t>new</a:t></a:r></a:p></a:txBody></a:tc>", 1},
        CellCase{"a line break continues in a run formatted like the first",
                 "<x:tc><x:txBody><x:p><x:r><x:rPr lang=\"en\"><x:solidFill><x:srgbClr val=\"FF0000\"/></x:solidFill>"
                 "</x:rPr><x:t>old</x:t></x:r></x:p></x:txBody></x:tc>",
                 "one\vtwo",
                 "<x:tc><x:txBody><x:p><x:r><x:rPr lang=\"en\"><x:solidFill><x:srgbClr val=\"FF0000\"/></x:solidFill>"
                 "</x:rPr><x:t>one</x:t></x:r><x:br/><x:r><x:rPr lang=\"en\"><x:solidFill><x:srgbClr val=\"FF0000\"/>"
                 "</x:solidFill></x:rPr><x:t>two</x:t></x:r></x:p></x:txBody></x:tc>",
                 1},
        CellCase{"a line break at the end of an empty run",
                 std::string(kEmptyRunCell), "a\v",
                 "<a:tc><a:txBody><a:bodyPr/><a:p><a:r><a:t>a</a:t></a:r><a:br/><a:r><a:t></a:t></a:r></a:p>"
                 "</a:txBody></a:tc>",
                 1}));

// Cells are addressed by their place in the row, counting covered cells. The hMerge cell is column
// 1 even though the gridSpan="2" cell before it spans two grid columns, so "next" is column 2.
TEST(ReplaceTableCellText, AddressesCellsCoveredByAMergeByGridColumn) {
  const std::string xml = slide(table({{"<a:tc gridSpan=\"2\"><a:txBody><a:p><a:r><a:t>wide</a:t></a:r></a:p></a:txBody></a:tc>",
                                        "<a:tc hMerge=\"1\"><a:txBody><a:p><a:r><a:t>covered</a:t></a:r></a:p></a:txBody></a:tc>",
                                        cell("next")}}));
  // Writing into the covered cell must leave the spanning cell's "wide" text untouched.
  const text::SlideXmlEdit covered = replace_table_cell_text_in_slide(xml, 0, 0, 1, "C");
  EXPECT_NE(covered.xml.find("<a:t>C</a:t>"), std::string::npos);
  EXPECT_NE(covered.xml.find("<a:t>wide</a:t>"), std::string::npos);
  const text::SlideXmlEdit next = replace_table_cell_text_in_slide(xml, 0, 0, 2, "N");
  EXPECT_EQ(next.xml, slide(table({{"<a:tc gridSpan=\"2\"><a:txBody><a:p><a:r><a:t>wide</a:t></a:r></a:p></a:txBody></a:tc>",
                                     "<a:tc hMerge=\"1\"><a:txBody><a:p><a:r><a:t>covered</a:t></a:r></a:p></a:txBody></a:tc>",
                                     cell("N")}})));
}

// Tables are numbered across the whole slide in order. The self-closing <a:tc/> still takes column
// 1 in its row, so {1, 1, 2} reaches "b12".
TEST(ReplaceTableCellText, CountsTablesRowsAndCellsInDocumentOrder) {
  const std::string xml = slide(table({{cell("a0"), cell("a1")}}) +
                                table({{cell("b00"), cell("b01")}, {cell("b10"), "<a:tc/>", cell("b12")}}));
  const text::SlideXmlEdit edit = replace_table_cell_text_in_slide(xml, 1, 1, 2, "Z");
  EXPECT_EQ(edit.xml, slide(table({{cell("a0"), cell("a1")}}) +
                            table({{cell("b00"), cell("b01")}, {cell("b10"), "<a:tc/>", cell("Z")}})));
  EXPECT_EQ(edit.count, 1u);
  // Targets that do not exist leave the slide byte for byte.
  for (const CellAddress& missing : {CellAddress{2, 0, 0}, CellAddress{0, 1, 0}, CellAddress{0, 0, 2},
                                     CellAddress{1, 1, 1}}) {
    const auto [t, r, c] = missing;
    const text::SlideXmlEdit none = replace_table_cell_text_in_slide(xml, t, r, c, "Z");
    EXPECT_EQ(none.xml, xml);
    EXPECT_EQ(none.count, 0u);
  }
}

// A field's text element takes plain text (count 1), but a "\v" in it is refused as InvalidInput,
// because a break can only be written between runs.
TEST(ReplaceTableCellText, LineBreakInAFieldIsRefused) {
  const std::string xml = slide(table({{"<a:tc><a:txBody><a:p><a:fld id=\"{1}\" type=\"slidenum\"><a:t>1</a:t>"
                                        "</a:fld></a:p></a:txBody></a:tc>"}}));
  EXPECT_EQ(replace_table_cell_text_in_slide(xml, 0, 0, 0, "7").count, 1u);
  const VelmoraError error = error_of([&] { replace_table_cell_text_in_slide(xml, 0, 0, 0, "a\vb"); });
  EXPECT_EQ(error.kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(error.detail(), "a line break (U+000B) cannot be written inside text that is not a run's, such as a field's");
}

TEST(ReplaceTableCellText, MalformedSlideIsAnXmlError) {
  // Cuts the slide after its first 200 bytes and appends a stray row end tag. The unbalanced
  // markup must come back as ErrorKind::Xml rather than as a partial edit.
  const std::string xml = slide(table({{cell("a")}})).substr(0, 200) + "</a:tr>";
  EXPECT_EQ(error_of([&] { replace_table_cell_text_in_slide(xml, 0, 0, 0, "x"); }).kind(), ErrorKind::Xml);
}

// ---- one pass over many cells ---------------------------------------------

struct Edit {
  CellAddress cell;
  std::string text;
};

// The reference result for the one-pass edit. It applies each edit to the previous edit's output
// and sums the counts. The XML is taken by value so that each step can move its result in.
text::SlideXmlEdit one_by_one(std::string xml, const std::vector<Edit>& edits) {
  uint64_t count = 0;
  for (const Edit& edit : edits) {
    const auto [t, r, c] = edit.cell;
    text::SlideXmlEdit step = replace_table_cell_text_in_slide(xml, t, r, c, edit.text);
    xml = std::move(step.xml);
    count += step.count;
  }
  return {xml, count};
}

TEST(ReplaceTableCellTexts, OnePassEqualsEditsOneAfterAnother) {
  const std::string two_runs =
      "<a:tc><a:txBody><a:p><a:r><a:rPr i=\"1\"/><a:t>p</a:t></a:r><a:r><a:t>q</a:t></a:r></a:p></a:txBody></a:tc>";
  const std::string xml = slide(table({{cell("a"), two_runs, std::string(kEmptyRunCell)},
                                       {cell("&amp;"), "<a:tc><a:txBody><a:p/></a:txBody></a:tc>", cell("f")}}) +
                                table({{cell("g")}}));
  // The batches cover several texts for one cell, edits out of address order, and a cell whose
  // paragraph holds no run ({0, 1, 1}, count 0). They also cover a missing table (5), an escaped
  // old text, and text needing escapes.
  const std::vector<std::vector<Edit>> batches = {
      {{{0, 0, 0}, "A"}, {{1, 0, 0}, "G"}, {{0, 1, 2}, "F"}},
      {{{0, 0, 1}, "1\v2"}, {{0, 0, 1}, "3"}},
      {{{0, 0, 1}, "1\v2\v"}, {{0, 0, 1}, "x\vy"}, {{0, 0, 1}, "\v"}},
      {{{0, 0, 2}, "e\v"}, {{0, 0, 2}, ""}, {{0, 1, 0}, "<&>"}},
      {{{0, 1, 1}, "none"}, {{0, 1, 1}, "no\vtext"}, {{5, 0, 0}, "nothing"}},
      {{{1, 0, 0}, "b"}, {{0, 0, 0}, "a"}, {{1, 0, 0}, "c\vd"}},
  };
  for (const std::vector<Edit>& batch : batches) {
    CellTextEdits cells;
    // Texts for the same cell are appended in batch order, so the one pass sees each cell's
    // sequence exactly as the one-by-one edits do.
    for (const Edit& edit : batch) cells[edit.cell].push_back(edit.text);
    const text::SlideXmlEdit together = replace_table_cell_texts_in_slide(xml, cells);
    const text::SlideXmlEdit apart = one_by_one(xml, batch);
    EXPECT_EQ(together.xml, apart.xml);
    EXPECT_EQ(together.count, apart.count);
  }
  // The break an earlier text made stays behind as an empty run after the last text.
  const CellTextEdits cells{{{0, 0, 1}, {"1\v2", "3"}}};
  EXPECT_NE(replace_table_cell_texts_in_slide(xml, cells)
                .xml.find("<a:r><a:rPr i=\"1\"/><a:t>3</a:t></a:r><a:br/><a:r><a:rPr i=\"1\"/><a:t></a:t></a:r>"
                          "<a:r><a:t></a:t></a:r>"),
            std::string::npos);
}

TEST(ReplaceTableCellTexts, AnEarlierTextXmlCannotCarryIsRefusedAsOneByOne) {
  const std::string xml = slide(table({{cell("a")}}));
  // The bad text is refused even though a later text for the same cell would replace it, just as
  // the one-by-one edits refuse the first call.
  CellTextEdits cells{{{0, 0, 0}, {"bad\x01", "good"}}};
  const VelmoraError error = error_of([&] { replace_table_cell_texts_in_slide(xml, cells); });
  EXPECT_EQ(error.detail(), "text holds U+0001, a character XML cannot carry");
  // A cell that does not exist writes nothing and refuses nothing.
  cells = {{{0, 0, 9}, {"bad\x01"}}};
  EXPECT_EQ(replace_table_cell_texts_in_slide(xml, cells).xml, xml);
}

// ---- merge flags and inspection ---------------------------------------------

struct FlagsCase {
  std::string tag;
  CellMergeFlags flags;
};

void PrintTo(const FlagsCase& c, std::ostream* out) { *out << c.tag; }

class MergeFlags : public ::testing::TestWithParam<FlagsCase> {};

// Feeds the tag's first event from xml::Reader to the flag reader. The is_merged check compares
// against the expected struct's own result for the same flags.
TEST_P(MergeFlags, ReadsTheCellsOwnAttributes) {
  xml::Reader reader(GetParam().tag);
  const CellMergeFlags flags = extract_cell_merge_flags(reader.next());
  EXPECT_EQ(flags.row_span, GetParam().flags.row_span);
  EXPECT_EQ(flags.grid_span, GetParam().flags.grid_span);
  EXPECT_EQ(flags.v_merge, GetParam().flags.v_merge);
  EXPECT_EQ(flags.h_merge, GetParam().flags.h_merge);
  EXPECT_EQ(flags.is_merged(), GetParam().flags.is_merged());
}

// A leading "+" is accepted. Negative values, trailing characters and values too large for the
// type fall back to a span of 1. A merge flag is set only by "true" or "1": "TRUE" and "0" leave
// it false. A prefixed attribute and a wrongly cased "rowspan" are ignored, and gridSpan="1"
// counts as not merged.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeFlags,
    ::testing::Values(FlagsCase{"<a:tc/>", {1, 1, false, false}},
                      FlagsCase{"<a:tc rowSpan=\"3\" gridSpan=\"+2\">", {3, 2, false, false}},
                      FlagsCase{"<a:tc rowSpan=\"-2\" gridSpan=\"2x\"/>", {1, 1, false, false}},
                      FlagsCase{"<a:tc rowSpan=\"99999999999999999999\"/>", {1, 1, false, false}},
                      FlagsCase{"<a:tc vMerge=\"true\" hMerge=\"1\"/>", {1, 1, true, true}},
                      FlagsCase{"<a:tc vMerge=\"TRUE\" hMerge=\"0\"/>", {1, 1, false, false}},
                      FlagsCase{"<a:tc x:vMerge=\"1\" rowspan=\"2\"/>", {1, 1, false, false}},
                      FlagsCase{"<a:tc gridSpan=\"1\"/>", {1, 1, false, false}}));

// The second table is a bare a:tbl with fewer rows and columns than the first. A width of "x" and
// a row with no h both read as 0. A gridCol with child elements still counts as a column. Cells
// keep their own spans and merge flags.
TEST(InspectSlideTable, ReadsTheAskedTableEvenAfterALargerOne) {
  const std::string first = table({{cell("a"), cell("b"), cell("c")}, {cell("d"), cell("e"), cell("f")}});
  const std::string second =
      "<a:tbl><a:tblPr/><a:tblGrid><a:gridCol w=\"10\"><a:extLst/></a:gridCol><a:gridCol w=\"x\"/></a:tblGrid>"
      "<a:tr h=\"7\"><a:tc gridSpan=\"2\"/><a:tc hMerge=\"1\"/></a:tr><a:tr><a:tc rowSpan=\"2\"/></a:tr></a:tbl>";
  const std::string xml = slide(first + second);
  const TableInspection table = inspect_slide_table(xml, 1);
  EXPECT_EQ(table.column_widths, (std::vector<uint64_t>{10, 0}));
  EXPECT_EQ(table.row_heights, (std::vector<uint64_t>{7, 0}));
  EXPECT_EQ(table.column_count, 2u);
  EXPECT_EQ(table.row_count, 2u);
  ASSERT_EQ(table.row_cells.size(), 2u);
  ASSERT_EQ(table.row_cells[0].size(), 2u);
  EXPECT_EQ(table.row_cells[0][0].grid_span, 2u);
  EXPECT_TRUE(table.row_cells[0][1].h_merge);
  ASSERT_EQ(table.row_cells[1].size(), 1u);
  EXPECT_EQ(table.row_cells[1][0].row_span, 2u);

  // Index 2 is past both tables. The inspection refuses it as InvalidInput, while find_slide_table
  // answers with an empty optional. Index 0 still reads the first table's 2 rows.
  const VelmoraError error = error_of([&] { inspect_slide_table(xml, 2); });
  EXPECT_EQ(error.kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(error.detail(), "table index 2 was not found");
  EXPECT_FALSE(find_slide_table(xml, 2).has_value());
  EXPECT_EQ(inspect_slide_table(xml, 0).row_count, 2u);
}

// Input that ends inside a table is not an error: widths, heights and the open row read so far are
// returned. A table counts from its start tag alone, so "<p:sld><a:tbl>" has a table 0 but no
// table 1.
TEST(InspectSlideTable, InputEndingInsideTheTableGivesWhatWasRead) {
  const std::string xml = "<a:tbl><a:tblGrid><a:gridCol w=\"5\"/></a:tblGrid><a:tr h=\"3\"><a:tc/>";
  const TableInspection table = inspect_slide_table(xml, 0);
  EXPECT_EQ(table.column_widths, (std::vector<uint64_t>{5}));
  EXPECT_EQ(table.row_heights, (std::vector<uint64_t>{3}));
  EXPECT_EQ(error_of([&] { inspect_slide_table("<p:sld><a:tbl>", 1); }).detail(), "table index 1 was not found");
}

}  // namespace
}  // namespace velmora::table
