// charts_update_test.cpp - a chart part's series and its embedded workbook's cells rewritten for new data.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "charts/chart_data.h"
#include "error.h"
#include "zip/reader.h"
#include "zip/sink.h"
#include "zip/writer.h"

namespace velmora::charts {
namespace {

using nlohmann::json;

// Each series takes its name from row 1 and its values from rows 2 and 3 of its column, with
// categories in A2:A3 cached as Q1 and Q2. The colour ends in the index, giving FF0000 and FF0001.
// Each series has one data point override at index 1.
std::string series(int index, char column, const std::string& name, const std::string& format = "General") {
  const std::string c(1, column);
  return "<c:ser><c:idx val=\"" + std::to_string(index) + "\"/><c:order val=\"" + std::to_string(index) +
         "\"/><c:tx><c:strRef><c:f>Sheet1!$" + c + "$1</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>" +
         name + "</c:v></c:pt></c:strCache></c:strRef></c:tx><c:spPr><a:solidFill><a:srgbClr val=\"FF000" +
         std::to_string(index) + "\"/></a:solidFill></c:spPr><c:dPt><c:idx val=\"1\"/></c:dPt>"
         "<c:cat><c:strRef><c:f>Sheet1!$A$2:$A$3</c:f><c:strCache><c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>Q1</c:v>"
         "</c:pt><c:pt idx=\"1\"><c:v>Q2</c:v></c:pt></c:strCache></c:strRef></c:cat><c:val><c:numRef><c:f>Sheet1!$" +
         c + "$2:$" + c + "$3</c:f><c:numCache><c:formatCode>" + format +
         "</c:formatCode><c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt><c:pt idx=\"1\"><c:v>2</c:v></c:pt>"
         "</c:numCache></c:numRef></c:val></c:ser>";
}

// The chart keeps an external data reference rId1 with autoUpdate 0. The update must preserve that
// element.
std::string chart(const std::string& plot, const std::string& body) {
  return "<?xml version=\"1.0\"?><c:chartSpace xmlns:c=\"c\" xmlns:a=\"a\"><c:chart><c:plotArea><c:layout/><c:" + plot +
         "><c:varyColors val=\"0\"/>" + body + "<c:axId val=\"1\"/></c:" + plot +
         "></c:plotArea></c:chart><c:externalData r:id=\"rId1\"><c:autoUpdate val=\"0\"/></c:externalData></c:chartSpace>";
}

const std::string kBar = chart("barChart", series(0, 'B', "Revenue", "0.0") + series(1, 'C', "Cost"));

// Builds a minimal workbook in memory with stored, uncompressed entries. sheet1 holds inline
// string headers in row 1, categories in A2:A3 and values in B and C.
std::string workbook() {
  zip::MemorySink sink;
  zip::Writer writer(sink);
  writer.add_file("[Content_Types].xml", "<Types/>", zip::Method::Stored);
  writer.add_file("_rels/.rels",
                  "<Relationships><Relationship Id=\"rId1\" Type=\"x/officeDocument\" Target=\"xl/workbook.xml\"/>"
                  "</Relationships>",
                  zip::Method::Stored);
  writer.add_file("xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>"
                                     "</sheets></workbook>",
                  zip::Method::Stored);
  writer.add_file("xl/_rels/workbook.xml.rels",
                  "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                  "</Relationships>",
                  zip::Method::Stored);
  writer.add_file("xl/worksheets/sheet1.xml",
                  "<worksheet><sheetData><row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>Revenue</t></is></c>"
                  "<c r=\"C1\" t=\"inlineStr\"><is><t>Cost</t></is></c></row>"
                  "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Q1</t></is></c><c r=\"B2\"><v>1</v></c><c r=\"C2\"><v>1</v></c></row>"
                  "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>Q2</t></is></c><c r=\"B3\"><v>2</v></c><c r=\"C3\"><v>2</v></c></row>"
                  "</sheetData></worksheet>",
                  zip::Method::Stored);
  writer.finish();
  return sink.take();
}

// Opens the produced workbook from memory and returns sheet1's XML. index_of is dereferenced
// directly, so the entry must exist.
std::string sheet_of(const std::string& xlsx) {
  const zip::Archive archive = zip::Archive::open_memory(xlsx);
  return archive.read_all(*archive.index_of("xl/worksheets/sheet1.xml"));
}

// The search resumes one character after each match, so overlapping occurrences are all counted.
size_t count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST(UpdateChart, MoreCategoriesAndSeriesResizeCachesFormulasAndCells) {
  // An ordered_json keeps the series in the text's order.
  const ChartData data = chart_data_from_json(
      nlohmann::ordered_json::parse(R"({"categories": ["N", "E", "S"], "series": {"Revenue": [10, 12.5, null], "Cost": [7, 8, 9],
                      "Margin": [3, 4.5, 5]}})"));
  const std::string xlsx = workbook();
  const ChartUpdate update = update_chart(kBar, xlsx, data);
  const std::string& xml = update.chart_xml;
  // Three categories stretch the category range to A2:A4. The new third series takes column D,
  // with its name in D1.
  EXPECT_EQ(count(xml, "<c:ser>"), 3u);
  EXPECT_NE(xml.find("<c:f>Sheet1!$A$2:$A$4</c:f>"), std::string::npos);
  EXPECT_NE(xml.find("<c:f>Sheet1!$D$2:$D$4</c:f>"), std::string::npos);
  EXPECT_NE(xml.find("<c:f>Sheet1!$D$1</c:f>"), std::string::npos);
  // The copy of the last series: new idx and order, its colour kept; the gap has no point.
  EXPECT_NE(xml.find("<c:idx val=\"2\"/><c:order val=\"2\"/>"), std::string::npos);
  // The added series copies the last series, so Cost's colour FF0001 now appears twice.
  EXPECT_EQ(count(xml, "FF0001"), 2u);
  // Revenue keeps its format code 0.0. ptCount is 3, but the null third value writes no pt.
  EXPECT_NE(xml.find("<c:formatCode>0.0</c:formatCode><c:ptCount val=\"3\"/><c:pt idx=\"0\"><c:v>10</c:v></c:pt>"
                     "<c:pt idx=\"1\"><c:v>12.5</c:v></c:pt></c:numCache>"),
            std::string::npos);
  EXPECT_NE(xml.find("<c:autoUpdate val=\"0\"/>"), std::string::npos);
  EXPECT_EQ(update.facts.series_added, 1u);
  EXPECT_TRUE(update.facts.workbook_updated);
  ASSERT_TRUE(update.workbook);
  const std::string sheet = sheet_of(*update.workbook);
  EXPECT_NE(sheet.find("<c r=\"D1\" t=\"inlineStr\"><is><t>Margin</t></is></c>"), std::string::npos);
  EXPECT_NE(sheet.find("<c r=\"A4\" t=\"inlineStr\"><is><t>S</t></is></c>"), std::string::npos);
  EXPECT_NE(sheet.find("<c r=\"B3\"><v>12.5</v></c>"), std::string::npos);
  // The null leaves B4 without any value element.
  EXPECT_EQ(sheet.find("<c r=\"B4\"><v>"), std::string::npos);  // the gap stays empty
  EXPECT_NE(sheet.find("<c r=\"D4\"><v>5</v></c>"), std::string::npos);
}

TEST(UpdateChart, FewerCategoriesAndSeriesRemoveSeriesPointsAndOldCells) {
  const ChartData data = chart_data_from_json(json::parse(R"({"categories": ["Only"], "series": {"Revenue": [4]}})"));
  const ChartUpdate update = update_chart(kBar, workbook(), data);
  EXPECT_EQ(count(update.chart_xml, "<c:ser>"), 1u);
  EXPECT_EQ(update.chart_xml.find("Cost"), std::string::npos);
  // With one category, point index 1 no longer exists, so the remaining series drops its dPt as
  // well.
  EXPECT_EQ(update.chart_xml.find("<c:dPt>"), std::string::npos);  // its point is gone
  // A one-cell range is written as a single reference rather than as $B$2:$B$2.
  EXPECT_NE(update.chart_xml.find("<c:f>Sheet1!$B$2</c:f>"), std::string::npos);
  EXPECT_EQ(update.facts.series_removed, 1u);
  const std::string sheet = sheet_of(*update.workbook);
  EXPECT_EQ(sheet.find("Cost"), std::string::npos);
  EXPECT_EQ(sheet.find("<v>2</v>"), std::string::npos);
  // Old cells are emptied, not deleted. C3 stays as a self-closing cell, and the value 2 from row
  // 3 is gone.
  EXPECT_NE(sheet.find("<c r=\"C3\"/>"), std::string::npos);
}

TEST(ChartData, AnObjectOfSeriesKeepsItsOrder) {
  const char* text = R"({"categories": ["a"], "series": {"Zeta": [1], "Alpha": [2]}})";
  const ChartData ordered = chart_data_from_json(nlohmann::ordered_json::parse(text));
  EXPECT_EQ(ordered.series.front().name, "Zeta");
  // The list of name and values pairs keeps its order even with plain json, which stores object
  // keys sorted.
  const ChartData listed = chart_data_from_json(json::parse(R"({"categories": ["a"], "series": [["Zeta", [1]], ["Alpha", [2]]]})"));
  EXPECT_EQ(listed.series.front().name, "Zeta");
}

TEST(UpdateChart, WithoutWorkbookTheCachesAloneChange) {
  const ChartData data = chart_data_from_json(json::parse(R"({"categories": ["a", "b"], "series": [["x", [1, 2]], ["y", [3, 4]]]})"));
  // With no workbook, only the chart's caches and formulas are rewritten, and no workbook is
  // returned.
  const ChartUpdate update = update_chart(kBar, std::nullopt, data);
  EXPECT_FALSE(update.workbook);
  EXPECT_FALSE(update.facts.workbook_updated);
  EXPECT_TRUE(update.facts.formulas_written);
  EXPECT_NE(update.chart_xml.find("<c:v>y</c:v>"), std::string::npos);
}

// A literal series has no formulas to extend, so its new name and points are written directly into
// the chart.
TEST(UpdateChart, LiteralSeriesStayLiteral) {
  const std::string literal = chart(
      "pieChart", "<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:tx><c:v>Old</c:v></c:tx><c:cat><c:strLit>"
                  "<c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>a</c:v></c:pt></c:strLit></c:cat><c:val><c:numLit>"
                  "<c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt></c:numLit></c:val></c:ser>");
  const ChartData data = chart_data_from_json(json::parse(R"({"categories": ["a&b", "c"], "series": {"New": [1, 2]}})"));
  const ChartUpdate update = update_chart(literal, std::nullopt, data);
  EXPECT_FALSE(update.facts.formulas_written);
  EXPECT_EQ(update.chart_xml.find("<c:f>"), std::string::npos);
  EXPECT_NE(update.chart_xml.find("<c:tx><c:v>New</c:v></c:tx>"), std::string::npos);
  EXPECT_NE(update.chart_xml.find("<c:strLit><c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>a&amp;b</c:v>"), std::string::npos);
  // The rewritten numLit gains a General format code that the old one lacked.
  EXPECT_NE(update.chart_xml.find("<c:numLit><c:formatCode>General</c:formatCode><c:ptCount val=\"2\"/>"), std::string::npos);
}

// The series lies along row 5, with categories in row 4. Three categories extend B4:C4 to B4:D4,
// and the second series goes to row 6. The sheet name's doubled quotes are decoded in facts and
// escaped as &apos; in the chart.
TEST(UpdateChart, SeriesInRowsAndAQuotedSheetKeepTheirLayout) {
  const std::string by_row = chart(
      "lineChart", "<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:tx><c:strRef><c:f>'My ''data'''!$A$5</c:f></c:strRef>"
                   "</c:tx><c:cat><c:strRef><c:f>'My ''data'''!$B$4:$C$4</c:f></c:strRef></c:cat><c:val><c:numRef>"
                   "<c:f>'My ''data'''!$B$5:$C$5</c:f></c:numRef></c:val></c:ser>");
  const ChartData data = chart_data_from_json(json::parse(R"({"categories": ["a", "b", "c"], "series": {"s": [1, 2, 3], "t": [4, 5, 6]}})"));
  const ChartUpdate update = update_chart(by_row, std::nullopt, data);
  EXPECT_EQ(update.facts.sheet_name, "My 'data'");
  EXPECT_NE(update.chart_xml.find("<c:f>&apos;My &apos;&apos;data&apos;&apos;&apos;!$B$4:$D$4</c:f>"), std::string::npos);
  EXPECT_NE(update.chart_xml.find("<c:f>&apos;My &apos;&apos;data&apos;&apos;&apos;!$B$6:$D$6</c:f>"), std::string::npos);
  EXPECT_NE(update.chart_xml.find("<c:f>&apos;My &apos;&apos;data&apos;&apos;&apos;!$A$6</c:f>"), std::string::npos);
}

TEST(UpdateChart, ScatterTakesCategoriesAsXValues) {
  const std::string scatter = chart(
      "scatterChart", "<c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:xVal><c:numRef><c:f>Sheet1!$A$2:$A$3</c:f>"
                      "<c:numCache><c:formatCode>0</c:formatCode><c:ptCount val=\"2\"/></c:numCache></c:numRef></c:xVal>"
                      "<c:yVal><c:numRef><c:f>Sheet1!$B$2:$B$3</c:f></c:numRef></c:yVal></c:ser>");
  // Numeric categories fill the existing xVal cache and keep its format code 0.
  const ChartData data = chart_data_from_json(json::parse(R"({"categories": [1, 2.5], "series": {"y": [3, 4]}})"));
  const ChartUpdate update = update_chart(scatter, std::nullopt, data);
  EXPECT_NE(update.chart_xml.find("<c:xVal><c:numRef><c:f>Sheet1!$A$2:$A$3</c:f><c:numCache><c:formatCode>0</c:formatCode>"
                                  "<c:ptCount val=\"2\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt><c:pt idx=\"1\"><c:v>2.5</c:v>"),
            std::string::npos);
  // A series without a name gets one after its order, written in the chart: no cell held it.
  EXPECT_NE(update.chart_xml.find("<c:order val=\"0\"/><c:tx><c:v>y</c:v></c:tx>"), std::string::npos);
}

// name becomes the test's suffix. message is matched as a substring of the error detail.
struct Refusal {
  const char* name;
  std::string chart;
  std::string data;
  std::string message;
};

class Refusals : public ::testing::TestWithParam<Refusal> {};

// Any exception that is not a VelmoraError escapes the catch and fails the test.
TEST_P(Refusals, AreInvalidInput) {
  const Refusal& r = GetParam();
  try {
    update_chart(r.chart, std::nullopt, chart_data_from_json(json::parse(r.data)));
    FAIL() << "no error";
  } catch (const VelmoraError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::InvalidInput);
    EXPECT_NE(error.detail().find(r.message), std::string::npos) << error.detail();
  }
}

