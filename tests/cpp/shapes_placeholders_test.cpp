// shapes_placeholders_test.cpp - placeholder shapes from specs and from slide layouts.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "error.h"
#include "package_test_fixture.h"
#include "shapes/placeholders.h"

namespace velmora::shapes {
namespace {

using package::testing_support::error_of;
using package::testing_support::MemoryPackage;
using package::testing_support::Parts;

using Spec = PlaceholderShapeSpec;

// Opening of a minimal slide up to where the shapes go; kSlideTail closes it.
constexpr const char* kSlideHead =
    R"(<p:sld><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>)"
    R"(<p:grpSpPr/>)";
constexpr const char* kSlideTail = "</p:spTree></p:cSld></p:sld>";

/// A slide whose shape tree holds `shapes`.
std::string slide(const std::string& shapes) { return kSlideHead + shapes + kSlideTail; }

/// A plain shape with the given id and name.
std::string named_shape(int id, const std::string& name) {
  return R"(<p:sp><p:nvSpPr><p:cNvPr id=")" + std::to_string(id) + R"(" name=")" + name +
         R"("/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/></p:sp>)";
}

/// The name given to the shape added last to `xml`.
std::string added_name(const std::string& xml) {
  // Finds the last literal "<p:sp>". The + 6 skips the six characters of name=" to reach the
  // value.
  const size_t shape = xml.rfind("<p:sp>");
  const size_t begin = xml.find("name=\"", shape) + 6;
  return xml.substr(begin, xml.find('"', begin) - begin);
}

// ---- p:ph attributes

struct AttributeCase {
  // A placeholder spec and the exact attribute text expected from it, including leading spaces.
  Spec spec;
  std::string attributes;
};

void PrintTo(const AttributeCase& c, std::ostream* out) { *out << "'" << c.attributes << "'"; }

class PlaceholderAttributesTest : public testing::TestWithParam<AttributeCase> {};

TEST_P(PlaceholderAttributesTest, WritesOnlyValuesThatDifferFromTheDefaults) {
  EXPECT_EQ(placeholder_attributes_xml(GetParam().spec), GetParam().attributes);
}

