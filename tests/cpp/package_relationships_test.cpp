// package_relationships_test.cpp - relationship part names, parsing, targets, ids and text edits.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "error.h"
#include "json/pretty_writer.h"
#include "package/relationships.h"
#include "package_test_fixture.h"
#include "xml/reader.h"

namespace velmora::package {
namespace {

using testing_support::Damage;
using testing_support::damaged_zip;
using testing_support::error_of;
using testing_support::MemoryPackage;

constexpr std::string_view kSlideType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
constexpr std::string_view kLayoutType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";
constexpr std::string_view kImageType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// Unlike the pictures tests, this wrapper includes a declaration and a namespace, so parsing meets
// a realistic prologue.
std::string rels(std::string_view body) {
  return "<?xml version=\"1.0\"?><Relationships xmlns=\"x\">" + std::string(body) + "</Relationships>";
}

// Keeps the ids in the order the routine returned them, so tests can check sorting.
std::vector<std::string> ids_of(const std::vector<RelationshipSummary>& relationships) {
  std::vector<std::string> ids;
  for (const RelationshipSummary& relationship : relationships) ids.push_back(relationship.id);
  return ids;
}

// ---- part names ----

struct NameCase {
  const char* part;
  const char* rels_part;
};

// relationship_part_name puts "_rels" in the part's own folder and appends ".rels" to the file
// name.
class RelationshipPartNameTest : public testing::TestWithParam<NameCase> {};

TEST_P(RelationshipPartNameTest, SitsInTheRelsFolderBesideThePart) {
  EXPECT_EQ(relationship_part_name(GetParam().part), GetParam().rels_part);
}

// An empty part name gives the package-level "_rels/.rels". A trailing slash leaves an empty file
// name, so "a/b/" gives "a/b/_rels/.rels".
INSTANTIATE_TEST_SUITE_P(
    Names, RelationshipPartNameTest,
    testing::Values(NameCase{"ppt/slides/slide3.xml", "ppt/slides/_rels/slide3.xml.rels"},
                    NameCase{"ppt/presentation.xml", "ppt/_rels/presentation.xml.rels"},
                    NameCase{"", "_rels/.rels"},
                    NameCase{"[Content_Types].xml", "_rels/[Content_Types].xml.rels"},
                    NameCase{"a/b/", "a/b/_rels/.rels"}));

// ---- parsing ----

TEST(ParseRelationships, SortsIdsAsBytes) {
  const auto parsed = parse_relationships(rels(
      R"(<Relationship Id="rId2" Type="t" Target="b"/><Relationship Id="rId10" Type="t" Target="c"/>)"
      R"(<Relationship Id="rId9" Type="t" Target="a"/>)"));
  // Byte order puts "rId10" before "rId2" because '1' sorts before '2'; this is not numeric order.
  EXPECT_EQ(ids_of(parsed), (std::vector<std::string>{"rId10", "rId2", "rId9"}));
}

TEST(ParseRelationships, EqualIdsAreOrderedByTarget) {
  // Duplicate ids are kept, not merged, and their order is settled by target.
  const auto parsed = parse_relationships(
      rels(R"(<Relationship Id="rId1" Target="z.xml"/><Relationship Id="rId1" Target="a.xml"/>)"));
  ASSERT_EQ(parsed.size(), 2u);
  // "a.xml" comes first even though it was written second.
  EXPECT_EQ(parsed[0].target, "a.xml");
  EXPECT_EQ(parsed[1].target, "z.xml");
}

TEST(ParseRelationships, ReadsAttributesByLocalName) {
  // Prefixes on elements and attributes are ignored. "Id2" and lower-case "id" are not the Id
  // attribute, and the escaped forms in Type and Target are decoded.
  const auto parsed = parse_relationships(
      R"(<r:Relationships xmlns:r="x"><r:Relationship r:Id="rId1" r:Type="t&amp;u" Target="../media/a&#x26;b.png" )"
      R"(TargetMode="External" Id2="no" id="no"/></r:Relationships>)");
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].id, "rId1");
  EXPECT_EQ(parsed[0].relationship_type, "t&u");
  EXPECT_EQ(parsed[0].target, "../media/a&b.png");
  EXPECT_EQ(parsed[0].target_mode, "External");
}

