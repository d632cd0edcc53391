// media_pictures_test.cpp - media part naming, image relationships, the picture template and the reuse search.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "media/media_parts.h"
#include "media/pictures.h"
#include "package_test_fixture.h"

namespace velmora::media {
namespace {

using package::testing_support::damaged_zip;
using package::testing_support::Damage;
using package::testing_support::error_of;
using package::testing_support::MemoryPackage;
using package::testing_support::Parts;

// The image content used throughout. The reuse search compares whole contents, so a variant such
// as kPng + "x" counts as different bytes. The explicit length of 8 makes the string hold exactly
// those header bytes before the text.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
const std::string kImageType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// A bare root, with no declaration or namespace, is enough here because the routines under test
// only look for the closing tag as text.
std::string rels(const std::string& body) { return "<Relationships>" + body + "</Relationships>"; }

// Trace for png: image1 and image3 exist, so the first unused number is 2; the gap is filled
// rather than taking the highest number plus one. Numbers are counted per prefix and extension:
// image1.png does not block image1.jpg, and media1.mp4 leads to media2.mp4.
TEST(NextNumberedMediaPart, TakesTheFirstNameNoEntryHasExactly) {
  const MemoryPackage package(Parts{{"ppt/media/image1.png", "a"}, {"ppt/media/image3.png", "b"},
                                    {"ppt/media/media1.mp4", "c"}});
  EXPECT_EQ(next_numbered_media_part(package.archive(), "image", "png"), "ppt/media/image2.png");
  EXPECT_EQ(next_numbered_media_part(package.archive(), "image", "jpg"), "ppt/media/image1.jpg");
  EXPECT_EQ(next_numbered_media_part(package.archive(), "media", "mp4"), "ppt/media/media2.mp4");
  // The media part becomes a target relative to a slide's folder, for use in a slide's
  // relationship part.
  EXPECT_EQ(media_target("ppt/media/image2.png"), "../media/image2.png");
}

// Each decoy fails one rule. rId1's type ends in "imageX", rId2 is external, and rId3's target
// differs only in letter case. rId4 has another host in its type but ends in "/image", so it is
// accepted. Types are matched by their ending; targets are compared exactly.
TEST(ExistingImageRelationshipId, OnlyAnInternalImageRelationshipToExactlyThatTarget) {
  const std::string xml = rels(
      R"(<Relationship Id="rId1" Type="http://x/imageX" Target="../media/image1.png"/>)"
      R"(<Relationship Id="rId2" Type="http://x/image" Target="../media/image1.png" TargetMode="External"/>)"
      R"(<Relationship Id="rId3" Type="http://x/image" Target="../media/Image1.png"/>)"
      R"(<Relationship Id="rId4" Type="http://y/image" Target="../media/image1.png"/>)");
  EXPECT_EQ(existing_image_relationship_id(xml, "../media/image1.png"), "rId4");
  EXPECT_EQ(existing_image_relationship_id(xml, "../media/image2.png"), std::nullopt);
}

TEST(AddImageRelationship, InsertsBeforeTheLastEndTagOrRefuses) {
  // With an empty body, the inserted element is exactly Id, Type and Target in that order, with no
  // TargetMode attribute.
  EXPECT_EQ(add_image_relationship(rels(""), "rId7", "../media/image1.png"),
            rels("<Relationship Id=\"rId7\" Type=\"" + kImageType + "\" Target=\"../media/image1.png\"/>"));
  // A root with no end tag is refused rather than completed, and the error is InvalidInput.
  const VelmoraError error = error_of([] { add_image_relationship("<Relationships>", "rId1", "t"); });
  EXPECT_EQ(error.kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(error.detail(), "relationships part is missing </Relationships>");
}

TEST(PictureXml, NamesThePictureAfterTheIdBeforeIt) {
  // Id 8 gives the name "Picture 7". The relationship id goes into r:embed, the four numbers go
  // into the offset and the extent, and aspect locking is always on.
  EXPECT_EQ(picture_xml("rId3", 8, 1, 2, 3, 4),
            "<p:pic><p:nvPicPr><p:cNvPr id=\"8\" name=\"Picture 7\"/><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/>"
            "</p:cNvPicPr><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rId3\"/><a:stretch><a:fillRect/>"
            "</a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/></a:xfrm>"
            "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>");
  // Id 0 still gives "Picture 0", not a negative number.
  EXPECT_NE(picture_xml("rId1", 0, 0, 0, 0, 0).find("name=\"Picture 0\""), std::string::npos);
  // With two shape trees, the picture goes before the last </p:spTree>. Its offset therefore
  // equals the length of the text up to and including the second tree's start tag.
  EXPECT_EQ(add_picture_to_slide_xml("<p:spTree></p:spTree><p:spTree></p:spTree>", "rId1", 1, 0, 0, 0, 0)
                .find("<p:pic>"),
            std::string("<p:spTree></p:spTree><p:spTree>").size());
  // A self-closed shape tree has no end tag to insert before, so the slide is refused.
  EXPECT_EQ(error_of([] { add_picture_to_slide_xml("<p:spTree/>", "rId1", 1, 0, 0, 0, 0); }).detail(),
            "slide XML is missing </p:spTree>");
}

TEST(FindReusableImagePart, FirstPartOfTheSameExtensionWithTheSameBytes) {
  // The archive order matters: the search returns the first match in entry order.
  const MemoryPackage package(Parts{{"ppt/media/image1.jpg", kPng},
                                    {"ppt/media/image2.png", kPng + "x"},
                                    {"ppt/media/picture1.png", kPng},
                                    {"ppt/media/image5.png", kPng},
                                    {"ppt/media/image6.png", kPng}});
  // image1.jpg has the same bytes but the wrong extension, and image2.png differs by one byte.
  // picture1.png matches on both counts and is still passed over, so image5.png is the first
  // accepted part.
  EXPECT_EQ(find_reusable_image_part(package.archive(), "png", kPng), "ppt/media/image5.png");
  // The same bytes found under the jpg extension give image1.jpg.
  EXPECT_EQ(find_reusable_image_part(package.archive(), "jpg", kPng), "ppt/media/image1.jpg");
  EXPECT_EQ(find_reusable_image_part(package.archive(), "gif", kPng), std::nullopt);
  // No part holds these bytes, so the result is empty and nothing is reused.
  EXPECT_EQ(find_reusable_image_part(package.archive(), "png", "other"), std::nullopt);
}

TEST(FindReusableImagePart, ReadsOnlyPartsWhoseSizeAndChecksumAgree) {
  // A damaged part that cannot hold the image is never read; one that can is, and its read fails.
  const Parts parts{{"ppt/media/image1.png", kPng + "longer"}, {"ppt/media/image2.png", kPng}};
  // The damaged entry is the longer one: its size already rules it out, so its corrupt data is
  // never read, and image2.png is found with no error.
  const std::string other_size = damaged_zip(parts, "ppt/media/image1.png", Damage::FirstDataByte);
  EXPECT_EQ(find_reusable_image_part(MemoryPackage(other_size).archive(), "png", kPng), "ppt/media/image2.png");
  // Here the damaged entry has exactly the image's size, so it must be read to compare. Its
  // failing read then surfaces as an Io error instead of being skipped.
  const std::string same_size = damaged_zip(parts, "ppt/media/image2.png", Damage::FirstDataByte);
  EXPECT_EQ(error_of([&] { find_reusable_image_part(MemoryPackage(same_size).archive(), "png", kPng); }).kind(),
            ErrorKind::Io);
}

// Each test gets a temporary image file holding kPng. The upper-case .PNG extension checks that
// planning lower-cases the extension; the png part is still found and reused.
class PlanImageInsertion : public ::testing::Test {
 protected:
  void SetUp() override {
    // One file per test and process: ctest runs the tests of this fixture side by side.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    image_ = (std::filesystem::path(::testing::TempDir()) /
              ("plan-image-" + std::to_string(::getpid()) + "-" + test->name() + ".PNG"))
                 .string();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the test body reads it.
    std::ofstream(image_, std::ios::binary) << kPng;
  }
  // Removing the file keeps repeated runs from finding a stale image.
  void TearDown() override { std::filesystem::remove(image_); }
  std::string image_;
};

// slide1's relationship part already points rId4 at image3.png, and image3.png holds the same
// bytes as the file. So both the part and the relationship are reused, and nothing new is
// numbered.
TEST_F(PlanImageInsertion, ReusesThePartAndTheSlidesRelationshipToIt) {
  const MemoryPackage package(Parts{
      {"[Content_Types].xml", "<Types><Default Extension=\"png\" ContentType=\"image/png\"/></Types>"},
      {"ppt/slides/_rels/slide1.xml.rels",
       rels("<Relationship Id=\"rId4\" Type=\"" + kImageType + "\" Target=\"../media/image3.png\"/>")},
      {"ppt/media/image3.png", kPng}});
  const ImageInsertionPlan plan = plan_image_insertion(package.archive(), "ppt/slides/slide1.xml", image_);
  EXPECT_TRUE(plan.reused);
  EXPECT_EQ(plan.media_part, "ppt/media/image3.png");
  EXPECT_EQ(plan.relationship_id, "rId4");
  // existed tells the caller whether the relationship part must be updated or created.
  EXPECT_TRUE(plan.relationships.existed);
  // The plan carries the file's bytes, so the caller does not read the file again.
  EXPECT_EQ(plan.image_bytes, kPng);

  // slide2 has no relationship part. The media part is still reused, but a new part is planned
  // with rId1 as its first id, pointing at the shared image3.png.
  const ImageInsertionPlan other = plan_image_insertion(package.archive(), "ppt/slides/slide2.xml", image_);
  EXPECT_TRUE(other.reused);
  EXPECT_FALSE(other.relationships.existed);
  EXPECT_EQ(other.relationship_id, "rId1");
  EXPECT_NE(other.relationships.xml.find("Target=\"../media/image3.png\""), std::string::npos);
}

// The order the checks run in is extension, then reading the image file, then the content types
// part. Each call below is built so that only the earlier checks decide the outcome.
TEST_F(PlanImageInsertion, RefusalsComeInTheirOrder) {
  const MemoryPackage no_types(Parts{{"ppt/slides/slide1.xml", "<p:sld/>"}});
  // The extension and the file are valid, so the package's missing [Content_Types].xml is
  // reported.
  EXPECT_EQ(error_of([&] { plan_image_insertion(no_types.archive(), "ppt/slides/slide1.xml", image_); }).detail(),
            "[Content_Types].xml was not found");
  // The file does not exist either, yet the extension is reported, so the extension is checked
  // before any read.
  EXPECT_EQ(error_of([&] { plan_image_insertion(no_types.archive(), "ppt/slides/slide1.xml", "/x/image.webp"); })
                .detail(),
            "unsupported image extension: webp");
  // A dot in a folder name is not an extension. The slide name "s" never matters because earlier
  // checks fail first.
  EXPECT_EQ(error_of([&] { plan_image_insertion(no_types.archive(), "s", "/x.d/image"); }).detail(),
            "image path has no extension: /x.d/image");
  // A supported extension on a missing file fails as Io before the missing content types part is
  // noticed.
  EXPECT_EQ(error_of([&] { plan_image_insertion(no_types.archive(), "s", "/nowhere/a.png"); }).kind(),
            ErrorKind::Io);
}

}  // namespace
}  // namespace velmora::media
