// slides_duplicate_test.cpp - free part names, relationship target rewriting and the copy policy table.
#include <gtest/gtest.h>

#include <string>

#include "error.h"
#include "slides/duplicate.h"

namespace velmora::slides {
namespace {

// The first call fills the gap at 2 and records the name in the set, so a second call from the
// same stem gets 4, not 2 again.
TEST(NextFreeNumberedPart, TakesTheSmallestFreeNumberAndRecordsIt) {
  PartNameSet names{"ppt/charts/chart1.xml", "ppt/charts/chart3.xml"};
  EXPECT_EQ(next_free_numbered_part(names, "ppt/charts/chart3.xml"), "ppt/charts/chart2.xml");
  EXPECT_EQ(next_free_numbered_part(names, "ppt/charts/chart3.xml"), "ppt/charts/chart4.xml");
  EXPECT_TRUE(names.contains("ppt/charts/chart2.xml"));
}

struct NameCase {
  const char* what;
  PartNameSet taken;
  const char* part;
  const char* expected;
};

class NextFreeNumberedPartCases : public testing::TestWithParam<NameCase> {};

// The name splits into folder, stem without its trailing digits, and extension from the last dot.
// The smallest number from 1 whose name is free is taken.
TEST_P(NextFreeNumberedPartCases, SplitsFolderStemDigitsAndExtension) {
  PartNameSet names = GetParam().taken;
  EXPECT_EQ(next_free_numbered_part(names, GetParam().part), GetParam().expected) << GetParam().what;
}

// Worked cases: "Book" has no digits and is taken, so Book1 follows. "a1b22" keeps "a1b".
// "c3.tar.gz" splits at the last dot, leaving the stem "c3.tar" with no trailing digits. "Chart1"
// blocks chart1 regardless of case, and so does a rels part for chart1.
INSTANTIATE_TEST_SUITE_P(
    Names, NextFreeNumberedPartCases,
    testing::Values(
        NameCase{"a stem without digits", {"ppt/embeddings/Book.xlsx"}, "ppt/embeddings/Book.xlsx",
                 "ppt/embeddings/Book1.xlsx"},
        NameCase{"only the trailing digits are stripped", {}, "ppt/x/a1b22.bin", "ppt/x/a1b1.bin"},
        NameCase{"no folder", {"part1"}, "part7", "part2"},
        NameCase{"the last dot splits", {}, "ppt/a.b/c3.tar.gz", "ppt/a.b/c3.tar1.gz"},
        NameCase{"names differing only in case are one name", {"ppt/charts/Chart1.xml"}, "ppt/charts/chart5.xml",
                 "ppt/charts/chart2.xml"},
        NameCase{"a stray relationship part takes its name", {"ppt/charts/_rels/chart1.xml.rels"},
                 "ppt/charts/chart5.xml", "ppt/charts/chart2.xml"}));

// A Target is replaced, escaped, only when the Id matches a map key after decoding, as "r&#73;d2"
// matches rId2. Attribute order and a prefixed element name do not matter. rId1, in single quotes
// and not in the map, is left as written, and unused keys are ignored. An empty map returns the
// input as is, and malformed XML raises an Xml error.
TEST(RewriteRelationshipTargets, ReplacesMappedTargetsOnlyAndEscapesThem) {
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<Relationships xmlns=\"x\">"
      "<Relationship Id=\"rId1\" Type=\"t/slideLayout\" Target='../a.xml'/>"
      "<Relationship Id=\"r&#73;d2\" Target=\"../charts/chart1.xml\" Type=\"t/chart\"></Relationship>"
      "<pkg:Relationship Id=\"rId3\" Target=\"old\"/></Relationships>";
  const TargetMap targets{{"rId2", "../charts/chart2.xml"}, {"rId3", "a&b"}, {"rId9", "unused"}};
  EXPECT_EQ(rewrite_relationship_targets(xml, targets),
            "<?xml version=\"1.0\"?>\n<Relationships xmlns=\"x\">"
            "<Relationship Id=\"rId1\" Type=\"t/slideLayout\" Target='../a.xml'/>"
            "<Relationship Id=\"r&#73;d2\" Target=\"../charts/chart2.xml\" Type=\"t/chart\"></Relationship>"
            "<pkg:Relationship Id=\"rId3\" Target=\"a&amp;b\"/></Relationships>");
  EXPECT_EQ(rewrite_relationship_targets(xml, {}), xml);
  try {
    rewrite_relationship_targets("<Relationships><Relationship Id=\"rId1\"></Relationships>", targets);
    FAIL() << "malformed XML was accepted";
  } catch (const VelmoraError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::Xml);
  }
}

// The policy follows the exact last segment of the type, case-sensitively, so "/Chart" and
// "/chartEx" are refused while "/chart" is Chart. For every row, an External mode in any case
// forces Keep, and an Internal mode leaves the policy set by the type.
TEST(CopyPolicy, FollowsTheEndOfTheTypeExactlyAndKeepsEveryExternalTarget) {
  const std::string base = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::pair<const char*, CopyPolicy> table[] = {
      {"/slideLayout", CopyPolicy::Keep},    {"/image", CopyPolicy::Keep},
      {"/audio", CopyPolicy::Keep},          {"/video", CopyPolicy::Keep},
      {"/media", CopyPolicy::Keep},          {"/chart", CopyPolicy::Chart},
      {"/notesSlide", CopyPolicy::Notes},    {"/oleObject", CopyPolicy::Embedding},
      {"/package", CopyPolicy::Embedding},   {"/comments", CopyPolicy::Comment},
      {"/comment", CopyPolicy::Comment},     {"/slide", CopyPolicy::Refused},
      {"/tags", CopyPolicy::Refused},        {"/hyperlink", CopyPolicy::Refused},
      {"/Chart", CopyPolicy::Refused},       {"/chartEx", CopyPolicy::Refused},
      {"/vmlDrawing", CopyPolicy::Refused},  {"/diagramData", CopyPolicy::Refused},
  };
  for (const auto& [ending, policy] : table) {
    package::RelationshipSummary relationship{"rId1", base + ending, "x", std::nullopt};
    EXPECT_EQ(copy_policy(relationship), policy) << ending;
    relationship.target_mode = "eXternal";
    EXPECT_EQ(copy_policy(relationship), CopyPolicy::Keep) << ending;
    relationship.target_mode = "Internal";
    EXPECT_EQ(copy_policy(relationship), policy) << ending;
  }
}

}  // namespace
}  // namespace velmora::slides