TEST(ParseRelationships, MissingAttributesReadEmptyAndTargetModeAbsent) {
  // A missing Id or Target reads as empty, but a missing TargetMode stays an empty optional, so
  // "absent" and "empty" can be told apart.
  const auto parsed = parse_relationships(rels(R"(<Relationship Type="t"/>)"));
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].id, "");
  EXPECT_EQ(parsed[0].relationship_type, "t");
  EXPECT_EQ(parsed[0].target, "");
  EXPECT_EQ(parsed[0].target_mode, std::nullopt);
}

TEST(ParseRelationships, RepeatedAttributeKeepsTheLaterAndUndecodableValuesReadEmpty) {
  // The later Id wins. A reference the reader cannot decode, such as &nbsp; or &bad;, empties the
  // whole value, so TargetMode then reads as present but empty.
  const auto parsed = parse_relationships(
      rels(R"(<Relationship Id="rId1" Id="rId2" Target="a&nbsp;b" TargetMode="&bad;"/>)"));
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].id, "rId2");
  EXPECT_EQ(parsed[0].target, "");
  EXPECT_EQ(parsed[0].target_mode, "");
}

TEST(ParseRelationships, FindsRelationshipsAtAnyDepthAsStartOrEmptyElements) {
  // A relationship inside another element, or written with an end tag, is found as well, and the
  // result is sorted.
  const auto parsed = parse_relationships(
      rels(R"(<Group><Relationship Id="rId2" Target="x"></Relationship></Group><Relationship Id="rId1"/>)"));
  EXPECT_EQ(ids_of(parsed), (std::vector<std::string>{"rId1", "rId2"}));
}

TEST(ParseRelationships, KeepsWhatWasReadBeforeMalformedXml) {
  // Truncated in the middle of the third element.
  const std::string truncated =
      R"(<Relationships><Relationship Id="rId1" Target="a"/><Relationship Id="rId2" Target="b"/><Relationship Id="rI)";
  // No error is raised: the list holds the relationships complete before the break, and the
  // cut-off third one is dropped.
  EXPECT_EQ(ids_of(parse_relationships(truncated)), (std::vector<std::string>{"rId1", "rId2"}));
  // A mismatched end tag stops the reading too.
  EXPECT_EQ(ids_of(parse_relationships(R"(<Relationships><Relationship Id="rId3"/></Other><Relationship Id="rId4"/>)")),
            (std::vector<std::string>{"rId3"}));
  // Empty input and non-XML input both give an empty list rather than an error.
  EXPECT_TRUE(parse_relationships("").empty());
  EXPECT_TRUE(parse_relationships("not xml at all <<<").empty());
}

TEST(RelationshipSummaryJson, WritesEveryFieldInOrder) {
  json::PrettyWriter writer;
  writer.begin_array();
  write_json(writer, RelationshipSummary{"rId1", "t", "../a.xml", std::nullopt});
  write_json(writer, RelationshipSummary{"rId2", "u", "http://x/", "External"});
  writer.end_array();
  // Fields come out in a fixed order with two-space indentation, and an absent target mode is
  // written as null.
  EXPECT_EQ(writer.str(),
            "[\n"
            "  {\n"
            "    \"id\": \"rId1\",\n"
            "    \"relationship_type\": \"t\",\n"
            "    \"target\": \"../a.xml\",\n"
            "    \"target_mode\": null\n"
            "  },\n"
            "  {\n"
            "    \"id\": \"rId2\",\n"
            "    \"relationship_type\": \"u\",\n"
            "    \"target\": \"http://x/\",\n"
            "    \"target_mode\": \"External\"\n"
            "  }\n"
            "]");
}

// ---- reading from a package ----

TEST(ReadRelationships, ReadsTheRelationshipPartOfThePart) {
  const MemoryPackage package({{"ppt/slides/slide1.xml", "<p:sld/>"},
                               {"ppt/slides/_rels/slide1.xml.rels",
                                rels(R"(<Relationship Id="rId1" Type="t" Target="../slideLayouts/slideLayout1.xml"/>)")}});
  const auto relationships = read_relationships(package.archive(), "ppt/slides/slide1.xml");
  ASSERT_EQ(relationships.size(), 1u);
  EXPECT_EQ(relationships[0].target, "../slideLayouts/slideLayout1.xml");
  // A slide without a relationship part has no relationships, and this is not an error.
  EXPECT_TRUE(read_relationships(package.archive(), "ppt/slides/slide2.xml").empty());
}

