// xml_tokenizer_test.cpp - pull tokenizer and event writer: round trips, event shapes, errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "error.h"
#include "xml/event.h"
#include "xml/reader.h"
#include "xml/writer.h"

namespace velmora::xml {
namespace {

/// Reads every event and writes it back; checks on the way that the events
/// are contiguous spans of the input. Stops at Eof or at the first error,
/// whose message is returned in `error`.
std::string round_trip(std::string_view xml, std::string* error = nullptr) {
  Reader reader(xml);
  Writer writer;
  try {
    // Each event must start where the written output ends, and its raw view must point into the
    // input at that offset, so events cover the input without gaps and without copies.
    for (Event event = reader.next(); event.kind != EventKind::Eof; event = reader.next()) {
      EXPECT_EQ(event.offset, writer.str().size());
      EXPECT_EQ(event.raw.data(), xml.data() + event.offset);
      // Writing an event unchanged copies its raw bytes, which is why the output can equal the
      // input byte for byte.
      writer.write(event);
    }
  } catch (const VelmoraError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::Xml);
    if (error) *error = e.what();
    // After an error, the reader's position equals the bytes delivered so far, and another next()
    // returns Eof instead of throwing again.
    EXPECT_EQ(reader.position(), writer.str().size());
    EXPECT_EQ(reader.next().kind, EventKind::Eof) << "no events after an error";
  }
  // take() moves the text out and leaves the writer's buffer empty, as the Writer test checks.
  return writer.take();
}

/// round_trip for a document read in pieces of `size` bytes, as a streaming caller reads
/// it: each time the reader asks for input, its undelivered bytes followed by the next
/// piece. Checks that offsets count from the start of the document.
std::string round_trip_in_pieces(std::string_view xml, size_t size, std::string* error) {
  // window holds the bytes the reader still has to deliver followed by the newest piece; written
  // collects every delivered raw byte.
  std::string window, written;
  size_t fed = 0;
  // feed appends the next piece and reports whether more of the document is left; fed is clamped
  // so a short last piece ends exactly at xml.size().
  auto feed = [&] {
    window += xml.substr(fed, size);
    fed = std::min(xml.size(), fed + size);
    return fed < xml.size();
  };
  // The second argument tells the reader whether more input will follow, so it can tell the end of
  // a piece from the end of the document.
  Reader reader(window, feed());
  try {
    for (;;) {
      // Eof here may only mean the window ran out; needs_input tells that case apart from the real
      // end.
      for (Event event = reader.next(); event.kind != EventKind::Eof; event = reader.next()) {
        EXPECT_EQ(event.offset, written.size());
        // Raw views point into window, so they are copied into written before the window is
        // changed below.
        written += event.raw;
      }
      if (!reader.needs_input()) break;
      // Drops the delivered prefix so the window starts at the first undelivered byte; with a
      // 10-byte window and 3 undelivered bytes, 7 are erased. Offsets still count from the
      // document start, which the check against written.size() proves.
      window.erase(0, window.size() - reader.undelivered().size());
      const bool more = feed();
      reader.refill(window, more);
    }
  } catch (const VelmoraError& e) {
    *error = e.what();
    EXPECT_EQ(reader.position(), written.size());
  }
  return written;
}

std::vector<Event> events_of(std::string_view xml) {
  Reader reader(xml);
  std::vector<Event> events;
  for (Event event = reader.next(); event.kind != EventKind::Eof; event = reader.next()) events.push_back(event);
  return events;
}

// Each parameter pairs a test name with a document; the name labels the instance.
class RoundTrip : public testing::TestWithParam<std::pair<const char*, std::string>> {};

TEST_P(RoundTrip, WritesBackTheInputByteForByte) {
  const std::string& xml = GetParam().second;
  std::string error;
  // Every document in this list must be written back unchanged and raise no error.
  EXPECT_EQ(round_trip(xml, &error), xml);
  EXPECT_EQ(error, "");
}

TEST_P(RoundTrip, ReadsTheSameInPiecesOfAnySize) {
  const std::string& xml = GetParam().second;
  // Sizes from 1 up to the whole document put a piece boundary at every place inside every
  // construct.
  for (size_t size = 1; size <= xml.size(); ++size) {
    std::string error;
    EXPECT_EQ(round_trip_in_pieces(xml, size, &error), xml) << "pieces of " << size;
    EXPECT_EQ(error, "") << "pieces of " << size;
  }
}

// The documents cover quoting, line endings, a byte order mark, comments, instructions, CDATA, a
// DOCTYPE whose subset hides "]" and ">" in quotes and comments, references, text outside the
// root, and invalid UTF-8 bytes, which pass through unchanged; empty input gives no events.
INSTANTIATE_TEST_SUITE_P(
    Documents, RoundTrip,
    testing::Values(
        std::pair{"odd_spacing", std::string("<a:t   x = \"1\"\ty='2'\n\r>  text\t</a:t  >")},
        std::pair{"both_quotes", std::string("<p:cNvPr id=\"2\" name='Title \"1\"' descr=\"it's\"/>")},
        std::pair{"crlf", std::string("<?xml version=\"1.0\"?>\r\n<a>\r\n  <b/>\r\n</a>\r\n")},
        std::pair{"bom", std::string("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><r/>")},
        std::pair{"comments", std::string("<!-- head --><r><!----><!-- a - b --></r><!--tail-->")},
        std::pair{"pi", std::string("<?xml-stylesheet href=\"s.css\"?><r><?target data ? > more?></r>")},
        std::pair{"cdata", std::string("<r><![CDATA[ <not> &a tag; ]] ]]></r>")},
        std::pair{"doctype_subset",
                  std::string("<!DOCTYPE r [\n<!ENTITY e \"v>]\">\n<!-- ] > -->\n"
                              "<!ATTLIST r a CDATA '>'>\n]><r>&e;</r>")},
        // Lower case is read too, also when a piece ends inside the keyword (found by xml_tokenizer_fuzz).
        std::pair{"doctype_lower_case", std::string("<!doctype r [<!ENTITY e 'v'>]><r>&e;</r>")},
        std::pair{"references", std::string("<r>a &amp; b&#x41;&#65;&lt;&foo;c</r>")},
        std::pair{"gt_in_values", std::string("<r a=\"x>y\" b='<'/>")},
        std::pair{"text_outside_root", std::string("lead <r/> trail")},
        std::pair{"invalid_utf8_text", std::string("<r>\xFF\xFE caf\xC3</r>")},
        std::pair{"empty", std::string()}),
    [](const auto& param_info) { return std::string(param_info.param.first); });

TEST(Reader, SplitsTextAndReferencesAndKeepsEmptyElements) {
  // Text is split at each reference, so "R&amp;D " becomes text, reference, text; an undeclared
  // &foo; is still a reference event, and an empty element is a single Empty event with no End.
  const std::string xml = "<p:txBody><a:t>R&amp;D &foo;</a:t><a:br/></p:txBody>";
  const std::vector<std::pair<EventKind, std::string_view>> expected = {
      {EventKind::Start, "<p:txBody>"}, {EventKind::Start, "<a:t>"}, {EventKind::Text, "R"},
      {EventKind::Reference, "&amp;"},  {EventKind::Text, "D "},     {EventKind::Reference, "&foo;"},
      {EventKind::End, "</a:t>"},       {EventKind::Empty, "<a:br/>"}, {EventKind::End, "</p:txBody>"}};
  const std::vector<Event> events = events_of(xml);
  ASSERT_EQ(events.size(), expected.size());
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, expected[i].first) << i;
    EXPECT_EQ(events[i].raw, expected[i].second) << i;
  }
  // name() keeps the prefix and local_name() drops it; for a reference, name() is the text between
  // "&" and ";".
  EXPECT_EQ(events[0].name(), "p:txBody");
  EXPECT_EQ(events[0].local_name(), "txBody");
  EXPECT_EQ(events[3].name(), "amp");
  EXPECT_EQ(events[5].name(), "foo");
  EXPECT_EQ(events[6].name(), "a:t");
  EXPECT_EQ(events[7].local_name(), "br");
}

