// shapes_builders_test.cpp - the XML text of new text boxes, auto shapes, connectors and freeforms.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "error.h"
#include "shapes/builders.h"
#include "xml/event.h"
#include "xml/reader.h"

namespace velmora::shapes {
namespace {

using Ops = std::vector<FreeformPathOperation>;
using Guides = std::vector<AdjustmentGuide>;

// Builds one path command with its point; move_to and line_to keep the test paths short to read.
constexpr FreeformPathOperation move_to(int64_t x, int64_t y) { return {PathCommand::MoveTo, x, y}; }
constexpr FreeformPathOperation line_to(int64_t x, int64_t y) { return {PathCommand::LineTo, x, y}; }
// Close takes no point, so only the command is given.
constexpr FreeformPathOperation kClose{PathCommand::Close};

/// Runs `call` and returns the detail of the InvalidInput error it throws.
std::string invalid_input_of(const std::function<void()>& call) {
  // A VelmoraError of another kind records a failure but still returns its detail. Any other
  // exception type escapes and fails the test. If nothing is thrown, the empty result also fails
  // the caller's comparison.
  try {
    call();
  } catch (const VelmoraError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::InvalidInput);
    return error.detail();
  }
  ADD_FAILURE() << "no error";
  return {};
}

/// The text between the first `open` and the following `close`, both included.
std::string element(const std::string& xml, const std::string& open, const std::string& close) {
  // An absent opening tag returns a marker string, so the comparison shows which tag was missing.
  // Otherwise the length runs from `begin` through the end of `close`: in "ab<x>c</x>d" with "<x>"
  // and "</x>", begin is 2 and close is found at 6, so the length is 6 + 4 - 2 = 8, giving
  // "<x>c</x>".
  const size_t begin = xml.find(open);
  if (begin == std::string::npos) return "<missing " + open + ">";
  return xml.substr(begin, xml.find(close, begin) + close.size() - begin);
}

// Whole elements, written out from the published templates with the values
// of each case in place.

TEST(TextBoxShapeXml, FillsTheTemplateWithAnEmptyParagraph) {
  // Without text the body holds one empty paragraph. The name number is the id minus one: id 2
  // gives "TextBox 1". The text box writes a self-closing avLst.
  EXPECT_EQ(text_box_shape_xml(2, 10, 20, 300, 400, std::nullopt),
            R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="TextBox 1"/><p:cNvSpPr txBox="1"/><p:nvPr/></p:nvSpPr>)"
            R"(<p:spPr><a:xfrm><a:off x="10" y="20"/><a:ext cx="300" cy="400"/></a:xfrm>)"
            R"(<a:prstGeom prst="rect"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>)"
            R"(<p:txBody><a:bodyPr wrap="none"><a:spAutoFit/></a:bodyPr><a:lstStyle/><a:p/></p:txBody></p:sp>)");
}

// Each newline-separated line becomes its own paragraph with a single run.
TEST(TextBoxShapeXml, WritesOneParagraphPerLine) {
  EXPECT_EQ(element(text_box_shape_xml(2, 0, 0, 1, 1, "Hello\nWorld"), "<a:lstStyle/>", "</p:txBody>"),
            "<a:lstStyle/><a:p><a:r><a:t>Hello</a:t></a:r></a:p><a:p><a:r><a:t>World</a:t></a:r></a:p></p:txBody>");
}

// Unlike the text box, an auto shape writes avLst with an open and a close tag even with no
// guides. It gets the style references 1/3/2 with an lt1 font colour and a centred empty
// paragraph.
TEST(AutoShapeXml, FillsTheTemplateForARectangle) {
  EXPECT_EQ(auto_shape_xml(5, "rect", 100, 200, 3000, 4000, std::nullopt, {}),
            R"(<p:sp><p:nvSpPr><p:cNvPr id="5" name="Rectangle 4"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>)"
            R"(<p:spPr><a:xfrm><a:off x="100" y="200"/><a:ext cx="3000" cy="4000"/></a:xfrm>)"
            R"(<a:prstGeom prst="rect"><a:avLst></a:avLst></a:prstGeom></p:spPr>)"
            R"(<p:style><a:lnRef idx="1"><a:schemeClr val="accent1"/></a:lnRef>)"
            R"(<a:fillRef idx="3"><a:schemeClr val="accent1"/></a:fillRef>)"
            R"(<a:effectRef idx="2"><a:schemeClr val="accent1"/></a:effectRef>)"
            R"(<a:fontRef idx="minor"><a:schemeClr val="lt1"/></a:fontRef></p:style>)"
            R"(<p:txBody><a:bodyPr rtlCol="0" anchor="ctr"/><a:lstStyle/>)"
            R"(<a:p><a:pPr algn="ctr"/></a:p></p:txBody></p:sp>)");
}

