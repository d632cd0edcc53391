// text_edits_test.cpp - text replacement in slide XML: text nodes, shape text, paragraph text, run text.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "error.h"
#include "text/text_edits.h"

namespace velmora::text {
namespace {

using Edit = std::function<SlideXmlEdit(std::string_view)>;

Edit replacing(std::string search, std::string replacement) {
  return [=](std::string_view xml) { return replace_text_nodes(xml, search, replacement); };
}
Edit shape_text(uint64_t shape, std::string replacement) {
  return [=](std::string_view xml) { return set_shape_text_at_index_in_slide(xml, shape, replacement); };
}
Edit paragraph_text(uint64_t shape, uint64_t paragraph, std::string replacement) {
  return [=](std::string_view xml) {
    return set_shape_paragraph_text_at_index_in_slide(xml, shape, paragraph, replacement);
  };
}
Edit run_text(uint64_t run, std::string replacement) {
  return [=](std::string_view xml) { return replace_text_run_at_index_in_slide(xml, run, replacement); };
}

std::string sp(std::string_view body) { return "<p:sp><p:nvSpPr/><p:txBody>" + std::string(body) + "</p:txBody></p:sp>"; }

struct EditCase {
  const char* label;
  std::string xml;
  Edit edit;
  std::string expected;
  uint64_t count;
};

class EditTest : public testing::TestWithParam<EditCase> {};

TEST_P(EditTest, WritesTheExpectedXml) {
  const SlideXmlEdit edit = GetParam().edit(GetParam().xml);
  EXPECT_EQ(edit.xml, GetParam().expected);
  EXPECT_EQ(edit.count, GetParam().count);
}

std::string label(const testing::TestParamInfo<EditCase>& info) { return info.param.label; }

const std::string kRunWithBold = R"(<a:r><a:rPr b="1"/><a:t>x cat y</a:t></a:r>)";

INSTANTIATE_TEST_SUITE_P(
    TextNodes, EditTest,
    testing::Values(
        EditCase{"NonOverlappingLeftToRight", "<a:t>catalog cat</a:t><a:t>aaa</a:t>", replacing("cat", "dog"),
                 "<a:t>dogalog dog</a:t><a:t>aaa</a:t>", 2},
        EditCase{"AaInAaa", "<a:t>aaa</a:t>", replacing("aa", "X"), "<a:t>Xa</a:t>", 1},
        EditCase{"CaseSensitive", "<a:t>cat</a:t>", replacing("Cat", "dog"), "<a:t>cat</a:t>", 0},
        // References split the character data; the search never spans them.
        EditCase{"AcrossAReference", "<a:t>Tom &amp; Jerry</a:t>", replacing("Tom & Jerry", "x"),
                 "<a:t>Tom &amp; Jerry</a:t>", 0},
        EditCase{"BesideAReference", "<a:t>Tom &amp; Jerry</a:t>", replacing("Tom", "<Tim>"),
                 "<a:t>&lt;Tim&gt; &amp; Jerry</a:t>", 1},
        EditCase{"OnlyInsideTextElements", R"(<p:cNvPr name="cat"/><a:x>cat</a:x><a:t>cat<!--cat--></a:t>)",
                 replacing("cat", "dog"), R"(<p:cNvPr name="cat"/><a:x>cat</a:x><a:t>dog<!--cat--></a:t>)", 1},
        // A segment with a match is written escaped as a whole, the text kept from the part included.
        EditCase{"WholeSegmentEscaped", "<a:t>it's a \"cat\" > dog</a:t>", replacing("cat", "lion"),
                 "<a:t>it&apos;s a &quot;lion&quot; &gt; dog</a:t>", 1},
        // Read text and new text never join into "]]>"; nothing is escaped twice.
        EditCase{"NoCdataCloseFromTheJoin", "<a:t>]]cat></a:t><a:t>]]cat&gt;</a:t>", replacing("cat", ""),
                 "<a:t>]]&gt;</a:t><a:t>]]&gt;</a:t>", 2},
        EditCase{"SegmentWithoutMatchAsRead", "<a:t>a>b 'c'</a:t><a:t>cat</a:t>", replacing("cat", "d"),
                 "<a:t>a>b 'c'</a:t><a:t>d</a:t>", 1},
        // The part's line ends are searched and written as a reader sees them; a
        // carriage return of the caller's is written as a reference so it reads back.
        EditCase{"LineEndsAsRead", "<a:t>a\r\ncat\rb</a:t>", replacing("a\ncat", "x\r\ny\t"),
                 "<a:t>x&#13;\ny\t\nb</a:t>", 1},
        EditCase{"LineEndsOfASegmentWithAMatch", "<a:t>a\r\ncat\rb</a:t><a:t>c\r\n</a:t>", replacing("cat", "dog"),
                 "<a:t>a\ndog\nb</a:t><a:t>c\r\n</a:t>", 1},
        // A line break leaves the run and goes on in a new one formatted like it.
        EditCase{"LineBreakSplitsTheRun", kRunWithBold, replacing("cat", "a\vb"),
                 R"(<a:r><a:rPr b="1"/><a:t>x a</a:t></a:r><a:br/><a:r><a:rPr b="1"/><a:t>b y</a:t></a:r>)", 1}),
    label);

INSTANTIATE_TEST_SUITE_P(
    ShapeText, EditTest,
    testing::Values(
        EditCase{"KeepsBodyPropertiesReplacesParagraphs",
                 sp(R"(<a:bodyPr wrap="none"/><a:lstStyle/><a:p><a:pPr algn="ctr"/><a:r><a:t>old</a:t></a:r></a:p><a:p/>)"),
                 shape_text(0, "one\ntwo"),
                 sp(R"(<a:bodyPr wrap="none"/><a:lstStyle/><a:p><a:r><a:t>one</a:t></a:r></a:p>)"
                    "<a:p><a:r><a:t>two</a:t></a:r></a:p>"),
                 2},
        EditCase{"BodyWithoutParagraphsCountsOne", sp("<a:bodyPr/>"), shape_text(0, "x"),
                 sp("<a:bodyPr/><a:p><a:r><a:t>x</a:t></a:r></a:p>"), 1},
        // Shapes are counted by their "sp" start tags anywhere, groups and both
        // branches of alternate content included; spPr and spTree are not shapes.
        EditCase{"CountsShapesInsideGroups",
                 "<p:spTree><p:spPr/>" + sp("<a:p/>") + "<mc:AlternateContent><mc:Choice>" + sp("<a:p/>") +
                     "</mc:Choice></mc:AlternateContent><p:grpSp>" + sp("<a:p/>") + "</p:grpSp></p:spTree>",
                 shape_text(2, "g"),
                 "<p:spTree><p:spPr/>" + sp("<a:p/>") + "<mc:AlternateContent><mc:Choice>" + sp("<a:p/>") +
                     "</mc:Choice></mc:AlternateContent><p:grpSp>" + sp("<a:p><a:r><a:t>g</a:t></a:r></a:p>") +
                     "</p:grpSp></p:spTree>",
                 1},
        EditCase{"EmptyBodyElementUnchanged", "<p:sp><p:txBody/></p:sp>", shape_text(0, "x"),
                 "<p:sp><p:txBody/></p:sp>", 0},
        EditCase{"LineBreakInANewParagraph", sp("<a:bodyPr/><a:p/>"), shape_text(0, "a\vb"),
                 sp("<a:bodyPr/><a:p><a:r><a:t>a</a:t></a:r><a:br/><a:r><a:t>b</a:t></a:r></a:p>"), 1}),
    label);

INSTANTIATE_TEST_SUITE_P(
    ParagraphText, EditTest,
    testing::Values(
        // The first character data takes the replacement; the runs and their properties stay.
        EditCase{"FirstRunTakesTheTextOthersEmptied",
                 sp(R"(<a:p><a:r><a:t>zero</a:t></a:r></a:p><a:p><a:r><a:rPr i="1"/><a:t>one</a:t></a:r>)"
                    "<a:r><a:t>two</a:t></a:r><a:r><a:t>three</a:t></a:r></a:p>"),
                 paragraph_text(0, 1, "new & <b>"),
                 sp(R"(<a:p><a:r><a:t>zero</a:t></a:r></a:p><a:p><a:r><a:rPr i="1"/><a:t>new &amp; &lt;b&gt;</a:t></a:r>)"
                    "<a:r><a:t></a:t></a:r><a:r><a:t></a:t></a:r></a:p>"),
                 3},
        // References among the old text go with it, so the paragraph holds exactly the replacement.
        EditCase{"ReferencesDropped", sp("<a:p><a:r><a:t>&lt;Tom &amp; Jerry&#x21;</a:t></a:r></a:p>"),
                 paragraph_text(0, 0, "x"), sp("<a:p><a:r><a:t>x</a:t></a:r></a:p>"), 2},
        // A paragraph without character data is written back as read.
        EditCase{"OnlyAReferenceUnchanged", sp("<a:p><a:r><a:t>&amp;</a:t></a:r><a:r><a:t/></a:r></a:p>"),
                 paragraph_text(0, 0, "x"), sp("<a:p><a:r><a:t>&amp;</a:t></a:r><a:r><a:t/></a:r></a:p>"), 0},
        // An empty-element paragraph is not counted.
        EditCase{"EmptyParagraphNotCounted", sp("<a:p/><a:p><a:r><a:t>a</a:t></a:r></a:p>"),
                 paragraph_text(0, 0, "b"), sp("<a:p/><a:p><a:r><a:t>b</a:t></a:r></a:p>"), 1},
        EditCase{"LineBreakSplitsTheRun", sp("<a:p>" + kRunWithBold + "</a:p>"), paragraph_text(0, 0, "1\v2"),
                 sp(R"(<a:p><a:r><a:rPr b="1"/><a:t>1</a:t></a:r><a:br/><a:r><a:rPr b="1"/><a:t>2</a:t></a:r></a:p>)"),
                 1}),
    label);

INSTANTIATE_TEST_SUITE_P(
    RunText, EditTest,
    testing::Values(
        EditCase{"KeepsRunProperties", kRunWithBold + "<a:r><a:t>b</a:t></a:r>", run_text(0, "new"),
                 R"(<a:r><a:rPr b="1"/><a:t>new</a:t></a:r><a:r><a:t>b</a:t></a:r>)", 1},
        // Empty-element runs are numbered too, and gain a text element named after the run.
        EditCase{"EmptyRunGainsText", "<a:r/><x:r attr='1'/>", run_text(1, "<"),
                 "<a:r/><x:r attr='1'><x:t>&lt;</x:t></x:r>", 1},
        // The tokenizer reads "<a:r//>" as an empty run too; it opens as "<a:r>".
        EditCase{"EmptyRunWithTwoSlashesGainsText", "<a:r//>", run_text(0, "x"), "<a:r><a:t>x</a:t></a:r>", 1},
        EditCase{"RunWithoutTextGainsIt", R"(<a:r><a:rPr lang="en"><a:latin typeface="A"/></a:rPr></a:r>)",
                 run_text(0, "x\vy"),
                 R"(<a:r><a:rPr lang="en"><a:latin typeface="A"/></a:rPr><a:t>x</a:t></a:r><a:br/>)"
                 R"(<a:r><a:rPr lang="en"><a:latin typeface="A"/></a:rPr><a:t>y</a:t></a:r>)",
                 1},
        EditCase{"EmptyTextElementFilled", "<a:r><a:t/><a:t>kept</a:t></a:r>", run_text(0, "x"),
                 "<a:r><a:t>x</a:t><a:t>kept</a:t></a:r>", 1},
        EditCase{"OldTextOfTheFirstTextElementDropped", "<a:r><a:t>a&amp;<![CDATA[b]]></a:t><a:t>kept</a:t></a:r>",
                 run_text(0, "x"), "<a:r><a:t>x</a:t><a:t>kept</a:t></a:r>", 1}),
    label);

// An edit whose target does not exist gives the slide back byte for byte,
// whatever it holds: declarations, comments, CDATA, references, odd spacing.
TEST(TextEditsTest, MissingTargetsLeaveTheSlideIdentical) {
  const std::string slide =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<!-- c --><p:sld xmlns:a='a'>"
      + sp("<a:bodyPr  /><a:p ><a:r><a:t>x &amp;<![CDATA[<y>]]></a:t ></a:r></a:p>") + "<?pi x?></p:sld>";
  for (const Edit& edit : {replacing("absent", "x"), replacing("", "x"), shape_text(1, "x"), paragraph_text(0, 1, "x"),
                           paragraph_text(1, 0, "x"), run_text(1, "x")}) {
    const SlideXmlEdit result = edit(slide);
    EXPECT_EQ(result.xml, slide);
    EXPECT_EQ(result.count, 0u);
  }
}

// A malformed slide fails each edit with the reader's error, a search found
// nowhere in it included, and a text element's bytes that are not UTF-8 fail
// the search.
TEST(TextEditsTest, MalformedSlidesFail) {
  const std::string broken = sp("<a:p><a:r><a:t>cat</a:r></a:p>");
  for (const Edit& edit : {replacing("cat", "x"), replacing("dog", "x"), shape_text(0, "x"), paragraph_text(0, 0, "x"),
                           run_text(0, "x")}) {
    try {
      edit(broken);
      ADD_FAILURE() << "no error";
    } catch (const VelmoraError& error) {
      EXPECT_EQ(error.kind(), ErrorKind::Xml) << error.detail();
    }
  }
  try {
    replace_text_nodes("<a:t>ca\xff</a:t>", "cat", "x");
    ADD_FAILURE() << "no error";
  } catch (const VelmoraError& error) {
    EXPECT_EQ(error.kind(), ErrorKind::XmlTextDecode);
  }
}

// A line break cannot be written into a text element that is not a run's
// own, such as a field's.
TEST(TextEditsTest, LineBreakOutsideARunIsRefused) {
  const std::string field = R"(<a:p><a:fld id="1" type="slidenum"><a:t>cat</a:t></a:fld></a:p>)";
  for (const Edit& edit : {replacing("cat", "a\vb"), paragraph_text(0, 0, "a\vb")}) {
    try {
      edit(sp(field));
      ADD_FAILURE() << "no error";
    } catch (const VelmoraError& error) {
      EXPECT_EQ(error.kind(), ErrorKind::InvalidInput);
    }
  }
  EXPECT_EQ(replace_text_nodes(sp(field), "cat", "dog").xml, sp(R"(<a:p><a:fld id="1" type="slidenum"><a:t>dog</a:t></a:fld></a:p>)"));
}

}  // namespace
}  // namespace velmora::text