TEST(Reader, ContentOfEachConstruct) {
  const std::string xml =
      "<?xml version=\"1.0\"?><!DOCTYPE  r [<!ENTITY x 'y'>]><?pi data?><r><!--note--><![CDATA[a<b]]></r>";
  const std::vector<Event> events = events_of(xml);
  // Seven events: declaration, DOCTYPE, PI, start, comment, CDATA and end; the declaration is a
  // kind of its own, apart from other processing instructions.
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events[0].kind, EventKind::Decl);
  EXPECT_EQ(events[0].content(), "xml version=\"1.0\"");
  EXPECT_EQ(events[1].kind, EventKind::DocType);
  // content() drops each construct's delimiters; for the DOCTYPE it also drops the extra blank
  // after the keyword and keeps the internal subset with its brackets.
  EXPECT_EQ(events[1].content(), "r [<!ENTITY x 'y'>]");
  EXPECT_EQ(events[2].kind, EventKind::PI);
  EXPECT_EQ(events[2].content(), "pi data");
  EXPECT_EQ(events[4].kind, EventKind::Comment);
  EXPECT_EQ(events[4].content(), "note");
  EXPECT_EQ(events[5].kind, EventKind::CData);
  EXPECT_EQ(events[5].content(), "a<b");
}

TEST(Reader, AttributesAreRawAndMalformedOnesAreSkipped) {
  // The tag mixes good attributes with a bare word, an unquoted value, a stray quoted string and a
  // value with no key; only x, y, r:id and w survive.
  const std::vector<Event> events =
      events_of("<a:off x=\"1&amp;2\" y = '3' junk z=unquoted \"stray\" r:id=\"rId1\" =\"v\" w=\"\"/>");
  ASSERT_EQ(events.size(), 1u);
  std::vector<std::string> seen;
  for (const Attribute& attribute : events[0].attributes()) {
    // Each attribute is flattened as key|value|quote, so the quote character used is checked as
    // well.
    seen.push_back(std::string(attribute.key) + "|" + std::string(attribute.value) + "|" + attribute.quote);
  }
  // Values stay raw, so &amp; is not unescaped, and an empty value is kept as an empty string
  // instead of being dropped.
  EXPECT_EQ(seen, (std::vector<std::string>{"x|1&amp;2|\"", "y|3|'", "r:id|rId1|\"", "w||\""}));
  EXPECT_TRUE(events_of("<a/>")[0].attributes().empty());
}