// "ellipse" is named "Oval". "pentagon" has no display name of its own and falls back to "Auto
// Shape". Id 3 gives number 2 in both.
TEST(AutoShapeXml, NamesTheShapeAfterThePresetsDisplayName) {
  EXPECT_NE(auto_shape_xml(3, "ellipse", 0, 0, 1, 1, std::nullopt, {}).find(R"(name="Oval 2")"), std::string::npos);
  EXPECT_NE(auto_shape_xml(3, "pentagon", 0, 0, 1, 1, std::nullopt, {}).find(R"(name="Auto Shape 2")"),
            std::string::npos);
}

// Guides keep their given order, negative values included, each written as a formula "val N".
TEST(AutoShapeXml, WritesGuidesInOrderAndTheTextInPlainParagraphs) {
  const Guides guides = {{"adj1", -5000}, {"adj2", 25000}};
  const std::string xml = auto_shape_xml(9, "roundRect", 0, 0, 10, 10, "A\nB", guides);
  EXPECT_EQ(element(xml, "<a:prstGeom", "</a:prstGeom>"),
            R"(<a:prstGeom prst="roundRect"><a:avLst><a:gd name="adj1" fmla="val -5000"/>)"
            R"(<a:gd name="adj2" fmla="val 25000"/></a:avLst></a:prstGeom>)");
  EXPECT_EQ(element(xml, "<a:lstStyle/>", "</p:txBody>"),
            "<a:lstStyle/><a:p><a:r><a:t>A</a:t></a:r></a:p><a:p><a:r><a:t>B</a:t></a:r></a:p></p:txBody>");
}

// "line" is refused even though it is a connector preset, and text does not change the outcome.
// The lookup is case sensitive, so "Rect" fails. The detail repeats the preset as given.
TEST(AutoShapeXml, RefusesPresetsOutsideTheTable) {
  EXPECT_EQ(invalid_input_of([] { auto_shape_xml(2, "line", 0, 0, 1, 1, "text", {}); }),
            "unsupported auto shape preset geometry: line");
  EXPECT_EQ(invalid_input_of([] { auto_shape_xml(2, "Rect", 0, 0, 1, 1, std::nullopt, {}); }),
            "unsupported auto shape preset geometry: Rect");
}

// No guides gives the empty string. The int64 minimum is written in full, and a repeated name is
// written twice.
TEST(AdjustmentGuidesXml, IsEmptyWithoutGuidesAndWritesExtremeValues) {
  EXPECT_EQ(adjustment_guides_xml({}), "");
  const Guides guides = {{"adj", std::numeric_limits<int64_t>::min()}, {"adj", 0}};
  EXPECT_EQ(adjustment_guides_xml(guides),
            R"(<a:gd name="adj" fmla="val -9223372036854775808"/><a:gd name="adj" fmla="val 0"/>)");
}

// Escaping quote, less-than, greater-than and ampersand keeps the injected markup inside the name
// attribute.
TEST(AdjustmentGuidesXml, EscapesNamesSoTheyStayInsideTheirAttribute) {
  const Guides guides = {{"adj", 1}, {R"(a"/><x y="&<)", 2}};
  EXPECT_EQ(adjustment_guides_xml(guides),
            R"(<a:gd name="adj" fmla="val 1"/><a:gd name="a&quot;/&gt;&lt;x y=&quot;&amp;&lt;" fmla="val 2"/>)");
}

// From (100,500) to (50,200), the end lies left of and above the begin, so both flips are set. The
// offset is the smaller coordinate pair (50,200) and the extent is the absolute difference
// (50,300). Only the start is glued, as stCxn. Connectors use style references 2/0/1 and a tx1
// font colour.
TEST(ConnectorShapeXml, FillsTheTemplateForAGluedReversedLine) {
  EXPECT_EQ(connector_shape_xml(3, "line", 100, 500, 50, 200, ConnectionEnd{4, 1}, std::nullopt),
            R"(<p:cxnSp><p:nvCxnSpPr><p:cNvPr id="3" name="Connector 2"/>)"
            R"(<p:cNvCxnSpPr><a:stCxn id="4" idx="1"/></p:cNvCxnSpPr><p:nvPr/></p:nvCxnSpPr>)"
            R"(<p:spPr><a:xfrm flipH="1" flipV="1"><a:off x="50" y="200"/><a:ext cx="50" cy="300"/></a:xfrm>)"
            R"(<a:prstGeom prst="line"><a:avLst/></a:prstGeom></p:spPr>)"
            R"(<p:style><a:lnRef idx="2"><a:schemeClr val="accent1"/></a:lnRef>)"
            R"(<a:fillRef idx="0"><a:schemeClr val="accent1"/></a:fillRef>)"
            R"(<a:effectRef idx="1"><a:schemeClr val="accent1"/></a:effectRef>)"
            R"(<a:fontRef idx="minor"><a:schemeClr val="tx1"/></a:fontRef></p:style></p:cxnSp>)");
}

