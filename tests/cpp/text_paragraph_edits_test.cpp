// text_paragraph_edits_test.cpp - paragraph, paragraph font and text frame properties, appended text and
// line breaks; and that the properties written by the text edits validate against the schema.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <unistd.h>

#include "error.h"
#include "text/paragraph_edits.h"
#include "text/run_formatting.h"
#include "text_edit_cases.h"

namespace velmora::text {
namespace {

using namespace testing_support;

/// A slide holding a text-less shape, then a shape whose text body is `body`.
std::string slide(const std::string& body) {
  // Both the input and the expected body are wrapped by this same function, so an edit that
  // touched the text-less first shape or lost the group wrapper fails the whole-string comparison.
  return "<p:sld><p:spTree><p:sp><p:spPr/></p:sp><p:grpSp><p:sp><p:txBody>" + body +
         "</p:txBody></p:sp></p:grpSp></p:spTree></p:sld>";
}

// Each EditCase gives a case name, the text body before the edit, the edit, the body expected
// after it, and the count the edit should report.
class ParagraphEditTest : public testing::TestWithParam<EditCase> {};

TEST_P(ParagraphEditTest, ChangesOnlyTheTarget) {
  // The count tracks the patch members applied to a found target, not the bytes that changed:
  // ClearOnNewPPr clears an element that is not there and still reports 1, while a missing
  // paragraph reports 0.
  const SlideXmlEdit result = GetParam().edit(slide(GetParam().before));
  EXPECT_EQ(result.xml, slide(GetParam().after));
  EXPECT_EQ(result.count, GetParam().count);
}

// Shape 1 is the second "sp" start tag, inside the group.
Edit properties(ParagraphPropertiesPatch patch, uint64_t paragraph = 0) {
  // The patch and paragraph number are captured by copy, so the returned Edit holds its own values
  // after this helper returns; the same holds for the helpers below.
  return [=](std::string_view xml) { return set_shape_paragraph_properties_in_slide(xml, 1, paragraph, patch); };
}
Edit font(ParagraphFontPatch patch, uint64_t paragraph = 0) {
  return [=](std::string_view xml) { return set_shape_paragraph_font_properties_in_slide(xml, 1, paragraph, patch); };
}
Edit frame(TextFramePropertiesPatch patch) {
  return [=](std::string_view xml) { return set_text_frame_properties_in_slide(xml, 1, patch); };
}
Edit append_paragraph(std::string text) {
  return [=](std::string_view xml) { return append_shape_paragraph_text_in_slide(xml, 1, text); };
}
Edit append_run(std::string text, uint64_t paragraph = 0) {
  return [=](std::string_view xml) { return append_shape_text_run_in_slide(xml, 1, paragraph, text); };
}
// The slot is a position among the paragraph's runs: 0 is before the first run and n is after the
// last of n runs.
Edit line_break(uint64_t slot, uint64_t paragraph = 0) {
  return [=](std::string_view xml) { return insert_shape_paragraph_line_break_in_slide(xml, 1, paragraph, slot); };
}

// Despite the name, the argument is in EMU; the writer emits a:spcPts in hundredths of a point,
// which is 127 EMU each, so 152400 becomes 1200, 12700 becomes 100 and 63 becomes 0.
ParagraphSpacingValue points(int64_t emu) { return {ParagraphSpacingValue::Kind::Emu, emu, 0}; }
// A multiple is written as a:spcPct times 100000: 1 becomes 100000 and 1.5 becomes 150000.
ParagraphSpacingValue multiple(double value) { return {ParagraphSpacingValue::Kind::Multiple, 0, value}; }
// A default-constructed value clears its element: in ClearRemoves it drops the existing a:lnSpc
// and leaves the rest of a:pPr.
const ParagraphSpacingValue kClear{};

// Each slot is optional in the order line, before, after; an empty slot leaves that spacing
// element as it is.
ParagraphPropertiesPatch spacing(std::optional<ParagraphSpacingValue> line, std::optional<ParagraphSpacingValue> before,
                                 std::optional<ParagraphSpacingValue> after) {
  return {.spacing = {line, before, after}};
}

const std::string kRun = "<a:r><a:t>x</a:t></a:r>";
// An existing line spacing of 0.9 times the line height, by the same factor as multiple().
const std::string kLnSpc = "<a:lnSpc><a:spcPct val=\"90000\"/></a:lnSpc>";

// Paragraph numbering for these edits skips empty-element paragraphs: in AlignmentAndLevel,
// paragraph 0 is the second a:p, not the leading <a:p/>. Level 0 removes an existing lvl and
// writes nothing on a new a:pPr. SpaceAfterFollowsLineSpacing shows that a:spcAft goes after
// a:lnSpc and before a:buNone, and ReplacedInPlace that an a:spcPct inside a:spcBef is swapped for
// a:spcPts.
INSTANTIATE_TEST_SUITE_P(
    ParagraphProperties, ParagraphEditTest,
    testing::Values(
        EditCase{"AlignmentOnNewPPr", "<a:p>" + kRun + "</a:p>", properties({.alignment = set<std::string>("ctr")}),
                 "<a:p><a:pPr algn=\"ctr\"/>" + kRun + "</a:p>", 1},
        EditCase{"LevelZeroRemovesLvl", "<a:p><a:pPr lvl=\"2\" algn='l'/></a:p>", properties({.level = 0}),
                 "<a:p><a:pPr algn='l'/></a:p>", 1},
        EditCase{"LevelZeroWritesNone", "<a:p></a:p>", properties({.level = 0}), "<a:p><a:pPr/></a:p>", 1},
        EditCase{"AlignmentAndLevel", "<a:p/><a:p>" + kRun + "</a:p>",
                 properties({.alignment = set<std::string>("r"), .level = 3}),
                 "<a:p/><a:p><a:pPr algn=\"r\" lvl=\"3\"/>" + kRun + "</a:p>", 2},
        EditCase{"PointSpacing", "<a:p></a:p>", properties(spacing({}, points(152400), {})),
                 "<a:p><a:pPr><a:spcBef><a:spcPts val=\"1200\"/></a:spcBef></a:pPr></a:p>", 1},
        EditCase{"MultipleSpacing", "<a:p></a:p>", properties(spacing(multiple(1), {}, multiple(1.5))),
                 "<a:p><a:pPr><a:lnSpc><a:spcPct val=\"100000\"/></a:lnSpc><a:spcAft><a:spcPct "
                 "val=\"150000\"/></a:spcAft></a:pPr></a:p>",
                 2},
        EditCase{"SpaceAfterFollowsLineSpacing", "<a:p><a:pPr>" + kLnSpc + "<a:buNone/></a:pPr></a:p>",
                 properties(spacing({}, {}, points(12700))),
                 "<a:p><a:pPr>" + kLnSpc + "<a:spcAft><a:spcPts val=\"100\"/></a:spcAft><a:buNone/></a:pPr></a:p>", 1},
        EditCase{"ClearRemoves", "<a:p><a:pPr algn=\"l\">" + kLnSpc + "</a:pPr></a:p>",
                 properties(spacing(kClear, {}, {})), "<a:p><a:pPr algn=\"l\"></a:pPr></a:p>", 1},
        EditCase{"ClearOnNewPPr", "<a:p></a:p>", properties(spacing(kClear, {}, {})),
                 "<a:p><a:pPr></a:pPr></a:p>", 1},
        EditCase{"ReplacedInPlace", "<a:p><a:pPr>" + kLnSpc + "<a:spcBef><a:spcPct val=\"5\"/></a:spcBef></a:pPr></a:p>",
                 properties(spacing(points(254), points(0), {})),
                 "<a:p><a:pPr><a:lnSpc><a:spcPts val=\"2\"/></a:lnSpc><a:spcBef><a:spcPts "
                 "val=\"0\"/></a:spcBef></a:pPr></a:p>",
                 2},
        EditCase{"EmptyPPrOpened", "<a:p><a:pPr lvl=\"1\"/></a:p>", properties(spacing({}, {}, points(63))),
                 "<a:p><a:pPr lvl=\"1\"><a:spcAft><a:spcPts val=\"0\"/></a:spcAft></a:pPr></a:p>", 1},
        EditCase{"ParagraphNotFound", "<a:p></a:p>", properties({.level = 1}, 1), "<a:p></a:p>", 0},
        EditCase{"NothingToChange", "<a:p></a:p>", properties({}), "<a:p></a:p>", 0}),
    case_name);

const std::string kRedFill = "<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>";

// Font defaults go into a:defRPr inside a:pPr. A background fill type is written as a:noFill, and
// a colour overrides any fill type. AllPairs fills the patch by position, in member order bold,
// italic, underline, size, name, colour, fill type, language; 228600 EMU becomes sz 1800 (228600 /
// 127). Attributes come out b, i, u, sz, lang, with the fill before a:latin. In
// ExistingDefRPrRewritten, the a:gradFill is replaced by the solid colour, and the cleared bold
// still counts toward 3.
INSTANTIATE_TEST_SUITE_P(
    FontProperties, ParagraphEditTest,
    testing::Values(
        EditCase{"BackgroundFill", "<a:p>" + kRun + "</a:p>", font({.fill_type = set<std::string>("background")}),
                 "<a:p><a:pPr><a:defRPr><a:noFill/></a:defRPr></a:pPr>" + kRun + "</a:p>", 1},
        EditCase{"SolidFill", "<a:p></a:p>", font({.fill_type = set<std::string>("solid")}),
                 "<a:p><a:pPr><a:defRPr><a:solidFill/></a:defRPr></a:pPr></a:p>", 1},
        EditCase{"ColourWinsOverFillType", "<a:p></a:p>",
                 font({.color = set<std::string>("FF0000"), .fill_type = set<std::string>("background")}),
                 "<a:p><a:pPr><a:defRPr>" + kRedFill + "</a:defRPr></a:pPr></a:p>", 2},
        EditCase{"AllPairs", "<a:p></a:p>",
                 font({set(true), set(false), set(true), set<int64_t>(228600), set<std::string>("Arial"),
                       set<std::string>("FF0000"), set<std::string>("solid"), set<std::string>("en-GB")}),
                 "<a:p><a:pPr><a:defRPr b=\"1\" i=\"0\" u=\"sng\" sz=\"1800\" lang=\"en-GB\">" + kRedFill +
                     "<a:latin typeface=\"Arial\"/></a:defRPr></a:pPr></a:p>",
                 8},
        EditCase{"ExistingDefRPrRewritten",
                 "<a:p><a:pPr algn=\"l\"><a:defRPr lang=\"de\" b=\"1\"><a:gradFill/><a:latin typeface=\"Old\"/>"
                 "<a:ea typeface=\"E\"/></a:defRPr></a:pPr></a:p>",
                 font({.bold = cleared<bool>(), .name = set<std::string>("New"), .color = set<std::string>("00FF00")}),
                 "<a:p><a:pPr algn=\"l\"><a:defRPr lang=\"de\"><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>"
                 "<a:latin typeface=\"New\"/><a:ea typeface=\"E\"/></a:defRPr></a:pPr></a:p>",
                 3},
        EditCase{"EmptyDefRPrOpened", "<a:p><a:pPr><a:defRPr sz=\"1000\"/></a:pPr></a:p>",
                 font({.name = set<std::string>("N")}),
                 "<a:p><a:pPr><a:defRPr sz=\"1000\"><a:latin typeface=\"N\"/></a:defRPr></a:pPr></a:p>", 1},
        EditCase{"ClearedLanguageAndFill", "<a:p><a:pPr><a:defRPr lang=\"de\"><a:noFill/></a:defRPr></a:pPr></a:p>",
                 font({.fill_type = cleared<std::string>(), .language_id = cleared<std::string>()}),
                 "<a:p><a:pPr><a:defRPr></a:defRPr></a:pPr></a:p>", 2},
        EditCase{"NewDefRPrBeforeExtLst", "<a:p><a:pPr>" + kLnSpc + "<a:extLst/></a:pPr></a:p>",
                 font({.italic = set(true)}),
                 "<a:p><a:pPr>" + kLnSpc + "<a:defRPr i=\"1\"/><a:extLst/></a:pPr></a:p>", 1},
        EditCase{"EmptyPPrOpened", "<a:p><a:pPr lvl=\"1\"/></a:p>", font({.italic = set(true)}),
                 "<a:p><a:pPr lvl=\"1\"><a:defRPr i=\"1\"/></a:pPr></a:p>", 1}),
    case_name);

// Margins are written in sorted attribute-name order, lIns before tIns, after any existing
// attributes, and wrap is changed in place. The new autofit element replaces the old one where it
// stood. A new a:bodyPr goes before a:lstStyle, and a cleared member on it writes nothing yet
// still counts, giving NewBodyPr a count of 3.
INSTANTIATE_TEST_SUITE_P(
    TextFrame, ParagraphEditTest,
    testing::Values(
        EditCase{"MarginsInSortedOrder", "<a:bodyPr wrap=\"none\"/><a:p/>",
                 frame({.margins = {{"tIns", 45720}, {"lIns", 91440}}, .word_wrap = set<std::string>("square")}),
                 "<a:bodyPr wrap=\"square\" lIns=\"91440\" tIns=\"45720\"/><a:p/>", 3},
        EditCase{"AutoFitReplaced", "<a:bodyPr anchor=\"t\"><a:prstTxWarp prst=\"x\"/><a:spAutoFit/></a:bodyPr>",
                 frame({.vertical_anchor = cleared<std::string>(), .auto_size = set<std::string>("normAutofit")}),
                 "<a:bodyPr><a:prstTxWarp prst=\"x\"/><a:normAutofit/></a:bodyPr>", 2},
        EditCase{"AutoFitCleared", "<a:bodyPr><a:normAutofit fontScale=\"90000\"/><a:scene3d/></a:bodyPr>",
                 frame({.auto_size = cleared<std::string>()}), "<a:bodyPr><a:scene3d/></a:bodyPr>", 1},
        EditCase{"EmptyBodyPrOpened", "<a:bodyPr rtlCol=\"0\"/><a:p/>", frame({.auto_size = set<std::string>("spAutoFit")}),
                 "<a:bodyPr rtlCol=\"0\"><a:spAutoFit/></a:bodyPr><a:p/>", 1},
        EditCase{"NewBodyPr", "<a:lstStyle/><a:p/>",
                 frame({.margins = {{"bIns", 0}}, .word_wrap = cleared<std::string>(),
                        .auto_size = set<std::string>("noAutofit")}),
                 "<a:bodyPr bIns=\"0\"><a:noAutofit/></a:bodyPr><a:lstStyle/><a:p/>", 3}),
    case_name);

// A new paragraph is added after the last one and its text is escaped. Appended runs use the same
// paragraph numbering as the property edits, so in RunAtTheEnd paragraph 0 is the one after
// <a:p/>. A run goes before a:endParaRPr when there is one.
INSTANTIATE_TEST_SUITE_P(
    AppendedText, ParagraphEditTest,
    testing::Values(
        // One run: the line feed stays in it; a line break (U+000B) becomes a:br.
        EditCase{"Paragraph", "<a:bodyPr/><a:p/>", append_paragraph("a\nb\vc & d"),
                 "<a:bodyPr/><a:p/><a:p><a:r><a:t>a\nb</a:t></a:r><a:br/><a:r><a:t>c &amp; d</a:t></a:r></a:p>", 1},
        EditCase{"RunBeforeEndParaRPr", "<a:p>" + kRun + "<a:endParaRPr lang=\"en\"/></a:p>", append_run("<y>"),
                 "<a:p>" + kRun + "<a:r><a:t>&lt;y&gt;</a:t></a:r><a:endParaRPr lang=\"en\"/></a:p>", 1},
        EditCase{"RunAtTheEnd", "<a:p/><a:p><a:pPr/></a:p>", append_run("z"),
                 "<a:p/><a:p><a:pPr/><a:r><a:t>z</a:t></a:r></a:p>", 1},
        EditCase{"RunParagraphNotFound", "<a:p></a:p>", append_run("z", 1), "<a:p></a:p>", 0}),
    case_name);

const std::string kPPr = "<a:pPr algn=\"ctr\"/>";

// A break at slot 0 goes after a:pPr and before the first run, and a break at the last slot goes
// before a:endParaRPr. For slots, an empty-element <a:r/> counts as a run: in AfterTheLastRun,
// slot 2 lies after both runs.
INSTANTIATE_TEST_SUITE_P(
    LineBreak, ParagraphEditTest,
    testing::Values(
        EditCase{"BeforeTheFirstRun", "<a:p>" + kPPr + kRun + kRun + "</a:p>", line_break(0),
                 "<a:p>" + kPPr + "<a:br/>" + kRun + kRun + "</a:p>", 1},
        EditCase{"AfterTheLastRun", "<a:p>" + kPPr + kRun + "<a:r/></a:p>", line_break(2),
                 "<a:p>" + kPPr + kRun + "<a:r/><a:br/></a:p>", 1},
        EditCase{"BeforeEndParaRPr", "<a:p>" + kRun + "<a:endParaRPr/></a:p>", line_break(1),
                 "<a:p>" + kRun + "<a:br/><a:endParaRPr/></a:p>", 1},
        // Breaks and fields are not runs.
        EditCase{"BreaksAndFieldsAreNotRuns", "<a:p><a:br/><a:fld id=\"1\"/>" + kRun + "</a:p>", line_break(0),
                 "<a:p><a:br/><a:fld id=\"1\"/><a:br/>" + kRun + "</a:p>", 1},
        // Empty-element paragraphs are numbered here.
        EditCase{"EmptyParagraph", "<a:p/><a:p lang='x'/>", line_break(0, 1),
                 "<a:p/><a:p lang='x'><a:br/></a:p>", 1}),
    case_name);

// Runs the edit inside testing_support::refusal, which yields the text the edit is refused with.
std::string refusal(const Edit& edit, const std::string& xml) {
  return testing_support::refusal([&] { edit(xml); });
}

// Paragraph 0 has two runs, so its slots are 0 to 2. Paragraph 1 is an empty <a:p/> with no runs,
// so only slot 0 is valid there.
TEST(ParagraphEdits, RunSlotBeyondTheRunsIsRefused) {
  const std::string xml = slide("<a:p>" + kPPr + kRun + kRun + "</a:p><a:p/>");
  EXPECT_EQ(refusal(line_break(3), xml), "run slot out of range");
  EXPECT_EQ(refusal(line_break(1, 1), xml), "run slot out of range");
  EXPECT_EQ(line_break(3, 2)(xml).xml, xml);  // no such paragraph: not an error
}

// The slide is malformed, so each expected refusal shows that the value was rejected before any
// parsing; otherwise these calls would raise XML errors instead.
TEST(ParagraphEdits, ValuesAreCheckedBeforeTheSlideIsRead) {
  const std::string malformed = "<p:sld><p:sp><a:p></p:sld>";
  EXPECT_EQ(refusal(frame({.margins = {{"left", 1}}}), malformed), "unsupported text frame margin attribute: left");
  EXPECT_EQ(refusal(properties({.level = 9}), malformed), "level 9 is not accepted: an outline level must be 0..8");
  EXPECT_EQ(refusal(properties(spacing(multiple(-0.5), {}, {})), malformed),
            "line_spacing -0.5 is not accepted: a spacing multiple must be 0 to 132 (times the line height)");
  EXPECT_EQ(refusal(font({.size = set<int64_t>(-200)}), malformed),
            "size -200 is not accepted: a font size must be 12700..50800126 EMU (1 to 4000 points)");
  // The same U+0002 is refused for appended runs here, while U+000B in appended paragraph text
  // becomes a:br.
  EXPECT_EQ(refusal(append_run("a\x02"), malformed), "text holds U+0002, a character XML cannot carry");
  // An empty text frame patch returns the slide as it is, unread.
  EXPECT_EQ(frame({})(malformed).xml, malformed);
}

// The a:r is never closed. Every edit kind must raise an XML error for such a slide rather than
// return a partial rewrite.
TEST(ParagraphEdits, MalformedSlideIsAnXmlError) {
  const std::string malformed = slide("<a:p><a:r></a:p>");
  for (const Edit& edit : {properties({.level = 1}), font({.bold = set(true)}), append_paragraph("x"),
                           append_run("x"), line_break(0), frame({.word_wrap = set<std::string>("none")})}) {
    // Each call is expected to raise the XML error rather than return a result.
    expect_xml_error([&] { edit(malformed); });
  }
}

// The slide carries a declaration, a comment, spaces inside tags, an entity, CDATA and a trailing
// CRLF, and all of them must survive an edit that changes nothing. The second shape is an empty
// <p:sp/> with no text body.
TEST(ParagraphEdits, UntouchedSlideComesBackByteForByte) {
  const std::string xml =
      "<?xml version='1.0'?>\n<p:sld><!-- x --><p:sp ><p:txBody\n><a:bodyPr /><a:p ><a:pPr marL = '0'/>"
      "<a:r><a:t>a&amp;b<![CDATA[c]]></a:t></a:r></a:p></p:txBody></p:sp><p:sp/></p:sld>\r\n";
  // Shapes and paragraphs that do not exist; a shape without a text body.
  EXPECT_EQ(properties({.level = 1})(xml).xml, xml);
  // This edit also targets shape 1, the empty <p:sp/>.
  EXPECT_EQ(font({.bold = set(true)})(xml).xml, xml);
  EXPECT_EQ(frame({.word_wrap = set<std::string>("none")})(xml).xml, xml);
  EXPECT_EQ(append_paragraph("x")(xml).xml, xml);
  // Shape 0 has only paragraph 0, so paragraph 1 is not found.
  EXPECT_EQ(set_shape_paragraph_properties_in_slide(xml, 0, 1, {.level = 1}).xml, xml);
  // Only the edited a:pPr tag is rewritten: the spaces around = are dropped, the single quotes
  // stay, and lvl is appended with double quotes.
  const SlideXmlEdit edited = set_shape_paragraph_properties_in_slide(xml, 0, 0, {.level = 2});
  std::string expected = xml;
  // 19 is the length of "<a:pPr marL = '0'/>", the whole original tag.
  expected.replace(expected.find("<a:pPr marL = '0'/>"), 19, "<a:pPr marL='0' lvl=\"2\"/>");
  EXPECT_EQ(edited.xml, expected);
}

// ---------------------------------------------------------------- schema validity

const std::string kSlideHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>"
    "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>";
// Closes the three elements that kSlideHead opens after its group-shape properties.
const std::string kSlideTail = "</p:spTree></p:cSld></p:sld>";

// A complete p:sp with non-visual properties and empty shape properties, so the slide passes the
// schema check; the id goes into cNvPr.
std::string text_shape(uint64_t id, const std::string& body) {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) +
         "\" name=\"T\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr/><p:txBody>" + body +
         "</p:txBody></p:sp>";
}

/// The slide part's faults against the transitional schemas, from the
/// project's validator; skips when python3 with lxml is not at hand.
std::string schema_faults(const std::string& xml, const std::string& label) {
  namespace fs = std::filesystem;
  // The schemas folder sits beside the folder named by VELMORA_CORPUS; it is passed to the script
  // as its import path.
  const fs::path schemas = fs::path(VELMORA_CORPUS).parent_path() / "schemas";
  // A folder of this process's own, removed afterwards: other test processes run beside it.
  const fs::path dir = fs::path(testing::TempDir()) / ("velmora_text_schema-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The folder is removed when the function returns by any path, including the skip and failure
  // returns.
  struct Cleanup {
    fs::path dir;
    ~Cleanup() { fs::remove_all(dir); }
  } cleanup{dir};
  // The label keeps the input and edited files apart. Binary mode writes the XML bytes without
  // newline translation.
  std::ofstream(dir / (label + ".xml"), std::ios::binary) << xml;
  // The script exits with 77 when the validate module cannot be imported, and otherwise writes an
  // empty string for a valid part or the fault detail into the .out file.
  std::ofstream(dir / "check.py")
      << "import sys\n"
         "try:\n"
         "    sys.path.insert(0, sys.argv[1]); import validate\n"
         "except ImportError:\n"
         "    sys.exit(77)\n"
         "status, detail = validate.check_part(open(sys.argv[2], 'rb').read(), validate.PML,\n"
         "    '{http://schemas.openxmlformats.org/presentationml/2006/main}sld', True)\n"
         "open(sys.argv[3], 'w').write('' if status == 'OK' else detail)\n";
  const std::string command = "python3 '" + (dir / "check.py").string() + "' '" + schemas.string() + "' '" +
                              (dir / (label + ".xml")).string() + "' '" + (dir / (label + ".out")).string() + "'";
  // std::system returns a wait status, which WIFEXITED and WEXITSTATUS decode. Only a clean exit
  // with 77 means skip; any other non-zero status is a failure to run.
  const int status = std::system(command.c_str());
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return "skip";
  if (status != 0) return "validator failed to run";
  // The whole .out file is returned, so an empty string means the part is valid.
  std::ifstream in(dir / (label + ".out"));
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The input is checked against the schema first. Then every edit kind is applied with values at
// the edges of their accepted ranges, and the result is checked again.
TEST(SchemaValidity, PropertiesWrittenByTheTextEditsValidate) {
  const std::string input =
      kSlideHead +
      text_shape(2,
                 "<a:bodyPr wrap=\"none\"><a:spAutoFit/></a:bodyPr><a:lstStyle/><a:p><a:pPr><a:lnSpc><a:spcPct "
                 "val=\"90000\"/></a:lnSpc><a:buNone/><a:extLst><a:ext uri=\"{00000000-0000-0000-0000-000000000000}\"/>"
                 "</a:extLst></a:pPr><a:r><a:rPr lang=\"en-US\"><a:ln/><a:noFill/><a:latin typeface=\"A\"/>"
                 "<a:ea typeface=\"E\"/></a:rPr><a:t>one</a:t></a:r><a:r><a:t>two</a:t></a:r>"
                 "<a:endParaRPr lang=\"en-US\"/></a:p><a:p><a:r><a:t>three</a:t></a:r></a:p>") +
      text_shape(3, "<a:bodyPr/><a:p/>") + kSlideTail;
  const std::string before = schema_faults(input, "input");
  if (before == "skip") GTEST_SKIP() << "python3 with lxml is not available";
  // The input must already be valid, so any later fault comes from the edits.
  ASSERT_EQ(before, "");

  // The patch is filled by position as bold, italic, underline, size, name, colour. The size is
  // the largest accepted, the name needs escaping, and the colour uses lowercase hex.
  const TextRunFormattingPatch run{set(true), set(false), set(true), set<int64_t>(50800126), set<std::string>("B & C"),
                                   set<std::string>("00ff7f")};
  // The run functions take no shape number, so runs are counted across the slide: run 2 is "three"
  // in the second paragraph of shape 0.
  std::string xml = set_text_run_formatting_batch_in_slide(input, {{0, run}, {1, run}, {2, {.size = set<int64_t>(12700)}}}).xml;
  xml = set_text_run_optional_attribute_at_index_in_slide(xml, 2, "u", "none").xml;
  xml = set_text_run_font_name_at_index_in_slide(xml, 2, "Noto").xml;
  // Alignment, level 8, which is the top of 0..8, then line, before and after spacing; line
  // spacing 132 is the largest accepted multiple.
  const ParagraphPropertiesPatch paragraph{set<std::string>("thaiDist"), 8,
                                           {multiple(132), points(20116800), points(0)}};
  // Paragraph 0 already holds a:lnSpc, a:buNone and a:extLst, so the new spacing elements must
  // land in schema order among them.
  xml = set_shape_paragraph_properties_in_slide(xml, 0, 0, paragraph).xml;
  xml = set_shape_paragraph_properties_in_slide(xml, 0, 1, paragraph).xml;
  // The smallest accepted size and a background fill, which is written as a:noFill; the next call
  // sets a solid fill on the other paragraph.
  const ParagraphFontPatch defaults{set(true), set(true), set(false), set<int64_t>(12700), set<std::string>("D"),
                                    set<std::string>("123ABC"), set<std::string>("background"), set<std::string>("zh-Hant-TW")};
  xml = set_shape_paragraph_font_properties_in_slide(xml, 0, 0, defaults).xml;
  xml = set_shape_paragraph_font_properties_in_slide(xml, 0, 1, {.fill_type = set<std::string>("solid")}).xml;
  // Shape 0 starts with wrap="none" and a:spAutoFit. This sets all four margins, wrap, anchor and
  // normAutofit in the positional order margins, word wrap, vertical anchor, autosize.
  xml = set_text_frame_properties_in_slide(
            xml, 0,
            {{{"bIns", 0}, {"lIns", 51206400}, {"rIns", 1}, {"tIns", 2}}, set<std::string>("square"),
             set<std::string>("dist"), set<std::string>("normAutofit")})
            .xml;
  xml = set_text_frame_properties_in_slide(xml, 1, {.auto_size = set<std::string>("noAutofit")}).xml;
  // The \v becomes an a:br between two runs of the appended paragraph.
  xml = append_shape_paragraph_text_in_slide(xml, 1, "new\vline").xml;
  xml = append_shape_text_run_in_slide(xml, 0, 0, "run").xml;
  // After the run appended just before, paragraph 0 of shape 0 holds three runs, so slot 1 falls
  // between the first and second.
  xml = insert_shape_paragraph_line_break_in_slide(xml, 0, 0, 1).xml;
  // Line-break numbering counts empty-element paragraphs, so paragraph 0 of shape 1 is its
  // original <a:p/>, which gains content.
  xml = insert_shape_paragraph_line_break_in_slide(xml, 1, 0, 0).xml;
  // On failure the edited slide is printed next to the faults.
  EXPECT_EQ(schema_faults(xml, "edited"), "") << xml;
}

}  // namespace
}  // namespace velmora::text