// A quoted value hides ">", "<" and the other quote, and text runs up to the
// next "<" or "&", wherever they fall against the sixteen-byte blocks the
// reader looks at: blanks before the attribute and long values move them.
TEST(Reader, QuotesHideMarkupAtEveryPlaceOfALongTag) {
  for (const char quote : {'"', '\''}) {
    const char other = quote == '"' ? '\'' : '"';
    for (size_t pad = 0; pad < 40; ++pad) {
      // The value's length moves with pad; for pad 5 it is five v's, "a>b<", the other quote, "c"
      // and two w's, 13 bytes in all.
      const std::string value = std::string(pad % 20, 'v') + "a>b<" + other + "c" + std::string(pad / 2, 'w');
      // z gets an empty value made of two quotes, so a quote pair comes right before the closing
      // ">".
      const std::string tag = "<p:e" + std::string(pad, ' ') + " k=" + quote + value + quote + " z=" + quote + quote + ">";
      const std::string text = std::string(pad, 't') + "x";
      const std::string xml = tag + text + "&amp;" + text + "</p:e>";
      Reader reader(xml);
      const Event start = reader.next();
      ASSERT_EQ(start.kind, EventKind::Start) << xml;
      ASSERT_EQ(start.raw, tag) << xml;
      ASSERT_EQ(start.name(), "p:e") << xml;
      // begin() is k; its value must run to the closing quote of its own kind and step over the
      // other quote inside it.
      ASSERT_EQ(start.attributes().begin()->value, value) << xml;
      // The text runs before and after the reference grow with pad, so text is cut at "&" and at
      // "<" for many lengths.
      ASSERT_EQ(reader.next().raw, text) << xml;
      ASSERT_EQ(reader.next().raw, "&amp;") << xml;
      ASSERT_EQ(reader.next().raw, text) << xml;
      const Event end = reader.next();
      ASSERT_EQ(end.kind, EventKind::End) << xml;
      ASSERT_EQ(end.raw, "</p:e>") << xml;
      ASSERT_EQ(reader.next().kind, EventKind::Eof) << xml;
    }
  }
}

