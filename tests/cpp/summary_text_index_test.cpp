// summary_text_index_test - the indexed searches and the slide-wide text passes agree with reading each slice alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "error.h"
#include "json/pretty_writer.h"
#include "summary/shape_extract.h"
#include "summary/slide_text.h"
#include "summary/tables.h"
#include "summary/text_bodies.h"
#include "summary/text_index.h"
#include "xml/number.h"
#include "xml/shape_tree.h"
#include "xml/text_search.h"

namespace velmora::summary {
namespace {

// Random texts glued from pieces chosen to meet every rule of the searches:
// names that only start like a searched name, white space of one and three
// bytes after a name (and cut in half), self-closing and unclosed elements,
// wrappers, and plain "<".
const std::vector<std::string> kSearchPieces = {
    "<p:sp>", "</p:sp>", "<p:sp/>", "<p:spPr>", "</p:spPr>", "<p:sp ", "<p:sp\t", "<p:sp\xE3\x80\x80", "\xE3\x80",
    "<p:sp", "<p:grpSp>", "</p:grpSp>", "<p:grpSpPr>", "</p:grpSpPr>", "<p:pic>", "</p:pic>", "<p:cxnSp>",
    "</p:cxnSp>", "<p:graphicFrame>", "</p:graphicFrame>", "<mc:AlternateContent>", "</mc:AlternateContent>",
    "<mc:AlternateContentX>", "x", " ", "<", ">", "/",
};

std::string random_text(std::mt19937& random, const std::vector<std::string>& pieces, size_t max_pieces) {
  std::string text;
  const size_t count = std::uniform_int_distribution<size_t>(0, max_pieces)(random);
  for (size_t i = 0; i < count; ++i) text += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
  return text;
}

std::string_view random_view(std::mt19937& random, std::string_view text) {
  const size_t begin = std::uniform_int_distribution<size_t>(0, text.size())(random);
  const size_t end = std::uniform_int_distribution<size_t>(begin, text.size())(random);
  return text.substr(begin, end - begin);
}

std::optional<size_t> plain(size_t position) {
  return position == std::string_view::npos ? std::nullopt : std::optional<size_t>(position);
}

std::vector<size_t> offsets(const std::vector<std::string_view>& blocks, std::string_view view) {
  std::vector<size_t> out;
  for (const std::string_view block : blocks) {
    out.push_back(static_cast<size_t>(block.data() - view.data()));
    out.push_back(block.size());
  }
  return out;
}

TEST(TextIndex, AgreesWithPlainSearchesOnEverySlice) {
  std::mt19937 random(20240611);
  const std::vector<std::string_view> needles = {"</p:sp>", "<mc:AlternateContent", "</p:grpSpPr>", "p", "<p:sp"};
  const std::vector<std::string_view> names = {"p:sp", "p:grpSp", "mc:AlternateContent", "p:pic"};
  for (int round = 0; round < 3000; ++round) {
    const std::string text = random_text(random, kSearchPieces, 40);
    const TextIndex index(text);
    for (int slice = 0; slice < 8; ++slice) {
      const std::string_view view = random_view(random, text);
      SCOPED_TRACE(testing::Message() << "text: " << text << "\nview at " << view.data() - text.data() << " size "
                                      << view.size());
      const size_t from = std::uniform_int_distribution<size_t>(0, view.size() + 1)(random);
      for (const std::string_view needle : needles) {
        ASSERT_EQ(index.find(view, needle, from), plain(from <= view.size() ? view.find(needle, from) : std::string_view::npos));
        ASSERT_EQ(index.rfind(view, needle), plain(view.rfind(needle)));
      }
      for (const std::string_view name : names) {
        ASSERT_EQ(index.find_tag_start(view, from, name), xml::find_tag_start(view, from, name)) << name;
        ASSERT_EQ(index.start_tag(view, name), xml::element_start_tag(view, name)) << name;
        for (size_t start = 0; start <= view.size(); ++start) {
          const xml::ElementEnd expected = xml::find_element_end(view, start, name);
          const xml::ElementEnd found = index.find_element_end(view, start, name);
          ASSERT_EQ(found.closed, expected.closed) << name << " from " << start;
          ASSERT_EQ(found.end, expected.end) << name << " from " << start;
        }
      }
      ASSERT_EQ(offsets(shape_blocks(index, view), view), offsets(xml::extract_shape_blocks(view), view));
    }
  }
}

// Random markup of up to `max_steps` steps, each opening one of `elements`
// (a choice below `open_below` of 100), closing the innermost open one (below
// `close_below`, when one is open), appending one of `leaves` (below
// `wrong_from`) or a wrong end tag. The elements left open stay in `open`.
struct MarkupSteps {
  const std::vector<std::string>& elements;
  const std::vector<std::string>& leaves;
  int max_steps;
  int open_below;
  int close_below;
  int wrong_from = 100;
};

std::string random_markup(std::mt19937& random, const MarkupSteps& steps, std::vector<std::string>& open) {
  std::string text;
  const int count = std::uniform_int_distribution<int>(0, steps.max_steps)(random);
  for (int step = 0; step < count; ++step) {
    const int choice = std::uniform_int_distribution<int>(0, 99)(random);
    if (choice < steps.open_below) {
      const std::vector<std::string>& names = steps.elements;
      const std::string& name = names[std::uniform_int_distribution<size_t>(0, names.size() - 1)(random)];
      text += "<" + name + ">";
      open.push_back(name);
    } else if (choice < steps.close_below && !open.empty()) {
      text += "</" + open.back() + ">";
      open.pop_back();
    } else if (choice < steps.wrong_from) {
      text += steps.leaves[std::uniform_int_distribution<size_t>(0, steps.leaves.size() - 1)(random)];
    } else {
      text += "</a:wrong>";
    }
  }
  return text;
}

// Nested paragraphs, runs, fields and breaks inside shapes, in any order
// (shapes inside paragraphs and text elements too), now and then with a
// wrong end tag or left unclosed: to compare the slide-wide passes with each
// block read alone.
std::string random_body(std::mt19937& random) {
  static const std::vector<std::string> kElements = {"p:sp", "p:grpSp", "a:p", "a:r", "a:t", "a:fld", "p:txBody"};
  static const std::vector<std::string> kLeaves = {"x", " ", "&amp;", "<a:br/>", "<a:p/>", "<a:r/>", "<a:fld/>",
                                                   "<a:rPr b=\"1\" sz=\"12\"/>", "<a:latin typeface=\"F\"/>",
                                                   "<!--c-->"};
  std::vector<std::string> open;
  std::string text = random_markup(random, {kElements, kLeaves, 40, 40, 70, 98}, open);
  const bool close_all = std::uniform_int_distribution<int>(0, 9)(random) > 0;
  for (; close_all && !open.empty(); open.pop_back()) text += "</" + open.back() + ">";
  return text;
}

// `text` with up to `count` of `inserts` put in right after a ">" at random places.
std::string with_inserts(std::mt19937& random, std::string text, const std::vector<std::string>& inserts, int count) {
  for (int insert = 0; insert < count && !text.empty(); ++insert) {
    const size_t at = text.find('>', std::uniform_int_distribution<size_t>(0, text.size() - 1)(random));
    if (at == std::string::npos) continue;
    text.insert(at + 1, inserts[std::uniform_int_distribution<size_t>(0, inserts.size() - 1)(random)]);
  }
  return text;
}

std::string paragraph_members(const ShapeSummary& shape) {
  json::PrettyWriter out;
  write_json(out, shape);
  return out.take();
}

TEST(SlideTextBodies, EveryBlockGetsWhatReadingItAloneGives) {
  std::mt19937 random(7);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = random_body(random);
    SlideTextBodies bodies(text);
    for (size_t begin = text.find("<p:"); begin != std::string::npos; begin = text.find("<p:", begin + 1)) {
      for (size_t end = text.find('>', begin); end != std::string::npos; end = text.find('>', end + 1)) {
        const std::string_view block = std::string_view(text).substr(begin, end + 1 - begin);
        ShapeSummary shared;
        bodies.fill(shared, block);
        TextBodyScan alone;
        run_passes(block, alone);
        ShapeSummary expected;
        alone.fill(expected, 0, alone.paragraph_count());
        ASSERT_EQ(paragraph_members(shared), paragraph_members(expected)) << "text: " << text << "\nblock: " << block;
      }
    }
  }
}

// A slide's tables read with its text bodies give the cells' texts that
// reading each cell alone gives: cells nested in shapes, in paragraphs, in
// other cells, left open or closed by a wrong tag.
TEST(SlideTextBodies, TableCellsGetWhatReadingThemAloneGives) {
  static const std::vector<std::string> kElements = {"p:sp", "p:graphicFrame", "a:tbl", "a:tr", "a:tc", "a:p", "a:r",
                                                     "a:t", "a:txBody"};
  static const std::vector<std::string> kLeaves = {"x", " y ", "&amp;", "<a:br/>", "<a:p/>", "<a:tc/>", "\r\n",
                                                   "<a:tc>", "</a:tc>", "\xFF"};
  std::mt19937 random(4242);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> open;
    std::string text = random_markup(random, {kElements, kLeaves, 60, 45, 80}, open);
    for (; !open.empty() && round % 4 != 0; open.pop_back()) text += "</" + open.back() + ">";
    ASSERT_EQ(extract_slide_content(text).tables, extract_tables(text)) << text;
  }
}

