// package_slide_list_test.cpp - slide part names, the slide list and its fallback, slide ids and layout targets.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "error.h"
#include "package/package.h"
#include "package/relationships.h"
#include "package/slide_list.h"
#include "package_test_fixture.h"

namespace velmora::package {
namespace {

using testing_support::Damage;
using testing_support::damaged_zip;
using testing_support::error_of;
using testing_support::MemoryPackage;
using testing_support::Parts;
using Names = std::vector<std::string>;

// Relationship type URIs are this prefix plus a short name, so relationship(..., "slide", ...)
// writes a Type ending in "/relationships/slide", which is the type the slide list maps from.
constexpr std::string_view kRelationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// ---- part names ----

struct PartNameCase {
  // The part name to test, which is handed to all three predicates at once.
  const char* name;
  // Expected result of is_slide_part.
  bool slide;
  // Expected result of is_slide_layout_part.
  bool layout;
  // Expected result of slide_number, which is std::nullopt when no number can be read.
  std::optional<uint64_t> number;
};

class PartNameTest : public testing::TestWithParam<PartNameCase> {};

// Every case checks all three predicates together. This keeps the cases where they disagree
// visible, such as a layout part that has no slide number, or a slide number read from a name that
// is not a slide part.
TEST_P(PartNameTest, RecognisesTheNumberedForms) {
  EXPECT_EQ(is_slide_part(GetParam().name), GetParam().slide);
  EXPECT_EQ(is_slide_layout_part(GetParam().name), GetParam().layout);
  EXPECT_EQ(slide_number(GetParam().name), GetParam().number);
}

// The cases show that leading zeros are accepted (0042 gives 42) and that the full uint64 range is
// accepted, while one past 18446744073709551615 fails both checks. Matching is case-sensitive for
// the directory and the extension. The slides directory must sit directly under the ppt root, and
// a rels suffix disqualifies the name. Layout parts need digits after slideLayout, and
// slide_number never reads a number from a layout or master name.
INSTANTIATE_TEST_SUITE_P(
    Names, PartNameTest,
    testing::Values(PartNameCase{"ppt/slides/slide1.xml", true, false, 1},
                    PartNameCase{"ppt/slides/slide0042.xml", true, false, 42},
                    PartNameCase{"ppt/slides/slide.xml", false, false, std::nullopt},
                    PartNameCase{"ppt/slides/slideA.xml", false, false, std::nullopt},
                    PartNameCase{"ppt/slides/slide+3.xml", false, false, 3},  // a number, but no slide part
                    PartNameCase{"ppt/slides/slide-3.xml", false, false, std::nullopt},
                    PartNameCase{"ppt/slides/slide 3.xml", false, false, std::nullopt},
                    PartNameCase{"ppt/slides/slide18446744073709551615.xml", true, false, 18446744073709551615u},
                    PartNameCase{"ppt/slides/slide18446744073709551616.xml", true, false, std::nullopt},
                    PartNameCase{"ppt/slides/slide1.xml.rels", false, false, std::nullopt},
                    PartNameCase{"ppt/slides/_rels/slide1.xml.rels", false, false, std::nullopt},
                    PartNameCase{"PPT/slides/slide1.xml", false, false, std::nullopt},
                    PartNameCase{"x/ppt/slides/slide1.xml", false, false, std::nullopt},
                    PartNameCase{"ppt/slides/slide1.XML", false, false, std::nullopt},
                    PartNameCase{"ppt/slides/slides/slide1.xml", false, false, std::nullopt},
                    PartNameCase{"ppt/slideLayouts/slideLayout11.xml", false, true, std::nullopt},
                    PartNameCase{"ppt/slideLayouts/slideLayout.xml", false, false, std::nullopt},
                    PartNameCase{"ppt/slideLayouts/slideLayoutX.xml", false, false, std::nullopt},
                    PartNameCase{"ppt/slideMasters/slideMaster1.xml", false, false, std::nullopt}));

// ---- the slide list ----

std::string relationship(std::string_view id, std::string_view type, std::string_view target) {
  // Builds one Relationship element by plain concatenation. The arguments are inserted exactly as
  // given.
  return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + std::string(kRelationshipTypes) + std::string(type) +
         "\" Target=\"" + std::string(target) + "\"/>";
}

// Shorthand for a relationship of type "slide".
std::string slide_relationship(std::string_view id, std::string_view target) {
  return relationship(id, "slide", target);
}

// Builds a presentation part whose slide id list has one sldId per relationship id, in the order
// given. The ids count up from 256, so {"rId4","rId2"} gives ids 256 and 257. An empty vector
// still writes an empty sldIdLst element.
std::string presentation_with_ids(const Names& relationship_ids) {
  std::string list;
  // 256 is the smallest slide id the next_slide_id tests below accept, so generated decks start
  // there.
  uint64_t slide_id = 256;
  for (const std::string& id : relationship_ids) {
    list += "<p:sldId id=\"" + std::to_string(slide_id++) + "\" r:id=\"" + id + "\"/>";
  }
  // The master id list points at rId1, which deck_parts always maps to a slideMaster relationship,
  // so that id never resolves to a slide.
  return "<p:presentation xmlns:p=\"p\" xmlns:r=\"r\"><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" "
         "r:id=\"rId1\"/></p:sldMasterIdLst><p:sldIdLst>" + list + "</p:sldIdLst><p:sldSz cx=\"1\" cy=\"2\"/>"
         "</p:presentation>";
}

/// A deck: slide parts in the given archive order, then (when `ids` is set) a
/// presentation part listing those relationship ids, then its relationships.
struct Deck {
  // File names under ppt/slides/, added to the archive in this order, which need not be numeric
  // order.
  Names slides;
  // When unset, no ppt/presentation.xml is written, which forces the fallback order.
  std::optional<Names> ids;
  // Extra Relationship elements appended after the fixed rId1 master entry.
  Names relationships;
};

// Part order is fixed: the content types part first, then the slides, then the presentation part
// if any, then the relationship part last. The tests rely on these positions. With three slides,
// index 4 is the presentation part, and pop_back removes the relationship part.
Parts deck_parts(const Deck& deck) {
  Parts parts{{"[Content_Types].xml", "<Types></Types>"}};
  for (const std::string& slide : deck.slides) parts.emplace_back("ppt/slides/" + slide, "<p:sld/>");
  if (deck.ids) parts.emplace_back("ppt/presentation.xml", presentation_with_ids(*deck.ids));
  // rId1 is always present and always of type slideMaster, so listing rId1 in the slide id list
  // exercises an id that maps to no slide.
  std::string body = relationship("rId1", "slideMaster", "slideMasters/slideMaster1.xml");
  for (const std::string& rel : deck.relationships) body += rel;
  // The relationship part is written even when there is no presentation part. Only pop_back in a
  // test removes it.
  parts.emplace_back("ppt/_rels/presentation.xml.rels", "<Relationships>" + body + "</Relationships>");
  return parts;
}

// Prefixes each file name with ppt/slides/ to form the full part names that slide_parts returns.
Names slide_names(const Names& files) {
  Names names;
  for (const std::string& file : files) names.push_back("ppt/slides/" + file);
  return names;
}

struct SlideListCase {
  // Description printed with a failing expectation to identify the case.
  const char* what;
  Deck deck;
  Names expected;  ///< file names in ppt/slides/
};

class SlideListTest : public testing::TestWithParam<SlideListCase> {};

// Runs each deck through both overloads of slide_parts and expects the same list from each.
TEST_P(SlideListTest, FollowsThePresentationOnlyWhenItAgreesWithTheParts) {
  const MemoryPackage package(deck_parts(GetParam().deck));
  EXPECT_EQ(slide_parts(package.archive()), slide_names(GetParam().expected)) << GetParam().what;

  // The form for a caller holding the presentation text: the same list, and the relationship part
  // handed back exactly when a presentation part made it worth reading.
  const std::optional<std::string> presentation = read_archive_bytes(package.archive(), "ppt/presentation.xml");
  // Seeded with a non-empty value so the check below proves the call overwrites it, including
  // resetting it to nullopt when no presentation text is passed.
  std::optional<std::string> relationships = "left over";
  EXPECT_EQ(slide_parts(package.archive(), presentation, relationships), slide_names(GetParam().expected))
      << GetParam().what;
  // The expected relationship bytes are the raw part exactly when presentation text exists, and
  // nullopt otherwise.
  const std::optional<std::string> expected_relationships =
      presentation ? read_archive_bytes(package.archive(), "ppt/_rels/presentation.xml.rels") : std::nullopt;
  EXPECT_EQ(relationships, expected_relationships) << GetParam().what;
}

// The archive order 2, 3, 1 differs from both the numeric order and the list order, so each
// expected result shows which order was chosen.
const Names kThreeSlides{"slide2.xml", "slide3.xml", "slide1.xml"};
// Maps rId2 to slide1, rId3 to slide2 and rId4 to slide3. The list {rId4, rId2, rId3} therefore
// reads slide3, slide1, slide2.
const Names kThreeRelationships{slide_relationship("rId2", "slides/slide1.xml"),
                                slide_relationship("rId3", "slides/slide2.xml"),
                                slide_relationship("rId4", "slides/slide3.xml")};

// Takes the vector by value so the shared constants stay unchanged.
Names with(Names names, const std::string& more) {
  names.push_back(more);
  return names;
}

// Natural order is numeric: slide10 follows slide2. The list decides only when it names each slide
// part exactly once. An unlisted slide4, a duplicated rId4, or a listed slide9 with no part each
// fall back to natural order. Ids that resolve to no slide relationship (rId99, or rId1 for the
// master) are dropped without causing a fallback. A slideLayout-typed rId3 leaves slide2 unmapped,
// so the result falls back to natural order. Targets resolve against ppt/:
// "/ppt/slides/slide2.xml" is absolute, and "../ppt/./slides/slide1.xml" climbs to the root and
// back. In the repeated-id case the first rId2 entry (slide2) is used. Had the later entry won,
// both ids would name slide1 and the result would be the fallback slide1, slide2. An empty id list
// also falls back.
INSTANTIATE_TEST_SUITE_P(
    Decks, SlideListTest,
    testing::Values(
        SlideListCase{"no presentation part: natural order",
                      {{"slide1.xml", "slide10.xml", "slide2.xml"}, std::nullopt, {}},
                      {"slide1.xml", "slide2.xml", "slide10.xml"}},
        SlideListCase{"a consistent list decides",
                      {kThreeSlides, Names{"rId4", "rId2", "rId3"}, kThreeRelationships},
                      {"slide3.xml", "slide1.xml", "slide2.xml"}},
        SlideListCase{"a slide part the list does not mention",
                      {with(kThreeSlides, "slide4.xml"), Names{"rId4", "rId2", "rId3"}, kThreeRelationships},
                      {"slide1.xml", "slide2.xml", "slide3.xml", "slide4.xml"}},
        SlideListCase{"one relationship id listed twice",
                      {kThreeSlides, Names{"rId4", "rId4", "rId2"}, kThreeRelationships},
                      {"slide1.xml", "slide2.xml", "slide3.xml"}},
        SlideListCase{"a listed slide whose part is missing",
                      {kThreeSlides, Names{"rId4", "rId2", "rId3", "rId5"},
                       with(kThreeRelationships, slide_relationship("rId5", "slides/slide9.xml"))},
                      {"slide1.xml", "slide2.xml", "slide3.xml"}},
        SlideListCase{"ids without a slide relationship are dropped",
                      {kThreeSlides, Names{"rId4", "rId99", "rId2", "rId3", "rId1"}, kThreeRelationships},
                      {"slide3.xml", "slide1.xml", "slide2.xml"}},
        SlideListCase{"a relationship of another type does not map",
                      {{"slide1.xml", "slide2.xml"}, Names{"rId3", "rId2"},
                       {slide_relationship("rId2", "slides/slide1.xml"),
                        relationship("rId3", "slideLayout", "slides/slide2.xml")}},
                      {"slide1.xml", "slide2.xml"}},
        SlideListCase{"absolute and climbing targets resolve",
                      {{"slide1.xml", "slide2.xml"}, Names{"rId2", "rId3"},
                       {slide_relationship("rId2", "/ppt/slides/slide2.xml"),
                        slide_relationship("rId3", "../ppt/./slides/slide1.xml")}},
                      {"slide2.xml", "slide1.xml"}},
        SlideListCase{"a repeated relationship id keeps its later entry by target",
                      {{"slide1.xml", "slide2.xml"}, Names{"rId2", "rId3"},
                       {slide_relationship("rId2", "slides/slide2.xml"), slide_relationship("rId3", "slides/slide1.xml"),
                        slide_relationship("rId2", "slides/slide1.xml")}},
                      {"slide2.xml", "slide1.xml"}},
        SlideListCase{"a presentation without a slide id list",
                      {{"slide2.xml", "slide1.xml"}, Names{}, kThreeRelationships},
                      {"slide1.xml", "slide2.xml"}},
        SlideListCase{"a listed part that is no slide part",
                      {{"slide1.xml", "slideA.xml"}, Names{"rId2", "rId3"},
                       {slide_relationship("rId2", "slides/slideA.xml"), slide_relationship("rId3", "slides/slide1.xml")}},
                      {"slide1.xml"}},
        SlideListCase{"no slides at all", {{}, Names{}, {}}, {}}));

// Without a relationship part no id can resolve, so the archive order 2, 1 is replaced by natural
// order.
TEST(SlideParts, AMissingRelationshipPartMapsNothing) {
  Parts parts = deck_parts({{"slide2.xml", "slide1.xml"}, Names{"rId3", "rId2"}, {}});
  // Removes the relationship part, which deck_parts always places last.
  parts.pop_back();
  const MemoryPackage package(parts);
  EXPECT_EQ(slide_parts(package.archive()), slide_names({"slide1.xml", "slide2.xml"}));
}

// Indexes into the same ordered list that slide_parts returns, so index 0 is slide3 here, not the
// first slide in the archive.
TEST(SlideParts, SlidePartAtIndexReadsTheSameList) {
  const MemoryPackage package(deck_parts({kThreeSlides, Names{"rId4", "rId2", "rId3"}, kThreeRelationships}));
  EXPECT_EQ(slide_part_at_index(package.archive(), 0), "ppt/slides/slide3.xml");
  EXPECT_EQ(slide_part_at_index(package.archive(), 2), "ppt/slides/slide2.xml");
  // One past the end gives nullopt rather than an error.
  EXPECT_EQ(slide_part_at_index(package.archive(), 3), std::nullopt);
}

// Each expected error kind separates where reading fails. An unbalanced presentation part gives
// Xml. A non-UTF-8 byte in it gives Io. A damaged local signature on the first entry gives Zip. A
// damaged first data byte in the relationship part gives Io.
TEST(SlideParts, Failures) {
  const Parts good = deck_parts({kThreeSlides, Names{"rId4", "rId2", "rId3"}, kThreeRelationships});

  Parts malformed = good;
  // Index 4 is the presentation part, by the part order deck_parts fixes for three slides.
  malformed[4].second = "<p:presentation><p:sldIdLst></p:presentation>";
  EXPECT_EQ(error_of([&] { slide_parts(MemoryPackage(malformed).archive()); }).kind(), ErrorKind::Xml);

  Parts not_utf8 = good;
  not_utf8[4].second = "<p:presentation>\xff</p:presentation>";
  EXPECT_EQ(error_of([&] { slide_parts(MemoryPackage(not_utf8).archive()); }).kind(), ErrorKind::Io);

  const MemoryPackage unopenable(damaged_zip(good, "[Content_Types].xml", Damage::LocalSignature));
  EXPECT_EQ(error_of([&] { slide_parts(unopenable.archive()); }).kind(), ErrorKind::Zip);

  const MemoryPackage bad_relationships(damaged_zip(good, "ppt/_rels/presentation.xml.rels", Damage::FirstDataByte));
  EXPECT_EQ(error_of([&] { slide_parts(bad_relationships.archive()); }).kind(), ErrorKind::Io);
}

TEST(SlideParts, AnUnopenablePresentationPartFailsTheWalkOverEntries) {
  const Parts parts = deck_parts({kThreeSlides, Names{"rId4", "rId2", "rId3"}, kThreeRelationships});
  // Only the presentation part is damaged, so the walk over the entries is
  // what fails first: every entry is opened while the slide parts are collected.
  const MemoryPackage package(damaged_zip(parts, "ppt/presentation.xml", Damage::LocalSignature));
  EXPECT_EQ(error_of([&] { slide_parts(package.archive()); }).kind(), ErrorKind::Zip);
}

// The result holds every attribute whose local name is id and that carries a prefix, from each
// sldId element in the slide id list, in document order. The element's own prefix may be absent.
// Entities are decoded, so "rId&amp;2" gives "rId&2". An undeclared entity yields an empty string
// instead of an error. Unprefixed id and ids attributes are skipped, and the sldMasterId's r:id
// outside the list is not read.
TEST(SlideRelationshipIdsInPresentation, ReadsEveryPrefixedIdOfEachSlideIdInOrder) {
  const std::string xml =
      R"(<p:presentation><p:sldIdLst><p:sldId id="300" r:id="rId7"/>)"
      R"(<p:sldId id="256" r:id="rId&amp;2" x:id="rId9"></p:sldId><sldId id="257" ids="rId5" rel:id="&bad;"/>)"
      R"(</p:sldIdLst><p:sldMasterIdLst><p:sldMasterId r:id="rId1"/></p:sldMasterIdLst></p:presentation>)";
  EXPECT_EQ(slide_relationship_ids_in_presentation(xml), (Names{"rId7", "rId&2", "rId9", ""}));
  // A closing tag that does not match raises an Xml error.
  EXPECT_EQ(error_of([] { slide_relationship_ids_in_presentation("<p:sldIdLst><p:sldId r:id=\"rId1\"/></x>"); }).kind(),
            ErrorKind::Xml);
}

// ---- slide ids ----

struct NextSlideIdCase {
  const char* list;  ///< the content of p:sldIdLst
  // Expected result of next_slide_id for that list.
  uint64_t next;
};

class NextSlideIdTest : public testing::TestWithParam<NextSlideIdCase> {};

// Wraps each list in a presentation root and sldIdLst before calling.
TEST_P(NextSlideIdTest, IsOneMoreThanTheLargestAndAtLeast256) {
  EXPECT_EQ(next_slide_id("<p:presentation><p:sldIdLst>" + std::string(GetParam().list) +
                          "</p:sldIdLst></p:presentation>"),
            GetParam().next);
}

// The result is one more than the largest readable id, with 256 as the floor: 5 still gives 256,
// and order does not matter (300 then 257 gives 301). Single quotes and spaces around the equals
// sign are accepted, and so is a leading plus sign, so +400 gives 401. "1e3" is not read as a
// number. The r:id value 900 counts because its local name is id, giving 901. Negative, empty,
// uppercase ID, and sldMasterId values are ignored.
INSTANTIATE_TEST_SUITE_P(
    Lists, NextSlideIdTest,
    testing::Values(NextSlideIdCase{"", 256}, NextSlideIdCase{R"(<p:sldId id="256"/><p:sldId id="300"/>)", 301},
                    NextSlideIdCase{R"(<p:sldId id="300"/><p:sldId id="257"/>)", 301},
                    NextSlideIdCase{R"(<p:sldId id="5"/>)", 256},
                    NextSlideIdCase{R"(<p:sldId id="2147483646"/>)", 2147483647u},
                    NextSlideIdCase{R"(<p:sldId id='700'/><p:sldId id = "800"/>)", 801},
                    NextSlideIdCase{R"(<p:sldId id="&#57;00"/><p:sldId id=" 950 "/>)", 951},
                    NextSlideIdCase{R"(<p:sldId id="+400"/>)", 401},
                    NextSlideIdCase{R"(<p:sldId id="1e3" r:id="900"/>)", 901},  // r:id is local name id too
                    NextSlideIdCase{R"(<p:sldId id="-7"/><p:sldId id=""/>)", 256},
                    NextSlideIdCase{R"(<p:sldMasterId id="5000"/><p:sldId ID="600"/>)", 256}));

// Reading stops at the bad closing tag but keeps what it already found: 700 gives 701, and the 900
// after the error is never seen.
TEST(NextSlideId, MalformedXmlKeepsWhatWasFound) {
  EXPECT_EQ(next_slide_id(R"(<p:sldIdLst><p:sldId id="700"/></p:wrong><p:sldId id="900"/>)"), 701u);
}

// Any id at or above 2147483647 leaves no id to return, whether the value fits 32 bits or is the
// largest uint64. The error detail repeats the value as written.
TEST(NextSlideId, NoneIsLeftAfterTheSchemaLargest) {
  for (const std::string largest : {"2147483647", "4294967296", "18446744073709551615"}) {
    const VelmoraError error =
        error_of([&] { next_slide_id("<p:sldIdLst><p:sldId id=\"" + largest + "\"/></p:sldIdLst>"); });
    EXPECT_EQ(error.kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(error.detail(), "no slide id is left after " + largest);
  }
}

// ---- appending a slide id ----

struct AppendCase {
  const char* what;
  // Presentation text passed to append_slide_id.
  std::string presentation;
  // Exact expected text after inserting id 301 with relationship rId9.
  std::string expected;
};

class AppendSlideIdTest : public testing::TestWithParam<AppendCase> {};

TEST_P(AppendSlideIdTest, PlacesTheEntryByTheSchemaOrder) {
  // Each case uses the same id and relationship id, so the expected text differs only in where
  // kEntry or a new list lands.
  EXPECT_EQ(append_slide_id(GetParam().presentation, 301, "rId9"), GetParam().expected) << GetParam().what;
}

const std::string kEntry = R"(<p:sldId id="301" r:id="rId9"/>)";
// The whole list inserted when the presentation has no usable sldIdLst.
const std::string kNewList = "<p:sldIdLst>" + kEntry + "</p:sldIdLst>";

// With a list present, the entry goes at the end of that list. Otherwise a new list goes after the
// last master, notes master or handout master id list, even when these repeat. Failing that, it
// goes before the first of sldSz, notesSz or defaultTextStyle, and finally before the root's
// closing tag. A self-closing list is replaced rather than kept. Markers inside comments,
// processing instructions or CDATA, and any after the root closes, are not treated as places to
// insert.
INSTANTIATE_TEST_SUITE_P(
    Placements, AppendSlideIdTest,
    testing::Values(
        AppendCase{"existing list",
                   R"(<p:presentation><p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst></p:presentation>)",
                   R"(<p:presentation><p:sldIdLst><p:sldId id="256" r:id="rId2"/>)" + kEntry +
                       "</p:sldIdLst></p:presentation>"},
        AppendCase{"after the master id list",
                   "<p:presentation><p:sldMasterIdLst/><p:sldMasterIdLst></p:sldMasterIdLst><p:notesMasterIdLst/>"
                   "<p:sldSz/></p:presentation>",
                   "<p:presentation><p:sldMasterIdLst/><p:sldMasterIdLst></p:sldMasterIdLst><p:notesMasterIdLst/>" +
                       kNewList + "<p:sldSz/></p:presentation>"},
        AppendCase{"after the notes and handout master id lists",
                   "<p:presentation><p:sldMasterIdLst><p:sldMasterId id=\"1\"/></p:sldMasterIdLst>"
                   "<p:notesMasterIdLst><p:notesMasterId r:id=\"rId3\"/></p:notesMasterIdLst>"
                   "<p:handoutMasterIdLst><p:handoutMasterId r:id=\"rId4\"/></p:handoutMasterIdLst>"
                   "<p:sldSz/></p:presentation>",
                   "<p:presentation><p:sldMasterIdLst><p:sldMasterId id=\"1\"/></p:sldMasterIdLst>"
                   "<p:notesMasterIdLst><p:notesMasterId r:id=\"rId3\"/></p:notesMasterIdLst>"
                   "<p:handoutMasterIdLst><p:handoutMasterId r:id=\"rId4\"/></p:handoutMasterIdLst>" +
                       kNewList + "<p:sldSz/></p:presentation>"},
        AppendCase{"after a handout master id list without a notes master",
                   "<p:presentation><p:sldMasterIdLst></p:sldMasterIdLst><p:handoutMasterIdLst>"
                   "<p:handoutMasterId r:id=\"rId4\"/></p:handoutMasterIdLst><p:sldSz/></p:presentation>",
                   "<p:presentation><p:sldMasterIdLst></p:sldMasterIdLst><p:handoutMasterIdLst>"
                   "<p:handoutMasterId r:id=\"rId4\"/></p:handoutMasterIdLst>" +
                       kNewList + "<p:sldSz/></p:presentation>"},
        AppendCase{"before the slide size", R"(<p:presentation><p:sldSz cx="1"/><p:notesSz/></p:presentation>)",
                   "<p:presentation>" + kNewList + R"(<p:sldSz cx="1"/><p:notesSz/></p:presentation>)"},
        AppendCase{"before the notes size", "<p:presentation><p:notesSz/><p:defaultTextStyle/></p:presentation>",
                   "<p:presentation>" + kNewList + "<p:notesSz/><p:defaultTextStyle/></p:presentation>"},
        AppendCase{"before the default text style", "<p:presentation><p:defaultTextStyle/></p:presentation>",
                   "<p:presentation>" + kNewList + "<p:defaultTextStyle/></p:presentation>"},
        AppendCase{"before the closing tag", "<p:presentation>\n</p:presentation>\n",
                   "<p:presentation>\n" + kNewList + "</p:presentation>\n"},
        AppendCase{"a self-closing empty list is replaced",
                   "<p:presentation><p:sldMasterIdLst></p:sldMasterIdLst><p:sldIdLst /><p:sldSz/></p:presentation>",
                   "<p:presentation><p:sldMasterIdLst></p:sldMasterIdLst>" + kNewList + "<p:sldSz/></p:presentation>"},
        AppendCase{"a slide size in a comment is passed over",
                   "<p:presentation><p:notesSz/><!-- <p:sldSz --></p:presentation>",
                   "<p:presentation>" + kNewList + "<p:notesSz/><!-- <p:sldSz --></p:presentation>"},
        AppendCase{"a list end in a comment, CDATA or instruction is passed over",
                   "<p:presentation><!-- </p:sldIdLst> --><?x </p:sldIdLst>?><p:sldSz/>"
                   "<p:ext><![CDATA[</p:sldIdLst>]]></p:ext></p:presentation>",
                   "<p:presentation><!-- </p:sldIdLst> --><?x </p:sldIdLst>?>" + kNewList +
                       "<p:sldSz/><p:ext><![CDATA[</p:sldIdLst>]]></p:ext></p:presentation>"},
        AppendCase{"the closing tag of the root, not one in a trailing comment",
                   "<p:presentation></p:presentation><!-- </p:presentation> -->",
                   "<p:presentation>" + kNewList + "</p:presentation><!-- </p:presentation> -->"}));

// The relationship id is written unescaped, so "a&b" appears as is, and a bare sldIdLst root is
// enough to append into. Text with no closing root tag has no place to insert, which raises
// XmlTextDecode with the marker named.
TEST(AppendSlideId, WritesTheRelationshipIdAsPassedAndFailsWithoutAPlace) {
  EXPECT_EQ(append_slide_id("<p:sldIdLst></p:sldIdLst>", 256, "a&b"),
            R"(<p:sldIdLst><p:sldId id="256" r:id="a&b"/></p:sldIdLst>)");
  const VelmoraError error = error_of([] { append_slide_id("<p:presentation>", 256, "rId2"); });
  EXPECT_EQ(error.kind(), ErrorKind::XmlTextDecode);
  EXPECT_EQ(error.detail(), "expected closing marker </p:presentation>");
}

// ---- layout targets ----

TEST(SlideLayoutTargetAtIndex, CountsLayoutsInNaturalOrder) {
  // Entries that are not layout parts come first in the archive and are not counted: a layout
  // relationship part and slideLayoutA. The layouts themselves are added from 11 down to 1, so the
  // expected results prove the count is numeric, not archive order.
  Parts parts{{"ppt/slideLayouts/_rels/slideLayout1.xml.rels", "<Relationships></Relationships>"},
              {"ppt/slideLayouts/slideLayoutA.xml", "<p:sldLayout/>"}};
  for (int n = 11; n >= 1; --n) {
    parts.emplace_back("ppt/slideLayouts/slideLayout" + std::to_string(n) + ".xml", "<p:sldLayout/>");
  }
  const MemoryPackage package(parts);
  // The target is relative to a slide part, climbing out of ppt/slides into ppt/slideLayouts.
  EXPECT_EQ(slide_layout_target_at_index(package.archive(), 0), "../slideLayouts/slideLayout1.xml");
  EXPECT_EQ(slide_layout_target_at_index(package.archive(), 1), "../slideLayouts/slideLayout2.xml");
  EXPECT_EQ(slide_layout_target_at_index(package.archive(), 10), "../slideLayouts/slideLayout11.xml");
  // Unlike slide_part_at_index, an index past the last layout throws instead of returning nullopt.
  const VelmoraError error = error_of([&] { slide_layout_target_at_index(package.archive(), 11); });
  EXPECT_EQ(error.kind(), ErrorKind::XmlTextDecode);
  EXPECT_EQ(error.detail(), "slide layout index 11 was not found");
}

// Damaging only the non-layout entry still fails with Zip, so every entry is opened while the
// layouts are counted.
TEST(SlideLayoutTargetAtIndex, AnUnopenableEntryIsAZipError) {
  const Parts parts{{"ppt/slideLayouts/slideLayout1.xml", "<p:sldLayout/>"}, {"docProps/app.xml", "<Properties/>"}};
  const MemoryPackage package(damaged_zip(parts, "docProps/app.xml", Damage::LocalSignature));
  EXPECT_EQ(error_of([&] { slide_layout_target_at_index(package.archive(), 0); }).kind(), ErrorKind::Zip);
}

// ---- real decks ----

std::vector<std::filesystem::path> corpus_decks() {
  std::vector<std::filesystem::path> decks;
  // VELMORA_CORPUS names a directory of sample decks, and only its top level is read.
  for (const auto& entry : std::filesystem::directory_iterator(VELMORA_CORPUS)) {
    const std::string name = entry.path().filename().string();
    const std::string extension = entry.path().extension().string();
    // Only these presentation and template extensions are kept, with case-sensitive matching.
    const bool presentation = extension == ".pptx" || extension == ".potx" || extension == ".pptm" ||
                              extension == ".potm" || extension == ".ppsx";
    // File names containing BROKEN or HOSTILE are left out, so every deck kept is expected to open
    // and list cleanly.
    if (presentation && name.find("BROKEN") == std::string::npos && name.find("HOSTILE") == std::string::npos) {
      decks.push_back(entry.path());
    }
  }
  return decks;
}

TEST(SlidePartsOnCorpus, ListsEverySlidePartOfEachDeckOnce) {
  const std::vector<std::filesystem::path> decks = corpus_decks();
  // Guards against an empty or misconfigured corpus directory passing the loop below vacuously.
  ASSERT_GE(decks.size(), 60u);
  for (const std::filesystem::path& path : decks) {
    SCOPED_TRACE(path.filename().string());
    const zip::Archive package = open_package(path.string());
    const Names slides = slide_parts(package);
    size_t slide_entries = 0;
    // Counts slide entries directly from the archive, so the list must neither drop nor add a
    // part, whichever order it chose.
    for (size_t i = 0; i < package.size(); ++i) slide_entries += is_slide_part(package.entry(i).name) ? 1 : 0;
    EXPECT_EQ(slides.size(), slide_entries);
    // A set of the same size proves no part name appears twice.
    EXPECT_EQ(std::set<std::string>(slides.begin(), slides.end()).size(), slides.size());
    for (const std::string& slide : slides) EXPECT_TRUE(package.index_of(slide).has_value()) << slide;
    // The first layout's target, written from a slide, names an existing part.
    if (!slides.empty()) {
      // The layout target is written relative to a slide, so it is resolved from the first slide's
      // name before looking it up.
      const std::string layout = resolve_target(slides.front(), slide_layout_target_at_index(package, 0));
      EXPECT_TRUE(package.index_of(layout).has_value()) << layout;
    }
  }
}

TEST(SlidePartsOnCorpus, AnOrphanSlidePartFallsBackToNaturalOrder) {
  // This corpus deck has a slide part outside the slide id list, so the natural order slide1,
  // slide2 is expected.
  const zip::Archive package = open_package(std::string(VELMORA_CORPUS) + "/sc-075-orphan-slide-part.pptx");
  EXPECT_EQ(slide_parts(package), slide_names({"slide1.xml", "slide2.xml"}));
}

}  // namespace
}  // namespace velmora::package