// One connector case: both end points and the expected xfrm start tag with its off and ext
// children. The test appends the closing tag itself.
struct ConnectorBox {
  uint64_t begin_x, begin_y, end_x, end_y;
  std::string xfrm;  // the whole a:xfrm start tag, offset and extent
};

// Lets gtest name a failing case by its two points instead of a byte dump.
void PrintTo(const ConnectorBox& c, std::ostream* out) {
  *out << "(" << c.begin_x << ", " << c.begin_y << ") to (" << c.end_x << ", " << c.end_y << ")";
}

class ConnectorBoxTest : public testing::TestWithParam<ConnectorBox> {};

TEST_P(ConnectorBoxTest, SpansBothPointsAndFlipsTowardsTheEnd) {
  const ConnectorBox& c = GetParam();
  // Neither end is glued, so only the geometry of the two points varies between cases.
  const std::string xml = connector_shape_xml(2, "bentConnector3", c.begin_x, c.begin_y, c.end_x, c.end_y,
                                              std::nullopt, std::nullopt);
  // The open pattern has no ">" so it matches the start tag whatever flip attributes it carries.
  EXPECT_EQ(element(xml, "<a:xfrm", "</a:xfrm>"), c.xfrm + "</a:xfrm>");
}

// The largest unsigned coordinate, used to show extents and ids are not truncated.
constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

// flipH is set when end_x < begin_x and flipV when end_y < begin_y. In the last case x runs from
// kMax to 0 (flipH) and y from 0 to kMax (no flip). Both extents are kMax, so the difference is
// taken larger minus smaller and never wraps.
INSTANTIATE_TEST_SUITE_P(
    Points, ConnectorBoxTest,
    testing::Values(
        ConnectorBox{10, 20, 110, 220, R"(<a:xfrm><a:off x="10" y="20"/><a:ext cx="100" cy="200"/>)"},
        ConnectorBox{110, 20, 10, 220, R"(<a:xfrm flipH="1"><a:off x="10" y="20"/><a:ext cx="100" cy="200"/>)"},
        ConnectorBox{10, 220, 110, 20, R"(<a:xfrm flipV="1"><a:off x="10" y="20"/><a:ext cx="100" cy="200"/>)"},
        ConnectorBox{100, 500, 50, 200,
                     R"(<a:xfrm flipH="1" flipV="1"><a:off x="50" y="200"/><a:ext cx="50" cy="300"/>)"},
        // Equal coordinates never flip.
        ConnectorBox{7, 7, 7, 7, R"(<a:xfrm><a:off x="7" y="7"/><a:ext cx="0" cy="0"/>)"},
        ConnectorBox{7, 9, 7, 3, R"(<a:xfrm flipV="1"><a:off x="7" y="3"/><a:ext cx="0" cy="6"/>)"},
        // The full unsigned range, without wrapping.
        ConnectorBox{kMax, 0, 0, kMax,
                     R"(<a:xfrm flipH="1"><a:off x="0" y="0"/><a:ext cx="18446744073709551615" )"
                     R"(cy="18446744073709551615"/>)"}));

// One gluing case: the optional start and end connections and the expected p:cNvCxnSpPr element.
struct ConnectorEnds {
  std::optional<ConnectionEnd> start, end;
  std::string properties;
};

void PrintTo(const ConnectorEnds& c, std::ostream* out) { *out << c.properties; }

class ConnectorEndsTest : public testing::TestWithParam<ConnectorEnds> {};

TEST_P(ConnectorEndsTest, GluesEachConnectedEnd) {
  const ConnectorEnds& c = GetParam();
  const std::string xml = connector_shape_xml(2, "curvedConnector3", 0, 0, 10, 10, c.start, c.end);
  // Ending the match at "<p:nvPr/>" captures the properties element whether it is self-closing or
  // has children.
  EXPECT_EQ(element(xml, "<p:cNvCxnSpPr", "<p:nvPr/>"), c.properties + "<p:nvPr/>");
}