// kOk is valid data, so the cases that use it can only be refused because of the chart itself.
const std::string kOk = R"({"categories": ["a"], "series": {"s": [1]}})";

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        Refusal{"UnequalSeries", kBar, R"({"categories": ["a", "b"], "series": {"s": [1, 2], "t": [1]}})",
                "unequal length: s has 2 values, t has 1"},
        Refusal{"CategoryCount", kBar, R"({"categories": ["a", "b", "c"], "series": {"s": [1, 2]}})",
                "2 values for 3 categories"},
        Refusal{"NoSeries", kBar, R"({"categories": ["a"], "series": {}})", "no series"},
        Refusal{"NotANumber", kBar, R"({"categories": ["a"], "series": {"s": ["1"]}})", "must be a number or null"},
        Refusal{"ControlCharacter", kBar, "{\"categories\": [\"a\\u0001\"], \"series\": {\"s\": [1]}}", "U+0001"},
        Refusal{"Bubble", chart("bubbleChart", series(0, 'B', "s")), kOk, "chart type bubbleChart is not supported"},
        Refusal{"ChartEx", "<cx:chartSpace xmlns:cx=\"x\"/>", kOk, "chartEx is not supported"},
        Refusal{"EmptyChart", chart("barChart", ""), kOk, "no series"},
        Refusal{"PivotChart",
                "<c:chartSpace xmlns:c=\"c\"><c:pivotSource><c:name>[b.xlsx]P!T</c:name><c:fmtId val=\"0\"/></c:pivotSource>" +
                    chart("barChart", series(0, 'B', "s")).substr(chart("barChart", "").find("<c:chart>")),
                kOk, "pivot chart is not supported"}),
    [](const auto& test) { return std::string(test.param.name); });

