// table_structure_test.cpp - inserting and deleting rows and columns, merges, splits and style flags.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "error.h"
#include "package_test_fixture.h"
#include "table/structure.h"

namespace velmora::table {
namespace {

using package::testing_support::error_of;

// Expected form of every cell the library writes itself: one paragraph with one run of empty text,
// plus an lstStyle that cell() never emits, so a fixture cell never compares equal to a new one.
const std::string kNewCell =
    "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t></a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>";

// A cell holding `text`, with merge attributes `attributes` (" gridSpan=\"2\"", ...).
std::string cell(std::string_view text, std::string_view attributes = "") {
  // Builds fixture cells as bodyPr and a single paragraph without lstStyle; `text` goes in
  // unescaped, so callers pass only text or pre-escaped references such as "a&lt;b".
  return "<a:tc" + std::string(attributes) + "><a:txBody><a:bodyPr/><a:p><a:r><a:t>" + std::string(text) +
         "</a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>";
}

// Wraps the cells in order into one row of height `height`; an empty vector gives a row with no
// cells at all, which column tests use for rows shorter than the grid.
std::string row(std::string_view height, const std::vector<std::string>& cells) {
  std::string out = "<a:tr h=\"" + std::string(height) + "\">";
  for (const std::string& c : cells) out += c;
  return out + "</a:tr>";
}

// Writes one gridCol per width in order; an empty vector yields an explicit open and close tblGrid
// pair, not a self-closing element.
std::string grid(const std::vector<std::string>& widths) {
  std::string out = "<a:tblGrid>";
  for (const std::string& w : widths) out += "<a:gridCol w=\"" + w + "\"/>";
  return out + "</a:tblGrid>";
}

// Puts the table body inside the smallest slide the edits search, so the one table here is table
// index 0 and index 1 is always missing.
std::string slide(std::string_view table_body) {
  return "<p:sld xmlns:a=\"a\" xmlns:p=\"p\"><p:cSld><p:spTree><p:graphicFrame><a:graphic><a:graphicData><a:tbl>" +
         std::string(table_body) + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame></p:spTree></p:cSld></p:sld>";
}

// 3 rows of 2 cells, heights 10, 20, 30 and widths 100, 200.
std::string three_by_two() {
  // Heights and widths all differ, so an inserted row or column shows which neighbour it copied
  // its size from.
  return slide(grid({"100", "200"}) + row("10", {cell("a"), cell("b")}) + row("20", {cell("c"), cell("d")}) +
               row("30", {cell("e"), cell("f")}));
}

// Expected shape of an inserted row: the copied height and `cells` default cells, one per grid
// column.
std::string new_row(std::string_view height, size_t cells) {
  std::string out = "<a:tr h=\"" + std::string(height) + "\">";
  for (size_t i = 0; i < cells; ++i) out += kNewCell;
  return out + "</a:tr>";
}

// Checks both the error kind and the exact detail text, so a changed message wording fails these
// tests as well.
void expect_invalid(const std::function<void()>& action, std::string_view message) {
  const VelmoraError error = error_of(action);
  EXPECT_EQ(error.kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(error.detail(), message);
}

// Both writers append to the same string in call order, giving a row of height 5 with two default
// cells followed by a gridCol of width 7.
TEST(NewContent, WritersUseTheDefaultCell) {
  std::string out;
  write_empty_table_row(out, 5, 2);
  write_grid_column(out, 7);
  EXPECT_EQ(out, "<a:tr h=\"5\">" + kNewCell + kNewCell + "</a:tr><a:gridCol w=\"7\"/>");
}

// ---- rows ----------------------------------------------------------------

TEST(InsertTableRow, PlacesTheRowAndCopiesTheHeightAbove) {
  const std::string xml = three_by_two();
  const std::string rows = row("10", {cell("a"), cell("b")}) + row("20", {cell("c"), cell("d")}) +
                           row("30", {cell("e"), cell("f")});
  // Index 3 equals the row count, so the row is appended, taking height 30 from the last row;
  // count is 1 for the one row added.
  const text::SlideXmlEdit appended = insert_table_row_in_slide(xml, 0, 3);
  EXPECT_EQ(appended.xml, slide(grid({"100", "200"}) + rows + new_row("30", 2)));
  EXPECT_EQ(appended.count, 1u);
  // At index 0 there is no row above, and the new row takes height 10 from the row it now
  // precedes.
  EXPECT_EQ(insert_table_row_in_slide(xml, 0, 0).xml, slide(grid({"100", "200"}) + new_row("10", 2) + rows));
  // At index 2 the row lands between heights 20 and 30 and copies 20 from the row above it.
  EXPECT_EQ(insert_table_row_in_slide(xml, 0, 2).xml,
            slide(grid({"100", "200"}) + row("10", {cell("a"), cell("b")}) + row("20", {cell("c"), cell("d")}) +
                  new_row("20", 2) + row("30", {cell("e"), cell("f")})));
}

TEST(InsertTableRow, TableWithoutRowsGetsTheDefaultHeight) {
  // With no row to copy, the height falls back to 370840, and the row gets one default cell for
  // each of the three grid columns.
  const text::SlideXmlEdit edit = insert_table_row_in_slide(slide(grid({"1", "2", "3"})), 0, 0);
  EXPECT_EQ(edit.xml, slide(grid({"1", "2", "3"}) + new_row("370840", 3)));
}

TEST(InsertTableRow, RefusesIndicesPastTheEndAndCutMerges) {
  // Inserting accepts indices up to the row count (3 appends), so only 4 and beyond are out of
  // range.
  expect_invalid([] { insert_table_row_in_slide(three_by_two(), 0, 4); },
                 "table row index 4 out of range (table has 3 rows)");
  // Insertion treats a missing table as an error, unlike the merge and style-flag edits, which
  // return the slide unchanged with a count of 0.
  expect_invalid([] { insert_table_row_in_slide(three_by_two(), 1, 0); }, "table index 1 was not found");
  // Row 0's rowSpan of 3 covers rows 0 to 2, with vMerge continuation cells in rows 1 and 2; row 3
  // is free.
  const std::string merged =
      slide(grid({"1", "1"}) + row("1", {cell("a", " rowSpan=\"3\""), cell("b")}) +
            row("1", {cell("", " vMerge=\"1\""), cell("c")}) + row("1", {cell("", " vMerge=\"1\""), cell("d")}) +
            row("1", {cell("e"), cell("f")}));
  // Positions 1 and 2 would fall inside the three-row block, while 3, just below it, and 0, above
  // its anchor, keep the block whole.
  expect_invalid([&] { insert_table_row_in_slide(merged, 0, 2); }, "cannot insert row 2 through merged cells");
  expect_invalid([&] { insert_table_row_in_slide(merged, 0, 1); }, "cannot insert row 1 through merged cells");
  EXPECT_EQ(insert_table_row_in_slide(merged, 0, 3).count, 1u);
  EXPECT_EQ(insert_table_row_in_slide(merged, 0, 0).count, 1u);
  // A span large enough to wrap around is still a span past the new row.
  const std::string huge = slide(grid({"1"}) + row("1", {cell("a", " rowSpan=\"18446744073709551615\"")}) +
                                 row("1", {cell("b")}));
  expect_invalid([&] { insert_table_row_in_slide(huge, 0, 1); }, "cannot insert row 1 through merged cells");
}

TEST(DeleteTableRow, DropsTheRowWithItsContent) {
  // Only the row goes: the grid keeps both widths, and the rows on either side stay as they were.
  const text::SlideXmlEdit edit = delete_table_row_in_slide(three_by_two(), 0, 1);
  EXPECT_EQ(edit.xml, slide(grid({"100", "200"}) + row("10", {cell("a"), cell("b")}) + row("30", {cell("e"), cell("f")})));
  EXPECT_EQ(edit.count, 1u);
}

TEST(DeleteTableRow, Refusals) {
  const std::string one_row = slide(grid({"1"}) + row("1", {cell("a")}));
  // The only-row check comes before the range check, so index 5 on a one-row table reports the
  // only row rather than a bad index.
  expect_invalid([&] { delete_table_row_in_slide(one_row, 0, 0); }, "cannot delete the only row of a table");
  expect_invalid([&] { delete_table_row_in_slide(one_row, 0, 5); }, "cannot delete the only row of a table");
  // Unlike insertion, deleting at index 3, which equals the row count, is out of range.
  expect_invalid([] { delete_table_row_in_slide(three_by_two(), 0, 3); },
                 "table row index 3 out of range (table has 3 rows)");
  // Row 1 holds a horizontal merge (gridSpan anchor plus hMerge), which blocks deleting that row
  // just as a vertical one would; row 0 stays deletable.
  const std::string pair = slide(grid({"1", "1"}) + row("1", {cell("a"), cell("b")}) +
                                 row("1", {cell("c", " gridSpan=\"2\""), cell("", " hMerge=\"1\"")}));
  expect_invalid([&] { delete_table_row_in_slide(pair, 0, 1); }, "cannot delete row 1 because it contains merged cells");
  EXPECT_EQ(delete_table_row_in_slide(pair, 0, 0).count, 1u);
}

// ---- columns ---------------------------------------------------------------

TEST(InsertTableColumn, EveryRowGetsACellAtThePosition) {
  // Row 0 merges columns 0 and 1, so position 1 lies inside that block while positions 0 and 2 lie
  // on its edges.
  const std::string spanning = slide(grid({"100", "200", "300"}) +
                                     row("1", {cell("ab", " gridSpan=\"2\""), cell("", " hMerge=\"1\""), cell("c")}) +
                                     row("1", {cell("d"), cell("e"), cell("f")}));
  expect_invalid([&] { insert_table_column_in_slide(spanning, 0, 1); }, "cannot insert column 1 through merged cells");
  // The new grid column at 2 copies width 200 from the column to its left; count 3 is one gridCol
  // plus one cell in each of the two rows.
  const text::SlideXmlEdit edit = insert_table_column_in_slide(spanning, 0, 2);
  EXPECT_EQ(edit.xml, slide(grid({"100", "200", "200", "300"}) +
                            row("1", {cell("ab", " gridSpan=\"2\""), cell("", " hMerge=\"1\""), kNewCell, cell("c")}) +
                            row("1", {cell("d"), cell("e"), kNewCell, cell("f")})));
  EXPECT_EQ(edit.count, 3u);
  // At position 0 the width comes from the column it precedes, 100, and each row gets the new cell
  // first.
  EXPECT_EQ(insert_table_column_in_slide(spanning, 0, 0).xml,
            slide(grid({"100", "100", "200", "300"}) +
                  row("1", {kNewCell, cell("ab", " gridSpan=\"2\""), cell("", " hMerge=\"1\""), cell("c")}) +
                  row("1", {kNewCell, cell("d"), cell("e"), cell("f")})));
}

TEST(InsertTableColumn, AppendingReachesOnlyFullRowsAndStaysBeforeARowsExtensions) {
  // The rows hold 2, 1 and 2 cells, and the last one ends in an extLst after its cells.
  const std::string xml = slide(grid({"100", "200"}) + row("1", {cell("a"), cell("b")}) + row("2", {cell("c")}) +
                                "<a:tr h=\"3\"><a:tc/><a:tc/><a:extLst><a:ext uri=\"u\"/></a:extLst></a:tr>");
  // Appending at 2 adds a cell only to rows that already have two cells, so row "2" is skipped,
  // and the new cell goes before the extLst; count 3 is the gridCol plus two cells.
  const text::SlideXmlEdit edit = insert_table_column_in_slide(xml, 0, 2);
  EXPECT_EQ(edit.xml, slide(grid({"100", "200", "200"}) + row("1", {cell("a"), cell("b"), kNewCell}) +
                            row("2", {cell("c")}) + "<a:tr h=\"3\"><a:tc/><a:tc/>" + kNewCell +
                            "<a:extLst><a:ext uri=\"u\"/></a:extLst></a:tr>"));
  EXPECT_EQ(edit.count, 3u);
  expect_invalid([&] { insert_table_column_in_slide(xml, 0, 3); },
                 "table column index 3 out of range (table has 2 columns)");
}

TEST(InsertTableColumn, EmptyGridGetsTheDefaultWidth) {
  // An empty grid takes the default width 2743200, and the cell-less row gets the new cell; count
  // 2 is one gridCol and one cell.
  const text::SlideXmlEdit edit = insert_table_column_in_slide(slide("<a:tblGrid></a:tblGrid>" + row("1", {})), 0, 0);
  EXPECT_EQ(edit.xml, slide("<a:tblGrid><a:gridCol w=\"2743200\"/></a:tblGrid>" + row("1", {kNewCell})));
  EXPECT_EQ(edit.count, 2u);
}

TEST(DeleteTableColumn, DropsTheGridColumnAndTheCellOfEveryRow) {
  // The middle gridCol has a child element, and it must be removed with its children; the rows
  // hold 3, 2 and 1 cells.
  const std::string xml = slide("<a:tblGrid><a:gridCol w=\"1\"/><a:gridCol w=\"2\"><a:extLst/></a:gridCol>"
                                "<a:gridCol w=\"3\"/></a:tblGrid>" +
                                row("1", {cell("a"), cell("b"), cell("c")}) + row("1", {cell("d"), "<a:tc/>"}) +
                                row("1", {cell("e")}));
  const text::SlideXmlEdit edit = delete_table_column_in_slide(xml, 0, 1);
  // Column 1 is "b" in row 0 and the bare <a:tc/> in row 1, and row 2 has no second cell; count 3
  // is the gridCol plus two cells.
  EXPECT_EQ(edit.xml, slide(grid({"1", "3"}) + row("1", {cell("a"), cell("c")}) + row("1", {cell("d")}) +
                            row("1", {cell("e")})));
  EXPECT_EQ(edit.count, 3u);
}

TEST(DeleteTableColumn, Refusals) {
  const std::string one = slide(grid({"1"}) + row("1", {cell("a")}));
  // As with rows, the only-column check runs before the range check, so index 7 reports the only
  // column.
  expect_invalid([&] { delete_table_column_in_slide(one, 0, 0); }, "cannot delete the only column of a table");
  expect_invalid([&] { delete_table_column_in_slide(one, 0, 7); }, "cannot delete the only column of a table");
  expect_invalid([] { delete_table_column_in_slide(three_by_two(), 0, 2); },
                 "table column index 2 out of range (table has 2 columns)");
  // Column 1 holds a rowSpan of 2 anchored at row 1, with vMerge written as "true" below it, which
  // also counts as merged.
  const std::string merged = slide(grid({"1", "1"}) + row("1", {cell("a"), cell("b")}) +
                                   row("1", {cell("c"), cell("d", " rowSpan=\"2\"")}) +
                                   row("1", {cell("e"), cell("", " vMerge=\"true\"")}));
  // The message names row 1, the anchor of the vertical merge, although row 2 holds merged cells
  // too.
  expect_invalid([&] { delete_table_column_in_slide(merged, 0, 1); },
                 "cannot delete column 1 because it contains merged cells at row 1");
  // Column 0 holds no merge, so the edit goes through; count 4 is one gridCol and three cells.
  EXPECT_EQ(delete_table_column_in_slide(merged, 0, 0).count, 4u);
}

// ---- merges ------------------------------------------------------------------

std::string two_by_two() {
  // Despite its name this is a 3 by 3 table; the merge tests work on its top-left 2 by 2 corner.
  return slide(grid({"1", "1", "1"}) + row("1", {cell("a"), cell("b"), cell("x")}) +
               row("1", {cell("c"), cell("d"), cell("y")}) + row("1", {cell("e"), cell("f"), cell("z")}));
}

TEST(SetTableCellMerge, MergeSetsSpansAndMovesTheTextToTheAnchor) {
  // Merges rows 0 to 1 and columns 0 to 1; each string in the list becomes one paragraph of the
  // anchor cell, and the other three cells keep an empty paragraph.
  const text::SlideXmlEdit edit = set_table_cell_merge_in_slide(two_by_two(), 0, 0, 1, 0, 1, "merge", {"A", "B"});
  const std::string empty = "<a:p><a:r><a:t></a:t></a:r></a:p>";
  const auto merged = [&](std::string_view attributes, std::string_view paragraphs) {
    return "<a:tc" + std::string(attributes) + "><a:txBody><a:bodyPr/>" + std::string(paragraphs) +
           "</a:txBody><a:tcPr/></a:tc>";
  };
  EXPECT_EQ(edit.xml,
            slide(grid({"1", "1", "1"}) +
                  row("1", {merged(" rowSpan=\"2\" gridSpan=\"2\"",
                                   "<a:p><a:r><a:t>A</a:t></a:r></a:p><a:p><a:r><a:t>B</a:t></a:r></a:p>"),
                            merged(" rowSpan=\"2\" hMerge=\"1\"", empty), cell("x")}) +
                  row("1", {merged(" gridSpan=\"2\" vMerge=\"1\"", empty), merged(" hMerge=\"1\" vMerge=\"1\"", empty),
                            cell("y")}) +
                  row("1", {cell("e"), cell("f"), cell("z")})));
  EXPECT_EQ(edit.count, 8u);  // four cells, four text bodies of one paragraph each
}

// Found by edits_batch_fuzz under AddressSanitizer: the span values were
// read after the record holding them was gone (a garbled span at best).
TEST(SetTableCellMerge, MultiDigitSpansAreWrittenWhole) {
  // Twelve columns make the horizontal span two digits long, so a truncated value would show as
  // "1" instead of "12".
  const std::vector<std::string> widths(12, "1");
  const std::vector<std::string> cells(12, cell("t"));
  const std::string input = slide(grid(widths) + row("1", cells) + row("1", cells));
  const text::SlideXmlEdit edit = set_table_cell_merge_in_slide(input, 0, 0, 1, 0, 11, "merge", {"m"});
  EXPECT_NE(edit.xml.find("<a:tc rowSpan=\"2\" gridSpan=\"12\">"), std::string::npos);
  EXPECT_NE(edit.xml.find("<a:tc gridSpan=\"12\" vMerge=\"1\">"), std::string::npos);
}

TEST(SetTableCellMerge, SplitRemovesTheAttributesAndKeepsTheTexts) {
  const text::SlideXmlEdit merged = set_table_cell_merge_in_slide(two_by_two(), 0, 0, 1, 0, 1, "merge", {"A"});
  // Splitting the same 2 by 2 range ignores the text list; count 4 is one for each cell whose
  // attributes are cleared.
  const text::SlideXmlEdit split = set_table_cell_merge_in_slide(merged.xml, 0, 0, 1, 0, 1, "split", {"ignored"});
  EXPECT_EQ(split.count, 4u);
  // Starting from the merged XML shows that a split only strips the merge attributes: "A" stays in
  // the anchor and the emptied cells get no text back.
  const std::string text_only = [&] {
    std::string out = merged.xml;
    for (const std::string attribute : {" rowSpan=\"2\"", " gridSpan=\"2\"", " hMerge=\"1\"", " vMerge=\"1\""}) {
      // Each found occurrence is erased and the search restarts from the beginning, so every copy
      // of each attribute is removed.
      for (size_t at; (at = out.find(attribute)) != std::string::npos;) out.erase(at, attribute.size());
    }
    return out;
  }();
  EXPECT_EQ(split.xml, text_only);
}

TEST(SetTableCellMerge, AnchorTextAndBodies) {
  // Several paragraphs go, other children of the body stay, an empty list empties the anchor.
  const std::string xml = slide(grid({"1", "1"}) +
                                row("1", {"<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t>1</a:t></a:r></a:p>"
                                          "<a:p/><a:p><a:r><a:t>3</a:t></a:r></a:p></a:txBody></a:tc>",
                                          "<a:tc/>"}));
  // An empty list leaves the anchor a single paragraph with an empty run while bodyPr and lstStyle
  // stay; the self-closing second cell gains hMerge and stays self-closing; count 5.
  const text::SlideXmlEdit edit = set_table_cell_merge_in_slide(xml, 0, 0, 0, 0, 1, "merge", {});
  EXPECT_EQ(edit.xml, slide(grid({"1", "1"}) +
                            row("1", {"<a:tc gridSpan=\"2\"><a:txBody><a:bodyPr/><a:lstStyle/>"
                                      "<a:p><a:r><a:t></a:t></a:r></a:p></a:txBody></a:tc>",
                                      "<a:tc hMerge=\"1\"/>"})));
  EXPECT_EQ(edit.count, 5u);  // two cells, three paragraphs dropped
  // A 1x1 range only loses its merge attributes.
  const text::SlideXmlEdit single =
      set_table_cell_merge_in_slide(slide(grid({"1"}) + row("1", {cell("a", " vMerge=\"1\"")})), 0, 0, 0, 0, 0,
                                    "merge", {"a<b"});
  // A 1 by 1 merge drops the stray vMerge and still rewrites the text, escaping "<" as &lt;.
  EXPECT_EQ(single.xml, slide(grid({"1"}) + row("1", {cell("a&lt;b")})));
}

TEST(SetTableCellMerge, Refusals) {
  // Backwards ranges are checked before the kind name, so even "bogus" gets the range error.
  for (const char* kind : {"merge", "split", "bogus"}) {
    expect_invalid([&] { set_table_cell_merge_in_slide(two_by_two(), 0, 1, 0, 0, 0, kind, {}); },
                   "table merge range is invalid");
    expect_invalid([&] { set_table_cell_merge_in_slide(two_by_two(), 0, 0, 0, 1, 0, kind, {}); },
                   "table merge range is invalid");
  }
  // Kind names are case-sensitive: "Merge" is unknown.
  expect_invalid([] { set_table_cell_merge_in_slide(two_by_two(), 0, 0, 1, 0, 1, "Merge", {}); },
                 "unknown table cell merge edit: Merge");
  // A merge must stay in the table and take merged blocks whole.
  expect_invalid([] { set_table_cell_merge_in_slide(two_by_two(), 0, 0, 3, 0, 0, "merge", {}); },
                 "table merge range is outside the table (3 rows, 3 columns)");
  expect_invalid([] { set_table_cell_merge_in_slide(two_by_two(), 0, 0, 0, 2, 3, "merge", {}); },
                 "table merge range is outside the table (3 rows, 3 columns)");
  const std::string blocked = set_table_cell_merge_in_slide(two_by_two(), 0, 0, 1, 0, 1, "merge", {}).xml;
  // Rows 1 to 2 and columns 1 to 2 overlap only part of the 2 by 2 block, so the error names that
  // block's anchor.
  expect_invalid([&] { set_table_cell_merge_in_slide(blocked, 0, 1, 2, 1, 2, "merge", {}); },
                 "table merge range cuts the merged cells at row 0, column 0");
  // Rows 0 to 2 and columns 0 to 1 contain the whole block, so the merge proceeds; count 12 is six
  // cells plus six one-paragraph bodies.
  EXPECT_EQ(set_table_cell_merge_in_slide(blocked, 0, 0, 2, 0, 1, "merge", {}).count, 12u);
  // Splitting outside the table changes only the cells there are.
  EXPECT_EQ(set_table_cell_merge_in_slide(blocked, 0, 1, 9, 1, 9, "split", {}).count, 4u);
}

TEST(SetTableCellMerge, MissingTableCountsZeroAndTruncatedBodyFails) {
  // For merge edits a missing table is not an error: the input comes back byte for byte with count
  // 0.
  const text::SlideXmlEdit none = set_table_cell_merge_in_slide(two_by_two(), 1, 0, 0, 0, 0, "merge", {"x"});
  EXPECT_EQ(none.xml, two_by_two());
  EXPECT_EQ(none.count, 0u);
  // The table is cut off inside a cell's text body and has no slide wrapper.
  const std::string truncated = "<a:tbl><a:tblGrid><a:gridCol w=\"1\"/></a:tblGrid><a:tr h=\"1\"><a:tc><a:txBody><a:bodyPr/>";
  const VelmoraError error =
      error_of([&] { set_table_cell_merge_in_slide(truncated, 0, 0, 0, 0, 0, "merge", {}); });
  // Running out of input while rewriting a body is a decode error rather than InvalidInput.
  EXPECT_EQ(error.kind(), ErrorKind::XmlTextDecode);
  EXPECT_EQ(error.detail(), "unexpected end of XML while rewriting text body");
}

// ---- style flags ---------------------------------------------------------------

TEST(SetTableStyleFlags, EditsOrMakesTheTableProperties) {
  const std::string body = grid({"1"}) + row("1", {cell("a")});
  const std::string styled = slide(
      "<a:tblPr firstRow=\"1\" bandRow=\"1\"><a:tableStyleId>{X}</a:tableStyleId></a:tblPr>" + body);
  // bandCol is added as "1" and firstRow is removed, while bandRow and the tableStyleId child
  // stay; count is 1 for the table, not for each flag.
  const text::SlideXmlEdit edit = set_table_style_flags_in_slide(styled, 0, {{"bandCol", true}, {"firstRow", false}});
  EXPECT_EQ(edit.xml,
            slide("<a:tblPr bandRow=\"1\" bandCol=\"1\"><a:tableStyleId>{X}</a:tableStyleId></a:tblPr>" + body));
  EXPECT_EQ(edit.count, 1u);

  const std::string bare = slide(body);
  // Without a tblPr one is created before the grid; false flags are simply left out, and lastRow,
  // given first, is written after firstCol.
  EXPECT_EQ(set_table_style_flags_in_slide(bare, 0, {{"lastRow", true}, {"firstCol", true}, {"bandRow", false}}).xml,
            slide("<a:tblPr firstCol=\"1\" lastRow=\"1\"/>" + body));
  // When every flag is false, the created tblPr is still written, as an empty element.
  EXPECT_EQ(set_table_style_flags_in_slide(bare, 0, {{"bandRow", false}}).xml, slide("<a:tblPr/>" + body));
  const text::SlideXmlEdit none = set_table_style_flags_in_slide(bare, 1, {{"bandRow", true}});
  EXPECT_EQ(none.xml, bare);
  EXPECT_EQ(none.count, 0u);
}

TEST(SetTableStyleFlags, RefusesUnknownNamesInByteOrder) {
  // An unknown name is refused even when a valid flag comes with it, and nothing is written.
  expect_invalid([] { set_table_style_flags_in_slide(two_by_two(), 0, {{"firstRow", true}, {"banded", true}}); },
                 "unsupported table style flag: banded");
  // Of the two unknown names, "Zeta" is reported because 'Z' sorts before 'z' in byte order.
  expect_invalid([] { set_table_style_flags_in_slide(two_by_two(), 0, {{"zeta", true}, {"Zeta", true}}); },
                 "unsupported table style flag: Zeta");
}

}  // namespace
}  // namespace velmora::table