TEST(ReadRelationships, AnUnopenableRelationshipPartCountsAsNone) {
  const testing_support::Parts parts{{"a.xml", "<a/>"}, {"_rels/a.xml.rels", rels(R"(<Relationship Id="rId1"/>)")}};
  // A part whose entry cannot be opened counts the same as a missing part: no relationships and no
  // error.
  const MemoryPackage package(damaged_zip(parts, "_rels/a.xml.rels", Damage::LocalSignature));
  EXPECT_TRUE(read_relationships(package.archive(), "a.xml").empty());
}

TEST(ReadRelationships, AFailingReadIsAnIoError) {
  const testing_support::Parts parts{{"a.xml", "<a/>"}, {"_rels/a.xml.rels", rels(R"(<Relationship Id="rId1"/>)")}};
  // Damage to the data instead means the entry opens but its read fails, and that is raised as Io.
  const MemoryPackage package(damaged_zip(parts, "_rels/a.xml.rels", Damage::FirstDataByte));
  EXPECT_EQ(error_of([&] { read_relationships(package.archive(), "a.xml"); }).kind(), ErrorKind::Io);
}

TEST(RelationshipsByType, MatchesTheEndingOfTheTypeInListOrder) {
  const auto all = parse_relationships(rels(
      "<Relationship Id=\"rId1\" Type=\"" + std::string(kLayoutType) + "\"/>"
      "<Relationship Id=\"rId2\" Type=\"" + std::string(kSlideType) + "\"/>"
      "<Relationship Id=\"rId3\" Type=\"" + std::string(kImageType) + "\"/>"
      "<Relationship Id=\"rId4\" Type=\"" + std::string(kSlideType) + "\"/>"));
  // Matching is by the ending of the type: "/slide" does not match a type that ends in
  // "/slideLayout".
  EXPECT_EQ(ids_of(relationships_by_type(all, {"/slide"})), (std::vector<std::string>{"rId2", "rId4"}));
  // Results keep the list's id order, not the order of the endings passed.
  EXPECT_EQ(ids_of(relationships_by_type(all, {"/image", "/slideLayout"})), (std::vector<std::string>{"rId1", "rId3"}));
  EXPECT_TRUE(relationships_by_type(all, {"/video"}).empty());
}

// ---- targets ----

struct TargetCase {
  const char* source;
  const char* target;
  const char* part;
};

class ResolveTargetTest : public testing::TestWithParam<TargetCase> {};

TEST_P(ResolveTargetTest, GivesThePartName) {
  EXPECT_EQ(resolve_target(GetParam().source, GetParam().target), GetParam().part);
}

// Traces: "../media/image1.png" from ppt/slides climbs to ppt and gives ppt/media/image1.png.
// Extra ".." segments stop at the package root, so "../../../x.xml" gives x.xml. A leading "/"
// starts from the root and ignores the source.
INSTANTIATE_TEST_SUITE_P(
    Targets, ResolveTargetTest,
    testing::Values(TargetCase{"ppt/slides/slide1.xml", "../media/image1.png", "ppt/media/image1.png"},
                    TargetCase{"ppt/slides/slide1.xml", "/ppt/media/image1.png", "ppt/media/image1.png"},
                    TargetCase{"ppt/slides/slide1.xml", "../../../x.xml", "x.xml"},
                    TargetCase{"ppt/presentation.xml", "slides/slide2.xml", "ppt/slides/slide2.xml"},
                    TargetCase{"ppt/slides/slide1.xml", "./slide2.xml", "ppt/slides/slide2.xml"},
                    TargetCase{"ppt/slides/slide1.xml", "..//media/./a.png", "ppt/media/a.png"},
                    TargetCase{"", "ppt/presentation.xml", "ppt/presentation.xml"},
                    TargetCase{"", "/docProps/app.xml", "docProps/app.xml"},
                    // Absolute targets resolve their dot and empty segments too.
                    TargetCase{"ppt/slides/slide1.xml", "/ppt/media/../media/./image1.png", "ppt/media/image1.png"},
                    TargetCase{"", "//ppt//presentation.xml", "ppt/presentation.xml"},
                    TargetCase{"ppt/slides/slide1.xml", "/../../x.xml", "x.xml"},
                    // A source's empty segments are kept, and ".." takes one away as any other.
                    TargetCase{"/a.xml", "b.xml", "/b.xml"},
                    TargetCase{"/a.xml", "../b.xml", "b.xml"},
                    TargetCase{"ppt//slides/s.xml", "../x.xml", "ppt//x.xml"},
                    // The target mode is not consulted: an external address resolves like a path.
                    TargetCase{"ppt/slides/slide1.xml", "https://example.com/a", "ppt/slides/https:/example.com/a"}));

