// slides_deep_duplicate_test.cpp - the duplication policy of every relationship type, joining a section, and
// free names found from hints.
#include <gtest/gtest.h>

#include <string>

#include "slides/deep_duplicate.h"
#include "slides/duplicate.h"

namespace velmora::slides {
namespace {

package::RelationshipSummary link(std::string type, std::optional<std::string> mode = std::nullopt) {
  // Every test relationship has Id rId1 and a fixed target; only the type and the optional target
  // mode vary.
  return {"rId1", std::move(type), "target", std::move(mode)};
}

// One row of the table: a relationship type and the policy expected for it.
struct PolicyCase {
  const char* type;
  LinkPolicy policy;
};

class LinkPolicyCases : public testing::TestWithParam<PolicyCase> {};

// Only the text after the last slash of the type decides the policy, so the same ending under
// different schema roots ("x/slide", the officeDocument and purl roots) gets the same policy.
TEST_P(LinkPolicyCases, ByTheLastSegmentOfTheType) {
  EXPECT_EQ(link_policy(link(GetParam().type)), GetParam().policy) << GetParam().type;
}

constexpr const char* kOffice = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Endings are compared whole and case-sensitively: "Chart" and "slideLayoutX" are refused, and so
// is an empty type.
INSTANTIATE_TEST_SUITE_P(
    Types, LinkPolicyCases,
    testing::Values(PolicyCase{"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout",
                               LinkPolicy::Shared},
                    PolicyCase{"http://purl.oclc.org/ooxml/officeDocument/relationships/image", LinkPolicy::Shared},
                    PolicyCase{"http://schemas.microsoft.com/office/2007/relationships/hdphoto", LinkPolicy::Shared},
                    PolicyCase{"http://schemas.microsoft.com/office/2017/06/relationships/model3d",
                               LinkPolicy::Shared},
                    PolicyCase{"x/slide", LinkPolicy::Shared}, PolicyCase{"x/customXml", LinkPolicy::Shared},
                    PolicyCase{"x/notesSlide", LinkPolicy::Copied}, PolicyCase{"x/chartEx", LinkPolicy::Copied},
                    PolicyCase{"x/diagramDrawing", LinkPolicy::Copied}, PolicyCase{"x/control", LinkPolicy::Copied},
                    PolicyCase{"x/activeXControlBinary", LinkPolicy::Copied}, PolicyCase{"x/ink", LinkPolicy::Copied},
                    PolicyCase{"http://schemas.microsoft.com/office/2018/10/relationships/comments",
                               LinkPolicy::Dropped},
                    PolicyCase{"x/Chart", LinkPolicy::Refused},  // exact case
                    PolicyCase{"x/slideLayoutX", LinkPolicy::Refused}, PolicyCase{"", LinkPolicy::Refused}));

// A TargetMode of External, in any letter case, makes a link Shared before its type is looked at,
// even for an unknown type. "Internal" does not, so the unknown type is still refused.
TEST(LinkPolicy, AnExternalTargetIsSharedWhateverItsType) {
  EXPECT_EQ(link_policy(link(std::string(kOffice) + "oleObject", "External")), LinkPolicy::Shared);
  EXPECT_EQ(link_policy(link("x/futureThing", "EXTERNAL")), LinkPolicy::Shared);
  EXPECT_EQ(link_policy(link("x/futureThing", "Internal")), LinkPolicy::Refused);
}

// Sections sit in a q-prefixed sectionLst inside the presentation's extLst. The first section's
// name is stored escaped, and its entry 257 is written with a separate end tag.
constexpr std::string_view kSections =
    "<p:presentation><p:extLst><p:ext uri=\"u\"><q:sectionLst xmlns:q=\"p14\">"
    "<q:section name=\"A &amp; B\" id=\"{1}\"><q:sldIdLst><q:sldId id=\"256\"/><q:sldId id=\"257\"></q:sldId>"
    "</q:sldIdLst></q:section><q:section name=\"C\" id=\"{2}\"><q:sldIdLst><q:sldId id=\"258\"/></q:sldIdLst>"
    "</q:section></q:sectionLst></p:ext></p:extLst></p:presentation>";

// join_section puts the new id next to the anchor inside the anchor's section: after it when the
// flag is true, before it otherwise. The new entry uses the section list's own prefix, and the
// returned name is unescaped ("A & B").
TEST(JoinSection, AfterOrBeforeTheAnchorWithTheListsPrefix) {
  SectionJoin after = join_section(kSections, 256, true, 300);
  EXPECT_EQ(after.section, "A & B");
  EXPECT_NE(after.xml.find("<q:sldId id=\"256\"/><q:sldId id=\"300\"/><q:sldId id=\"257\">"), std::string::npos);

  SectionJoin before = join_section(kSections, 258, false, 300);
  EXPECT_EQ(before.section, "C");
  EXPECT_NE(before.xml.find("<q:sldIdLst><q:sldId id=\"300\"/><q:sldId id=\"258\"/>"), std::string::npos);
}

// With an anchor written as start and end tags, the new entry goes after the end tag, not inside
// the element.
TEST(JoinSection, AfterAnEntryWrittenAsStartAndEndTags) {
  SectionJoin joined = join_section(kSections, 257, true, 301);
  EXPECT_EQ(joined.section, "A & B");
  EXPECT_NE(joined.xml.find("<q:sldId id=\"257\"></q:sldId><q:sldId id=\"301\"/></q:sldIdLst>"), std::string::npos);
}

// With no section list, or an anchor id that no section holds, the XML comes back byte for byte
// and no section name is returned.
TEST(JoinSection, NoSectionsOrAnUnlistedAnchorChangeNothing) {
  constexpr std::string_view plain =
      "<p:presentation><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"/></p:sldIdLst></p:presentation>";
  SectionJoin none = join_section(plain, 256, true, 300);
  EXPECT_EQ(none.xml, plain);
  EXPECT_FALSE(none.section);
  SectionJoin unlisted = join_section(kSections, 999, true, 300);
  EXPECT_EQ(unlisted.xml, kSections);
  EXPECT_FALSE(unlisted.section);
}

// Hinted calls must give the same name as unhinted ones, call by call, and both sets must end up
// equal. The inputs mix two folders and a name differing only in case ("Tag1"). They also include
// a number taken only by a relationship part (tag5's rels), and repeat "tag1" after earlier calls
// have already added names.
TEST(NextFreeNumberedPart, HintsGiveTheSameNamesAsSearchingFromOne) {
  PartNameSet plain{"ppt/tags/tag1.xml", "ppt/tags/tag3.xml", "ppt/tags/_rels/tag5.xml.rels",
                    "ppt/charts/chart2.xml"};
  PartNameSet hinted = plain;
  NumberHints hints;
  const char* parts[] = {"ppt/tags/tag3.xml", "ppt/charts/chart2.xml", "ppt/tags/Tag1.xml", "ppt/tags/tag9.xml",
                         "ppt/charts/chart1.xml", "ppt/tags/tag1.xml", "ppt/tags/tag2.xml"};
  for (const char* part : parts) {
    EXPECT_EQ(next_free_numbered_part(hinted, part, hints), next_free_numbered_part(plain, part)) << part;
  }
  EXPECT_EQ(hinted, plain);
}

}  // namespace
}  // namespace velmora::slides