// Whether a tag of a local name is read, as a pass.
struct Seen {
  std::string_view name;
  bool found = false;
  void on(const xml::Event& event, TextElement) { found = found || (event.is_tag() && event.local_name() == name); }
};

// Needles found together in one pass answer as the plain search does: at
// every position, overlapping ones included, near both ends of the text.
TEST(TextIndex, NeedlesFoundTogetherAnswerAsThePlainSearch) {
  std::mt19937 random(808);
  const std::vector<std::string> pieces = {"r:", "r:id=\"", "r:embed=\"", "r:link=\"", ":chart", ":c", "r:r:",
                                           "\"", "=", "x", "<c:chart ", "r", ":"};
  const std::vector<std::string_view> needles = {"r:embed=\"", "r:link=\"", "r:id=\"", ":chart", "r:r"};
  for (int round = 0; round < 3000; ++round) {
    const std::string text = random_text(random, pieces, round % 10 == 0 ? 120 : 12);
    const TextIndex together(text);
    together.find_all({needles[0], needles[1], needles[2], needles[3], needles[4]});
    together.find_all({needles[0], needles[3]});  // already found: nothing changes
    const TextIndex alone(text);
    for (int probe = 0; probe < 8; ++probe) {
      const std::string_view view = random_view(random, text);
      const std::string_view needle = needles[static_cast<size_t>(probe) % needles.size()];
      for (size_t from = 0; from <= view.size(); from += 3) {
        ASSERT_EQ(together.find(view, needle, from), plain(view.find(needle, from))) << text;
        ASSERT_EQ(together.find(view, needle, from), alone.find(view, needle, from)) << text;
      }
      ASSERT_EQ(together.rfind(view, needle), plain(view.rfind(needle))) << text;
    }
  }
}

