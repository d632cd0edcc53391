// slides_delete_test.cpp - the relationship graph of a slide deletion, its reach and removal sets, and the XML edits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error.h"
#include "package_test_fixture.h"
#include "slides/delete_rewrites.h"
#include "slides/part_graph.h"

namespace velmora::slides {
namespace {

using package::testing_support::error_of;

// Wraps relationship elements in a rels document with a declaration and a namespace.
std::string rels(std::string_view body) {
  return "<?xml version=\"1.0\"?><Relationships xmlns=\"x\">" + std::string(body) + "</Relationships>";
}

// Every link has the same fixed type; extra is pasted inside the element, which the tests use to
// add a TargetMode.
std::string link(std::string_view id, std::string_view target, std::string_view extra = "") {
  return "<Relationship Id=\"" + std::string(id) + "\" Type=\"t/x\" Target=\"" + std::string(target) + "\"" +
         std::string(extra) + "/>";
}

// Returns the names a part links to, in the graph's link order. find is dereferenced, so from must
// already be a node of the graph.
std::vector<std::string> linked_names(const PartGraph& graph, std::string_view from) {
  std::vector<std::string> names;
  for (size_t to : graph.links(*graph.find(from))) names.push_back(graph.name(to));
  return names;
}

struct SourceCase {
  std::string rels_part;
  std::string source;
};

class RelationshipSource : public testing::TestWithParam<SourceCase> {};

// relationship_source drops one "_rels/" folder just before the file name and one ".rels" suffix.
// The package rels part maps to the empty name, and a doubled suffix loses only the last ".rels".
// A name with no _rels folder still loses its suffix ("ppt/loose.xml"), and a name with neither is
// returned as it is.
TEST_P(RelationshipSource, TakesOutTheRelsFolderAndSuffix) {
  EXPECT_EQ(relationship_source(GetParam().rels_part), GetParam().source);
}

INSTANTIATE_TEST_SUITE_P(Names, RelationshipSource,
                         testing::Values(SourceCase{"_rels/.rels", ""},
                                         SourceCase{"ppt/_rels/presentation.xml.rels", "ppt/presentation.xml"},
                                         SourceCase{"ppt/slides/_rels/slide1.xml.rels", "ppt/slides/slide1.xml"},
                                         SourceCase{"ppt/slides/_rels/slide1.xml.rels.rels", "ppt/slides/slide1.xml"},
                                         SourceCase{"_rels/_rels/a.xml.rels", "_rels/a.xml"},
                                         SourceCase{"ppt/loose.xml.rels", "ppt/loose.xml"},
                                         SourceCase{"[Content_Types].xml", "[Content_Types].xml"}));

// Targets resolve against the source part's folder, and absolute ones against the package root.
// Extra ".." steps stop at the root, so four steps up from ppt/slides give "outside.xml". External
// and empty targets make no link. A TargetMode of Internal is followed like no mode, and a slide
// may link to itself. Links keep relationship order.
TEST(PartGraph, FollowsInternalLinksOnly) {
  PartGraph graph;
  graph.add_relationship_part("_rels/.rels", rels(link("rId1", "/ppt/presentation.xml")));
  graph.add_relationship_part(
      "ppt/slides/_rels/slide1.xml.rels",
      rels(link("rId1", "../slideLayouts/slideLayout1.xml") + link("rId2", "https://example.com/", " TargetMode=\"External\"") +
           link("rId3", "") + link("rId4", "slide2.xml", " TargetMode=\"Internal\"") + link("rId5", "slide1.xml") +
           link("rId6", "../../../../outside.xml")));
  EXPECT_EQ(linked_names(graph, ""), std::vector<std::string>{"ppt/presentation.xml"});
  EXPECT_EQ(linked_names(graph, "ppt/slides/slide1.xml"),
            (std::vector<std::string>{"ppt/slideLayouts/slideLayout1.xml", "ppt/slides/slide2.xml",
                                      "ppt/slides/slide1.xml", "outside.xml"}));
  // An external target does not become a node at all.
  EXPECT_FALSE(graph.find("https://example.com/"));
}

// A small deck: slides 1-3 share a layout; slide 2 has notes, a chart with a
// workbook, an image of its own and one shared with slide 3; slides 2 and 3
// link to each other and slide 2 to itself; a stray part links to slide 2's
// chart workbook.
struct Deck {
  // The entries are the whole package, including rels parts, the unreferenced stray.png and the
  // stray part. Only names in this list can be planned for removal.
  std::vector<std::string> entries{
      "[Content_Types].xml", "_rels/.rels", "ppt/presentation.xml", "ppt/_rels/presentation.xml.rels",
      "ppt/slides/slide1.xml", "ppt/slides/_rels/slide1.xml.rels", "ppt/slides/slide2.xml",
      "ppt/slides/_rels/slide2.xml.rels", "ppt/slides/slide3.xml", "ppt/slides/_rels/slide3.xml.rels",
      "ppt/notesSlides/notesSlide2.xml", "ppt/notesSlides/_rels/notesSlide2.xml.rels", "ppt/charts/chart1.xml",
      "ppt/charts/_rels/chart1.xml.rels", "ppt/embeddings/book1.xlsx", "ppt/embeddings/book2.xlsx",
      "ppt/media/own.png", "ppt/media/shared.png", "ppt/media/stray.png", "ppt/stray.xml",
      "ppt/_rels/stray.xml.rels", "ppt/slideLayouts/slideLayout1.xml", "ppt/slideLayouts/_rels/slideLayout1.xml.rels",
      "ppt/slideMasters/slideMaster1.xml"};
  // Built fresh for each test from the relationship parts in the constructor.
  PartGraph graph;