TEST(Reader, DepthCountsOpenElements) {
  Reader reader("<a><b/><c>t</c></a>");
  std::vector<size_t> depths;
  for (Event event = reader.next(); event.kind != EventKind::Eof; event = reader.next()) {
    depths.push_back(reader.depth());
  }
  // depth() is read after each event: a start counts its element, an empty element adds nothing,
  // and an end has already been removed, so the final </a> gives 0.
  EXPECT_EQ(depths, (std::vector<size_t>{1, 1, 2, 2, 1, 0}));
}

TEST(Reader, DeepNestingNeedsNoStack) {
  // One hundred thousand open elements must be tracked, and depth() must reach the full count
  // while every event is written back exactly.
  constexpr size_t kLevels = 100000;
  std::string xml;
  for (size_t i = 0; i < kLevels; ++i) xml += "<g>";
  xml += "x";
  for (size_t i = 0; i < kLevels; ++i) xml += "</g>";
  Reader reader(xml);
  size_t deepest = 0;
  Writer writer;
  for (Event event = reader.next(); event.kind != EventKind::Eof; event = reader.next()) {
    deepest = std::max(deepest, reader.depth());
    writer.write(event);
  }
  EXPECT_EQ(deepest, kLevels);
  EXPECT_EQ(writer.str(), xml);
}

TEST(Reader, DoctypeEntitiesAreNeverExpanded) {
  // Billion laughs: expanded, &lol9; would be 10^9 "lol"s.
  std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
  // Each of the nine levels declares an entity holding ten references to the level below; level 1
  // refers to lol.
  for (int level = 1; level <= 9; ++level) {
    xml += " <!ENTITY lol" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) xml += "&lol" + (level == 1 ? std::string() : std::to_string(level - 1)) + ";";
    xml += "\">\n";
  }
  xml += "]>\n<lolz>&lol9;</lolz>";
  const std::vector<Event> events = events_of(xml);
  // Seven events: declaration, newline text, DOCTYPE, newline text, start, the one reference and
  // end; the reference stays its six raw bytes.
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events[2].kind, EventKind::DocType);
  EXPECT_EQ(events[5].kind, EventKind::Reference);
  EXPECT_EQ(events[5].raw, "&lol9;");
  EXPECT_EQ(round_trip(xml), xml);
}

TEST(Reader, EndOfInputWithOpenElementsIsReportedAfterTheLastEvent) {
  // The text is delivered before the error about the element still open; at_end turns true once no
  // input is left, even though next() will still throw.
  const std::string xml = "<p:sld><p:cSld>text";
  Reader reader(xml);
  EXPECT_EQ(reader.next().raw, "<p:sld>");
  EXPECT_EQ(reader.next().raw, "<p:cSld>");
  EXPECT_FALSE(reader.at_end());
  EXPECT_EQ(reader.next().raw, "text");
  EXPECT_TRUE(reader.at_end());
  try {
    reader.next();
    FAIL() << "expected an error";
  } catch (const VelmoraError& e) {
    // The message names the innermost open element and its start offset; 7 is the byte right after
    // "<p:sld>".
    EXPECT_STREQ(e.what(), "xml error: unexpected end of input: <p:cSld> not closed (opened at offset 7)");
  }
  // After the error the reader stays at Eof.
  EXPECT_EQ(reader.next().kind, EventKind::Eof);
}