struct RelativeCase {
  const char* from;
  const char* to;
  const char* target;
};

class MakeRelativeTargetTest : public testing::TestWithParam<RelativeCase> {};

TEST_P(MakeRelativeTargetTest, GivesTheTargetAndResolvesBack) {
  const RelativeCase& c = GetParam();
  // The relative form uses the shortest path: shared leading folders are dropped, with one ".."
  // for each source folder left over.
  const std::string target = make_relative_target(c.from, c.to);
  EXPECT_EQ(target, c.target);
  // Resolving the result from the same source must give back the original part name.
  EXPECT_EQ(resolve_target(c.from, target), c.to);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, MakeRelativeTargetTest,
    testing::Values(
        RelativeCase{"ppt/slides/slide2.xml", "ppt/slideLayouts/slideLayout1.xml", "../slideLayouts/slideLayout1.xml"},
        RelativeCase{"ppt/slides/slide2.xml", "ppt/slides/slide3.xml", "slide3.xml"},
        RelativeCase{"ppt/presentation.xml", "ppt/slides/slide1.xml", "slides/slide1.xml"},
        RelativeCase{"ppt/slides/slide1.xml", "docProps/app.xml", "../../docProps/app.xml"},
        RelativeCase{"ppt/slides/slide1.xml", "ppt/presentation.xml", "../presentation.xml"},
        RelativeCase{"", "ppt/presentation.xml", "ppt/presentation.xml"},
        RelativeCase{"ppt/slides/slide1.xml", "top.xml", "../../top.xml"},
        RelativeCase{"a/b/c/d.xml", "a/b/e/f.xml", "../e/f.xml"}));

// ---- ids ----

struct NextIdCase {
  std::vector<const char*> ids;
  const char* next;
};

class NextRelationshipIdTest : public testing::TestWithParam<NextIdCase> {};

TEST_P(NextRelationshipIdTest, IsOneMoreThanTheLargestRidNumber) {
  std::string body;
  // Each id is wrapped in a minimal relationship so that only the ids vary between cases.
  for (const char* id : GetParam().ids) body += "<Relationship Id=\"" + std::string(id) + "\" Target=\"x\"/>";
  EXPECT_EQ(next_relationship_id(rels(body)), GetParam().next);
}

// The largest number wins, not the last id or the byte-sorted one: {rId2, rId10, rId9} gives
// rId11. Only "rId" followed by digits counts, so "image5", "RID3", "rId", "rId-1", "rId 4" and
// "rId0x5" are ignored. "rId+5" counts as 5, and "rId007" counts as 7. The largest 64-bit unsigned
// value still yields its successor as text, while an id above that range is ignored.
INSTANTIATE_TEST_SUITE_P(
    Ids, NextRelationshipIdTest,
    testing::Values(NextIdCase{{}, "rId1"}, NextIdCase{{"rId2", "rId10", "rId9"}, "rId11"},
                    NextIdCase{{"rId1", "rId7"}, "rId8"}, NextIdCase{{"image5"}, "rId1"},
                    NextIdCase{{"rIdA", "RID3", "rId", "rId-1", "rId 4", "rId0x5"}, "rId1"},
                    NextIdCase{{"rId+5", "rId3"}, "rId6"}, NextIdCase{{"rId007"}, "rId8"},
                    NextIdCase{{"rId18446744073709551615"}, "rId18446744073709551616"},
                    NextIdCase{{"rId18446744073709551616", "rId2"}, "rId3"}));