// No ends gives a self-closing element. Either end alone writes only its own tag, and id 0 with
// idx 0 is still written. With both ends, stCxn comes before endCxn, and a kMax id is written in
// full.
INSTANTIATE_TEST_SUITE_P(
    Ends, ConnectorEndsTest,
    testing::Values(ConnectorEnds{std::nullopt, std::nullopt, "<p:cNvCxnSpPr/>"},
                    ConnectorEnds{ConnectionEnd{4, 1}, std::nullopt,
                                  R"(<p:cNvCxnSpPr><a:stCxn id="4" idx="1"/></p:cNvCxnSpPr>)"},
                    ConnectorEnds{std::nullopt, ConnectionEnd{0, 0},
                                  R"(<p:cNvCxnSpPr><a:endCxn id="0" idx="0"/></p:cNvCxnSpPr>)"},
                    ConnectorEnds{ConnectionEnd{12, 3}, ConnectionEnd{kMax, 2},
                                  R"(<p:cNvCxnSpPr><a:stCxn id="12" idx="3"/>)"
                                  R"(<a:endCxn id="18446744073709551615" idx="2"/></p:cNvCxnSpPr>)"}));

// Each accepted preset maps to the display name "Connector", which is used for the shape name.
TEST(ConnectorPresetGeometry, AcceptsExactlyThreePresets) {
  for (const char* preset : {"line", "bentConnector3", "curvedConnector3"}) {
    EXPECT_EQ(connector_preset_geometry(preset), "Connector") << preset;
  }
  // Other connector-like presets, a case variant and the empty string are all refused, each named
  // in the detail.
  for (const char* preset : {"straightConnector1", "bentConnector2", "curvedConnector4", "Line", "rect", ""}) {
    EXPECT_EQ(invalid_input_of([&] { connector_preset_geometry(preset); }),
              std::string("unsupported connector preset geometry: ") + preset);
  }
  // connector_shape_xml applies the same preset check and fails before writing anything.
  EXPECT_EQ(invalid_input_of([] {
              connector_shape_xml(2, "straightConnector1", 0, 0, 1, 1, std::nullopt, std::nullopt);
            }),
            "unsupported connector preset geometry: straightConnector1");
}

// The path's w and h (1000, 800) are separate from the shape extent (300, 400). Negative offsets
// are written as given. The custom geometry carries empty guide, handle and connection lists with
// a text rectangle l/t/r/b. The style and body match the auto shape's.
TEST(FreeformShapeXml, FillsTheTemplateWithNegativeCoordinates) {
  const Ops ops = {move_to(0, 0), line_to(100, -50), kClose};
  EXPECT_EQ(freeform_shape_xml(7, -100, -200, 300, 400, 1000, 800, ops, std::nullopt),
            R"(<p:sp><p:nvSpPr><p:cNvPr id="7" name="Freeform 6"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>)"
            R"(<p:spPr><a:xfrm><a:off x="-100" y="-200"/><a:ext cx="300" cy="400"/></a:xfrm>)"
            R"(<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l="l" t="t" r="r" b="b"/>)"
            R"(<a:pathLst><a:path w="1000" h="800">)"
            R"(<a:moveTo><a:pt x="0" y="0"/></a:moveTo><a:lnTo><a:pt x="100" y="-50"/></a:lnTo><a:close/>)"
            R"(</a:path></a:pathLst></a:custGeom></p:spPr>)"
            R"(<p:style><a:lnRef idx="1"><a:schemeClr val="accent1"/></a:lnRef>)"
            R"(<a:fillRef idx="3"><a:schemeClr val="accent1"/></a:fillRef>)"
            R"(<a:effectRef idx="2"><a:schemeClr val="accent1"/></a:effectRef>)"
            R"(<a:fontRef idx="minor"><a:schemeClr val="lt1"/></a:fontRef></p:style>)"
            R"(<p:txBody><a:bodyPr rtlCol="0" anchor="ctr"/><a:lstStyle/>)"
            R"(<a:p><a:pPr algn="ctr"/></a:p></p:txBody></p:sp>)");
}

