// cross_run_replace_test.cpp - replacement across the runs of a paragraph, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error.h"
#include "text/cross_run_replace.h"

namespace velmora::text {
namespace {

std::string paragraph(const std::string& content) {
  return "<p:txBody xmlns:a=\"a\"><a:bodyPr/><a:p>" + content + "</a:p></p:txBody>";
}

struct EditCase {
  const char* name;
  std::string content;  // of one paragraph
  std::vector<TextPair> pairs;
  std::string expected;  // the paragraph's content after the edit; "" when nothing may change
  std::vector<uint64_t> matches;
  uint64_t runs_removed;
};

void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

class CrossRunEditTest : public testing::TestWithParam<EditCase> {};

TEST_P(CrossRunEditTest, RewritesOnlyTheRunsTheMatchesTouch) {
  const EditCase& c = GetParam();
  const std::string xml = paragraph(c.content);
  const CrossRunEdit edit = replace_across_runs(xml, c.pairs);
  EXPECT_EQ(edit.matches, c.matches);
  EXPECT_EQ(edit.runs_removed, c.runs_removed);
  EXPECT_EQ(edit.changed, !c.expected.empty());
  EXPECT_EQ(edit.changed ? edit.xml : std::string(), c.expected.empty() ? "" : paragraph(c.expected));
}

const std::string kBold = "<a:rPr b=\"1\"/>";
const std::string kItalic = "<a:rPr i=\"1\"><a:latin typeface=\"X\"/></a:rPr>";

INSTANTIATE_TEST_SUITE_P(
    Cases, CrossRunEditTest,
    testing::Values(
        // The start run keeps its properties and takes the replacement; the emptied run goes; the
        // run after keeps its bytes, odd spacing included.
        EditCase{"start run", "<a:r>" + kBold + "<a:t>{{na</a:t></a:r><a:r>" + kItalic +
                                  "<a:t>me}}</a:t></a:r><a:r ><a:t>!</a:t ></a:r>",
                 {{"{{name}}", "Ada"}}, "<a:r>" + kBold + "<a:t>Ada</a:t></a:r><a:r ><a:t>!</a:t ></a:r>", {1}, 1},
        // Text kept in the last run of a match stays in it.
        EditCase{"ends kept", "<a:r><a:t>ab</a:t></a:r><a:r>" + kItalic + "<a:t>cd</a:t></a:r>", {{"bc", "<&>"}},
                 "<a:r><a:t>a&lt;&amp;&gt;</a:t></a:r><a:r>" + kItalic + "<a:t>d</a:t></a:r>", {1}, 0},
        // A line break in the replacement: the start run goes on, formatted alike, after an a:br.
        EditCase{"line break", "<a:r>" + kBold + "<a:t>x</a:t></a:r>", {{"x", "1\v2"}},
                 "<a:r>" + kBold + "<a:t>1</a:t></a:r><a:br/><a:r>" + kBold + "<a:t>2</a:t></a:r>", {1}, 0},
        // Every run emptied: the paragraph keeps its properties and its end properties.
        EditCase{"paragraph emptied", "<a:pPr algn=\"r\"/><a:r><a:t>a</a:t></a:r><a:r><a:t>b</a:t></a:r><a:endParaRPr/>",
                 {{"ab", ""}}, "<a:pPr algn=\"r\"/><a:endParaRPr/>", {1}, 2},
        // An empty-element run and an empty text element stand between runs without cutting.
        EditCase{"empty runs", "<a:r><a:t>a</a:t></a:r><a:r/><a:r><a:t/></a:r><a:r><a:t>b</a:t></a:r>",
                 {{"ab", "c"}}, "<a:r><a:t>c</a:t></a:r><a:r/><a:r><a:t/></a:r>", {1}, 1},
        // A run whose text cannot be matched (two text elements, an unknown reference) cuts like a field.
        EditCase{"two text elements", "<a:r><a:t>a</a:t></a:r><a:r><a:t>b</a:t><a:t>c</a:t></a:r><a:r><a:t>d</a:t></a:r>",
                 {{"ab", "x"}, {"cd", "y"}, {"a", "z"}}, "<a:r><a:t>z</a:t></a:r><a:r><a:t>b</a:t><a:t>c</a:t></a:r>"
                 "<a:r><a:t>d</a:t></a:r>", {0, 0, 1}, 0},
        EditCase{"unknown reference", "<a:r><a:t>a</a:t></a:r><a:r><a:t>&nbsp;</a:t></a:r><a:r><a:t>b</a:t></a:r>",
                 {{"ab", "x"}}, "", {0}, 0},
        // Fields, breaks and anything else cut the text; the field's own text is never searched.
        EditCase{"field", "<a:r><a:t>a</a:t></a:r><a:fld id=\"1\"><a:t>b</a:t></a:fld><a:r><a:t>c</a:t></a:r>",
                 {{"abc", "x"}, {"b", "y"}}, "", {0, 0}, 0},
        // References decoded, then written escaped; a carriage return stays one.
        EditCase{"references", "<a:r><a:t>T&amp;</a:t></a:r><a:r><a:t>&#x4A;&#13;</a:t></a:r>", {{"T&J", "&"}},
                 "<a:r><a:t>&amp;</a:t></a:r><a:r><a:t>&#13;</a:t></a:r>", {1}, 0},
        // Leftmost first, then longest; replaced text is not searched again.
        EditCase{"leftmost longest", "<a:r><a:t>abcab</a:t></a:r>", {{"b", "ab"}, {"abc", "2"}, {"ab", "1"}},
                 "<a:r><a:t>21</a:t></a:r>", {0, 1, 1}, 0},
        EditCase{"no match", "<a:r><a:t>abc</a:t></a:r>", {{"abd", "x"}}, "", {0}, 0}),
    [](const testing::TestParamInfo<EditCase>& param) {
      std::string name = param.param.name;
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

TEST(CrossRunEdit, AlternateContentCountsTheBranchWithMostMatchesOnce) {
  const std::string shape = "<p:sp><a:p><a:r><a:t>x</a:t></a:r><a:r><a:t>x</a:t></a:r></a:p></p:sp>";
  const std::string fallback = "<p:sp><a:p><a:r><a:t>x</a:t></a:r></a:p></p:sp>";
  const std::string xml = "<p:spTree><mc:AlternateContent><mc:Choice Requires=\"p14\">" + shape +
                          "</mc:Choice><mc:Fallback>" + fallback + "</mc:Fallback></mc:AlternateContent>" + shape +
                          "</p:spTree>";
  const CrossRunEdit edit = replace_across_runs(xml, {{"x", "y"}, {"z", "w"}});
  EXPECT_EQ(edit.matches, (std::vector<uint64_t>{4, 0}));  // 2 in the block (its Choice), 2 after it
  EXPECT_EQ(edit.xml.find('x'), std::string::npos);        // both branches rewritten
}

TEST(CrossRunEdit, MalformedXmlFails) {
  try {
    replace_across_runs("<a:p><a:r><a:t>x</a:t></a:p>", {{"x", "y"}});
    FAIL() << "no error";
  } catch (const VelmoraError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::Xml);
  }
}

TEST(CrossRunEdit, PairsAreCheckedBeforeUse) {
  for (const std::vector<TextPair>& pairs : std::vector<std::vector<TextPair>>{
           {{"", "x"}}, {{"a\vb", "x"}}, {{"a", "\x01"}}, {{"a", "x"}, {"a", "y"}}}) {
    EXPECT_THROW(check_text_pairs(pairs), VelmoraError);
  }
  EXPECT_NO_THROW(check_text_pairs({{"a", "x\vy"}, {"b", ""}}));
}

}  // namespace
}  // namespace velmora::text