TEST(NextRelationshipId, MalformedXmlKeepsTheIdsReadBeforeIt) {
  // The unfinished rId9 element is not counted, so the answer rests on rId4 alone.
  EXPECT_EQ(next_relationship_id(R"(<Relationships><Relationship Id="rId4"/><Relationship Id="rId9")"), "rId5");
}

TEST(RelationshipId, ReadsTheIdAttributeByLocalName) {
  // Takes the first event the reader yields, which is the start or empty element itself.
  const auto id_of = [](std::string_view tag) { return relationship_id(xml::Reader(tag).next()); };
  EXPECT_EQ(id_of(R"(<Relationship Type="t" Id="rId3"/>)"), "rId3");
  EXPECT_EQ(id_of(R"(<Relationship x:Id="rId&amp;4"/>)"), "rId&4");
  // The attribute name is case-sensitive, and an undecodable value gives an empty id.
  EXPECT_EQ(id_of(R"(<Relationship id="rId5"/>)"), "");
  EXPECT_EQ(id_of(R"(<Relationship Id="&unknown;"/>)"), "");
}

// ---- insertion ----

TEST(EmptyRelationshipsXml, IsTheFixedTemplate) {
  // The template carries the standard relationships namespace and a trailing line feed, and it
  // parses as an empty list.
  EXPECT_EQ(empty_relationships_xml(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "</Relationships>\n");
  EXPECT_TRUE(parse_relationships(empty_relationships_xml()).empty());
}

TEST(AppendRelationship, InsertsBeforeTheLastClosingMarkerWithoutEscaping) {
  // Values are written as passed, so "&" stays raw in the output.
  const std::string xml = append_relationship(empty_relationships_xml(), "rId1", kSlideType, "slides/a&b.xml");
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"" + std::string(kSlideType) + "\" Target=\"slides/a&b.xml\"/>"
            "</Relationships>\n");
  // The last closing marker is used, so the one inside the leading comment is skipped.
  EXPECT_EQ(append_relationship("<!--</Relationships>--><Relationships></Relationships>", "rId2", "t", "x"),
            "<!--</Relationships>--><Relationships><Relationship Id=\"rId2\" Type=\"t\" Target=\"x\"/></Relationships>");
}

TEST(AddRelationship, EscapesTheValuesForAnAttribute) {
  // Double quotes, "<", ">" and "&" are escaped; the apostrophe stays, because the values are
  // written in double quotes.
  const std::string xml = add_relationship(rels(""), "rId\"1", "t<u>", "../media/a&b's.png");
  EXPECT_EQ(xml, rels(R"(<Relationship Id="rId&quot;1" Type="t&lt;u&gt;" Target="../media/a&amp;b's.png"/>)"));
  // Parsing the result gives back the original target, so the escaping is undone on read.
  const auto parsed = parse_relationships(xml);
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].target, "../media/a&b's.png");
}

TEST(RelationshipInsertion, AMissingClosingMarkerFailsDifferentlyPerRoutine) {
  const std::string broken = "<Relationships>";
  // append_relationship fails with XmlTextDecode and a generic marker message.
  const VelmoraError appended = error_of([&] { append_relationship(broken, "rId1", "t", "x"); });
  EXPECT_EQ(appended.kind(), ErrorKind::XmlTextDecode);
  EXPECT_EQ(appended.detail(), "expected closing marker </Relationships>");
  // add_relationship reports InvalidInput and names the part.
  const VelmoraError added = error_of([&] { add_relationship(broken, "rId1", "t", "x"); });
  EXPECT_EQ(added.kind(), ErrorKind::InvalidInput);
  EXPECT_EQ(added.detail(), "relationships part is missing </Relationships>");
}

// ---- removal and id collection ----

