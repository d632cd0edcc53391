// batch_shape_edits_test.cpp - deleting shapes and group children (and what refers to them), shape
// geometry, and the text of shapes inside groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "batch/shape_edits.h"
#include "batch/shape_references.h"
#include "error.h"

namespace velmora::batch {
namespace {

// Builds the bare id attribute. has_id prefixes it with "<p:cNvPr " so that the connector's stCxn
// and endCxn elements, which carry the same attribute, never count as the shape itself.
std::string id_attr(int id) { return "id=\"" + std::to_string(id) + "\""; }

// The extent is always 10 by 20 and only the offset varies, so each shape's transform text differs
// and the geometry test can locate it with a single find.
std::string xfrm(int x, int y) {
  return "<a:xfrm><a:off x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"10\" cy=\"20\"/></a:xfrm>";
}

// An empty transform leaves spPr without an xfrm, as for sp 9 and sp 11. The body, when given,
// follows spPr inside the shape.
std::string sp(int id, std::string_view transform = "", std::string_view body = "") {
  return "<p:sp><p:nvSpPr><p:cNvPr " + id_attr(id) + " name=\"S\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr><p:spPr>" +
         std::string(transform) + "</p:spPr>" + std::string(body) + "</p:sp>";
}

// The picture's offset of 3,3 is the before text of geometry index 3. Its r:embed value is the
// relationship id that a deletion must report.
std::string pic(int id, std::string_view rel) {
  return "<p:pic><p:nvPicPr><p:cNvPr " + id_attr(id) + " name=\"P\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr>"
         "<p:blipFill><a:blip r:embed=\"" + std::string(rel) + "\"/></p:blipFill><p:spPr>" + xfrm(3, 3) +
         "</p:spPr></p:pic>";
}

// Every group, nested ones included, gets the same transform with child offset and extent. So
// group 5 and group 7 carry identical xfrm text.
std::string group(int id, std::string_view children) {
  return "<p:grpSp><p:nvGrpSpPr><p:cNvPr " + id_attr(id) + " name=\"G\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
         "<p:grpSpPr><a:xfrm><a:off x=\"1\" y=\"1\"/><a:ext cx=\"2\" cy=\"2\"/><a:chOff x=\"1\" y=\"1\"/>"
         "<a:chExt cx=\"2\" cy=\"2\"/></a:xfrm></p:grpSpPr>" + std::string(children) + "</p:grpSp>";
}

// A graphic frame keeps its transform in p:xfrm rather than inside spPr. It is still counted as
// geometry index 5.
std::string frame(int id) {
  return "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr " + id_attr(id) +
         " name=\"T\"/><p:cNvGraphicFramePr/><p:nvPr/></p:nvGraphicFramePr><p:xfrm><a:off x=\"5\" y=\"5\"/>"
         "<a:ext cx=\"5\" cy=\"5\"/></p:xfrm><a:graphic/></p:graphicFrame>";
}

// The connector is glued to shape `from` at connection site 1 and to shape `to` at site 3.
// Deleting either shape must drop the matching stCxn or endCxn.
std::string connector(int id, int from, int to) {
  return "<p:cxnSp><p:nvCxnSpPr><p:cNvPr " + id_attr(id) + " name=\"C\"/><p:cNvCxnSpPr><a:stCxn " + id_attr(from) +
         " idx=\"1\"/><a:endCxn " + id_attr(to) + " idx=\"3\"/></p:cNvCxnSpPr><p:nvPr/></p:nvCxnSpPr><p:spPr/></p:cxnSp>";
}

// The tree's own group properties use id 1, so no test shape may use that id. after_tree lands
// after cSld, which is where the timing element goes.
std::string slide(std::string_view tree, std::string_view after_tree = "") {
  return "<p:sld><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
         "</p:nvGrpSpPr><p:grpSpPr/>" + std::string(tree) + "</p:spTree></p:cSld>" + std::string(after_tree) +
         "</p:sld>";
}

// Deletion index: 0 sp 2, (the mc block holds sp 3 twice), 1 pic 4, 2 group 5, 3 frame 10, 4 placeholder 11.
// Geometry index: 0 sp 2, 1 and 2 the two branches of sp 3, 3 pic 4, 4 group 5, 5 frame 10, 6 sp 11.
// Group index: 0 group 5, 1 group 7 nested in it.
const std::string kBody = "<p:txBody><a:bodyPr/><a:p><a:r><a:rPr b=\"1\"/><a:t>one</a:t></a:r><a:r><a:t>two</a:t></a:r>"
                          "<a:endParaRPr/></a:p><a:p><a:r><a:t/></a:r></a:p></p:txBody>";
// Shapes 6, 8 and 9 carry kBody, so the text tests can check that a body they did not target is
// left byte for byte. Group 5 has three direct children: sp 6, group 7 and sp 9.
const std::string kSlide = slide(
    sp(2, xfrm(0, 0)) +
    "<mc:AlternateContent><mc:Choice Requires=\"p14\">" + sp(3, xfrm(1, 1)) + "</mc:Choice><mc:Fallback>" +
    sp(3, xfrm(2, 2)) + "</mc:Fallback></mc:AlternateContent>" + pic(4, "rId2") +
    group(5, sp(6, xfrm(6, 6), kBody) + group(7, sp(8, xfrm(8, 8), kBody)) + sp(9, "", kBody)) + frame(10) +
    sp(11));

// Returns what() of a thrown VelmoraError, and "(no error)" when the action returns normally, so a
// missing throw shows up as a readable mismatch. Any other exception type passes through.
template <class F>
std::string message_of(F&& action) {
  try {
    action();
  } catch (const VelmoraError& error) {
    return error.what();
  }
  return "(no error)";
}

bool has_id(std::string_view xml, int id) { return xml.find("<p:cNvPr " + id_attr(id)) != std::string_view::npos; }

// Deleting a group removes its whole subtree, and shape_ids reports every id inside it. Shape 3 is
// never deleted here because the mc block is not numbered.
TEST(DeleteShape, NumbersTheDirectChildrenOfTheShapeTreeOnly) {
  const struct {
    uint64_t index;
    std::vector<int> gone;
  } cases[] = {{0, {2}}, {1, {4}}, {2, {5, 6, 7, 8, 9}}, {3, {10}}, {4, {11}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const ShapeDeletion deletion = delete_shape_at_index_in_slide(kSlide, c.index);
    EXPECT_EQ(deletion.shape_ids, std::set<uint64_t>(c.gone.begin(), c.gone.end()));
    // Each id in the slide is checked, so a deletion that removed too much, such as one of the mc
    // branches, also fails.
    for (const int id : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) {
      const bool gone = std::ranges::find(c.gone, id) != c.gone.end();
      EXPECT_EQ(has_id(deletion.xml, id), !gone) << id;
    }
  }
  // The picture's embed id is reported, so the caller can decide whether the relationship is still
  // needed.
  EXPECT_EQ(delete_shape_at_index_in_slide(kSlide, 1).relationship_ids, package::RelationshipIdSet{"rId2"});
  // Everything around the dropped element stays byte for byte.
  const std::string before = slide(sp(2) + "\n  <!-- c -->" + sp(3));
  EXPECT_EQ(delete_shape_at_index_in_slide(before, 1).xml, slide(sp(2) + "\n  <!-- c -->"));
}

// The slide has five numbered children, 0 through 4, so index 5 is the first one out of range.
TEST(DeleteShape, Errors) {
  EXPECT_EQ(message_of([] { delete_shape_at_index_in_slide(kSlide, 5); }),
            "invalid input: shape index 5 was not found");
  // The input ends inside an sp element, so the reader reaches the end of the text before the
  // shape closes.
  EXPECT_EQ(message_of([] { delete_shape_at_index_in_slide("<p:sld><p:cSld><p:spTree><p:sp><p:nvSpPr>", 0); }),
            "xml text decode error: unexpected EOF while deleting shape");
  // The closing tag p:sl does not match p:sld. Only the prefix is compared because the rest of the
  // message comes from the XML parser.
  EXPECT_EQ(message_of([] { delete_shape_at_index_in_slide("<p:sld><p:spTree>" + sp(2) + "</p:spTree></p:sl>", 0); })
                .substr(0, 11),
            "xml error: ");
}

// Removing a child does not recompute the group's child offset or extent. The unchanged chExt
// proves this.
TEST(DeleteGroupShapeChild, DropsADirectChildAndKeepsTheGroupTransform) {
  const ShapeDeletion deletion = delete_group_shape_child_in_slide(kSlide, 5, 6);
  EXPECT_FALSE(has_id(deletion.xml, 6));
  for (const int id : {5, 7, 8, 9}) EXPECT_TRUE(has_id(deletion.xml, id)) << id;
  EXPECT_NE(deletion.xml.find("<a:chExt cx=\"2\" cy=\"2\"/>"), std::string::npos);
  // A nested group is a target of its own, and a group child in turn.
  EXPECT_FALSE(has_id(delete_group_shape_child_in_slide(kSlide, 7, 8).xml, 8));
  // Deleting the nested group from group 5 reports the group and its member.
  EXPECT_EQ(delete_group_shape_child_in_slide(kSlide, 5, 7).shape_ids, (std::set<uint64_t>{7, 8}));
}

TEST(DeleteGroupShapeChild, Errors) {
  // Shape 8 is a grandchild of group 5, not a direct child, so it is not found there.
  EXPECT_EQ(message_of([] { delete_group_shape_child_in_slide(kSlide, 5, 8); }),
            "invalid input: group child shape id 8 was not found in group 5");
  // Id 6 names a shape, not a group, so the group lookup fails before the child is searched.
  EXPECT_EQ(message_of([] { delete_group_shape_child_in_slide(kSlide, 6, 2); }),
            "invalid input: group shape id 6 was not found");
  EXPECT_EQ(message_of([] {
              delete_group_shape_child_in_slide("<p:sld><p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"5\"/></p:nvGrpSpPr>"
                                                "<p:grpSpPr/><p:sp><p:nvSpPr>",
                                                5, 6);
            }),
            "xml text decode error: unexpected EOF while reading group child shape");
}

// The geometry index numbers each transform that could be rewritten, so the two branches of the mc
// block count separately. Only the first transform of the chosen element changes.
TEST(ShapeGeometry, RewritesTheOwnTransformOfTheShapeWithTheGeometryIndex) {
  // Judging by the expected text, the fields are x, y, cx and cy. The negative x is written as
  // given.
  const ShapeGeometry geometry{-7, 8, 9, 10};
  const std::string moved = "<a:off x=\"-7\" y=\"8\"/><a:ext cx=\"9\" cy=\"10\"/>";
  const struct {
    uint64_t index;
    std::string before;  // the transform content that the edit replaces
  } cases[] = {
      {0, "<a:off x=\"0\" y=\"0\"/><a:ext cx=\"10\" cy=\"20\"/>"},
      {2, "<a:off x=\"2\" y=\"2\"/><a:ext cx=\"10\" cy=\"20\"/>"},  // the fallback branch of the mc block
      {3, "<a:off x=\"3\" y=\"3\"/><a:ext cx=\"10\" cy=\"20\"/>"},
      {4, "<a:off x=\"1\" y=\"1\"/><a:ext cx=\"2\" cy=\"2\"/><a:chOff"},
      {5, "<a:off x=\"5\" y=\"5\"/><a:ext cx=\"5\" cy=\"5\"/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const text::SlideXmlEdit edit = set_shape_geometry_at_index_in_slide(kSlide, c.index, geometry);
    EXPECT_EQ(edit.count, 1u);
    std::string expected = kSlide;
    // For the group, the search text ends in "<a:chOff" so that the match is the group's xfrm.
    // That tail is put back, so the child offset and extent must survive. find returns group 5's
    // transform, which comes before group 7's identical one, so the full comparison also proves
    // group 7 is untouched.
    const std::string replacement = c.before.ends_with("<a:chOff") ? moved + "<a:chOff" : moved;
    expected.replace(expected.find(c.before), c.before.size(), replacement);
    EXPECT_EQ(edit.xml, expected);  // group members and child extents untouched
  }
  // The placeholder without a transform, and a shape beyond the slide.
  for (const uint64_t index : {6u, 7u}) {
    const text::SlideXmlEdit edit = set_shape_geometry_at_index_in_slide(kSlide, index, geometry);
    EXPECT_EQ(edit.count, 0u);
    EXPECT_EQ(edit.xml, kSlide);
  }
  // Attributes are replaced in place, missing ones appended.
  const std::string bare = slide(sp(2, "<a:xfrm><a:off/><a:ext cy=\"1\"/></a:xfrm>"));
  EXPECT_NE(set_shape_geometry_at_index_in_slide(bare, 0, geometry).xml.find(
                "<a:off x=\"-7\" y=\"8\"/><a:ext cy=\"10\" cx=\"9\"/>"),
            std::string::npos);
}

// Here the group index counts groups in document order: 0 is group 5 and 1 is group 7. The child
// index counts direct children of every kind.
TEST(GroupChildGeometry, CountsEveryShapeKindAmongTheDirectChildren) {
  const ShapeGeometry geometry{40, 41, 42, 43};
  const std::string moved = "<a:off x=\"40\" y=\"41\"/><a:ext cx=\"42\" cy=\"43\"/>";
  // Child 1 of group 0 is the nested group 7: its own transform moves, its member keeps its place.
  const text::SlideXmlEdit nested = set_group_shape_child_geometry_in_slide(kSlide, 0, 1, geometry);
  EXPECT_EQ(nested.count, 1u);
  EXPECT_LT(nested.xml.find(moved), nested.xml.find(id_attr(8)));
  EXPECT_GT(nested.xml.find(moved), nested.xml.find(id_attr(7)));
  EXPECT_NE(nested.xml.find("<a:off x=\"8\" y=\"8\"/>"), std::string::npos);
  // Group index 1 is the nested group; its child 0 is shape 8.
  const text::SlideXmlEdit member = set_group_shape_child_geometry_in_slide(kSlide, 1, 0, geometry);
  EXPECT_EQ(member.count, 1u);
  EXPECT_EQ(member.xml.find("<a:off x=\"8\" y=\"8\"/>"), std::string::npos);
  EXPECT_GT(member.xml.find(moved), member.xml.find(id_attr(8)));
  // Group 5 has only three direct children, so child 3 is past the end. There are only two groups,
  // so group 2 does not exist. Both leave the slide unchanged.
  for (const auto& [group_index, child_index] : {std::pair{0u, 3u}, {2u, 0u}}) {
    EXPECT_EQ(set_group_shape_child_geometry_in_slide(kSlide, group_index, child_index, geometry).xml, kSlide);
  }
}

/// The text body of shape `id` in `xml`.
std::string body_of(std::string_view xml, int id) {
  // Takes the first text body after the shape's cNvPr. The 11 added is the length of
  // "</p:txBody>".
  const size_t shape = xml.find("<p:cNvPr " + id_attr(id));
  const size_t begin = xml.find("<p:txBody>", shape);
  return std::string(xml.substr(begin, xml.find("</p:txBody>", begin) + 11 - begin));
}

// For text, child 0 of group 5 is sp 6 and child 1 is sp 9, because group 7 is skipped.
TEST(GroupChildText, ChildIndexCountsOnlyShapes) {
  // Child 1 for text is shape 9: the nested group is not counted.
  const text::SlideXmlEdit edit = set_group_shape_child_text_in_slide(kSlide, 0, 1, "A\nB & C");
  EXPECT_EQ(edit.count, 2u);
  EXPECT_EQ(body_of(edit.xml, 9),
            "<p:txBody><a:bodyPr/><a:p><a:r><a:t>A</a:t></a:r></a:p><a:p><a:r><a:t>B &amp; C</a:t></a:r></a:p>"
            "</p:txBody>");
  EXPECT_EQ(body_of(edit.xml, 6), kBody);
  EXPECT_EQ(body_of(edit.xml, 8), kBody);
  // Group 5 has only two shapes, so text child 2 does not exist and nothing is written.
  EXPECT_EQ(set_group_shape_child_text_in_slide(kSlide, 0, 2, "x").xml, kSlide);
  EXPECT_EQ(set_group_shape_child_text_in_slide(kSlide, 0, 2, "x").count, 0u);
}

// These edits target group 7's child 0, which is sp 8. Shape 6 holds the same body and must not
// change.
TEST(GroupChildText, ParagraphText) {
  const struct {
    uint64_t paragraph;
    uint64_t count;
    std::string body;
  } cases[] = {
      {0, 2, "<p:txBody><a:bodyPr/><a:p><a:r><a:rPr b=\"1\"/><a:t>new</a:t></a:r><a:r><a:t></a:t></a:r>"
             "<a:endParaRPr/></a:p><a:p><a:r><a:t/></a:r></a:p></p:txBody>"},
      // An empty text element receives the replacement.
      {1, 1, "<p:txBody><a:bodyPr/><a:p><a:r><a:rPr b=\"1\"/><a:t>one</a:t></a:r><a:r><a:t>two</a:t></a:r>"
             "<a:endParaRPr/></a:p><a:p><a:r><a:t>new</a:t></a:r></a:p></p:txBody>"},
      // One past the last paragraph appends one.
      {2, 1, kBody.substr(0, kBody.size() - 11) + "<a:p><a:r><a:t>new</a:t></a:r></a:p></p:txBody>"},
      {3, 0, kBody},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paragraph);
    const text::SlideXmlEdit edit = set_group_shape_child_paragraph_text_in_slide(kSlide, 1, 0, c.paragraph, "new");
    EXPECT_EQ(edit.count, c.count);
    EXPECT_EQ(body_of(edit.xml, 8), c.body);
    EXPECT_EQ(body_of(edit.xml, 6), kBody);
  }
  // A line break leaves the run and enters one formatted alike.
  const text::SlideXmlEdit broken = set_group_shape_child_paragraph_text_in_slide(kSlide, 0, 0, 0, "a\vb");
  EXPECT_NE(body_of(broken.xml, 6).find("<a:t>a</a:t></a:r><a:br/><a:r><a:rPr b=\"1\"/><a:t>b</a:t>"),
            std::string::npos);
}

// Run edits here target sp 6, the first shape of group 5. A run one past the last is appended, but
// a missing paragraph is not created, which is why case {2,0} changes nothing, unlike paragraph
// edits.
TEST(GroupChildText, RunText) {
  const struct {
    uint64_t paragraph;
    uint64_t run;
    uint64_t count;
    std::string body;
  } cases[] = {
      {0, 1, 1, "<p:txBody><a:bodyPr/><a:p><a:r><a:rPr b=\"1\"/><a:t>one</a:t></a:r><a:r><a:t>new</a:t></a:r>"
                "<a:endParaRPr/></a:p><a:p><a:r><a:t/></a:r></a:p></p:txBody>"},
      // A new last run goes before the end paragraph properties, where the schema wants it.
      {0, 2, 1, "<p:txBody><a:bodyPr/><a:p><a:r><a:rPr b=\"1\"/><a:t>one</a:t></a:r><a:r><a:t>two</a:t></a:r>"
                "<a:r><a:t>new</a:t></a:r><a:endParaRPr/></a:p><a:p><a:r><a:t/></a:r></a:p></p:txBody>"},
      {1, 1, 1, "<p:txBody><a:bodyPr/><a:p><a:r><a:rPr b=\"1\"/><a:t>one</a:t></a:r><a:r><a:t>two</a:t></a:r>"
                "<a:endParaRPr/></a:p><a:p><a:r><a:t/></a:r><a:r><a:t>new</a:t></a:r></a:p></p:txBody>"},
      {0, 3, 0, kBody},
      {2, 0, 0, kBody},
  };
  for (const auto& c : cases) {
    // Both indices go into the trace, so a failing case names its paragraph and its run.
    SCOPED_TRACE(testing::Message() << c.paragraph << "," << c.run);
    const text::SlideXmlEdit edit = set_group_shape_child_run_text_in_slide(kSlide, 0, 0, c.paragraph, c.run, "new");
    EXPECT_EQ(edit.count, c.count);
    EXPECT_EQ(body_of(edit.xml, 6), c.body);
  }
}

// Two shapes with an entrance effect each (shape 3's with a sound), shape 3 also the trigger of
// an interactive sequence, a connector glued from 2 to 3, and the builds of both.
std::string effect(int node, int spid, std::string_view extra = "") {
  // Inner timing node ids append a digit to the node number, so 3 gives 31, 32 and 33. This keeps
  // the ids of effects 3 and 4 distinct.
  const std::string n = std::to_string(node);
  // The spTgt spid is what ties the effect to a shape. Reference cleanup looks for this target.
  const std::string target = "<p:tgtEl><p:spTgt spid=\"" + std::to_string(spid) + "\"/></p:tgtEl>";
  return "<p:par><p:cTn id=\"" + n + "\" fill=\"hold\"><p:stCondLst><p:cond delay=\"indefinite\"/></p:stCondLst>"
         "<p:childTnLst><p:par><p:cTn id=\"" + n + "1\" fill=\"hold\"><p:stCondLst><p:cond delay=\"0\"/>"
         "</p:stCondLst><p:childTnLst><p:par><p:cTn id=\"" + n + "2\" presetID=\"1\" presetClass=\"entr\" "
         "fill=\"hold\" grpId=\"0\" nodeType=\"clickEffect\"><p:stCondLst><p:cond delay=\"0\"/></p:stCondLst>"
         "<p:childTnLst><p:set><p:cBhvr><p:cTn id=\"" + n + "3\" dur=\"1\"/>" + target +
         "<p:attrNameLst><p:attrName>style.visibility</p:attrName></p:attrNameLst></p:cBhvr><p:to><p:strVal "
         "val=\"visible\"/></p:to></p:set>" + std::string(extra) + "</p:childTnLst></p:cTn></p:par></p:childTnLst>"
         "</p:cTn></p:par></p:childTnLst></p:cTn></p:par>";
}

// The main sequence's effects go in mainSeq's child list and the builds go in bldLst. The onPrev
// condition targets the slide, not a shape, so it is never dangling.
std::string timing(std::string_view main_sequence, std::string_view builds) {
  return "<p:timing><p:tnLst><p:par><p:cTn id=\"1\" dur=\"indefinite\" restart=\"never\" nodeType=\"tmRoot\">"
         "<p:childTnLst><p:seq concurrent=\"1\" nextAc=\"seek\"><p:cTn id=\"2\" dur=\"indefinite\" "
         "nodeType=\"mainSeq\"><p:childTnLst>" + std::string(main_sequence) + "</p:childTnLst></p:cTn>"
         "<p:prevCondLst><p:cond evt=\"onPrev\" delay=\"0\"><p:tgtEl><p:sldTgt/></p:tgtEl></p:cond></p:prevCondLst>"
         "</p:seq></p:childTnLst></p:cTn></p:par></p:tnLst><p:bldLst>" + std::string(builds) + "</p:bldLst></p:timing>";
}

// The media node's sound target references relationship rId7. This is the id that must be reported
// once the effect holding it is removed.
const std::string kSound =
    "<p:audio><p:cMediaNode><p:cTn id=\"99\"/><p:tgtEl><p:sndTgt r:embed=\"rId7\" name=\"s\"/></p:tgtEl>"
    "</p:cMediaNode></p:audio>";
// Effect 3 animates shape 2. Effect 4 animates shape 3 and carries the sound. Each shape also has
// a build entry.
const std::string kAnimated = slide(
    sp(2) + sp(3) + connector(4, 2, 3),
    timing(effect(3, 2) + effect(4, 3, kSound), "<p:bldP spid=\"2\" grpId=\"0\"/><p:bldP spid=\"3\" grpId=\"0\"/>"));

TEST(DanglingShapeReferences, GoWithTheDeletedShape) {
  // Index 0 is shape 2. Cleanup drops its effect, its build entry and the connector's stCxn, and
  // keeps endCxn, which still points at shape 3.
  const ShapeDeletion deletion = delete_shape_at_index_in_slide(kAnimated, 0);
  const ReferenceCleanup cleanup = remove_dangling_shape_references(deletion.xml, deletion.shape_ids);
  EXPECT_EQ(cleanup.xml, slide(sp(3) + "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"4\" name=\"C\"/><p:cNvCxnSpPr>"
                                       "<a:endCxn id=\"3\" idx=\"3\"/></p:cNvCxnSpPr><p:nvPr/></p:nvCxnSpPr>"
                                       "<p:spPr/></p:cxnSp>",
                               timing(effect(4, 3, kSound), "<p:bldP spid=\"3\" grpId=\"0\"/>")));
  // The removed effect had no sound, so no relationship id is released.
  EXPECT_TRUE(cleanup.relationship_ids.empty());

  // The other shape's effect had a sound: its relationship id is reported.
  const ShapeDeletion second = delete_shape_at_index_in_slide(cleanup.xml, 0);
  const ReferenceCleanup all = remove_dangling_shape_references(second.xml, second.shape_ids);
  EXPECT_EQ(all.xml.find("timing"), std::string::npos);  // nothing animates any more
  EXPECT_EQ(all.xml.find("Cxn "), std::string::npos);
  EXPECT_EQ(all.relationship_ids, package::RelationshipIdSet{"rId7"});
}

TEST(DanglingShapeReferences, TriggerConditionsAndSharedIds) {
  // An interactive sequence triggered by a click on shape 3 loses its trigger condition list.
  const std::string trigger =
      "<p:seq concurrent=\"1\" nextAc=\"seek\"><p:cTn id=\"7\" nodeType=\"interactiveSeq\"><p:stCondLst>"
      "<p:cond evt=\"onClick\" delay=\"0\"><p:tgtEl><p:spTgt spid=\"3\"/></p:tgtEl></p:cond></p:stCondLst>"
      "<p:childTnLst>" + effect(8, 2) + "</p:childTnLst></p:cTn></p:seq>";
  const std::string animated = slide(sp(2) + sp(3), timing(effect(3, 2), "<p:bldP spid=\"2\" grpId=\"0\"/>"));
  std::string with_trigger = animated;
  // The interactive sequence is inserted just before the root node's child list closes, so it
  // becomes a sibling of the main sequence.
  with_trigger.insert(with_trigger.find("</p:childTnLst></p:cTn></p:par></p:tnLst>"), trigger);
  std::string expected = with_trigger;
  // The trigger's condition list runs from its stCondLst up to the childTnLst that follows it.
  // Only this is expected to go. The sequence and its effect on shape 2 stay.
  const std::string conditions = trigger.substr(trigger.find("<p:stCondLst>"),
                                                trigger.find("<p:childTnLst>") - trigger.find("<p:stCondLst>"));
  expected.erase(expected.find(conditions), conditions.size());
  expected.replace(expected.find(sp(3)), sp(3).size(), "");
  // Index 1 is shape 3, the trigger target.
  const ShapeDeletion deletion = delete_shape_at_index_in_slide(with_trigger, 1);
  EXPECT_EQ(remove_dangling_shape_references(deletion.xml, deletion.shape_ids).xml, expected);

  // An id that another shape of the slide still carries is not dangling.
  const std::string twice = slide(sp(2) + sp(2), timing(effect(3, 2), "<p:bldP spid=\"2\" grpId=\"0\"/>"));
  const ShapeDeletion first = delete_shape_at_index_in_slide(twice, 0);
  EXPECT_EQ(remove_dangling_shape_references(first.xml, first.shape_ids).xml, first.xml);
}

}  // namespace
}  // namespace velmora::batch