// The group nesting counted from the index is the plain count, and the
// summary's checked reading refuses exactly the slides the plain check
// refuses, with its message, about the part, before it reads anything else.
TEST(TextIndex, NestingDepthIsThePlainCount) {
  std::mt19937 random(5150);
  const std::vector<std::string> pieces = {"<p:grpSp>", "</p:grpSp>", "<p:grpSp/>", "<p:grpSpPr>", "<p:grpSp ",
                                           "<p:grpSp\xE3\x80\x80", "</p:grpSp", "<p:grpSp", "x", "\xFF"};
  for (int round = 0; round < 4000; ++round) {
    const std::string text = random_text(random, pieces, round % 10 == 0 ? 200 : 24);
    ASSERT_EQ(TextIndex(text).nesting_depth("p:grpSp"), xml::element_nesting_depth(text, "p:grpSp", SIZE_MAX))
        << text;
  }
}

TEST(SlideContent, CheckedReadingRefusesWhatTheNestingCheckRefuses) {
  for (const bool invalid_utf8 : {false, true}) {
    for (const size_t depth : {size_t{0}, size_t{1}, xml::max_group_nesting, xml::max_group_nesting + 1,
                               size_t{1000}}) {
      std::string slide = "<p:sld><p:cSld><p:spTree>";
      for (size_t level = 0; level < depth; ++level) slide += "<p:grpSp><p:grpSpPr/>";
      if (invalid_utf8) slide += "<a:t>\xFF</a:t>";
      for (size_t level = 0; level < depth; ++level) slide += "</p:grpSp>";
      slide += "</p:grpSp></p:grpSp><p:grpSp>";  // stray closings do not count; an unclosed opening does
      slide += "</p:spTree></p:cSld></p:sld>";
      std::string plain_error;
      try {
        xml::check_group_nesting(slide, "the slide");
      } catch (const VelmoraError& error) {
        plain_error = error.what();
      }
      try {
        const SlideContent content = extract_checked_slide_content(slide, "ppt/slides/slide9.xml");
        EXPECT_EQ(plain_error, "") << depth;
        EXPECT_EQ(content.shapes.size(), depth == 0 ? 0U : 1U) << depth;
      } catch (const VelmoraError& error) {
        EXPECT_EQ(error.what(), plain_error) << depth;
        EXPECT_EQ(error.part(), std::optional<std::string>("ppt/slides/slide9.xml"));
        EXPECT_GT(depth, xml::max_group_nesting);
      }
    }
  }
}

