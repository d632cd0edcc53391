// text_run_formatting_test.cpp - run formatting edits: run numbering, a:rPr rewriting and creation, child placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

#include "error.h"
#include "text/run_formatting.h"
#include "text_edit_cases.h"

namespace velmora::text {
namespace {

using namespace testing_support;

/// A paragraph of a text body holding `runs`.
std::string slide(const std::string& runs) {
  // The run edits take no shape or paragraph number; runs are numbered across the whole slide.
  return "<p:sld><p:sp><p:txBody><a:bodyPr/><a:p>" + runs + "</a:p></p:txBody></p:sp></p:sld>";
}

class RunEditTest : public testing::TestWithParam<EditCase> {};

// As with the paragraph edits, the count tracks the members applied to a found run:
// RemovalOfAbsentChangesNothing removes nothing and still reports 1.
TEST_P(RunEditTest, RewritesOnlyTheTargetRunProperties) {
  const SlideXmlEdit result = GetParam().edit(slide(GetParam().before));
  EXPECT_EQ(result.xml, slide(GetParam().after));
  EXPECT_EQ(result.count, GetParam().count);
}

// A nullopt value removes the attribute; a value sets it in place or appends it.
Edit attribute(uint64_t run, std::string_view key, std::optional<std::string_view> value) {
  return [=](std::string_view xml) { return set_text_run_optional_attribute_at_index_in_slide(xml, run, key, value); };
}

// A nullopt name removes a:latin together with its content.
Edit font(uint64_t run, std::optional<std::string_view> name) {
  return [=](std::string_view xml) { return set_text_run_font_name_at_index_in_slide(xml, run, name); };
}

// Entries pair a run number with a patch; numbers may repeat, come in any order, or name runs that
// do not exist.
Edit formatting(std::vector<std::pair<uint64_t, TextRunFormattingPatch>> entries) {
  return [=](std::string_view xml) { return set_text_run_formatting_batch_in_slide(xml, entries); };
}

const std::string kRun = "<a:r><a:t>x</a:t></a:r>";
const std::string kFill = "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>";

// A new attribute is appended after the existing ones, and a new a:rPr goes first in the run,
// before a:t. Any call on an existing run creates a:rPr even when it only removes, as
// NewRPrWithoutAttributeForRemoval shows.
INSTANTIATE_TEST_SUITE_P(
    SingleAttribute, RunEditTest,
    testing::Values(
        EditCase{"AppendedAfterLang", "<a:r><a:rPr lang=\"en-US\"/><a:t>x</a:t></a:r>", attribute(0, "b", "1"),
                "<a:r><a:rPr lang=\"en-US\" b=\"1\"/><a:t>x</a:t></a:r>", 1},
        EditCase{"RemovalOfAbsentChangesNothing", "<a:r><a:rPr lang=\"en-US\"/><a:t>x</a:t></a:r>",
                attribute(0, "b", std::nullopt), "<a:r><a:rPr lang=\"en-US\"/><a:t>x</a:t></a:r>", 1},
        EditCase{"NewRPrBeforeText", kRun, attribute(0, "b", "1"), "<a:r><a:rPr b=\"1\"/><a:t>x</a:t></a:r>", 1},
        EditCase{"NewRPrWithoutAttributeForRemoval", kRun, attribute(0, "i", std::nullopt),
                "<a:r><a:rPr/><a:t>x</a:t></a:r>", 1},
        EditCase{"RunWithoutChildren", "<a:r></a:r>", attribute(0, "u", "sng"), "<a:r><a:rPr u=\"sng\"/></a:r>", 1},
        // Replaced in place; other attributes keep their place and quotes; children stay.
        EditCase{"ReplacedInPlace", "<a:r><a:rPr b='0' lang='de'>" + kFill + "</a:rPr><a:t>x</a:t></a:r>",
                attribute(0, "b", "1"),
                "<a:r><a:rPr b=\"1\" lang='de'>" + kFill + "</a:rPr><a:t>x</a:t></a:r>", 1},
        EditCase{"Removed", "<a:r><a:rPr sz=\"1200\" b=\"1\"/><a:t>x</a:t></a:r>", attribute(0, "sz", std::nullopt),
                "<a:r><a:rPr b=\"1\"/><a:t>x</a:t></a:r>", 1},
        // Empty-element runs are not numbered: run 1 is the third run tag.
        EditCase{"EmptyRunsAreNotNumbered", kRun + "<a:r/>" + kRun, attribute(1, "b", "1"),
                kRun + "<a:r/><a:r><a:rPr b=\"1\"/><a:t>x</a:t></a:r>", 1},
        EditCase{"IndexBeyondTheRuns", kRun + kRun, attribute(2, "b", "1"), kRun + kRun, 0}),
    case_name);

// An emptied self-closing a:rPr is opened while keeping its space before the closing bracket. The
// typeface is escaped as &amp; and &quot;. A removal on a run without a:rPr still creates an empty
// one.
INSTANTIATE_TEST_SUITE_P(
    FontName, RunEditTest,
    testing::Values(
        // The new a:latin goes after the fill and before a:ea; the old one is gone.
        EditCase{"PlacedBySchemaOrder",
                "<a:r><a:rPr b=\"1\">" + kFill + "<a:latin typeface=\"Old\"/><a:ea typeface=\"E\"/></a:rPr></a:r>",
                font(0, "New"),
                "<a:r><a:rPr b=\"1\">" + kFill + "<a:latin typeface=\"New\"/><a:ea typeface=\"E\"/></a:rPr></a:r>", 1},
        EditCase{"RemovedWithItsContent",
                "<a:r><a:rPr><a:latin typeface=\"Old\"><a:extLst/></a:latin><a:cs typeface=\"C\"/></a:rPr></a:r>",
                font(0, std::nullopt), "<a:r><a:rPr><a:cs typeface=\"C\"/></a:rPr></a:r>", 1},
        EditCase{"EmptyRPrOpened", "<a:r><a:rPr lang=\"en\" /><a:t>x</a:t></a:r>", font(0, "A&B \"C\""),
                "<a:r><a:rPr lang=\"en\" ><a:latin typeface=\"A&amp;B &quot;C&quot;\"/></a:rPr><a:t>x</a:t></a:r>", 1},
        EditCase{"EmptyRPrWithoutName", "<a:r><a:rPr lang=\"en\" /><a:t>x</a:t></a:r>", font(0, std::nullopt),
                "<a:r><a:rPr lang=\"en\" /><a:t>x</a:t></a:r>", 1},
        EditCase{"NewRPr", kRun, font(0, "Arial"),
                "<a:r><a:rPr><a:latin typeface=\"Arial\"/></a:rPr><a:t>x</a:t></a:r>", 1},
        EditCase{"NewEmptyRPr", kRun, font(0, std::nullopt), "<a:r><a:rPr/><a:t>x</a:t></a:r>", 1}),
    case_name);

// Size 152400 EMU becomes sz 1200 (152400 / 127), and an underline of false is written as "none".
// Clearing the colour removes any fill kind, gradients included. Entries for one run merge member
// by member with the later one winning, so EntriesForOneRunMerge counts 2 for b and i. Entries for
// missing runs, such as 7, are ignored and not counted.
INSTANTIATE_TEST_SUITE_P(
    Formatting, RunEditTest,
    testing::Values(
        EditCase{"ColourAndNameOnNewRPr", kRun,
                formatting({{0, {.name = set<std::string>("Arial"), .color = set<std::string>("FF0000")}}}),
                "<a:r><a:rPr>" + kFill + "<a:latin typeface=\"Arial\"/></a:rPr><a:t>x</a:t></a:r>", 2},
        EditCase{"AttributesInOrder", kRun,
                formatting({{0, {.bold = set(true), .italic = set(false), .underline = set(false),
                                 .size = set<int64_t>(152400)}}}),
                "<a:r><a:rPr b=\"1\" i=\"0\" u=\"none\" sz=\"1200\"/><a:t>x</a:t></a:r>", 4},
        EditCase{"UnderlineTrueIsSingle", kRun, formatting({{0, {.underline = set(true)}}}),
                "<a:r><a:rPr u=\"sng\"/><a:t>x</a:t></a:r>", 1},
        EditCase{"ClearedMembersAddNothing", kRun,
                formatting({{0, {.bold = cleared<bool>(), .name = cleared<std::string>(),
                                 .color = cleared<std::string>()}}}),
                "<a:r><a:rPr/><a:t>x</a:t></a:r>", 3},
        EditCase{"ClearedColourRemovesAGradient",
                "<a:r><a:rPr><a:gradFill><a:gsLst/></a:gradFill><a:latin typeface=\"L\"/></a:rPr></a:r>",
                formatting({{0, {.color = cleared<std::string>()}}}),
                "<a:r><a:rPr><a:latin typeface=\"L\"/></a:rPr></a:r>", 1},
        // The new fill takes the place of the old one: after a:ln, before a:latin.
        EditCase{"ColourReplacesTheFillInPlace",
                "<a:r><a:rPr><a:ln/><a:noFill/><a:latin typeface=\"L\"/></a:rPr></a:r>",
                formatting({{0, {.color = set<std::string>("00ff00")}}}),
                "<a:r><a:rPr><a:ln/><a:solidFill><a:srgbClr val=\"00ff00\"/></a:solidFill><a:latin "
                "typeface=\"L\"/></a:rPr></a:r>",
                1},
        EditCase{"EmptyRPrOpenedForChildren", "<a:r><a:rPr b=\"1\"/></a:r>",
                formatting({{0, {.bold = cleared<bool>(), .color = set<std::string>("FF0000")}}}),
                "<a:r><a:rPr>" + kFill + "</a:rPr></a:r>", 2},
        EditCase{"EntriesForOneRunMerge", kRun,
                formatting({{0, {.bold = set(true)}}, {0, {.italic = set(true)}}, {0, {.bold = set(false)}}}),
                "<a:r><a:rPr b=\"0\" i=\"1\"/><a:t>x</a:t></a:r>", 2},
        EditCase{"SeveralRunsInAnyOrder", kRun + kRun + kRun,
                formatting({{2, {.bold = set(true)}}, {0, {.italic = set(true)}}, {7, {.bold = set(true)}}}),
                "<a:r><a:rPr i=\"1\"/><a:t>x</a:t></a:r>" + kRun + "<a:r><a:rPr b=\"1\"/><a:t>x</a:t></a:r>", 2},
        // A patch that changes nothing leaves its run as it is.
        EditCase{"NothingToChange", kRun, formatting({{0, {}}}), kRun, 0}),
    case_name);

// The run that is not edited keeps its spaced attributes, the character reference and CDATA. The
// unknown entity, the processing instruction and the CRLF after the declaration all come back
// unchanged.
TEST(RunFormatting, UntouchedEventsAreWrittenBackAsRead) {
  const std::string input =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone='yes'?>\r\n<!-- c --><p:sld  xmlns:a = 'x'>"
      "<a:r ><a:rPr\n lang = 'en' ><a:latin typeface=\"&#65;&amp;\"/></a:rPr><a:t>a &lt; b<![CDATA[<x>]]></a:t></a:r>"
      "<a:r><a:t xml:space=\"preserve\"> &unknown; </a:t></a:r><?pi data?></p:sld >\n";
  // An edit of a run that does not exist, and one of the second run.
  EXPECT_EQ(set_text_run_formatting_batch_in_slide(input, {{5, {.bold = set(true)}}}).xml, input);
  // Only two runs exist, so run 9 is not found.
  EXPECT_EQ(set_text_run_font_name_at_index_in_slide(input, 9, "X").xml, input);
  std::string expected = input;
  // The 5 replaced characters are the second run's "<a:r>" start tag, followed by the new a:rPr.
  expected.replace(expected.find("<a:r><a:t xml"), 5, "<a:r><a:rPr b=\"1\"/>");
  EXPECT_EQ(set_text_run_optional_attribute_at_index_in_slide(input, 1, "b", "1").xml, expected);
}

TEST(RunFormatting, MalformedSlideIsAnXmlError) {
  // The first slide closes a:r while a:t is still open; the second ends with elements left open.
  for (const std::string xml : {"<p:sld><a:r><a:t>x</a:r></p:sld>", "<p:sld><a:r><a:rPr>"}) {
    expect_xml_error([&] { set_text_run_optional_attribute_at_index_in_slide(xml, 0, "b", "1"); });
  }
}

// The values are refused before any run is looked up: the colour is refused even though run 3 does
// not exist. U+000B is refused in an attribute, although appended paragraph text turns it into a
// line break.
TEST(RunFormatting, RefusesValuesThatWouldBreakTheSchema) {
  const std::string xml = slide(kRun);
  EXPECT_EQ(refusal([&] { set_text_run_formatting_batch_in_slide(xml, {{0, {.size = set<int64_t>(200)}}}); }),
            "size 200 is not accepted: a font size must be 12700..50800126 EMU (1 to 4000 points)");
  EXPECT_EQ(refusal([&] { set_text_run_formatting_batch_in_slide(xml, {{3, {.color = set<std::string>("red")}}}); }),
            "color \"red\" is not accepted: expected six hexadecimal digits of an RGB colour, such as FF0000");
  EXPECT_EQ(refusal([&] { set_text_run_font_name_at_index_in_slide(xml, 0, "A\x1F"); }),
            "name holds U+001F, a character XML cannot carry");
  EXPECT_EQ(refusal([&] { set_text_run_optional_attribute_at_index_in_slide(xml, 0, "lang", "a\vb"); }),
            "lang holds U+000B, a character XML cannot carry");
}

// Each entry is looked up by run number as the slide streams past, so a batch
// as large as the slide costs one pass, not one pass per entry.
TEST(RunFormatting, LargeBatchIsOnePass) {
  // Speed is measured in bench/; here only the growth: four times the runs and entries may take four times
  // as long (ten, for noise), where a scan of the entries per run would take sixteen.
  constexpr uint64_t kRuns = 50000;
  // Returns the fastest of two timed passes over `count` runs, which damps scheduling noise.
  auto best_time = [](uint64_t count) {
    std::string runs;
    std::vector<std::pair<uint64_t, TextRunFormattingPatch>> entries;
    for (uint64_t i = 0; i < count; ++i) {
      runs += kRun;
      // Entries are listed from the last run to the first, so the batch is not in slide order;
      // 254000 EMU becomes sz 2000.
      entries.emplace_back(count - 1 - i, TextRunFormattingPatch{.bold = set(true), .size = set<int64_t>(254000)});
    }
    std::string expected;
    for (uint64_t i = 0; i < count; ++i) expected += "<a:r><a:rPr b=\"1\" sz=\"2000\"/><a:t>x</a:t></a:r>";
    std::chrono::steady_clock::duration best = std::chrono::hours(1);
    for (int run = 0; run < 2; ++run) {
      const auto started = std::chrono::steady_clock::now();
      const SlideXmlEdit result = set_text_run_formatting_batch_in_slide(slide(runs), entries);
      best = std::min(best, std::chrono::steady_clock::now() - started);
      // Two members are applied to every run, so the count is twice the number of runs.
      EXPECT_EQ(result.count, 2 * count);
      EXPECT_EQ(result.xml, slide(expected));
    }
    return best;
  };
  const auto small = best_time(kRuns / 4);
  const auto large = best_time(kRuns);
  // The 50 ms is added to absorb timing jitter when the smaller pass is very short.
  EXPECT_LT(large, 10 * small + std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace velmora::text
