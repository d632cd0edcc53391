// shapes_lookup_test.cpp - every shape of a slide with its id, name and the numberings of the edit
// routines; references by id and name resolved, alternate-content copies as one shape.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "error.h"
#include "shapes/lookup.h"

namespace velmora::shapes {
namespace {

// The name is inserted without escaping, so callers pass it already escaped, as the title's
// "&amp;" shows.
std::string text_shape(std::string_view id, std::string_view name, std::string_view paragraphs) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::string(id) + "\" name=\"" + std::string(name) +
         "\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/>" + std::string(paragraphs) +
         "</p:txBody></p:sp>";
}

// One paragraph with two runs followed by an empty one, which gives paragraph_runs {2, 0}.
const std::string kRuns = "<a:p><a:r><a:t>a</a:t></a:r><a:r><a:t>b</a:t></a:r></a:p><a:p/>";

// In document order: a text shape (1 two-run paragraph, 1 empty), an alternate-content block with the
// same shape (id 20) in both branches, a group (10) holding a text shape (11) and a nested group (12)
// holding another (13), a table frame (30) of 2 x 3 cells, and an object frame whose preview picture
// reuses the name "Frame".
const std::string kSlide =
    "<p:sld xmlns:a=\"a\" xmlns:p=\"p\" xmlns:mc=\"mc\" xmlns:r=\"r\"><p:cSld><p:spTree><p:nvGrpSpPr>"
    "<p:cNvPr id=\"1\" name=\"\"/></p:nvGrpSpPr><p:grpSpPr/>" +
    text_shape("2", "Title &amp; more", kRuns) +
    "<mc:AlternateContent><mc:Choice Requires=\"x\">" + text_shape("20", "Alt", "<a:p><a:r><a:t>c</a:t></a:r></a:p>") +
    "</mc:Choice><mc:Fallback>" + text_shape("20", "Alt", "<a:p><a:r><a:t>c</a:t></a:r></a:p>") +
    "</mc:Fallback></mc:AlternateContent>"
    "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"10\" name=\"Group\"/></p:nvGrpSpPr><p:grpSpPr/>" +
    text_shape("11", "Member", "<a:p><a:r><a:t>d</a:t></a:r></a:p>") +
    "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"12\" name=\"Inner\"/></p:nvGrpSpPr><p:grpSpPr/>" +
    text_shape("13", "Deep", "<a:p/>") +
    "</p:grpSp></p:grpSp>"
    "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"30\" name=\"Table\"/></p:nvGraphicFramePr><a:graphic>"
    "<a:graphicData><a:tbl><a:tr><a:tc/><a:tc/><a:tc/></a:tr><a:tr><a:tc/><a:tc/><a:tc/></a:tr></a:tbl>"
    "</a:graphicData></a:graphic></p:graphicFrame>"
    "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"40\" name=\"Frame\"/></p:nvGraphicFramePr><a:graphic>"
    "<a:graphicData><p:oleObj><p:pic><p:nvPicPr><p:cNvPr id=\"41\" name=\"Frame\"/></p:nvPicPr><p:blipFill>"
    "<a:blip r:embed=\"rId4\"/></p:blipFill></p:pic></p:oleObj></a:graphicData></a:graphic></p:graphicFrame>"
    "</p:spTree></p:cSld></p:sld>";

// Returns the first element with the id. The two copies of id 20 are reached through their indices
// instead. A missing id throws, which fails the test instead of yielding a bad reference.
const ShapeElement& by_id(const std::vector<ShapeElement>& elements, uint64_t id) {
  for (const ShapeElement& element : elements) {
    if (element.id == id) return element;
  }
  throw std::runtime_error("no element with id " + std::to_string(id));
}

TEST(ShapeLookup, NumberingsOfEveryShape) {
  const std::vector<ShapeElement> elements = slide_shape_elements(kSlide);
  // Ten elements: the title, two copies of 20, groups 10 and 12, shapes 11 and 13, the table, the
  // frame and its preview picture 41.
  ASSERT_EQ(elements.size(), 10u);
  const ShapeElement& title = by_id(elements, 2);
  // The name is reported unescaped.
  EXPECT_EQ(title.name, "Title & more");
  EXPECT_EQ(title.sp_index, 0u);
  EXPECT_EQ(title.geometry_index, 0u);
  EXPECT_EQ(title.paragraph_runs, (std::vector<uint64_t>{2, 0}));
  EXPECT_EQ(title.empty_paragraph_tags.size(), 1u);
  // begin and end are byte offsets into the slide text, with end one past the closing tag.
  EXPECT_EQ(kSlide.substr(title.begin, 6), "<p:sp>");
  EXPECT_EQ(kSlide.substr(title.end - 7, 7), "</p:sp>");

  // Both copies in the alternate content: sp indices 1 and 2, runs 2 and 3 of the slide before them.
  EXPECT_EQ(elements[1].sp_index, 1u);
  EXPECT_EQ(elements[2].sp_index, 2u);
  // run_base counts runs of all earlier shapes: 2 in the title plus 1 in the first copy gives 3.
  EXPECT_EQ(elements[2].run_base, 3u);
  EXPECT_TRUE(elements[1].alternate && elements[1].branch_child);
  // Both copies point at the same alternate-content block, which is how they are later treated as
  // one shape.
  EXPECT_EQ(elements[1].alternate, elements[2].alternate);

  // sp_index counts across groups. A group member gets no slide-level geometry_index, only
  // numbering inside its group: 11 is child 0 and the nested group 12 is child 1.
  const ShapeElement& member = by_id(elements, 11);
  EXPECT_EQ(member.sp_index, 3u);
  EXPECT_FALSE(member.geometry_index);
  EXPECT_EQ(member.child_geometry_index, 0u);
  EXPECT_EQ(member.child_text_index, 0u);
  EXPECT_EQ(member.depth, 1u);
  EXPECT_EQ(elements[*member.parent].id, 10u);
  EXPECT_EQ(by_id(elements, 10).group_index, 0u);
  EXPECT_EQ(by_id(elements, 12).group_index, 1u);
  EXPECT_EQ(by_id(elements, 12).child_geometry_index, 1u);
  EXPECT_EQ(by_id(elements, 13).depth, 2u);

  // Rows and columns are counted from the tr and tc elements of the frame's table.
  const ShapeElement& table = by_id(elements, 30);
  EXPECT_EQ(table.tables, 1u);
  EXPECT_EQ(table.table_base, 0u);
  EXPECT_EQ((std::pair{table.table_rows, table.table_columns}), (std::pair<uint64_t, uint64_t>{2, 3}));
  // The picture inside the object frame is flagged as embedded and keeps the relationship id from
  // its blip.
  EXPECT_TRUE(by_id(elements, 41).embedded);
  EXPECT_EQ(by_id(elements, 41).image_relationship_id, "rId4");
}

TEST(ShapeLookup, ReferencesResolve) {
  const std::vector<ShapeElement> elements = slide_shape_elements(kSlide);
  EXPECT_EQ(resolve_shape(elements, {std::nullopt, "Title & more"}, "s").copies, std::vector<size_t>{0});
  // An id shared by alternate-content copies resolves to every copy index.
  EXPECT_EQ(resolve_shape(elements, {20, std::nullopt}, "s").copies, (std::vector<size_t>{1, 2}));
  // The preview picture inside the object frame is part of the frame, not a second "Frame".
  EXPECT_EQ(elements[resolve_shape(elements, {std::nullopt, "Frame"}, "s").copies[0]].id, 40u);
}

TEST(ShapeLookup, BadReferencesNameTheSlide) {
  const std::vector<ShapeElement> elements = slide_shape_elements(kSlide);
  // Returns the error detail, or "resolved" when nothing is thrown, so a missing error fails the
  // comparison.
  const auto message = [&](const ShapeReference& reference) {
    try {
      resolve_shape(elements, reference, "ppt/slides/slide3.xml");
    } catch (const VelmoraError& error) {
      EXPECT_EQ(error.kind(), ErrorKind::InvalidInput);
      return error.detail();
    }
    return std::string("resolved");
  };
  EXPECT_EQ(message({99, std::nullopt}), "no shape with id 99 on slide ppt/slides/slide3.xml");
  EXPECT_EQ(message({std::nullopt, "Nobody"}), "no shape with name \"Nobody\" on slide ppt/slides/slide3.xml");
  std::string renamed = kSlide;
  // The 11 characters of name="Deep" are replaced so that two distinct shapes carry the name
  // "Member".
  renamed.replace(renamed.find("name=\"Deep\""), 11, "name=\"Member\"");
  const std::vector<ShapeElement> two = slide_shape_elements(renamed);
  try {
    resolve_shape(two, {std::nullopt, "Member"}, "ppt/slides/slide3.xml");
    FAIL() << "an ambiguous name resolved";
  } catch (const VelmoraError& error) {
    EXPECT_EQ(error.detail(), "name \"Member\" matches 2 shapes on slide ppt/slides/slide3.xml: name one by id");
  }
}

TEST(ShapeLookup, OutlineShowsCopiesOnce) {
  const SlideOutline outline = outline_slide("ppt/slides/slide1.xml", kSlide);
  std::vector<uint64_t> ids;
  for (const ShapeOutline& shape : outline.shapes) ids.push_back(shape.id.value_or(0));
  // Id 20 appears once although it has two copies. Shapes without an id would read as 0 here.
  EXPECT_EQ(ids, (std::vector<uint64_t>{2, 20, 10, 11, 12, 13, 30, 40}));
  // shapes[3] is shape 11, whose parent is group 10.
  EXPECT_EQ(outline.shapes[3].parent_id, 10u);
  EXPECT_TRUE(outline.shapes[1].alternate_content);
}

}  // namespace
}  // namespace velmora::shapes