// The passes folded into other readings give what they give on their own:
// the slide-wide texts and flags gathered by the reading of the text bodies
// (or separately, for bytes that are not UTF-8).
TEST(SlideTextBodies, FoldedPassesGiveWhatTheyGiveAlone) {
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    std::string text = random_body(random);
    if (round % 3 == 0) text += "<p:transition/>";
    if (round % 5 == 0) text += "<x:timing>";
    if (round % 7 == 0 && !text.empty()) text.insert(text.size() / 2, "\xFF");
    Seen transition{"transition"};
    Seen timing{"timing"};
    run_passes(text, transition, timing);
    const SlideContent content = extract_slide_content(text);
    ASSERT_EQ(content.texts, extract_text_runs(text)) << text;
    ASSERT_EQ(content.has_transition, transition.found) << text;
    ASSERT_EQ(content.has_timing, timing.found) << text;
  }
}

// The typed run formatting of a shape summary is the raw attribute values
// of RunPropertyPass read into their types: every value a run property can
// hold, a repeated or prefixed attribute, text that is not UTF-8.
TEST(RunFormatPass, GivesTheRawPassesValuesInTheirTypes) {
  static const std::vector<std::string> kProperties = {
      "<a:rPr b=\"1\" i=\"on\" u=\"sng\" sz=\"1200\"/>", "<a:rPr b=\"false\" i=\"0\" u=\"none\" sz=\"-5\"/>",
      "<a:rPr b=\"maybe\" u=\"\" sz=\"12pt\"/>",       "<a:rPr b=\"off\" b=\"1\" w:i=\"true\"/>",
      "<a:rPr sz=\"\xFF\" u=\"\xFE\"/>",                  "<x:rPr i=\"1\">", "</x:rPr>", "<a:rPr/>"};
  const auto flag = [](const std::optional<std::string>& raw) -> std::optional<bool> {
    if (raw == "1" || raw == "on" || raw == "true") return true;
    if (raw == "0" || raw == "off" || raw == "false") return false;
    return std::nullopt;
  };
  std::mt19937 random(17);
  for (int round = 0; round < 3000; ++round) {
    // Property tags at places between markup, inside runs or not.
    const std::string text = with_inserts(random, random_body(random), kProperties, 6);
    std::vector<std::vector<std::vector<std::optional<std::string>>>> raw;
    for (const std::string_view attribute : {"b", "i", "u", "sz"}) {
      raw.push_back(extract_paragraph_run_property(text, "rPr", attribute));
    }
    RunFormatPass typed;
    run_passes(text, typed);
    ASSERT_EQ(typed.bold.size(), raw[0].size()) << text;
    for (size_t p = 0; p < typed.bold.size(); ++p) {
      ASSERT_EQ(typed.bold[p].size(), raw[0][p].size()) << text;
      for (size_t r = 0; r < typed.bold[p].size(); ++r) {
        const std::optional<std::string>& underline = raw[2][p][r];
        const std::optional<std::string>& size = raw[3][p][r];
        EXPECT_EQ(typed.bold[p][r], flag(raw[0][p][r])) << text;
        EXPECT_EQ(typed.italic[p][r], flag(raw[1][p][r])) << text;
        EXPECT_EQ(typed.underline[p][r], underline ? std::optional<bool>(*underline != "none") : std::nullopt) << text;
        EXPECT_EQ(typed.font_size[p][r], size ? xml::parse_i64(*size) : std::nullopt) << text;
      }
    }
  }
}