// JSON text cannot spell infinity, so the value is assigned after parsing.
TEST(UpdateChart, NonFiniteNumbersAreRefused) {
  json data = json::parse(kOk);
  data["series"]["s"][0] = std::numeric_limits<double>::infinity();
  EXPECT_THROW(chart_data_from_json(data), VelmoraError);
}

// The loop searches from the start again after each replacement and ends once no A2:A3 range
// remains. That happens after both series' category formulas are moved.
TEST(UpdateChart, SeriesThatWouldRunOverTheCategoriesAreRefused) {
  // Categories in column D, right of the two series: a third series would overwrite them.
  std::string right = kBar;
  for (size_t at = right.find("$A$2:$A$3"); at != std::string::npos; at = right.find("$A$2:$A$3")) {
    right.replace(at, 9, "$D$2:$D$3");
  }
  const ChartData data = chart_data_from_json(
      json::parse(R"({"categories": ["a", "b"], "series": {"s": [1, 2], "t": [1, 2], "u": [1, 2]}})"));
  // Three series would fill columns B, C and D, and D now holds the categories. Two series stop at
  // C.
  EXPECT_THROW(update_chart(right, workbook(), data), VelmoraError);
  const ChartData two = chart_data_from_json(json::parse(R"({"categories": ["a", "b"], "series": {"s": [1, 2], "t": [1, 2]}})"));
  EXPECT_NO_THROW(update_chart(right, workbook(), two));
}

TEST(UpdateChart, AFormulaOverSeveralAreasIsRefusedWithAWorkbook) {
  std::string two_areas = kBar;
  // 16 is the length of "Sheet1!$B$2:$B$3". Revenue's values become a union of two single cells.
  two_areas.replace(two_areas.find("Sheet1!$B$2:$B$3"), 16, "(Sheet1!$B$2,Sheet1!$B$3)");
  const ChartData data = chart_data_from_json(json::parse(R"({"categories": ["a", "b"], "series": {"s": [1, 2]}})"));
  EXPECT_THROW(update_chart(two_areas, workbook(), data), VelmoraError);
}

}  // namespace
}  // namespace velmora::charts