// No order is enforced: a lineTo may come before any moveTo, and close may appear mid-path. A
// negative path width and the int64 minimum coordinate are written unchanged.
TEST(FreeformShapeXml, WritesEveryCommandAsGivenWithoutCheckingTheOrder) {
  const Ops ops = {line_to(-1, 2), kClose, move_to(std::numeric_limits<int64_t>::min(), 5), kClose};
  const std::string xml = freeform_shape_xml(1, 0, 0, 10, 10, -10, 10, ops, "x");
  EXPECT_EQ(element(xml, "<a:path ", "</a:path>"),
            R"(<a:path w="-10" h="10"><a:lnTo><a:pt x="-1" y="2"/></a:lnTo><a:close/>)"
            R"(<a:moveTo><a:pt x="-9223372036854775808" y="5"/></a:moveTo><a:close/></a:path>)");
  EXPECT_EQ(element(xml, "<a:lstStyle/>", "</p:txBody>"),
            "<a:lstStyle/><a:p><a:r><a:t>x</a:t></a:r></a:p></p:txBody>");
}

// An empty operation list is refused even when text is given.
TEST(FreeformShapeXml, RefusesAnEmptyPath) {
  EXPECT_EQ(invalid_input_of([] { freeform_shape_xml(2, 0, 0, 1, 1, 1, 1, {}, "text"); }),
            "freeform shape requires at least one path operation");
}

// The name number is id - 1, except that id 0 stays 0 instead of wrapping; kMax gives kMax - 1.
// All four builders follow the same rule.
TEST(ShapeNames, UseTheIdMinusOneAndZeroForIdZero) {
  struct Case {
    uint64_t id;
    std::string number;
  };
  const Ops ops = {move_to(0, 0)};
  for (const Case& c : {Case{0, "0"}, Case{1, "0"}, Case{2, "1"}, Case{kMax, "18446744073709551614"}}) {
    SCOPED_TRACE(c.id);
    // Matches the whole cNvPr tag, so both the id and the numbered name must appear exactly.
    const auto names = [&](const std::string& xml, const std::string& kind) {
      return xml.find("<p:cNvPr id=\"" + std::to_string(c.id) + "\" name=\"" + kind + " " + c.number + "\"/>") !=
             std::string::npos;
    };
    EXPECT_TRUE(names(text_box_shape_xml(c.id, 0, 0, 1, 1, std::nullopt), "TextBox"));
    EXPECT_TRUE(names(auto_shape_xml(c.id, "rect", 0, 0, 1, 1, std::nullopt, {}), "Rectangle"));
    EXPECT_TRUE(names(connector_shape_xml(c.id, "line", 0, 0, 1, 1, std::nullopt, std::nullopt), "Connector"));
    EXPECT_TRUE(names(freeform_shape_xml(c.id, 0, 0, 1, 1, 1, 1, ops, std::nullopt), "Freeform"));
  }
}

// Every builder, with and without its options, yields one element that the
// tokenizer reads to the end: balanced tags, well-formed markup.
TEST(ShapeBuilders, WriteOneWellFormedElement) {
  const Ops ops = {move_to(-5, 5), line_to(5, -5), kClose};
  const Guides guides = {{"adj", 1}};
  // The text mixes markup characters, both quote kinds and an empty line, so escaping and blank
  // paragraphs are both exercised.
  const std::string text = "a <b> & \"c\" 'd'\n\nline";
  const std::vector<std::string> fragments = {
      text_box_shape_xml(2, 0, 0, 1, 1, std::nullopt),
      text_box_shape_xml(2, 0, 0, 1, 1, text),
      auto_shape_xml(2, "rect", 0, 0, 1, 1, std::nullopt, {}),
      auto_shape_xml(2, "wedgeRectCallout", 0, 0, 1, 1, text, guides),
      connector_shape_xml(2, "line", 5, 5, 0, 0, std::nullopt, std::nullopt),
      connector_shape_xml(2, "bentConnector3", 0, 0, 5, 5, ConnectionEnd{1, 0}, ConnectionEnd{3, 2}),
      freeform_shape_xml(2, -1, -1, 1, 1, 1, 1, ops, std::nullopt),
      freeform_shape_xml(2, -1, -1, 1, 1, 1, 1, ops, text),
  };
  // Each fragment must hold exactly one start tag at depth 1 (a single top-level element). The
  // reader must also have consumed all input, so unbalanced or trailing markup fails.
  for (const std::string& fragment : fragments) {
    SCOPED_TRACE(fragment);
    xml::Reader reader(fragment);
    size_t top_level_elements = 0;
    for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
      if (event.is_start() && reader.depth() == 1) ++top_level_elements;
    }
    EXPECT_EQ(top_level_elements, 1u);
    EXPECT_TRUE(reader.at_end());
  }
}

}  // namespace
}  // namespace velmora::shapes