// Defaults are omitted: type "obj", orient "horz", sz "full" and idx "0". Empty strings also write
// nothing. Present values follow the order type, orient, sz, idx. Ampersand, angle brackets and
// double quotes are escaped, but the apostrophe is not, since values sit in double quotes.
// Comparison is exact, so "Obj" and "00" are written.
INSTANTIATE_TEST_SUITE_P(
    Specs, PlaceholderAttributesTest,
    testing::Values(
        AttributeCase{{}, ""},
        AttributeCase{{"title", std::nullopt, "full", "0"}, R"( type="title")"},
        AttributeCase{{"obj", std::nullopt, std::nullopt, "1"}, R"( idx="1")"},
        AttributeCase{{"", "", "", ""}, ""},
        AttributeCase{{"obj", "horz", "full", "0"}, ""},
        // every attribute present, written in the schema's order
        AttributeCase{{"body", "vert", "half", "2"}, R"( type="body" orient="vert" sz="half" idx="2")"},
        // values are not checked against the enumerations, only escaped
        AttributeCase{{"a&b", "<x>", "\"q\"", "it's"},
                      R"( type="a&amp;b" orient="&lt;x&gt;" sz="&quot;q&quot;" idx="it's")"},
        // defaults are compared exactly
        AttributeCase{{"Obj", "Horz", "Full", "00"}, R"( type="Obj" orient="Horz" sz="Full" idx="00")"}));

// ---- names

struct NameCase {
  std::optional<std::string> type;
  std::optional<std::string> orient;
  std::string base;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.type.value_or("(none)") << " -> " << c.base; }

class PlaceholderBaseNameTest : public testing::TestWithParam<NameCase> {};

// The base name depends on the type and on orient equalling exactly "vert".
TEST_P(PlaceholderBaseNameTest, FollowsTheType) {
  EXPECT_EQ(placeholder_base_name(GetParam().type, GetParam().orient), GetParam().base);
}

// Title and centred title share "Title". An absent, unknown or differently cased type gives
// "Content Placeholder". "vert" prefixes "Vertical" for body and content, while "Vert" and "horz"
// do not.
INSTANTIATE_TEST_SUITE_P(
    Types, PlaceholderBaseNameTest,
    testing::Values(NameCase{"title", std::nullopt, "Title"}, NameCase{"ctrTitle", std::nullopt, "Title"},
                    NameCase{"subTitle", std::nullopt, "Subtitle"},
                    NameCase{"body", std::nullopt, "Text Placeholder"},
                    NameCase{"dt", std::nullopt, "Date Placeholder"},
                    NameCase{"ftr", std::nullopt, "Footer Placeholder"},
                    NameCase{"sldNum", std::nullopt, "Slide Number Placeholder"},
                    NameCase{"pic", std::nullopt, "Picture Placeholder"},
                    NameCase{"tbl", std::nullopt, "Table Placeholder"},
                    NameCase{"chart", std::nullopt, "Chart Placeholder"},
                    NameCase{"dgm", std::nullopt, "SmartArt Placeholder"},
                    NameCase{"media", std::nullopt, "Media Placeholder"},
                    NameCase{"clipArt", std::nullopt, "ClipArt Placeholder"},
                    NameCase{"sldImg", std::nullopt, "Image Placeholder"},
                    NameCase{"obj", std::nullopt, "Content Placeholder"},
                    NameCase{std::nullopt, std::nullopt, "Content Placeholder"},
                    NameCase{"Title", std::nullopt, "Content Placeholder"},  // types match exactly
                    NameCase{"body", "vert", "Vertical Text Placeholder"},
                    NameCase{std::nullopt, "vert", "Vertical Content Placeholder"},
                    NameCase{"body", "Vert", "Text Placeholder"}, NameCase{"body", "horz", "Text Placeholder"}));

// ---- adding to a slide

TEST(AddPlaceholderShapeToSlideXml, InsertsTheShapeBeforeTheTreeEnd) {
  // The new shape lands immediately before </p:spTree>, after the existing shapes. It is locked
  // against grouping, has empty shape properties and a body with one empty paragraph. Id 5 gives
  // number 4.
  const std::string before = slide(named_shape(4, "Title 1"));
  EXPECT_EQ(add_placeholder_shape_to_slide_xml(before, 5, {"body", std::nullopt, std::nullopt, "1"}),
            kSlideHead + named_shape(4, "Title 1") +
                R"(<p:sp><p:nvSpPr><p:cNvPr id="5" name="Text Placeholder 4"/><p:cNvSpPr><a:spLocks noGrp="1"/>)"
                R"(</p:cNvSpPr><p:nvPr><p:ph type="body" idx="1"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody>)"
                R"(<a:bodyPr/><a:lstStyle/><a:p/></p:txBody></p:sp>)" +
                kSlideTail);
}

// An empty spec writes a bare <p:ph/> and the content name; id 2 gives number 1.
TEST(AddPlaceholderShapeToSlideXml, WritesABarePlaceholderWithoutAttributes) {
  const std::string xml = add_placeholder_shape_to_slide_xml(slide(""), 2, {});
  EXPECT_NE(xml.find("<p:nvPr><p:ph/></p:nvPr>"), std::string::npos);
  EXPECT_EQ(added_name(xml), "Content Placeholder 1");
}

// Slide contents, new shape id and spec, and the name the added shape should get.
struct NumberingCase {
  std::string shapes;  // already on the slide
  uint64_t shape_id;
  Spec spec;
  std::string name;
};

void PrintTo(const NumberingCase& c, std::ostream* out) { *out << c.name; }

class PlaceholderNumberingTest : public testing::TestWithParam<NumberingCase> {};

TEST_P(PlaceholderNumberingTest, CountsUpPastNamesInUse) {
  const NumberingCase& c = GetParam();
  EXPECT_EQ(added_name(add_placeholder_shape_to_slide_xml(slide(c.shapes), c.shape_id, c.spec)), c.name);
}

// Numbering starts at id - 1 and counts up while that exact name is taken: 4 and 5 taken gives 6.
// "Text Placeholder 40" and a lowercase copy block nothing. The vertical base name is counted
// separately. Ids 0 and 1 both start at 0.
INSTANTIATE_TEST_SUITE_P(
    Slides, PlaceholderNumberingTest,
    testing::Values(
        NumberingCase{"", 5, {"body"}, "Text Placeholder 4"},
        NumberingCase{named_shape(4, "Text Placeholder 4"), 5, {"body"}, "Text Placeholder 5"},
        NumberingCase{named_shape(2, "Text Placeholder 4") + named_shape(3, "Text Placeholder 5"), 5, {"body"},
                      "Text Placeholder 6"},
        // only an exact match counts
        NumberingCase{named_shape(2, "Text Placeholder 40") + named_shape(3, "text placeholder 4"), 5, {"body"},
                      "Text Placeholder 4"},
        NumberingCase{named_shape(2, "Text Placeholder 4"), 5, {"body", "vert"}, "Vertical Text Placeholder 4"},
        NumberingCase{"", 0, {"title"}, "Title 0"},
        NumberingCase{named_shape(2, "Title 0"), 0, {"title"}, "Title 1"},
        NumberingCase{"", 1, {"title"}, "Title 0"}));

// With two tree ends, insertion happens before the last one, at the length of "<a></p:spTree><b>".
TEST(AddPlaceholderShapeToSlideXml, UsesTheLastTreeEnd) {
  const std::string xml = add_placeholder_shape_to_slide_xml("<a></p:spTree><b></p:spTree>", 1, {});
  EXPECT_EQ(xml.find("<p:sp>"), std::string("<a></p:spTree><b>").size());
}

// A self-closing spTree has no end tag to insert before, so the input is refused.
TEST(AddPlaceholderShapeToSlideXml, RefusesASlideWithoutShapeTreeEnd) {
  const VelmoraError error = error_of([] { add_placeholder_shape_to_slide_xml("<p:sld><p:spTree/></p:sld>", 2, {}); });
  EXPECT_EQ(error.kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(error.detail(), "slide XML is missing </p:spTree>");
}

// ---- placeholders of a layout

/// A layout shape holding `ph` in its non-visual properties, with geometry
/// and text of its own.
std::string layout_shape(int id, const std::string& name, const std::string& ph) {
  // A layout shape with geometry and sample text, both of which extraction is expected to strip.
  return R"(<p:sp><p:nvSpPr><p:cNvPr id=")" + std::to_string(id) + R"(" name=")" + name +
         R"("/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr>)" + ph +
         R"(</p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x="1" y="2"/><a:ext cx="3" cy="4"/></a:xfrm></p:spPr>)"
         R"(<p:txBody><a:bodyPr vert="horz"/><a:lstStyle/><a:p><a:r><a:t>Click</a:t></a:r></a:p></p:txBody></p:sp>)";
}

