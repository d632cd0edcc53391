// package_content_types_test.cpp - content-type look-ups and additions, and the media extension tables.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "error.h"
#include "package/content_types.h"
#include "package_test_fixture.h"

namespace velmora::package {
namespace {

using testing_support::error_of;

const std::string kTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"png\" ContentType=\"image/png\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"application/pres\"/>"
    "<Override PartName=\"/ppt/slides/slide1.xml\" ContentType=\"application/slide\"/>"
    "\n</Types>\n";

// ---- overrides ----

TEST(FindContentTypeOverride, MatchesThePartNameWithOrWithoutItsSlash) {
  // A part name is found with or without its leading slash.
  EXPECT_EQ(find_content_type_override(kTypes, "/ppt/slides/slide1.xml"), "application/slide");
  EXPECT_EQ(find_content_type_override(kTypes, "ppt/slides/slide1.xml"), "application/slide");
  EXPECT_EQ(find_content_type_override(kTypes, "ppt/slides/slide2.xml"), std::nullopt);
  EXPECT_EQ(find_content_type_override(kTypes, "PPT/presentation.xml"), std::nullopt);
  // Defaults are not overrides, whatever their attributes say.
  EXPECT_EQ(find_content_type_override(R"(<Types><Default PartName="/a.png" ContentType="x"/></Types>)", "a.png"),
            std::nullopt);
}

// The prefixed element and the prefixed attribute are matched by local name, and escaped values
// are decoded before comparing and returning.
TEST(FindContentTypeOverride, ReadsUnescapedValuesAndTheFirstMatch) {
  const std::string xml =
      R"(<ct:Types><ct:Override ct:PartName="/ppt/a&amp;b.xml" ContentType="x&lt;y"/>)"
      R"(<Override PartName="/ppt/a&amp;b.xml" ContentType="second"/><Override PartName="/bare.xml"/></ct:Types>)";
  // Two overrides share this name; the first one's type is returned.
  EXPECT_EQ(find_content_type_override(xml, "ppt/a&b.xml"), "x<y");
  // An override without ContentType gives an empty string, not an empty optional.
  EXPECT_EQ(find_content_type_override(xml, "/bare.xml"), "");
}

// The search stops at the first XML error.
TEST(FindContentTypeOverride, MalformedXmlEndsTheSearch) {
  const std::string xml =
      R"(<Types><Override PartName="/a.xml" ContentType="a"/></Bad><Override PartName="/b.xml" ContentType="b"/>)";
  // The override before the mismatched </Bad> is found.
  EXPECT_EQ(find_content_type_override(xml, "a.xml"), "a");
  // The override after the mismatched </Bad> is never reached.
  EXPECT_EQ(find_content_type_override(xml, "b.xml"), std::nullopt);
}

// ---- ensuring and appending ----

TEST(EnsureDefaultContentType, KeepsAnyExistingDeclarationOfTheExtension) {
  // An existing png declaration is kept even though its type differs from the one passed; it is
  // never replaced.
  EXPECT_EQ(ensure_default_content_type(kTypes, "png", "image/other"), kTypes);
  // The test is a plain substring test: a declaration without </Types> is still found.
  EXPECT_EQ(ensure_default_content_type("<Types><Default Extension=\"gif\"", "gif", "image/gif"),
            "<Types><Default Extension=\"gif\"");
}

TEST(EnsureDefaultContentType, AddsBeforeTheClosingTagKeepingTheLayout) {
  // Trace: jpg goes before </Types>, after the line feed, and gif then goes after jpg. Additions
  // pile up in call order, and the trailing line feed after </Types> is kept.
  const std::string once = ensure_default_content_type(kTypes, "jpg", "image/jpeg");
  const std::string twice = ensure_default_content_type(once, "gif", "image/gif");
  // The line feed before </Types> stays where it was, ahead of the additions.
  EXPECT_EQ(twice, kTypes.substr(0, kTypes.rfind("</Types>")) +
                       "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
                       "<Default Extension=\"gif\" ContentType=\"image/gif\"/>"
                       "</Types>\n");
}

// Extensions and part names do not depend on letter case: a second
// declaration differing only in case would make the package corrupt.
TEST(EnsureDefaultContentType, FindsTheExtensionInAnyLetterCaseAndEscapesWhatItWrites) {
  // "PNG" already declared counts as png, so nothing is added.
  const std::string upper = "<Types><Default Extension=\"PNG\" ContentType=\"image/png\"/></Types>";
  EXPECT_EQ(ensure_default_content_type(upper, "png", "image/png"), upper);
  // The override check compares part names without regard to letter case.
  const std::string override_upper = "<Types><Override PartName=\"/ppt/Slides/Slide1.xml\" ContentType=\"x\"/></Types>";
  EXPECT_EQ(ensure_content_type_override(override_upper, "/ppt/slides/slide1.xml", "x"), override_upper);
  // On writing, & becomes &amp; and double quotes become &quot;, so the new attribute values stay
  // well formed.
  EXPECT_EQ(ensure_default_content_type("<Types></Types>", "a&b", "x/\"y\""),
            "<Types><Default Extension=\"a&amp;b\" ContentType=\"x/&quot;y&quot;\"/></Types>");
}

// A declaration counts in every form XML allows: a second one would make the package corrupt.
TEST(EnsureDefaultContentType, FindsDeclarationsWrittenWithSingleQuotesBlanksOrReferences) {
  // Single quotes, blanks around "=", and a value spelled with a character reference each count as
  // an existing png declaration, so the text comes back unchanged.
  for (const std::string types : {"<Types><Default Extension='png' ContentType='image/png'/></Types>",
                                  "<Types><Default Extension = \"PNG\" ContentType=\"image/png\"/></Types>",
                                  "<Types><Default Extension=\"&#112;ng\" ContentType=\"image/png\"/></Types>"}) {
    EXPECT_EQ(ensure_default_content_type(types, "png", "image/png"), types);
  }
  // Override part names are found in single-quoted attributes too.
  const std::string single = "<Types><Override PartName='/ppt/media/a.bin' ContentType='x'/></Types>";
  EXPECT_EQ(ensure_content_type_override(single, "/ppt/media/a.bin", "x"), single);
  // Another element's attribute of that name is no declaration.
  EXPECT_EQ(ensure_default_content_type("<Types><Override Extension='png'/></Types>", "png", "image/png"),
            "<Types><Override Extension='png'/><Default Extension=\"png\" ContentType=\"image/png\"/></Types>");
}

TEST(EnsureContentTypeOverride, AddsOnlyWhenThePartNameIsNotDeclared) {
  // The part name is declared already, so the existing type is kept rather than changed to
  // "other".
  EXPECT_EQ(ensure_content_type_override(kTypes, "/ppt/slides/slide1.xml", "other"), kTypes);
  // An undeclared name is added with its & escaped.
  EXPECT_EQ(ensure_content_type_override("<Types></Types>", "/ppt/media/a&b.bin", "application/vnd.x"),
            "<Types><Override PartName=\"/ppt/media/a&amp;b.bin\" ContentType=\"application/vnd.x\"/></Types>");
}

TEST(AppendContentTypeOverride, AppendsAsPassedWithoutLookingForDuplicates) {
  // The append routine neither checks for an existing entry nor escapes: the duplicate is written,
  // and "&" is written raw.
  EXPECT_EQ(append_content_type_override("<Types><Override PartName=\"/a&b\" ContentType=\"t\"/></Types>", "/a&b", "t"),
            "<Types><Override PartName=\"/a&b\" ContentType=\"t\"/>"
            "<Override PartName=\"/a&b\" ContentType=\"t\"/></Types>");
}

TEST(ContentTypeInsertion, AMissingClosingTagFailsDifferentlyPerRoutine) {
  // The declarations end without </Types>.
  const std::string broken = "<Types><Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  // Both ensure_* routines report the same InvalidInput error that names the part.
  for (const VelmoraError& error : {error_of([&] { ensure_default_content_type(broken, "png", "image/png"); }),
                                    error_of([&] { ensure_content_type_override(broken, "/a.xml", "t"); })}) {
    EXPECT_EQ(error.kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(error.detail(), "[Content_Types].xml is missing </Types>");
  }
  // The append routine fails with a different kind and a generic marker message, so callers cannot
  // treat the two failures alike.
  const VelmoraError appended = error_of([&] { append_content_type_override(broken, "/a.xml", "t"); });
  EXPECT_EQ(appended.kind(), ErrorKind::XmlTextDecode);
  EXPECT_EQ(appended.detail(), "expected closing marker </Types>");
}

// A "</Types>" in a comment after the root is not where declarations go:
// written there, they would be commented out (found by content_types_fuzz).
TEST(ContentTypeInsertion, GoesBeforeTheRootsClosingTagNotIntoALaterComment) {
  // Declarations go before the root's own closing tag, not before a later "</Types>" inside a
  // trailing comment.
  const std::string commented = "<Types><Default Extension=\"xml\" ContentType=\"x\"/></Types><!-- </Types> -->";
  EXPECT_EQ(ensure_default_content_type(commented, "png", "image/png"),
            "<Types><Default Extension=\"xml\" ContentType=\"x\"/><Default Extension=\"png\" ContentType=\"image/png\"/>"
            "</Types><!-- </Types> -->");
  // Append follows the same placement rule as ensure.
  EXPECT_EQ(append_content_type_override(commented, "/a.xml", "t"),
            "<Types><Default Extension=\"xml\" ContentType=\"x\"/><Override PartName=\"/a.xml\" ContentType=\"t\"/>"
            "</Types><!-- </Types> -->");
  // A root closed without "</Types>" has no place, whatever a comment holds.
  const std::string empty_root = "<Types/><!-- </Types> -->";
  // A self-closed root has no closing tag, so the text in the comment is not used as a place to
  // insert.
  EXPECT_EQ(error_of([&] { ensure_content_type_override(empty_root, "/a.xml", "t"); }).kind(),
            ErrorKind::InvalidInput);
  // Append reports the same case with its own generic message.
  EXPECT_EQ(error_of([&] { append_content_type_override(empty_root, "/a.xml", "t"); }).detail(),
            "expected closing marker </Types>");
}

// ---- extensions ----

struct ExtensionCase {
  const char* path;
  // The expected image_extension result: lower-cased, with aliases applied.
  const char* image;  ///< image_extension
  // The expected media_extension result: lower-cased only, never aliased.
  const char* media;  ///< media_extension
};

class ExtensionTest : public testing::TestWithParam<ExtensionCase> {};

// Traces: "photo.JPEG" gives "jpg" as an image but "jpeg" as media; "scan.Tif" gives "tiff" and
// "tif". Only the last dot counts, so "tar.GZ" gives "gz". A trailing slash is ignored, "..double"
// gives "double", and "trailing." gives an empty extension with no error.
TEST_P(ExtensionTest, LowerCasesTheLastExtensionAndAliasesOnlyImages) {
  EXPECT_EQ(image_extension(GetParam().path), GetParam().image);
  EXPECT_EQ(media_extension(GetParam().path, "movie"), GetParam().media);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ExtensionTest,
    testing::Values(ExtensionCase{"/tmp/photo.JPEG", "jpg", "jpeg"}, ExtensionCase{"scan.Tif", "tiff", "tif"},
                    ExtensionCase{"a.jpe", "jpg", "jpe"}, ExtensionCase{"a.JFIF", "jpg", "jfif"},
                    ExtensionCase{"a.jpg", "jpg", "jpg"}, ExtensionCase{"a.tiff", "tiff", "tiff"},
                    ExtensionCase{"pic.webp", "webp", "webp"}, ExtensionCase{"clip.MP4", "mp4", "mp4"},
                    ExtensionCase{"archive.tar.GZ", "gz", "gz"}, ExtensionCase{"dir.d/pic.Png", "png", "png"},
                    ExtensionCase{"trailing.", "", ""}, ExtensionCase{"dir/pic.png/", "png", "png"},
                    ExtensionCase{"..double", "double", "double"}));

class NoExtensionTest : public testing::TestWithParam<std::string> {};

// Paths judged to have no extension throw InvalidInput with the path as passed. The second
// argument of media_extension becomes the message's first word.
TEST_P(NoExtensionTest, FailsWithTheKindAndThePathAsPassed) {
  const VelmoraError image = error_of([&] { image_extension(GetParam()); });
  EXPECT_EQ(image.kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(image.detail(), "image path has no extension: " + GetParam());
  EXPECT_EQ(error_of([&] { media_extension(GetParam(), "movie"); }).detail(),
            "movie path has no extension: " + GetParam());
}

// A leading dot (".hidden", "dir/.png"), a dotted folder, a final ".." and an empty path all count
// as having no extension. So does an extension made of high bytes.
INSTANTIATE_TEST_SUITE_P(Paths, NoExtensionTest,
                         testing::Values("noext", ".hidden", "dir.d/noext", "dir/.png", "", "a.b/..",
                                         std::string("bad.\xff\xfe")));

TEST(ImageContentType, KnowsTheTableAndRefusesTheRest) {
  // Both jpg and jpeg map to image/jpeg, and both tif and tiff map to image/tiff.
  for (const auto& [extension, type] : {std::pair{"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
                                        {"gif", "image/gif"}, {"bmp", "image/bmp"}, {"tif", "image/tiff"},
                                        {"tiff", "image/tiff"}}) {
    EXPECT_EQ(image_content_type(extension), type) << extension;
  }
  // Letter case is not folded here: "PNG" is refused, so callers must pass an extension that is
  // already lower-cased, as image_extension gives. webp is refused even though image_extension
  // accepts it.
  for (const char* refused : {"webp", "", "PNG", "svg", "emf"}) {
    const VelmoraError error = error_of([&] { image_content_type(refused); });
    EXPECT_EQ(error.kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(error.detail(), std::string("unsupported image extension: ") + refused);
  }
}

}  // namespace
}  // namespace velmora::package