struct ErrorCase {
  const char* name;
  std::string xml;
  std::string message;  // after "xml error: "
  size_t kept;          // bytes delivered as events before the error
};

class ReaderError : public testing::TestWithParam<ErrorCase> {};

TEST_P(ReaderError, StopsWithMessageAfterTheGoodPrefix) {
  const ErrorCase& c = GetParam();
  std::string error;
  // Delivery must stop after exactly kept bytes; mismatched_end keeps "<p:grpSp><p:sp>", 15 bytes,
  // and stops at the wrong end tag.
  const std::string written = round_trip(c.xml, &error);
  EXPECT_EQ(error, "xml error: " + c.message);
  EXPECT_EQ(written, c.xml.substr(0, c.kept));
}

TEST_P(ReaderError, ReportsTheSameInPiecesOfAnySize) {
  const ErrorCase& c = GetParam();
  // At every piece size the message and the delivered prefix must match the whole-input run, so a
  // piece ending mid-construct never raises an error early.
  for (size_t size = 1; size <= c.xml.size(); ++size) {
    std::string error;
    EXPECT_EQ(round_trip_in_pieces(c.xml, size, &error), c.xml.substr(0, c.kept)) << "pieces of " << size;
    EXPECT_EQ(error, "xml error: " + c.message) << "pieces of " << size;
  }
}