// Date, footer and slide-number placeholders are furniture, and Decoration has no placeholder. The
// useBgFill shape is skipped because its start tag is not a literal "<p:sp>". That leaves three
// kept placeholders.
const std::string kLayout =
    R"(<p:sldLayout><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id="1" name=""/></p:nvGrpSpPr>)" +
    layout_shape(2, "Title 1", R"(<p:ph type="title"/>)") +
    layout_shape(3, "Text 2", R"(<p:ph type="body" orient="vert" sz="quarter" idx="13"/>)") +
    layout_shape(4, "Date 3", R"(<p:ph type="dt" sz="half" idx="10"/>)") +
    layout_shape(5, "Footer 4", R"(<p:ph type="ftr" sz="quarter" idx="11"/>)") +
    layout_shape(6, "Number 5", R"(<p:ph type="sldNum" sz="quarter" idx="12"/>)") +
    layout_shape(7, "Decoration", "") +                                              // no placeholder
    R"(<p:sp useBgFill="1"><p:nvSpPr><p:nvPr><p:ph idx="20"/></p:nvPr></p:nvSpPr></p:sp>)" +  // not a literal <p:sp>
    layout_shape(8, "Content 7", R"(<p:ph idx="1" type="a&amp;b"/>)") + "</p:spTree></p:cSld></p:sldLayout>";

// Values are unescaped as read ("a&amp;b" is the text a&b), so writing them escaped gives the
// layout's attribute text back rather than escaping it twice.
TEST(PlaceholderSpecsFromLayoutXml, KeepsPlaceholdersButTheFurniture) {
  // Attribute order in the source does not matter: the last shape lists idx before type.
  EXPECT_EQ(placeholder_specs_from_layout_xml(kLayout),
            (std::vector<Spec>{{"title", std::nullopt, std::nullopt, std::nullopt},
                               {"body", "vert", "quarter", "13"},
                               {"a&b", std::nullopt, std::nullopt, "1"}}));
}

