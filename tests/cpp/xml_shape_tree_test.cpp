// xml_shape_tree_test.cpp - shape names, shape ids, and top-level shape blocks of a slide.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "error.h"
#include "xml/reader.h"
#include "xml/shape_tree.h"
#include "xml/text_search.h"

namespace velmora::xml {
namespace {

// Builds a p:sp element whose cNvPr carries the given id text exactly as passed, so tests can give
// ids that are not numbers or do not fit; the optional body goes after spPr, just before the
// closing tag.
std::string shape(std::string_view id, std::string_view body = "") {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::string(id) + "\" name=\"Shape " + std::string(id) +
         "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/>" + std::string(body) + "</p:sp>";
}

// Wraps shapes in a full slide whose spTree first holds its own group properties with cNvPr id 1,
// so every scan over a slide also sees that id next to the shapes' ids.
std::string slide(std::string_view tree_content) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<p:sld xmlns:a=\"a\" xmlns:p=\"p\"><p:cSld>"
         "<p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
         std::string(tree_content) + "</p:spTree></p:cSld></p:sld>";
}

// A text box with id 2 whose text runs sit inside the block, so an extracted block must reach all
// the way to its own </p:sp>.
const std::string kTextBox = shape("2", "<p:txBody><a:p><a:r><a:t>hello</a:t></a:r></a:p></p:txBody>");
// A group with id 10 holding a p:sp with id 4 and a connector with id 5; the group's own id is the
// largest inside it, and its children must not be listed as top-level shapes.
const std::string kGroup =
    "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"10\" name=\"Group\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
    shape("4") + "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"5\" name=\"c\"/></p:nvCxnSpPr></p:cxnSp></p:grpSp>";
// A picture with id 3 whose blip uses the r prefix, which the slide wrapper never declares, so
// these scans work without checking namespaces.
const std::string kPicture =
    "<p:pic><p:nvPicPr><p:cNvPr id=\"3\" name=\"Picture\"/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rId2\"/>"
    "</p:blipFill></p:pic>";

// Names are matched exactly and with case: a prefixed name, a lower-cased graphicframe, the empty
// string and contentPart are rejected by both predicates.
TEST(ShapeTree, ShapeElementNames) {
  for (std::string_view name : {"sp", "pic", "graphicFrame", "grpSp", "cxnSp"}) {
    EXPECT_TRUE(is_shape_element_name(name)) << name;
    EXPECT_TRUE(is_shape_tree_shape(name)) << name;
  }
  for (std::string_view name : {"spTree", "p:sp", "nvSpPr", "graphicframe", "", "contentPart"}) {
    EXPECT_FALSE(is_shape_element_name(name)) << name;
    EXPECT_FALSE(is_shape_tree_shape(name)) << name;
  }
}

TEST(ShapeTree, MaxCnvprId) {
  // Ids 2, 10 and 3 plus the tree's own 1 give 10, the largest by number and neither the last one
  // nor the largest as text.
  EXPECT_EQ(max_cnvpr_id(slide(shape("2") + shape("10") + shape("3"))), 10u);
  // With no cNvPr in the input the result is 0.
  EXPECT_EQ(max_cnvpr_id("<p:sld><p:spTree/></p:sld>"), 0u);
  // Ids that are not numbers, negative ids and 18446744073709551616 (2^64, one past what uint64_t
  // holds) are skipped, while a leading plus is read, so 7 is the largest.
  EXPECT_EQ(max_cnvpr_id(slide(shape("x") + shape("+7") + shape("-9") + shape("18446744073709551616"))), 7u);
  // Only the p-prefixed cNvPr counts, so the a-prefixed 99 is ignored; the id may follow other
  // attributes, and a plain start tag may hold one too.
  EXPECT_EQ(max_cnvpr_id("<p:cNvPr name=\"a\" id=\"4\"/><a:cNvPr id=\"99\"/><p:cNvPr id=\"2\">"), 4u);
  // A tag that never closes ends the scan with what was found before it.
  EXPECT_EQ(max_cnvpr_id("<p:cNvPr id=\"3\"/><p:cNvPr id=\"8\" "), 3u);
  // Ids inside a group count like top-level ones, and the group's own 10 is the largest here.
  EXPECT_EQ(max_cnvpr_id(slide(kTextBox + kGroup + kPicture)), 10u);
}

// Every form XML allows for an attribute counts: a form the scan missed would give a new
// shape the id of one already on the slide.
TEST(ShapeTree, MaxCnvprIdReadsEveryFormOfTheAttribute) {
  // Pairs a run of tags with the id the scan must report as the largest.
  struct Case {
    const char* tags;
    uint64_t largest;
  };
  // Covers single quotes, blanks around "=", tabs and line breaks, ">" inside another value, "id="
  // text inside a quoted value, a character reference (&#49; is the digit 1, so the value reads as
  // 12), a padded value, r:id, and an element named cNvPrX that is not cNvPr.
  for (const Case& c : {Case{"<p:cNvPr id='12' name='a'/><p:cNvPr id=\"3\"/>", 12},
                        Case{"<p:cNvPr id = \"12\"/><p:cNvPr id=\"3\"/>", 12},
                        Case{"<p:cNvPr\tname=\"a\"\nid\r\n=\t'12'/>", 12},
                        Case{"<p:cNvPr descr=\"a > b\" id=\"12\"/><p:cNvPr id=\"3\"/>", 12},
                        Case{"<p:cNvPr descr='say \"id=\"99\"' id=\"12\"/>", 12},
                        Case{"<p:cNvPr id=\"&#49;2\"/><p:cNvPr id=\" 11 \"/>", 12},
                        Case{"<p:cNvPr r:id=\"99\" id=\"12\"/><p:cNvPrX id=\"98\"/>", 12}}) {
    // Printing the tags on failure shows which case broke.
    EXPECT_EQ(max_cnvpr_id(c.tags), c.largest) << c.tags;
  }
}

TEST(ShapeTree, FindNextShapeStart) {
  const std::string xml = slide(kTextBox + kGroup + kPicture);
  // Searching from 0 passes over the tree's own non-visual group properties, which are not a
  // shape, and stops at the text box.
  const std::optional<ShapeStart> first = find_next_shape_start(xml, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, "p:sp");
  EXPECT_EQ(first->position, xml.find(kTextBox));

  const size_t group = xml.find(kGroup);
  // Starting one byte past a found shape moves on; the text box holds no shape, so the next match
  // is the group.
  const std::optional<ShapeStart> at_group = find_next_shape_start(xml, first->position + 1);
  ASSERT_TRUE(at_group);
  EXPECT_EQ(at_group->name, "p:grpSp");
  EXPECT_EQ(at_group->position, group);

  // From inside the group's block: its first child.
  const std::optional<ShapeStart> child = find_next_shape_start(xml, group + 1);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->name, "p:sp");
  EXPECT_EQ(child->position, xml.find(shape("4")));