TEST(RemoveRelationshipsById, DropsMatchingElementsAndKeepsEverythingElseByteForByte) {
  // This text mixes single quotes, a prefixed element with a nested Relationship, extra blanks, a
  // comment mentioning rId1, and an Id written with a character reference.
  const std::string xml = rels(
      "\n  <Relationship Id='rId1' Target=\"a\" />\n"
      "  <x:Relationship x:Id=\"rId2\" Target=\"b\"><Ext><Relationship Id=\"rId9\"/></Ext></x:Relationship>\n"
      "  <Relationship  Id=\"rId3\"   Target=\"c\"/>\n"
      "  <!-- rId1 --><Relationship Id=\"rId&#52;\" Target=\"d\"/>\n");
  // rId2 goes with its whole subtree, including the nested rId9. The referenced Id matches rId4
  // once decoded, and rId7 is absent and silently ignored.
  const RelationshipRemoval removal = remove_relationships_by_id(xml, {"rId2", "rId4", "rId7"});
  EXPECT_EQ(removal.removed, 2u);
  // Only the element bytes are cut: the line feeds, indentation and comment around them stay
  // exactly as they were.
  EXPECT_EQ(removal.xml, rels("\n  <Relationship Id='rId1' Target=\"a\" />\n"
                              "  \n"
                              "  <Relationship  Id=\"rId3\"   Target=\"c\"/>\n"
                              "  <!-- rId1 -->\n"));
  // With no match, the text comes back unchanged and the count is zero.
  const RelationshipRemoval none = remove_relationships_by_id(xml, {"rId8"});
  EXPECT_EQ(none.removed, 0u);
  EXPECT_EQ(none.xml, xml);
}

TEST(RemoveRelationshipsById, Failures) {
  // Input that ends inside an element being removed is an XmlTextDecode error.
  const VelmoraError inside = error_of(
      [] { remove_relationships_by_id(R"(<Relationships><Relationship Id="rId1"><Ext>)", {"rId1"}); });
  EXPECT_EQ(inside.kind(), ErrorKind::XmlTextDecode);
  EXPECT_EQ(inside.detail(), "unexpected EOF while removing relationship");
  // A mismatched end tag is an Xml error, whether or not it falls inside a matching element.
  EXPECT_EQ(error_of([] { remove_relationships_by_id(R"(<Relationships></Other>)", {"rId1"}); }).kind(),
            ErrorKind::Xml);
  EXPECT_EQ(error_of([] {
              remove_relationships_by_id(R"(<Relationships><Relationship Id="rId1"></Other>)", {"rId1"});
            }).kind(),
            ErrorKind::Xml);
}

TEST(RelationshipIdsInXml, CollectsPrefixedEmbedLinkAndIdAttributes) {
  // Only prefixed embed, link and id attributes are collected. Plain "embed" and "id",
  // "r:embedded", and an undecodable value are skipped, while an empty r:id is kept as "".
  const RelationshipIdSet ids = relationship_ids_in_xml(
      R"(<p:pic><a:blip r:embed="rId2" r:link="rId3"/><c:chart xmlns:c="c" r:id="rId&#49;0"/>)"
      R"(<p:cNvPr id="5" embed="rId6" r:embedded="rId7" r:id="&bad;"/><a:hlinkClick r:id=""/></p:pic>)");
  // The escaped value is decoded before it is stored, giving rId10.
  EXPECT_EQ(ids, (RelationshipIdSet{"", "rId10", "rId2", "rId3"}));
}

TEST(RelationshipIdsInXml, StopsAtTheFirstXmlError) {
  // The mismatched </c> ends the scan, so rId2 after it is not collected.
  EXPECT_EQ(relationship_ids_in_xml(R"(<a><b r:id="rId1"/></c><d r:id="rId2"/></a>)"), (RelationshipIdSet{"rId1"}));
}

TEST(CollectRelationshipIds, AddsToTheGivenSet) {
  // The set passed in is extended, not replaced.
  RelationshipIdSet ids{"rId1"};
  // Any prefix counts, so x:link is collected; rId1 was already present and appears once.
  collect_relationship_ids(xml::Reader(R"(<a:blip r:embed="rId5" x:link="rId1"/>)").next(), ids);
  EXPECT_EQ(ids, (RelationshipIdSet{"rId1", "rId5"}));
}

}  // namespace
}  // namespace velmora::package
