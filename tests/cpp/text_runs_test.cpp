// text_runs_test.cpp - the writer of caller text: runs, line breaks, paragraphs, refusals.
#include <gtest/gtest.h>

#include <string>

#include "error.h"
#include "text/runs.h"
#include "text/xml_chars.h"

namespace velmora::text {
namespace {

struct ParagraphCase {
  std::string text;
  std::string xml;
};

// Printing only the input text keeps gtest's failure output short, and PrintToString quotes it
// with escapes, so cases that differ only by \r, \t or \v stay distinguishable.
void PrintTo(const ParagraphCase& c, std::ostream* out) { *out << testing::PrintToString(c.text); }

class ReplacementParagraphsTest : public testing::TestWithParam<ParagraphCase> {};

TEST_P(ReplacementParagraphsTest, WritesOnePlainParagraphPerLine) {
  EXPECT_EQ(replacement_paragraphs_xml(GetParam().text), GetParam().xml);
}

// A line feed ends a paragraph and even empty pieces become paragraphs: "A\n" gives two, the
// second holding an empty run, and "\n\n" gives three. Empty input still gives one paragraph with
// an empty a:t. The last case shows that input which already looks like an entity is escaped
// again, so "&amp;" is written as "&amp;amp;".
INSTANTIATE_TEST_SUITE_P(
    Texts, ReplacementParagraphsTest,
    testing::Values(ParagraphCase{"", "<a:p><a:r><a:t></a:t></a:r></a:p>"},
                    ParagraphCase{"one", "<a:p><a:r><a:t>one</a:t></a:r></a:p>"},
                    ParagraphCase{"A\n", "<a:p><a:r><a:t>A</a:t></a:r></a:p><a:p><a:r><a:t></a:t></a:r></a:p>"},
                    ParagraphCase{"\n\n", "<a:p><a:r><a:t></a:t></a:r></a:p><a:p><a:r><a:t></a:t></a:r></a:p>"
                                          "<a:p><a:r><a:t></a:t></a:r></a:p>"},
                    // A carriage return stays in its piece, written as a reference so that it reads back as one;
                    // tabs are written as they are.
                    ParagraphCase{"a\r\nb\tc",
                                  "<a:p><a:r><a:t>a&#13;</a:t></a:r></a:p><a:p><a:r><a:t>b\tc</a:t></a:r></a:p>"},
                    // A line break (U+000B) ends the run and opens a new one after an a:br.
                    ParagraphCase{"a\vb", "<a:p><a:r><a:t>a</a:t></a:r><a:br/><a:r><a:t>b</a:t></a:r></a:p>"},
                    ParagraphCase{"\v", "<a:p><a:r><a:t></a:t></a:r><a:br/><a:r><a:t></a:t></a:r></a:p>"},
                    ParagraphCase{"<&>\"'", "<a:p><a:r><a:t>&lt;&amp;&gt;&quot;&apos;</a:t></a:r></a:p>"},
                    ParagraphCase{"x &amp; {}", "<a:p><a:r><a:t>x &amp;amp; {}</a:t></a:r></a:p>"}));

// With a RunSplit, a \v closes the open text and run elements by the split's names, writes a break
// carrying the run's prefix ("a:br" for "a:r", "br" for "r"), then reopens the run, repeats the
// property XML and opens the text element again. The output begins and ends inside a text element,
// so the caller writes the outer tags. An empty property string adds nothing between the run and
// text tags.
TEST(RunText, LineBreakSplitsTheRunKeepingItsProperties) {
  const std::string props = "<a:rPr lang=\"en\" b=\"1\"/>";
  const RunSplit split{"a:r", "a:t", props};
  std::string out;
  append_run_text(out, "one\vtwo & three", &split);
  EXPECT_EQ(out, "one</a:t></a:r><a:br/><a:r>" + props + "<a:t>two &amp; three");
  const RunSplit bare{"r", "t", ""};
  out.clear();
  append_run_text(out, "x\vy", &bare);
  EXPECT_EQ(out, "x</t></r><br/><r><t>y");
}

// With a null split, text without \v is appended escaped as usual, but a \v has no run to split
// and is refused with VelmoraError.
TEST(RunText, LineBreakOutsideARunIsRefused) {
  std::string out;
  append_run_text(out, "plain", nullptr);
  EXPECT_EQ(out, "plain");
  EXPECT_THROW(append_run_text(out, "a\vb", nullptr), VelmoraError);
}

struct Unwritable {
  std::string text;
  std::string message;
};

class UnwritableTextTest : public testing::TestWithParam<Unwritable> {};

// FAIL() returns from the test when the check wrongly accepts, so the append_text_run check below
// runs only after a refusal. The detail is compared exactly: the label passed in, then the code
// point as U+ and four hex digits.
TEST_P(UnwritableTextTest, IsRefusedNamingTheCodePoint) {
  try {
    check_writable_text(GetParam().text, "replacement");
    FAIL() << "accepted";
  } catch (const VelmoraError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(error.detail(), GetParam().message);
  }
  std::string out;
  EXPECT_THROW(append_text_run(out, GetParam().text), VelmoraError);
}

// The NUL case is built with an explicit length, since a literal alone would stop at the zero byte
// and give an empty string.
INSTANTIATE_TEST_SUITE_P(
    Characters, UnwritableTextTest,
    testing::Values(Unwritable{std::string("a\x01", 2), "replacement holds U+0001, a character XML cannot carry"},
                    Unwritable{std::string("\0", 1), "replacement holds U+0000, a character XML cannot carry"},
                    Unwritable{"ok\x1f", "replacement holds U+001F, a character XML cannot carry"},
                    Unwritable{"\xEF\xBF\xBE", "replacement holds U+FFFE, a character XML cannot carry"},
                    Unwritable{"\xEF\xBF\xBF", "replacement holds U+FFFF, a character XML cannot carry"}));

// The accepted text covers tab, LF and CR, the characters just below and above the surrogate
// range, one beyond U+FFFF and the last code point. \v is accepted by default but refused when the
// third argument is false.
TEST(WritableText, AcceptsTheWholeCharSet) {
  EXPECT_NO_THROW(check_writable_text("tab\t lf\n cr\r \xED\x9F\xBF \xEE\x80\x80 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF", "t"));
  EXPECT_NO_THROW(check_writable_text("a\vb", "t"));
  EXPECT_THROW(check_writable_text("a\vb", "name", false), VelmoraError);
}

}  // namespace
}  // namespace velmora::text