  // A slide whose tree holds no shapes has no shape start.
  EXPECT_FALSE(find_next_shape_start(slide(""), 0));
}

TEST(ShapeTree, ShapeStartScannerAnswersAsFindNextShapeStartFromEveryPosition) {
  // Every position, so kept answers are reused between shapes and refreshed once passed.
  const std::string xml = slide(kPicture + kTextBox + kGroup + kPicture + shape("7"));
  // Built once over the slide and asked at every offset in rising order, xml.size() included, the
  // scanner must agree with the search that keeps no state.
  ShapeStartScanner scanner(xml);
  for (size_t from = 0; from <= xml.size(); ++from) {
    const std::optional<ShapeStart> expected = find_next_shape_start(xml, from);
    const std::optional<ShapeStart> found = scanner.next(from);
    // ASSERT stops this offset's checks here, because found and expected are dereferenced below.
    ASSERT_EQ(found.has_value(), expected.has_value()) << from;
    if (!expected) continue;
    EXPECT_EQ(found->position, expected->position) << from;
    EXPECT_EQ(found->name, expected->name) << from;
  }
}

TEST(ShapeTree, ExtractShapeBlocksListsTopLevelShapes) {
  // Only the three children of spTree come back, each one a view of its whole element; the group's
  // inner shapes stay inside the group's block.
  const std::vector<std::string_view> blocks = extract_shape_blocks(slide(kTextBox + kGroup + kPicture));
  EXPECT_EQ(blocks, (std::vector<std::string_view>{kTextBox, kGroup, kPicture}));
}

TEST(ShapeTree, ExtractShapeBlocksLeavesOutAlternateContent) {
  // The choice holds a p:sp and the fallback holds a picture; neither is listed, while the shape
  // after the wrapper still is.
  const std::string wrapped = "<mc:AlternateContent><mc:Choice Requires=\"p14\">" + shape("6") +
                              "</mc:Choice><mc:Fallback>" + kPicture + "</mc:Fallback></mc:AlternateContent>";
  const std::vector<std::string_view> blocks = extract_shape_blocks(slide(kTextBox + wrapped + shape("7")));
  EXPECT_EQ(blocks, (std::vector<std::string_view>{kTextBox, shape("7")}));
}