// The one scan behind a shape summary's paragraph members gives what each
// pass gives on its own: every value a run property can hold, a repeated or
// prefixed attribute, text that is not UTF-8, references, line ends and
// markup that adds no text, inside runs, fields and paragraphs or not.
TEST(TextBodyScan, GivesWhatEachPassGivesAlone) {
  static const std::vector<std::string> kInserts = {
      "<a:rPr b=\"1\" i=\"on\" u=\"sng\" sz=\"1200\"/>", "<a:rPr b=\"false\" i=\"0\" u=\"none\" sz=\"-5\"/>",
      "<a:rPr b=\"maybe\" u=\"\" sz=\"12pt\"/>",       "<a:rPr b=\"off\" b=\"1\" w:i=\"true\"/>",
      "<a:rPr sz=\"\xFF\" u=\"\xFE\"/>",                  "<x:rPr i=\"1\">", "</x:rPr>", "<a:rPr/>",
      "<a:latin typeface=\"\xFF\"/>", "<a:latin x=\"1\" s:typeface=\"G\" typeface=\"H\"/>", "<a:latin/>",
      "<b:br/>", "<a:fld id=\"f\"/>", "a\r\nb\r", "&#x41;", "&lt;", "&unknown;", "<![CDATA[c]]>", "<?pi x?>",
      " \xC3\xA9 ", "\xC3", "<a:t/>", "<a:r/>"};
  std::mt19937 random(17);
  for (int round = 0; round < 3000; ++round) {
    // Inserted between markup, inside runs or not.
    const std::string text = with_inserts(random, random_body(random), kInserts, 8);
    SCOPED_TRACE(text);
    ParagraphTextPass paragraphs;
    RunTextPass runs;
    LineBreakPass line_breaks;
    FieldPass fields;
    RunFormatPass format;
    RunPropertyPass font{"latin", "typeface"};
    run_passes(text, paragraphs, runs, line_breaks, fields, format, font);
    TextBodyScan scan;
    run_passes(text, scan);
    ShapeSummary shape;
    scan.fill(shape, 0, scan.paragraph_count());
    ASSERT_EQ(shape.paragraphs, paragraphs.paragraphs);
    ASSERT_EQ(shape.paragraph_runs, runs.paragraphs);
    ASSERT_EQ(shape.paragraph_line_breaks, line_breaks.paragraphs);
    ASSERT_EQ(shape.paragraph_fields, fields.paragraphs);
    ASSERT_EQ(shape.paragraph_run_font_name, font.paragraphs);
    ASSERT_EQ(shape.paragraph_run_bold, format.bold);
    ASSERT_EQ(shape.paragraph_run_italic, format.italic);
    ASSERT_EQ(shape.paragraph_run_underline, format.underline);
    ASSERT_EQ(shape.paragraph_run_font_size, format.font_size);
    ASSERT_EQ(shape.text, paragraphs.paragraphs.empty() ? "" : [&] {
      std::string joined = paragraphs.paragraphs.front();
      for (size_t p = 1; p < paragraphs.paragraphs.size(); ++p) joined += "\n" + paragraphs.paragraphs[p];
      return joined;
    }());
  }
}

}  // namespace
}  // namespace velmora::summary