// truncated_in_element keeps all 11 bytes because every construct closed, lt_inside_tag keeps 0
// because its start tag is never delivered, and utf16 is refused at its byte order mark before any
// event.
INSTANTIATE_TEST_SUITE_P(
    Malformed, ReaderError,
    testing::Values(
        ErrorCase{"mismatched_end", "<p:grpSp><p:sp></p:grpSp>",
                  "mismatched end tag: expected </p:sp>, found </p:grpSp> at offset 15", 15},
        // As long as the open name, differing in its first or last byte, or followed by blanks.
        ErrorCase{"mismatched_end_last_byte", "<a:p></a:q>",
                  "mismatched end tag: expected </a:p>, found </a:q> at offset 5", 5},
        ErrorCase{"mismatched_end_first_byte", "<ab></cb>",
                  "mismatched end tag: expected </ab>, found </cb> at offset 4", 4},
        ErrorCase{"mismatched_end_blanks", "<ab></ac >",
                  "mismatched end tag: expected </ab>, found </ac> at offset 4", 4},
        ErrorCase{"end_without_start", "<a/></b>", "unexpected end tag </b> at offset 4: no element is open", 4},
        ErrorCase{"truncated_in_element", "<a><b>x</b>",
                  "unexpected end of input: <a> not closed (opened at offset 0)", 11},
        ErrorCase{"truncated_start_tag", "<a><b x=\"1\"",
                  "start tag <b> not closed: `>` not found before end of input (opened at offset 3)", 3},
        ErrorCase{"truncated_value", "<a><b x=\"1>",
                  "attribute value not closed: `\"` not found before end of input (in <b> opened at offset 3)", 3},
        ErrorCase{"truncated_end_tag", "<a>t</a",
                  "end tag </a> not closed: `>` not found before end of input (opened at offset 4)", 4},
        ErrorCase{"unclosed_comment", "<a><!-- x -->y<!-- z",
                  "comment not closed: `-->` not found before end of input (opened at offset 14)", 14},
        ErrorCase{"unclosed_cdata", "<a><![CDATA[x]]",
                  "CDATA not closed: `]]>` not found before end of input (opened at offset 3)", 3},
        ErrorCase{"unclosed_pi", "<a><?pi x",
                  "processing instruction not closed: `?>` not found before end of input (opened at offset 3)", 3},
        ErrorCase{"unclosed_decl", "<?xml version=\"1.0\"",
                  "XML declaration not closed: `?>` not found before end of input (opened at offset 0)", 0},
        ErrorCase{"unclosed_doctype", "<!DOCTYPE r [<!ENTITY e \"]>\">",
                  "DOCTYPE not closed: `>` not found before end of input (opened at offset 0)", 0},
        ErrorCase{"stray_lt", "<a>1 < 2</a>", "stray `<` at offset 5: expected a tag name", 5},
        ErrorCase{"lt_at_end", "<a/><", "unexpected end of input after `<` at offset 4", 4},
        ErrorCase{"lt_inside_tag", "<a x=\"1\" <b>",
                  "unexpected `<` inside start tag <a> at offset 9 (tag opened at offset 0)", 0},
        ErrorCase{"end_tag_junk", "<a></a b>", "malformed end tag </a at offset 3: expected `>`", 3},
        ErrorCase{"unknown_bang", "<a><!ELEMENT a ANY></a>",
                  "unknown markup `<!` at offset 3: expected a comment, CDATA section or DOCTYPE", 3},
        ErrorCase{"truncated_bang", "<a/><!-", "unexpected end of input in `<!-` at offset 4", 4},
        ErrorCase{"unclosed_reference", "<a>R & D</a>", "reference not closed: `;` not found after `&` at offset 5", 5},
        ErrorCase{"utf16", std::string("\xFF\xFE<\0a\0/\0>\0", 10),
                  "UTF-16 input is not supported: byte order mark at offset 0", 0},
        ErrorCase{"empty_reference", "<a>&;</a>", "empty reference `&;` at offset 3", 3}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Writer, BuildsTagsAndEscapesText) {
  Writer writer;
  // Attribute values passed to start() are written as given, so "A &amp; B" is not escaped again,
  // while text() escapes all five special characters.
  const std::vector<RawAttribute> attributes = {{"id", "7"}, {"name", "A &amp; B"}};
  writer.start("p:cNvPr", attributes);
  writer.text("<x> & \"y\" 'z'");
  writer.end("p:cNvPr");
  // The third argument makes a self-closing tag that needs no end call.
  writer.start("a:br", {}, true);
  writer.start("a:rPr", {{"lang", "en-US"}}, true);
  // raw() appends bytes with no escaping.
  writer.raw("<!--r-->");
  EXPECT_EQ(writer.take(),
            "<p:cNvPr id=\"7\" name=\"A &amp; B\">&lt;x&gt; &amp; &quot;y&quot; &apos;z&apos;</p:cNvPr>"
            "<a:br/><a:rPr lang=\"en-US\"/><!--r-->");
  // take() has left the buffer empty.
  EXPECT_EQ(writer.str(), "");
}

TEST(Writer, RewritingOneTagPassesEverythingElseThrough) {
  const std::string xml = "<r>\n  <a:t  x='1'>keep &amp; this</a:t>\n  <a:t>and this</a:t>\n</r>";
  Reader reader(xml);
  Writer writer;
  bool first = true;
  // Only the first a:t start tag is rebuilt with new attributes; every other event, its text and
  // end tag included, is written from its raw bytes, so spacing and references elsewhere stay as
  // they were.
  for (Event event = reader.next(); event.kind != EventKind::Eof; event = reader.next()) {
    if (event.is_start() && event.local_name() == "t" && first) {
      writer.start(event.name(), {{"x", "2"}});
      first = false;
    } else {
      writer.write(event);
    }
  }
  // The rebuilt tag loses the double blank and the single quotes of the input and takes the
  // writer's single blank and double quotes.
  EXPECT_EQ(writer.str(), "<r>\n  <a:t x=\"2\">keep &amp; this</a:t>\n  <a:t>and this</a:t>\n</r>");
}

}  // namespace
}  // namespace velmora::xml
