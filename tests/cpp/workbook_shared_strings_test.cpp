// workbook_shared_strings_test.cpp - reading shared-string items and writing the table back extended.
#include <gtest/gtest.h>

#include <string>

#include "error.h"
#include "workbook/shared_strings.h"

namespace velmora::workbook {
namespace {

constexpr const char* kTable =
    "<?xml version=\"1.0\"?>\n<sst xmlns=\"m\" count=\"9\" uniqueCount=\"6\">"
    "<si><t>plain</t></si>"
    "<si><r><t>rich</t></r></si>"                   // runs: never reused
    "<si><t>two</t><t>ts</t></si>"                  // two t children: never reused
    "<si/>"                                         // counted, nothing indexed
    "<si><t xml:space=\"preserve\"> a&amp;b<![CDATA[<c>]]></t><rPh><t>x</t></rPh></si>"  // phonetic: not simple
    "<si><t>plain</t></si>"                         // same text: the first keeps it
    "</sst>";

TEST(SharedStrings, ReusesOnlySimpleItemsAndAppendsNewTexts) {
  SharedStringTable table = SharedStringTable::parse(kTable);
  EXPECT_EQ(table.item_count(), 6u);
  EXPECT_EQ(table.index_of("plain"), 0u);
  EXPECT_EQ(table.index_of("rich"), 6u);
  EXPECT_EQ(table.index_of("twots"), 7u);
  EXPECT_EQ(table.index_of("rich"), 6u);
  EXPECT_EQ(table.appended(), (std::vector<std::string>{"rich", "twots"}));
}

TEST(SharedStrings, CollectsReferencesAndCData) {
  SharedStringTable table = SharedStringTable::parse("<sst><si><t>a&amp;b&#x41;<![CDATA[<c>]]></t></si></sst>");
  EXPECT_EQ(table.index_of("a&bA<c>"), 0u);
  EXPECT_TRUE(table.appended().empty());
}

TEST(SharedStrings, RewriteMovesCountsAndAppendsWithTheRootPrefix) {
  SharedStringTable table = SharedStringTable::parse(kTable);
  table.index_of(" new <one>");
  const std::string out = table.rewrite(kTable, -20);
  EXPECT_NE(out.find("<sst xmlns=\"m\" count=\"0\" uniqueCount=\"7\">"), std::string::npos) << out;
  EXPECT_TRUE(out.ends_with("<si><t xml:space=\"preserve\"> new &lt;one&gt;</t></si></sst>")) << out;

  SharedStringTable prefixed = SharedStringTable::parse("<x:sst xmlns:x=\"m\" count='+2'/>");
  prefixed.index_of("z");
  EXPECT_EQ(prefixed.rewrite("<x:sst xmlns:x=\"m\" count='+2'/>", 1),
            "<x:sst xmlns:x=\"m\" count=\"3\"><x:si><x:t>z</x:t></x:si></x:sst>");
}

TEST(SharedStrings, RewriteKeepsCountsThatDoNotReadAndAddsNoneMissing) {
  const SharedStringTable table = SharedStringTable::parse("<sst count=\"many\"><si><t>a</t></si></sst>");
  EXPECT_EQ(table.rewrite("<sst count=\"many\"><si><t>a</t></si></sst>", 1),
            "<sst count=\"many\"><si><t>a</t></si></sst>");
}

// Found by workbook_sheet_fuzz: the appended items were dropped when the
// part had no root element (the cells then referred to missing items), and
// written once per root when it had several.
TEST(SharedStrings, RewriteNeedsARootAndAppendsToTheFirstOnly) {
  SharedStringTable rootless = SharedStringTable::parse("sst count=\"x\"/>");
  rootless.index_of("a");
  try {
    rootless.rewrite("sst count=\"x\"/>", 1);
    FAIL() << "no error";
  } catch (const VelmoraError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::Xml);
    EXPECT_EQ(error.detail(), "shared-string part has no root element");
  }
  SharedStringTable two_roots = SharedStringTable::parse("<sst></sst><x></x>");
  two_roots.index_of("a");
  EXPECT_EQ(two_roots.rewrite("<sst></sst><x></x>", 1), "<sst><si><t>a</t></si></sst><x></x>");
}

// Found by workbook_sheet_fuzz: a carriage return was written as it is, so
// it read back as a line feed and the same text was appended again.
TEST(SharedStrings, CarriageReturnsReadBackAsWritten) {
  SharedStringTable table = SharedStringTable::parse("<sst></sst>");
  EXPECT_EQ(table.index_of("a\r\nb\r"), 0u);
  const std::string out = table.rewrite("<sst></sst>", 1);
  EXPECT_EQ(out, "<sst><si><t xml:space=\"preserve\">a&#13;\nb&#13;</t></si></sst>");
  SharedStringTable again = SharedStringTable::parse(out);
  EXPECT_EQ(again.index_of("a\r\nb\r"), 0u);
  EXPECT_TRUE(again.appended().empty());
}

TEST(SharedStrings, MalformedXmlIsAnXmlError) {
  try {
    SharedStringTable::parse("<sst><si><t>a</si></sst>");
    FAIL() << "no error";
  } catch (const VelmoraError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::Xml);
  }
}

TEST(TextElement, EscapesAndPreservesOuterSpace) {
  std::string out;
  write_text_element(out, "t", "a<&>\"'");
  write_text_element(out, "x:t", "\xC2\xA0lead");   // U+00A0
  write_text_element(out, "t", "trail\xE3\x80\x80");  // U+3000
  write_text_element(out, "t", "in side");
  EXPECT_EQ(out,
            "<t>a&lt;&amp;&gt;&quot;&apos;</t><x:t xml:space=\"preserve\">\xC2\xA0lead</x:t>"
            "<t xml:space=\"preserve\">trail\xE3\x80\x80</t><t>in side</t>");
}

// Readers decode "_xHHHH_" in cell text; its underscore is escaped so that the text reads back as given,
// and an existing item holding such a sequence, which stands for another text, is never reused.
TEST(TextElement, EscapesTheUnderscoreOfCharacterEscapes) {
  std::string out;
  // "_x005f_x0041_" is read as "_x0041_": sequences are decoded left to right, and the second one here
  // begins with the first one's closing underscore.
  write_text_element(out, "t", "_x000D_ _x005f_x0041_ _x00_ _xABCG_\rx000D_");
  EXPECT_EQ(out, "<t>_x005F_x000D_ _x005F_x005f_x005F_x0041_ _x00_ _xABCG_&#13;x000D_</t>");
  SharedStringTable table = SharedStringTable::parse("<sst><si><t>_x000D_</t></si><si><t>_x00_</t></si></sst>");
  EXPECT_EQ(table.index_of("_x00_"), 1u);
  EXPECT_EQ(table.index_of("_x000D_"), 2u);
}

}  // namespace
}  // namespace velmora::workbook
