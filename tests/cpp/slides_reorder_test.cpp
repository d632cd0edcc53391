// slides_reorder_test.cpp - putting the slide id list of a presentation part into a given order.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "error.h"
#include "slides/reorder.h"

namespace velmora::slides {
namespace {

// Three entries as PowerPoint indents them; the second has children.
const std::string head = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<p:presentation xmlns:p="urn:p" xmlns:r="urn:r"><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>
  <p:sldIdLst>
    )";
// The first entry is self-closing, so an entry can end at its own "/>" without a separate end tag.
const std::string first = R"(<p:sldId id="256" r:id="rId2"/>)";
// The second entry has children, so this entry runs from its start tag through its end tag, and
// the nested p:ext stays with it when it moves.
const std::string second = R"(<p:sldId id="257" r:id="rId3"><p:extLst><p:ext uri="{x}"/></p:extLst></p:sldId>)";
// The space before "/>" checks that a self-closing entry is still recognised when written this
// way.
const std::string third = R"(<p:sldId id="300" r:id="rId4" />)";
const std::string close = R"(</p:sldIdLst>
  <p:sldSz cx="9144000" cy="6858000"/>
</p:presentation>)";
// The entries are separated by newline-and-indent text, so indexes 0, 1 and 2 in an order name
// first, second and third.
const std::string three = head + first + "\n    " + second + "\n    " + third + "\n  " + close;

// The identity order must report no change and hand back the exact input bytes, indentation
// included.
TEST(ReorderSlideIds, TheIdentityReturnsTheInputUnchanged) {
  const ReorderedSlideIds result = reorder_slide_ids(three, {0, 1, 2});
  EXPECT_FALSE(result.changed);
  EXPECT_EQ(result.xml, three);
}

TEST(ReorderSlideIds, WritesEntriesInTheOrderAfterTheTextBetweenThem) {
  const ReorderedSlideIds result = reorder_slide_ids(three, {2, 0, 1});
  EXPECT_TRUE(result.changed);
  // Tracing order {2, 0, 1}: the three whitespace runs between and after the entries stay at the
  // front in their original order, then the entries follow as third, first, second. Position i of
  // the output takes the original entry named by order[i].
  EXPECT_EQ(result.xml, head + "\n    \n    \n  " + third + first + second + close);
  // With {0, 2, 1} only the last two entries swap, but the whitespace is still gathered in front
  // of all three.
  EXPECT_EQ(reorder_slide_ids(three, {0, 2, 1}).xml, head + "\n    \n    \n  " + first + third + second + close);
}

TEST(ReorderSlideIds, MatchesAnyPrefixAndOnlyEntriesDirectlyInTheList) {
  // The element between the entries and the sldId inside it stay where they are.
  const std::string xml = R"(<presentation><sldIdLst><sldId id="256" r:id="rId2"/><!--c--><x:other><sldId id="1"/></x:other><sldId id="257" r:id="rId3"/></sldIdLst></presentation>)";
  // Only the two sldId elements that sit directly in sldIdLst count as entries. The comment,
  // x:other and the sldId nested inside x:other are kept as text between entries, so {1, 0} writes
  // 257 and then 256 after that text.
  const ReorderedSlideIds result = reorder_slide_ids(xml, {1, 0});
  EXPECT_TRUE(result.changed);
  EXPECT_EQ(result.xml, R"(<presentation><sldIdLst><!--c--><x:other><sldId id="1"/></x:other><sldId id="257" r:id="rId3"/><sldId id="256" r:id="rId2"/></sldIdLst></presentation>)");
}

TEST(ReorderSlideIds, AnEmptyListTakesOnlyTheEmptyOrder) {
  // A self-closing list and a list holding only a newline both have zero entries.
  for (const std::string xml : {"<p:presentation><p:sldIdLst/></p:presentation>",
                                "<p:presentation><p:sldIdLst>\n</p:sldIdLst></p:presentation>"}) {
    const ReorderedSlideIds result = reorder_slide_ids(xml, {});
    EXPECT_FALSE(result.changed);
    EXPECT_EQ(result.xml, xml);
    // An order longer than the list is refused, and the message reports both counts.
    try {
      reorder_slide_ids(xml, {0});
      ADD_FAILURE() << "accepted an order for no slides: " << xml;
    } catch (const VelmoraError& error) {
      EXPECT_STREQ(error.what(), "invalid input: slide order has 1 entries for 0 slides");
    }
  }
}

// One refused call: the input XML, the order passed, and the exact text what() must return.
struct Refusal {
  std::string xml;
  std::vector<uint64_t> order;
  std::string message;  // the display text
};

// Lets gtest print a failing parameter by its expected message instead of dumping the struct's
// bytes.
void PrintTo(const Refusal& c, std::ostream* out) { *out << c.message; }

class ReorderRefusalTest : public testing::TestWithParam<Refusal> {};

TEST_P(ReorderRefusalTest, FailsWithItsMessage) {
  try {
    reorder_slide_ids(GetParam().xml, GetParam().order);
    FAIL() << "accepted";
  } catch (const VelmoraError& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

// The cases show the count check winning first: {7} reports 1 entry for 3 slides rather than index
// 7. With {1, 1, 9}, the duplicated 1 is reported rather than the out-of-range 9. A list that is
// absent, or an entry cut off before its end, is a decode error instead of an input error.
INSTANTIATE_TEST_SUITE_P(
    Orders, ReorderRefusalTest,
    testing::Values(
        Refusal{three, {0, 1}, "invalid input: slide order has 2 entries for 3 slides"},
        Refusal{three, {7}, "invalid input: slide order has 1 entries for 3 slides"},
        Refusal{three, {0, 0, 1}, "invalid input: slide order index 0 is duplicated"},
        Refusal{three, {1, 1, 9}, "invalid input: slide order index 1 is duplicated"},
        Refusal{three, {0, 3, 1}, "invalid input: slide order index 3 was not found"},
        Refusal{"<p:presentation><p:sldMasterIdLst/></p:presentation>", {},
                "xml text decode error: presentation has no slide id list"},
        Refusal{"<p:presentation><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId2\"><p:extLst>", {0},
                "xml text decode error: unexpected EOF while reading slide id"}));

TEST(ReorderSlideIds, MalformedXmlIsAnXmlError) {
  try {
    // The start tag sldIdLst is closed by sldIdList. That mismatch must surface as an XML-kind
    // error, not an input error.
    reorder_slide_ids("<p:presentation><p:sldIdLst><p:sldId/></p:sldIdList></p:presentation>", {0});
    FAIL() << "accepted mismatched tags";
  } catch (const VelmoraError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::Xml);
  }
}

}  // namespace
}  // namespace velmora::slides
