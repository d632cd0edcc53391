// slides_blank_test.cpp - the blank slide and its relationship part, and the layout a blank slide takes by default.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package_test_fixture.h"
#include "slides/blank.h"

namespace velmora::slides {
namespace {

using package::testing_support::error_of;
using package::testing_support::MemoryPackage;
using package::testing_support::Parts;

// The given shape XML is placed verbatim after the group's non-visual and group properties inside
// spTree, within a full slide document that declares the a, p and r namespaces. The clrMapOvr with
// masterClrMapping keeps the master's colour mapping.
TEST(BlankSlideXml, HoldsTheShapesAfterTheTreePropertiesWithTheMasterColours) {
  EXPECT_EQ(blank_slide_xml("<p:sp>S</p:sp>"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
            "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">\n"
            "  <p:cSld>\n"
            "    <p:spTree>\n"
            "      <p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>\n"
            "      <p:grpSpPr/>\n"
            "      <p:sp>S</p:sp>\n"
            "    </p:spTree>\n"
            "  </p:cSld>\n"
            "  <p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>\n"
            "</p:sld>\n");
}

// The part always holds a single slideLayout relationship with Id rId1. The second check shows &
// and " in the target written as &amp; and &quot;.
TEST(SlideLayoutRelsXml, OneLayoutRelationshipWithTheTargetEscaped) {
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout\" Target=\"";
  EXPECT_EQ(slide_layout_rels_xml("../slideLayouts/slideLayout2.xml"),
            head + "../slideLayouts/slideLayout2.xml\"/></Relationships>\n");
  // Targets arrive unescaped from the source slide's relationship part.
  EXPECT_EQ(slide_layout_rels_xml("../slideLayouts/a&b\".xml"),
            head + "../slideLayouts/a&amp;b&quot;.xml\"/></Relationships>\n");
}

// Wraps relationship elements in a bare Relationships root, with no declaration and no namespace.
std::string rels(const std::string& body) { return "<Relationships>" + body + "</Relationships>"; }

// Every relationship built here has Id rId1 and a type ending in the given segment, so each result
// can only depend on the type's last segment and the target.
std::string rel(const std::string& type, const std::string& target) {
  return R"(<Relationship Id="rId1" Type="http://x/)" + type + R"(" Target=")" + target + R"("/>)";
}

// The default slide order for the cases below; a case may pass its own order instead.
const std::vector<std::string> kSlides = {"ppt/slides/slide1.xml", "ppt/slides/slide2.xml", "ppt/slides/slide3.xml"};

// first_slide_layout_target walks the slides in list order and returns the slideLayout target of
// the first slide that has one, as written, without resolving it. In the first case slide1 has no
// rels part, so slide2's layout3 wins. In the second, slide1's plural "slideLayouts" type does not
// match, and slide2's target comes back with its ".." kept. In the third, slide3 is listed first,
// so three.xml is returned even though slide1 also has a layout.
TEST(FirstSlideLayoutTarget, TheFirstSlideInOrderThatHasOneWritesIt) {
  struct Case {
    const char* name;
    Parts parts;
    std::vector<std::string> order;
    std::string expected;
  };
  const Case cases[] = {
      {"first slide without relationship part",
       {{"ppt/slides/_rels/slide2.xml.rels", rels(rel("slideLayout", "../slideLayouts/slideLayout3.xml"))},
        {"ppt/slides/_rels/slide3.xml.rels", rels(rel("slideLayout", "../slideLayouts/slideLayout1.xml"))}},
       kSlides, "../slideLayouts/slideLayout3.xml"},
      {"first slide without layout relationship, written target kept verbatim",
       {{"ppt/slides/_rels/slide1.xml.rels", rels(rel("slideLayouts", "a.xml") + rel("image", "b.png"))},
        {"ppt/slides/_rels/slide2.xml.rels", rels(rel("notesSlide", "n.xml") + rel("slideLayout", "/ppt/x/../L.xml"))}},
       kSlides, "/ppt/x/../L.xml"},
      {"order is the list's, not the names'",
       {{"ppt/slides/_rels/slide1.xml.rels", rels(rel("slideLayout", "one.xml"))},
        {"ppt/slides/_rels/slide3.xml.rels", rels(rel("slideLayout", "three.xml"))}},
       {kSlides[2], kSlides[0]}, "three.xml"},
  };
  for (const Case& c : cases) {
    const MemoryPackage package(c.parts);
    EXPECT_EQ(first_slide_layout_target(package.archive(), c.order), c.expected) << c.name;
  }
}

// A listed slide with only an image relationship and an empty slide list both end the same way:
// XmlTextDecode with a fixed detail.
TEST(FirstSlideLayoutTarget, FailsWithoutOneAndOnRelationshipPartsThatAreNotText) {
  const MemoryPackage none(Parts{{"ppt/slides/_rels/slide1.xml.rels", rels(rel("image", "a.png"))}});
  for (const std::vector<std::string>& slides : {kSlides, std::vector<std::string>{}}) {
    const VelmoraError error = error_of([&] { first_slide_layout_target(none.archive(), slides); });
    EXPECT_EQ(error.kind(), ErrorKind::XmlTextDecode);
    EXPECT_EQ(error.detail(), "no slide layout relationship found");
  }
  // A part that cannot be read fails the call, even when a later slide has a layout.
  const MemoryPackage bad(Parts{{"ppt/slides/_rels/slide1.xml.rels", "<Relationships>\xff</Relationships>"},
                                {"ppt/slides/_rels/slide2.xml.rels", rels(rel("slideLayout", "L.xml"))}});
  // Slide1's part is read first and fails with Io naming that part, so slide2's layout is never
  // reached.
  const VelmoraError error = error_of([&] { first_slide_layout_target(bad.archive(), kSlides); });
  EXPECT_EQ(error.kind(), ErrorKind::Io);
  EXPECT_EQ(error.detail(), "stream did not contain valid UTF-8");
  EXPECT_EQ(error.part(), "ppt/slides/_rels/slide1.xml.rels");
}

}  // namespace
}  // namespace velmora::slides