  // Only relationship parts feed the graph. notesSlide2 links back to slide2, and the stray part
  // links to book2; both links matter for what may be removed.
  Deck() {
    graph.add_relationship_part("_rels/.rels", rels(link("rId1", "ppt/presentation.xml")));
    graph.add_relationship_part("ppt/_rels/presentation.xml.rels",
                                rels(link("rId1", "slideMasters/slideMaster1.xml") + link("rId2", "slides/slide1.xml") +
                                     link("rId3", "slides/slide2.xml") + link("rId4", "slides/slide3.xml")));
    graph.add_relationship_part("ppt/slides/_rels/slide1.xml.rels", rels(link("rId1", "../slideLayouts/slideLayout1.xml")));
    graph.add_relationship_part(
        "ppt/slides/_rels/slide2.xml.rels",
        rels(link("rId1", "../slideLayouts/slideLayout1.xml") + link("rId2", "../notesSlides/notesSlide2.xml") +
             link("rId3", "../charts/chart1.xml") + link("rId4", "../media/own.png") +
             link("rId5", "../media/shared.png") + link("rId6", "slide3.xml") + link("rId7", "slide2.xml")));
    graph.add_relationship_part("ppt/slides/_rels/slide3.xml.rels",
                                rels(link("rId1", "../slideLayouts/slideLayout1.xml") +
                                     link("rId2", "../media/shared.png") + link("rId3", "slide2.xml")));
    graph.add_relationship_part("ppt/notesSlides/_rels/notesSlide2.xml.rels", rels(link("rId1", "../slides/slide2.xml")));
    graph.add_relationship_part("ppt/charts/_rels/chart1.xml.rels",
                                rels(link("rId1", "../embeddings/book1.xlsx") + link("rId2", "../embeddings/book2.xlsx")));
    graph.add_relationship_part("ppt/_rels/stray.xml.rels", rels(link("rId1", "embeddings/book2.xlsx")));
    graph.add_relationship_part("ppt/slideLayouts/_rels/slideLayout1.xml.rels",
                                rels(link("rId1", "../slideMasters/slideMaster1.xml")));
  }
};

// A part goes only if the deleted slide reaches it and no part outside the removal links to it.
// shared.png stays through slide3, layout1 through slides 1 and 3, and book2 through the stray
// part. parts lists content parts only, with book1 right after chart1. left_out also holds the
// rels parts of removed parts. override_names holds the same names with a leading slash.
TEST(SlideRemoval, TakesWhatOnlyTheDeletedSlidesReach) {
  Deck deck;
  const SlideRemoval removal = plan_slide_removal(deck.graph, deck.entries, std::vector<std::string>{"ppt/slides/slide2.xml"},
                                                  std::vector<std::string>{"ppt/slides/slide1.xml", "ppt/slides/slide3.xml"});
  EXPECT_EQ(removal.parts, (std::vector<std::string>{"ppt/slides/slide2.xml", "ppt/notesSlides/notesSlide2.xml",
                                                     "ppt/charts/chart1.xml", "ppt/embeddings/book1.xlsx",
                                                     "ppt/media/own.png"}));
  EXPECT_EQ(removal.left_out,
            (NameSet{"ppt/charts/_rels/chart1.xml.rels", "ppt/charts/chart1.xml", "ppt/embeddings/book1.xlsx",
                     "ppt/media/own.png", "ppt/notesSlides/_rels/notesSlide2.xml.rels",
                     "ppt/notesSlides/notesSlide2.xml", "ppt/slides/_rels/slide2.xml.rels", "ppt/slides/slide2.xml"}));
  EXPECT_TRUE(removal.override_names.contains("/ppt/slides/slide2.xml"));
  EXPECT_TRUE(removal.override_names.contains("/ppt/charts/_rels/chart1.xml.rels"));
}

// Deleting slides 2 and 3 together: their links to each other and slide2's self-link keep nothing,
// so both slides go along with shared.png. slideLayout1 stays because kept slide1 still links to
// it. stray.png, reached from nothing, is not taken at all.
TEST(SlideRemoval, CyclesBetweenDeletedSlidesAreRemovedTogether) {
  Deck deck;
  const SlideRemoval removal =
      plan_slide_removal(deck.graph, deck.entries, std::vector<std::string>{"ppt/slides/slide2.xml", "ppt/slides/slide3.xml"},
                         std::vector<std::string>{"ppt/slides/slide1.xml"});
  EXPECT_TRUE(removal.left_out.contains("ppt/slides/slide3.xml"));
  EXPECT_TRUE(removal.left_out.contains("ppt/media/shared.png"));
  EXPECT_FALSE(removal.left_out.contains("ppt/slideLayouts/slideLayout1.xml"));
  EXPECT_FALSE(removal.left_out.contains("ppt/embeddings/book2.xlsx"));  // the stray part still links to it
  EXPECT_FALSE(removal.left_out.contains("ppt/media/stray.png"));
}

// Found by slides_removal_fuzz: an absolute target with ".." segments was
// taken as written, so a kept slide's link to a shared picture was not seen
// and the picture went with the deleted slide.
TEST(SlideRemoval, AbsoluteTargetsWithDotSegmentsKeepTheirPart) {
  // Slide2's absolute target, with "." and ".." steps, resolves to the same image slide1 uses. The
  // image is therefore kept for slide2, and only slide1 is removed.
  PartGraph graph;
  const std::vector<std::string> entries{"ppt/slides/slide1.xml", "ppt/slides/slide2.xml", "ppt/media/image1.png"};
  graph.add_relationship_part("ppt/slides/_rels/slide1.xml.rels", rels(link("rId1", "../media/image1.png")));
  graph.add_relationship_part("ppt/slides/_rels/slide2.xml.rels", rels(link("rId1", "/ppt/media/../media/./image1.png")));
  const SlideRemoval removal = plan_slide_removal(graph, entries, std::vector<std::string>{"ppt/slides/slide1.xml"},
                                                  std::vector<std::string>{"ppt/slides/slide2.xml"});
  EXPECT_EQ(removal.parts, (std::vector<std::string>{"ppt/slides/slide1.xml"}));
}

// Each chain part links to the next and back to the first, so the walk from slide2 meets 50000
// parts and many repeat visits. The last part links to 50000.xml, which is not an entry and so is
// not counted. The expected size is slide2 plus parts 0-49999, i.e. 50001.
TEST(SlideRemoval, LongChainsNeedNoRecursion) {
  PartGraph graph;
  std::vector<std::string> entries{"ppt/slides/slide1.xml", "ppt/slides/slide2.xml"};
  constexpr size_t kLength = 50000;
  graph.add_relationship_part("ppt/slides/_rels/slide2.xml.rels", rels(link("rId1", "../p/0.xml")));
  for (size_t i = 0; i < kLength; ++i) {
    const std::string name = "ppt/p/" + std::to_string(i) + ".xml";
    entries.push_back(name);
    graph.add_relationship_part("ppt/p/_rels/" + std::to_string(i) + ".xml.rels",
                                rels(link("rId1", std::to_string(i + 1) + ".xml") + link("rId2", "0.xml")));
  }
  const SlideRemoval removal = plan_slide_removal(graph, entries, std::vector<std::string>{"ppt/slides/slide2.xml"},
                                                  std::vector<std::string>{"ppt/slides/slide1.xml"});
  EXPECT_EQ(removal.parts.size(), kLength + 1);
}

// Three slides are in sldIdLst, the middle one with a child extLst. The custom show lists rId3 and
// rId4, and the section lists ids 256 and 257, so a deletion can be checked in all three places.
constexpr std::string_view kPresentation =
    "<p:presentation xmlns:p=\"p\" xmlns:r=\"r\" xmlns:p14=\"p14\">\n"
    "<p:sldIdLst>\n  <p:sldId id=\"256\" r:id=\"rId2\"/>\n  <p:sldId id=\"257\" r:id=\"rId3\"><p:extLst/></p:sldId>\n"
    "  <p:sldId id=\"258\" r:id=\"rId4\"/>\n</p:sldIdLst>\n"
    "<p:custShowLst><p:custShow name=\"A\" id=\"0\"><p:sldLst><p:sld r:id=\"rId3\"/><p:sld r:id=\"rId4\"/>"
    "</p:sldLst></p:custShow></p:custShowLst>\n"
    "<p:extLst><p:ext uri=\"{521415D9-36F7-43E2-AB2F-B90AF26B5E84}\"><p14:sectionLst><p14:section name=\"S\" id=\"{1}\">"
    "<p14:sldIdLst><p14:sldId id=\"256\"/><p14:sldId id=\"257\"/></p14:sldIdLst></p14:section>"
    "</p14:sectionLst></p:ext></p:extLst></p:presentation>";

// Deleting rId3 (slide 257) removes it from sldIdLst, from the custom show by r:id and from the
// section by id. With no order given, the indentation between the old entries is left in place,
// and the survivors are written together at the end of the list.
TEST(PresentationRewrite, DropsDeletedSlidesFromListShowsAndSections) {
  const std::string xml = rewrite_presentation_xml_for_slide_deletion(kPresentation, {"rId3"}, std::nullopt);
  EXPECT_NE(xml.find("<p:sldIdLst>\n  \n  \n  \n<p:sldId id=\"256\" r:id=\"rId2\"/><p:sldId id=\"258\" r:id=\"rId4\"/>"
                     "</p:sldIdLst>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<p:sldLst><p:sld r:id=\"rId4\"/></p:sldLst>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<p14:sldIdLst><p14:sldId id=\"256\"/></p14:sldIdLst>"), std::string::npos) << xml;
}

// The survivors are written in the given order, rId4 before rId3, and an id with no entry (rId9)
// is skipped. Slide 257 keeps its child extLst. The section loses 256 but is not mistaken for the
// slide list, so its p14:sldIdLst keeps its own form.
TEST(PresentationRewrite, OrdersSurvivorsAndKeepsSectionListsOutOfTheSlideList) {
  const std::string xml = rewrite_presentation_xml_for_slide_deletion(
      kPresentation, {"rId2"}, std::vector<std::string>{"rId4", "rId9", "rId3"});
  EXPECT_NE(xml.find("<p:sldId id=\"258\" r:id=\"rId4\"/><p:sldId id=\"257\" r:id=\"rId3\"><p:extLst/></p:sldId>"
                     "</p:sldIdLst>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("<p14:sldIdLst><p14:sldId id=\"257\"/></p14:sldIdLst>"), std::string::npos) << xml;
}

// With no sldIdLst there is nothing to edit, and the input comes back unchanged.
TEST(PresentationRewrite, WithoutASlideListNothingChanges) {
  constexpr std::string_view kBare = "<p:presentation xmlns:p=\"p\"><p:sldSz cx=\"1\" cy=\"2\"/></p:presentation>";
  EXPECT_EQ(rewrite_presentation_xml_for_slide_deletion(kBare, {"rId1"}, std::nullopt), kBare);
}

// An unclosed slide list fails with XmlTextDecode, while mismatched tags fail with Xml.
TEST(PresentationRewrite, MalformedInputFails) {
  EXPECT_EQ(error_of([] {
              rewrite_presentation_xml_for_slide_deletion("<p:presentation><p:sldIdLst><p:sldId r:id=\"rId1\">",
                                                          {"rId1"}, std::nullopt);
            }).kind(),
            ErrorKind::XmlTextDecode);
  EXPECT_EQ(error_of([] { rewrite_presentation_xml_for_slide_deletion("<a><b></a>", {}, std::nullopt); }).kind(),
            ErrorKind::Xml);
}

// PartNames are compared after character references are decoded, so "slide&#50;0" matches slide20
// and goes with its separate end tag. Defaults are never touched, even when a removed part has
// that extension.
TEST(ContentTypesRewrite, DropsOverridesOfRemovedParts) {
  const std::string xml = rewrite_content_types_for_slide_deletion(
      "<Types><Default Extension=\"png\" ContentType=\"image/png\"/>"
      "<Override PartName=\"/ppt/slides/slide2.xml\" ContentType=\"a\"/>"
      "<Override PartName=\"/ppt/slides/slide&#50;0.xml\" ContentType=\"a\"></Override>"
      "<Override PartName=\"/ppt/slides/slide3.xml\" ContentType=\"a\"/></Types>",
      NameSet{"/ppt/slides/slide2.xml", "/ppt/slides/slide20.xml", "/ppt/media/own.png"});
  EXPECT_EQ(xml,
            "<Types><Default Extension=\"png\" ContentType=\"image/png\"/>"
            "<Override PartName=\"/ppt/slides/slide3.xml\" ContentType=\"a\"/></Types>");
}

// A hyperlink element whose r:id is dropped is removed with all its children: the snd inside
// hlinkHover goes too, though it refers to rId9. Links through other ids remain.
TEST(HyperlinkRewrite, DropsOnlyLinksThroughDroppedRelationships) {
  const std::string xml = drop_hyperlinks_to_deleted_slides(
      "<p:sp><p:cNvPr id=\"2\" name=\"a\"><a:hlinkClick r:id=\"rId5\" action=\"ppaction://hlinksldjump\"/>"
      "<a:hlinkHover r:id=\"rId5\"><a:snd r:embed=\"rId9\"/></a:hlinkHover></p:cNvPr>"
      "<a:rPr><a:hlinkClick r:id=\"rId6\"/><a:hlinkMouseOver r:id=\"rId5\"/></a:rPr></p:sp>",
      {"rId5"});
  EXPECT_EQ(xml, "<p:sp><p:cNvPr id=\"2\" name=\"a\"></p:cNvPr><a:rPr><a:hlinkClick r:id=\"rId6\"/></a:rPr></p:sp>");
}

}  // namespace
}  // namespace velmora::slides