TEST(ShapeTree, ExtractShapeBlocksStopsAtAnUnclosedShape) {
  // A p:pic that never closes ends extraction: the text box before it is kept, and the complete
  // shape("8") after it is not returned.
  const std::string xml = kTextBox + "<p:pic><p:nvPicPr>" + shape("8");
  EXPECT_EQ(extract_shape_blocks(xml), (std::vector<std::string_view>{kTextBox}));
}

// Builds a slide with depth groups, each opened inside the one before, around a single text box;
// each group holds only a grpSpPr and no non-visual properties.
std::string nested_groups(size_t depth) {
  std::string open, close;
  for (size_t i = 0; i < depth; ++i) {
    open += "<p:grpSp><p:grpSpPr/>";
    close += "</p:grpSp>";
  }
  return slide(open + kTextBox + close);
}

TEST(ShapeTree, ElementNestingDepthCountsAsFindElementEndDoes) {
  // A slide with no groups has depth 0, and two sibling groups give 1, not 2.
  EXPECT_EQ(element_nesting_depth(slide(kTextBox), "p:grpSp", 100), 0u);
  EXPECT_EQ(element_nesting_depth(slide(kGroup + kGroup), "p:grpSp", 100), 1u);
  EXPECT_EQ(element_nesting_depth(nested_groups(5), "p:grpSp", 100), 5u);
  // "p:grpSpPr" is another name; a self-closing group opens a level as find_element_end
  // counts it; a stray closing tag does not make later groups shallower.
  EXPECT_EQ(element_nesting_depth("<p:grpSp><p:grpSpPr></p:grpSpPr><p:grpSp/></p:grpSp>", "p:grpSp", 100), 2u);
  EXPECT_EQ(element_nesting_depth("</p:grpSp></p:grpSp><p:grpSp><p:grpSp>", "p:grpSp", 100), 2u);
  // The scan ends at the first level beyond the bound.
  EXPECT_EQ(element_nesting_depth(nested_groups(10000), "p:grpSp", 64), 65u);
}

TEST(ShapeTree, GroupNestingBeyondTheLimitIsRefused) {
  // Exactly max_group_nesting levels pass; the part path is used only in the message.
  EXPECT_NO_THROW(check_group_nesting(nested_groups(max_group_nesting), "ppt/slides/slide1.xml"));
  // One level over and a far deeper tree both give the same message, which states the limit and
  // not the depth that was measured.
  for (const size_t depth : {max_group_nesting + 1, size_t{10000}}) {
    try {
      check_group_nesting(nested_groups(depth), "ppt/slides/slide1.xml");
      ADD_FAILURE() << "depth " << depth << " was accepted";
    } catch (const VelmoraError& e) {
      EXPECT_STREQ(e.what(), "invalid input: group shapes in ppt/slides/slide1.xml are nested more than 64 levels deep");
    }
  }
}

TEST(ShapeTree, ShapeIdFromEvent) {
  // Reads the first event of a single tag and passes it in; the answer is an optional id.
  const auto id_of = [](std::string_view tag) { return extract_shape_id_from_event(Reader(tag).next()); };
  EXPECT_EQ(id_of("<p:cNvPr id=\"42\" name=\"x\"/>"), 42u);
  // A cNvPr with no prefix, an id after other attributes and a leading plus are all accepted.
  EXPECT_EQ(id_of("<cNvPr name=\"x\" id=\"+7\">"), 7u);
  EXPECT_EQ(id_of("<p:cNvPr id=\"&#52;2\"/>"), 42u);  // unescaped before reading
  EXPECT_EQ(id_of("<p:cNvPr r:id=\"5\"/>"), 5u);      // any prefix of "id"
  // An id that is not a number, a missing id, or an element other than cNvPr each give nullopt.
  EXPECT_EQ(id_of("<p:cNvPr id=\"x\"/>"), std::nullopt);
  EXPECT_EQ(id_of("<p:cNvPr name=\"x\"/>"), std::nullopt);
  EXPECT_EQ(id_of("<p:cNvSpPr id=\"3\"/>"), std::nullopt);
}

}  // namespace
}  // namespace velmora::xml