TEST(PlaceholderSpecsFromLayoutXml, ReadsAttributesInEveryFormXmlAllows) {
  // Single quotes, spaces around "=", a tab after the element name and a character reference all
  // parse; "&#52;" reads as "4". The date shape is dropped as furniture.
  EXPECT_EQ(placeholder_specs_from_layout_xml("<p:sp><p:ph type='title'/></p:sp><p:sp><p:ph type = \"dt\"/></p:sp>"
                                              "<p:sp><p:ph\ttype='body' orient=\"vert\" sz = 'half' idx='&#52;'/></p:sp>"),
            (std::vector<Spec>{{"title", std::nullopt, std::nullopt, std::nullopt},
                               {"body", "vert", "half", "4"}}));
}

TEST(PlaceholderSpecsFromLayoutXml, EndsAtAnUnclosedShape) {
  // The second shape has no </p:sp>, so reading stops and only the title is returned.
  EXPECT_EQ(placeholder_specs_from_layout_xml(R"(<p:sp><p:ph type="title"/></p:sp><p:sp><p:ph type="body"/>)"),
            std::vector<Spec>{{"title"}});
}

// Kept blocks retain their non-visual properties as written, but spPr becomes empty and the body
// is reset to a bare bodyPr, lstStyle and one empty paragraph.
TEST(ExtractPlaceholderShapeBlocks, EmptiesGeometryAndTextOfKeptBlocks) {
  const std::vector<std::string> blocks = extract_placeholder_shape_blocks(kLayout);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0],
            R"(<p:sp><p:nvSpPr><p:cNvPr id="2" name="Title 1"/><p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr>)"
            R"(<p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>)"
            R"(<a:p/></p:txBody></p:sp>)");
  EXPECT_NE(blocks[1].find(R"(<p:cNvPr id="3" name="Text 2"/>)"), std::string::npos);
  EXPECT_NE(blocks[2].find(R"(type="a&amp;b")"), std::string::npos);
}

TEST(ExtractPlaceholderShapeBlocks, KeepsASelfClosingShapePropertiesAsItIs) {
  // An already self-closing spPr is left alone. The body is still rebuilt, gaining bodyPr and
  // lstStyle.
  EXPECT_EQ(extract_placeholder_shape_blocks(R"(<p:sp><p:ph/><p:spPr/><p:txBody><a:p/></p:txBody></p:sp>)"),
            std::vector<std::string>{
                R"(<p:sp><p:ph/><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/><a:p/></p:txBody></p:sp>)"});
}

TEST(PlaceholderShapesFromLayout, ConcatenatesTheKeptBlocksOfTheTargetLayout) {
  // The relative target resolves against the slide's folder to the layout part. The slide part
  // itself is only a neighbour here.
  const MemoryPackage package(
      Parts{{"ppt/slides/slide1.xml", slide("")}, {"ppt/slideLayouts/slideLayout2.xml", kLayout}});
  const std::vector<std::string> blocks = extract_placeholder_shape_blocks(kLayout);
  EXPECT_EQ(placeholder_shapes_from_layout(package.archive(), "ppt/slides/slide1.xml",
                                           "../slideLayouts/slideLayout2.xml"),
            blocks[0] + blocks[1] + blocks[2]);
  // A target with no matching part yields an empty string rather than an error.
  EXPECT_EQ(placeholder_shapes_from_layout(package.archive(), "ppt/slides/slide1.xml",
                                           "../slideLayouts/slideLayout3.xml"),
            "");
}

TEST(PlaceholderShapesFromLayout, FailsOnALayoutThatIsNotUtf8) {
  // The slide part is absent here; only the layout is read, and its invalid UTF-8 byte is reported
  // as an Io error.
  const MemoryPackage package(Parts{{"ppt/slideLayouts/slideLayout1.xml", "<p:sp>\xff</p:sp>"}});
  const VelmoraError error = error_of([&] {
    placeholder_shapes_from_layout(package.archive(), "ppt/slides/slide1.xml", "../slideLayouts/slideLayout1.xml");
  });
  EXPECT_EQ(error.kind(), ErrorKind::Io);
}

}  // namespace
}  // namespace velmora::shapes
