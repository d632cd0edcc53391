// media_ole_test.cpp - OLE objects on a slide: the frame template, the built-in icon, and the whole operation at the
// top level and in groups with its parts, relationships, content types and order of checks.
#include <gtest/gtest.h>

#include <filesystem>

#include "error.h"
#include "media/ole.h"
#include "media_test_fixture.h"

namespace velmora::media {
namespace {

using package::testing_support::error_of;
using testing_support::entries_of;
using testing_support::MediaDeckTest;
using testing_support::part_of;
using testing_support::slide_xml;

// Shape id 10 gives the name "Object 9", one less than the id. The first id goes on oleObj r:id
// and the second on the icon's blip. After the progId come x, y, cx, cy and then imgW and imgH,
// and the same offset and size appear twice, on the frame and on the icon picture.
TEST(OleFrame, TemplateWithEscapedProgIdAndIdsAndTheFrameTwice) {
  EXPECT_EQ(ole_object_shape_xml("rId\"1", "rId2", 10, "Excel.Sheet.12 & \"x\" <y>", 1, 2, 3, 4, 5, 6),
            "<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"10\" name=\"Object 9\"/><p:cNvGraphicFramePr>"
            "<a:graphicFrameLocks noGrp=\"1\"/></p:cNvGraphicFramePr><p:nvPr/></p:nvGraphicFramePr><p:xfrm>"
            "<a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/></p:xfrm><a:graphic><a:graphicData "
            "uri=\"http://schemas.openxmlformats.org/presentationml/2006/ole\"><p:oleObj showAsIcon=\"1\" "
            "r:id=\"rId&quot;1\" imgW=\"5\" imgH=\"6\" progId=\"Excel.Sheet.12 &amp; &quot;x&quot; &lt;y&gt;\">"
            "<p:embed/><p:pic><p:nvPicPr><p:cNvPr id=\"0\" name=\"\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill>"
            "<a:blip r:embed=\"rId2\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr><a:xfrm>"
            "<a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/>"
            "</a:prstGeom></p:spPr></p:pic></p:oleObj></a:graphicData></a:graphic></p:graphicFrame>");
  // Id 0 gives "Object 0", so the name does not wrap below zero.
  EXPECT_NE(ole_object_shape_xml("a", "b", 0, "", 0, 0, 0, 0, 0, 0).find("name=\"Object 0\""), std::string::npos);
}

// The IHDR chunk starts at byte 12, after the 8-byte signature and the 4-byte chunk length, and
// the data ends with the IEND chunk and its fixed CRC.
TEST(OleFrame, BuiltinIconIsAOnePixelPng) {
  const std::string_view icon = builtin_icon_png();
  EXPECT_EQ(icon.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // IHDR: width 1, height 1, bit depth 8, colour type 6 (RGBA).
  EXPECT_EQ(icon.substr(12, 17), std::string_view("IHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0", 17));
  EXPECT_TRUE(icon.ends_with(std::string_view("IEND\xae\x42\x60\x82")));
}

// A group with shape id 9 and no children; it is the highest id on the test slide.
const std::string kGroup =
    "<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"9\" name=\"G\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr>"
    "<a:xfrm/></p:grpSpPr></p:grpSp>";

class AddOle : public MediaDeckTest {
 protected:
  // With no icon path the call uses the built-in icon. The object is placed at 1, 2 with size 3 by
  // 4, and 5 and 6 are the image width and height.
  OleObjectRequest request(std::optional<std::string> icon = std::nullopt) const {
    return {object_, "Package", 1, 2, 3, 4, std::move(icon), 5, 6};
  }
  // Written once the test's own folder exists (members are initialised before SetUp runs).
  void SetUp() override {
    MediaDeckTest::SetUp();
    // 2 << 20 = 2,097,152 bytes plus "tail", so the embedded part is checked to the last byte.
    object_ = file("book.xlsx", std::string(2 << 20, 'o') + "tail");
  }
  std::string object_;
};

TEST_F(AddOle, TopLevelWithBuiltinIcon) {
  // rId4 is already used and image1.png already exists, so the new relationships must be rId5 and
  // rId6 and the icon must become image2.png.
  const std::string input = deck(slide_xml(kGroup), {{"ppt/slides/_rels/slide1.xml.rels",
                                                      "<Relationships><Relationship Id=\"rId4\"/></Relationships>"},
                                                     {"ppt/media/image1.png", "taken"}});
  const OleObjectAddSummary summary =
      add_slide_ole_object_with_target(input, out(), 0, shapes::ShapePlacement::shape_tree(), request());
  EXPECT_EQ(summary.ole_relationship_id, "rId5");
  EXPECT_EQ(summary.icon_relationship_id, "rId6");
  EXPECT_EQ(summary.ole_part, "ppt/embeddings/oleObject1.bin");
  EXPECT_EQ(summary.icon_part, "ppt/media/image2.png");
  // Id 10 comes after the group's 9; the count is the four parts given plus the object and the
  // icon.
  EXPECT_EQ(summary.shape_id, 10u);
  EXPECT_EQ(summary.part_count, 6u);

  const auto parts = entries_of(out());
  ASSERT_EQ(parts.size(), 6u);
  EXPECT_EQ(parts[4], (std::pair<std::string, std::string>{"ppt/embeddings/oleObject1.bin",
                                                           std::string(2 << 20, 'o') + "tail"}));
  EXPECT_EQ(parts[5], (std::pair<std::string, std::string>{"ppt/media/image2.png", std::string(builtin_icon_png())}));
  // The existing relationships part keeps its entry, and the new ones are added before its closing
  // tag.
  EXPECT_EQ(parts[2].second,
            "<Relationships><Relationship Id=\"rId4\"/><Relationship Id=\"rId5\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/oleObject\" "
            "Target=\"../embeddings/oleObject1.bin\"/><Relationship Id=\"rId6\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
            "Target=\"../media/image2.png\"/></Relationships>");
  // The object is registered with an Override for its exact part name, and the icon with a png
  // Default.
  EXPECT_NE(parts[0].second.find("<Override PartName=\"/ppt/embeddings/oleObject1.bin\" "
                                 "ContentType=\"application/vnd.openxmlformats-officedocument.oleObject\"/>"
                                 "<Default Extension=\"png\" ContentType=\"image/png\"/></Types>"),
            std::string::npos);
  // At the top level the frame goes right after the existing group, at the end of the shape tree.
  EXPECT_NE(parts[1].second.find(kGroup + "<p:graphicFrame>"), std::string::npos);
}

// in_new_group(0) makes a new group inside the slide's first group: the group takes id 10 and is
// named "Group 9", and the frame takes 11 and is named "Object 10". The icon's "JPEG" extension
// becomes a .jpg part with image/jpeg.
TEST_F(AddOle, InNewGroupInsideAGroupWithGivenIcon) {
  const std::string input = deck(slide_xml(kGroup));
  const std::string icon = file("icon.JPEG", "jpeg bytes");
  const OleObjectAddSummary summary =
      add_slide_ole_object_with_target(input, out(), 0, shapes::ShapePlacement::in_new_group(0), request(icon));
  EXPECT_EQ(summary.shape_id, 11u);
  EXPECT_EQ(summary.ole_relationship_id, "rId1");
  EXPECT_EQ(summary.icon_part, "ppt/media/image1.jpg");
  const auto parts = entries_of(out());
  EXPECT_EQ(*part_of(parts, "ppt/media/image1.jpg"), "jpeg bytes");
  EXPECT_NE(part_of(parts, "[Content_Types].xml")->find("<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"),
            std::string::npos);
  const std::string slide = *part_of(parts, "ppt/slides/slide1.xml");
  const size_t group = slide.find("<p:grpSp><p:nvGrpSpPr><p:cNvPr id=\"10\" name=\"Group 9\"/>");
  ASSERT_NE(group, std::string::npos);
  EXPECT_NE(slide.find("<p:graphicFrame><p:nvGraphicFramePr><p:cNvPr id=\"11\" name=\"Object 10\"/>", group),
            std::string::npos);
  // The closing tags show the nesting: the frame, then the new group, then the existing group,
  // then the shape tree.
  EXPECT_NE(slide.find("</p:graphicFrame></p:grpSp></p:grpSp></p:spTree>"), std::string::npos);
}

// The object file is read first: with a bad slide index and an icon without an extension, the
// missing object is still reported, with its path. Next come the icon extension, whether that
// extension is supported, the icon file, the slide index, the group index and the nested child
// index.
TEST_F(AddOle, ChecksComeInOrderAndLeaveNoOutput) {
  const std::string input = deck(slide_xml(kGroup));
  const std::string missing = (dir_ / "missing.bin").string();
  const auto message = [&](const OleObjectRequest& r, uint64_t slide, const shapes::ShapePlacement& target) {
    return std::string(error_of([&] { add_slide_ole_object_with_target(input, out(), slide, target, r); }).what());
  };
  const auto top = shapes::ShapePlacement::shape_tree();
  OleObjectRequest no_object = request("icon");
  no_object.object_path = missing;
  EXPECT_EQ(message(no_object, 9, top), "io error: No such file or directory (os error 2)");
  EXPECT_EQ(error_of([&] { add_slide_ole_object_with_target(input, out(), 9, top, no_object); }).path(), missing);
  EXPECT_EQ(message(request("icon"), 9, top), "invalid input: image path has no extension: icon");
  EXPECT_EQ(message(request("icon.webp"), 9, top), "invalid input: unsupported image extension: webp");
  EXPECT_EQ(message(request((dir_ / "gone.png").string()), 9, top), "io error: No such file or directory (os error 2)");
  EXPECT_EQ(message(request(), 9, top), "invalid input: slide index 9 was not found");
  // The slide has only group 0, so group index 1 fails.
  EXPECT_EQ(message(request(), 0, shapes::ShapePlacement::into(shapes::GroupTarget::group(1))),
            "invalid input: group shape index 1 was not found");
  // Group 0 has no children, so nested child 0 fails.
  EXPECT_EQ(message(request(), 0, shapes::ShapePlacement::into(shapes::GroupTarget::nested(0, 0))),
            "invalid input: nested group child index 0 was not found");
  // None of these failures leaves an output file behind.
  EXPECT_FALSE(std::filesystem::exists(out()));
}

}  // namespace
}  // namespace velmora::media
