// xml_document_encoding_test.cpp - byte-order marks, UTF-16 decoding, the declared encoding, and the
// part reading the engine's calls choose.
#include <gtest/gtest.h>

#include <string>

#include "error.h"
#include "package/package.h"
#include "xml/document_encoding.h"

namespace velmora::xml {
namespace {

// Writes each UTF-16 unit as two bytes, low byte first, with no byte-order mark; be puts the high
// byte first.
std::string le(std::u16string_view text) {
  std::string out;
  for (char16_t unit : text) out += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  return out;
}

std::string be(std::u16string_view text) {
  std::string out;
  for (char16_t unit : text) out += {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
  return out;
}

TEST(DocumentStart, TellsTheMarksAndUnmarkedUtf16Apart) {
  EXPECT_EQ(document_start("\xEF\xBB\xBF<a/>"), DocumentStart::Utf8Bom);
  // These literals contain a zero byte, and converting them to a string stops there. The call sees
  // the mark and at most a '<', so the mark alone decides.
  EXPECT_EQ(document_start("\xFF\xFE<\0"), DocumentStart::Utf16LeBom);
  EXPECT_EQ(document_start("\xFE\xFF\0<"), DocumentStart::Utf16BeBom);
  // Without a mark, "<?xml" in UTF-16 shows its byte order by where the zero bytes fall.
  EXPECT_EQ(document_start(le(u"<?xml")), DocumentStart::Utf16LeNoBom);
  EXPECT_EQ(document_start(be(u"<?xml")), DocumentStart::Utf16BeNoBom);
  EXPECT_EQ(document_start("<?xml"), DocumentStart::Plain);
  EXPECT_EQ(document_start(""), DocumentStart::Plain);
}

TEST(Utf16ToUtf8, DecodesBothOrdersWithSurrogatePairs) {
  // The last character lies outside the basic plane, so it is a surrogate pair in UTF-16 and four
  // bytes in UTF-8.
  const std::u16string text = u"a\u00e9\u20ac\U0001D11E";  // 1, 2, 3 and 4 UTF-8 bytes
  // The second argument selects big-endian input: false pairs with le and true with be.
  EXPECT_EQ(utf16_to_utf8(le(text), false), "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E");
  EXPECT_EQ(utf16_to_utf8(be(text), true), "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E");
  EXPECT_EQ(utf16_to_utf8("", false), "");
}

TEST(Utf16ToUtf8, RefusesOddLengthsAndLoneSurrogates) {
  std::string problem;
  EXPECT_FALSE(utf16_to_utf8("a\0b", false, &problem));
  EXPECT_EQ(problem, "an odd number of bytes");
  // Offsets count input bytes. "ab" takes four bytes, so the high surrogate is reported at byte 4,
  // and in the low-first case below at byte 2.
  EXPECT_FALSE(utf16_to_utf8(le(u"ab") + le(std::u16string(1, u'\xD800')), false, &problem));  // high, then the end
  EXPECT_EQ(problem, "a lone surrogate U+D800 at byte 4");
  EXPECT_FALSE(utf16_to_utf8(be(std::u16string{u'\xD83D', u'x'}), true, &problem));  // high, then no low
  EXPECT_EQ(problem, "a lone surrogate U+D83D at byte 0");
  EXPECT_FALSE(utf16_to_utf8(le(std::u16string{u'x', u'\xDC00'}), false, &problem));  // low first
  EXPECT_EQ(problem, "a lone surrogate U+DC00 at byte 2");
}

TEST(Declaration, TheEncodingIsReadAndMadeUtf8) {
  // The encoding comes back as written, case kept, and only from inside the <?xml declaration.
  EXPECT_EQ(declared_encoding("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>"), "UTF-16");
  EXPECT_EQ(declared_encoding("<?xml version='1.0'  encoding = 'utf-16' standalone='yes'?>"), "utf-16");
  EXPECT_EQ(declared_encoding("<?xml version=\"1.0\"?><a encoding=\"x\"/>"), std::nullopt);  // not in the declaration
  EXPECT_EQ(declared_encoding("<a/>"), std::nullopt);
  // Only a non-UTF-8 declared encoding is rewritten. Quotes, the other pseudo-attributes and the
  // following line end stay, and a processing instruction other than the declaration is left
  // alone.
  EXPECT_EQ(with_utf8_declaration("<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?>\r\n<a/>"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<a/>");
  EXPECT_EQ(with_utf8_declaration("<?xml version='1.0' encoding='utf-8'?><a/>"), "<?xml version='1.0' encoding='utf-8'?><a/>");
  EXPECT_EQ(with_utf8_declaration("<?xml version=\"1.0\"?><a/>"), "<?xml version=\"1.0\"?><a/>");
  EXPECT_EQ(with_utf8_declaration("<?xml-stylesheet href=\"encoding='x'\"?><a/>"), "<?xml-stylesheet href=\"encoding='x'\"?><a/>");
}

TEST(PartTextReading, OnlyTheEngineReadingDecodesAndItEndsWithItsScope) {
  const std::string part = "\xFF\xFE" + le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u00e9</a>");
  // Outside any scope, the part's bytes come back unchanged, mark and UTF-16 included.
  EXPECT_EQ(package::part_text("p.xml", part), part);  // the catalogue's reading: the bytes as they are
  {
    // While the scope lives, UTF-16 parts are decoded, the mark dropped and the declaration set to
    // UTF-8. A decoding failure becomes an io error that names the part.
    const package::PartTextReadingScope scope(package::PartTextReading::Utf16Decoded);
    EXPECT_EQ(package::part_text("p.xml", part), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xC3\xA9</a>");
    try {
      package::part_text("p.xml", "\xFF\xFE" + le(u"<a/>") + "x");
      FAIL() << "odd length read";
    } catch (const VelmoraError& error) {
      EXPECT_EQ(std::string(error.what()), "io error: stream did not contain valid UTF-16: an odd number of bytes");
      EXPECT_EQ(error.part(), "p.xml");
    }
  }
  // The end of the scope restores Utf8Only.
  EXPECT_EQ(package::part_text_reading(), package::PartTextReading::Utf8Only);
  // Names ending in .rels, and in .VML in upper case, count as XML parts; an image does not.
  EXPECT_TRUE(package::is_xml_part_name("ppt/slides/_rels/slide1.xml.rels"));
  EXPECT_TRUE(package::is_xml_part_name("xl/drawings/vmlDrawing1.VML"));
  EXPECT_FALSE(package::is_xml_part_name("ppt/media/image1.png"));
}

}  // namespace
}  // namespace velmora::xml
