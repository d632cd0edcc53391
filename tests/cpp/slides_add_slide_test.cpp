// slides_add_slide_test.cpp - slide numbering, reading and registering the presentation parts of an added slide.
#include <gtest/gtest.h>

#include "package_test_fixture.h"
#include "package/slide_list.h"
#include "slides/add_slide.h"

namespace velmora::slides {
namespace {

using package::testing_support::error_of;
using package::testing_support::MemoryPackage;
using package::testing_support::Parts;

// next_slide_number returns one past the largest number found, so names 1, 2 and 7 give 8 and the
// gap at 3-6 is never reused. A name with no digits ("slideX") counts as no number, leaving the
// answer 1. The last name carries the largest 64-bit value, where one more would overflow, so the
// call must fail with InvalidInput and a detail naming that number.
TEST(NextSlideNumber, NeverReusesGapsAndSkipsUnnumberedNames) {
  EXPECT_EQ(next_slide_number({}), 1u);
  EXPECT_EQ(next_slide_number({"ppt/slides/slide1.xml", "ppt/slides/slide2.xml", "ppt/slides/slide7.xml"}), 8u);
  EXPECT_EQ(next_slide_number({"ppt/slides/slideX.xml"}), 1u);
  EXPECT_EQ(slide_part_name(8), "ppt/slides/slide8.xml");
  const VelmoraError error = error_of([] { next_slide_number({"ppt/slides/slide18446744073709551615.xml"}); });
  EXPECT_EQ(error.kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(error.detail(), "no slide number is left after 18446744073709551615");
}

// The slide id list holds one entry, id 300 under rId2. The relationships part below holds rId1
// and rId7 but no rId2, so the tests can tell which part each new number is taken from.
const std::string kPresentation =
    R"(<p:presentation><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>)"
    R"(<p:sldIdLst><p:sldId id="300" r:id="rId2"/></p:sldIdLst><p:sldSz cx="1" cy="1"/></p:presentation>)";
const std::string kRels =
    R"(<Relationships><Relationship Id="rId1" Type="t/slideMaster" Target="slideMasters/slideMaster1.xml"/>)"
    R"(<Relationship Id="rId7" Type="t/slide" Target="slides/slide1.xml"/></Relationships>)";

// Worked numbers: the largest slide id in the presentation is 300, giving 301, and the largest
// relationship id in the rels part is rId7, giving rId8. Each new entry is appended as the last
// child of its list, and the Override is appended after the existing Default.
TEST(RegisterSlide, AppendsTheSlideIdRelationshipAndOneOverride) {
  PresentationParts parts{kPresentation, kRels, R"(<Types><Default Extension="RELS"/></Types>)"};
  const SlideRegistration registration = register_slide(parts, "ppt/slides/slide2.xml");
  EXPECT_EQ(registration.relationship_id, "rId8");
  EXPECT_EQ(registration.slide_id, 301u);
  EXPECT_NE(parts.presentation.find(R"(<p:sldId id="300" r:id="rId2"/><p:sldId id="301" r:id="rId8"/></p:sldIdLst>)"),
            std::string::npos);
  // The Target is written relative to the ppt folder, so the part ppt/slides/slide2.xml appears as
  // "slides/slide2.xml".
  EXPECT_NE(parts.relationships.find(std::string(R"(<Relationship Id="rId8" Type=")") +
                                     std::string(kSlideRelationshipType) +
                                     R"(" Target="slides/slide2.xml"/></Relationships>)"),
            std::string::npos);
  EXPECT_EQ(parts.content_types,
            std::string(R"(<Types><Default Extension="RELS"/><Override PartName="/ppt/slides/slide2.xml" )") +
                "ContentType=\"" + std::string(kSlideContentType) + R"("/></Types>)");

  // A declaration left behind for the name is kept, never doubled.
  const std::string before = parts.content_types;
  // After this second call only the content types are compared; the slide id list and
  // relationships are not checked.
  register_slide(parts, "ppt/slides/slide2.xml");
  EXPECT_EQ(parts.content_types, before);
}

// When relationship parts are typed only through an Override, a lower-case "rels" Default carrying
// the package relationships content type is appended just before the closing Types tag.
TEST(RegisterSlide, DeclaresRelationshipPartsWhenOnlyOverridesTypeThem) {
  PresentationParts parts{kPresentation, kRels,
                          R"(<Types><Override PartName="/_rels/.rels" ContentType="r"/></Types>)"};
  register_slide(parts, "ppt/slides/slide2.xml");
  EXPECT_NE(parts.content_types.find(
                R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                "</Types>"),
            std::string::npos);
}

// read_presentation_parts reads [Content_Types].xml, ppt/presentation.xml and
// ppt/_rels/presentation.xml.rels and returns each text unchanged, as the equality checks show.
TEST(ReadPresentationParts, RequiresAllThreeAndRefusesTextThatIsNotUtf8) {
  const std::string types = "<Types></Types>";
  const MemoryPackage good(Parts{{"[Content_Types].xml", types},
                                 {"ppt/presentation.xml", kPresentation},
                                 {"ppt/_rels/presentation.xml.rels", kRels}});
  const PresentationParts parts = read_presentation_parts(good.archive());
  EXPECT_EQ(parts.presentation, kPresentation);
  EXPECT_EQ(parts.relationships, kRels);
  EXPECT_EQ(parts.content_types, types);

  // Each case leaves out or corrupts exactly one of the three parts, so kind, detail and part can
  // be checked against that one part.
  struct Case {
    Parts parts;
    ErrorKind kind;
    const char* detail;
    const char* part;  // the part the failure is about
  };
  const std::string bad = "<p:presentation>\xff</p:presentation>";
  // A missing part is always a Zip error, whichever part is absent. Text that is not UTF-8 gives
  // the same detail everywhere, but the kind is Io for the presentation and its relationships and
  // XmlTextDecode for the content types.
  const Case cases[] = {
      {{{"[Content_Types].xml", types}, {"ppt/_rels/presentation.xml.rels", kRels}},
       ErrorKind::Zip, "specified file not found in archive", "ppt/presentation.xml"},
      {{{"[Content_Types].xml", types}, {"ppt/presentation.xml", kPresentation}},
       ErrorKind::Zip, "specified file not found in archive", "ppt/_rels/presentation.xml.rels"},
      {{{"ppt/presentation.xml", kPresentation}, {"ppt/_rels/presentation.xml.rels", kRels}},
       ErrorKind::Zip, "specified file not found in archive", "[Content_Types].xml"},
      {{{"[Content_Types].xml", types}, {"ppt/presentation.xml", bad}, {"ppt/_rels/presentation.xml.rels", kRels}},
       ErrorKind::Io, "stream did not contain valid UTF-8", "ppt/presentation.xml"},
      {{{"[Content_Types].xml", types}, {"ppt/presentation.xml", kPresentation},
        {"ppt/_rels/presentation.xml.rels", "<Relationships>\xc3</Relationships>"}},
       ErrorKind::Io, "stream did not contain valid UTF-8", "ppt/_rels/presentation.xml.rels"},
      {{{"[Content_Types].xml", "<Types>\xe2\x82</Types>"}, {"ppt/presentation.xml", kPresentation},
        {"ppt/_rels/presentation.xml.rels", kRels}},
       ErrorKind::XmlTextDecode, "stream did not contain valid UTF-8", "[Content_Types].xml"},
  };
  for (const Case& c : cases) {
    const MemoryPackage package(c.parts);
    const VelmoraError error = error_of([&] { read_presentation_parts(package.archive()); });
    // The detail is streamed into the failure message so a failing case can be told apart from the
    // others.
    EXPECT_EQ(error.kind(), c.kind) << c.detail;
    EXPECT_EQ(error.detail(), c.detail);
    EXPECT_EQ(error.part(), c.part) << c.detail;
  }
}

}  // namespace
}  // namespace velmora::slides
