// json_pretty_writer_test - the pretty writer's strings and layout, against a plain writer of the same rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "json/pretty_writer.h"

namespace velmora::json {
namespace {

// The rules of write_string, one byte at a time.
std::string plain_string(std::string_view text) {
  std::string out = "\"";
  for (const char byte : text) {
    const unsigned char c = static_cast<unsigned char>(byte);
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c == '\b') out += "\\b";
    else if (c == '\f') out += "\\f";
    else if (c < 0x20) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += byte;
    }
  }
  return out + "\"";
}

TEST(PrettyWriter, StringsEscapeEveryByteByTheRules) {
  std::string every_byte;
  for (int c = 0; c < 256; ++c) every_byte += static_cast<char>(c);
  std::string out;
  write_string(out, every_byte);
  EXPECT_EQ(out, plain_string(every_byte));
  // The writer's own values and keys follow the same rules, sixteen bytes at a time or not.
  PrettyWriter whole;
  whole.value(every_byte);
  EXPECT_EQ(whole.take(), plain_string(every_byte));

  std::mt19937 random(77);
  const std::string alphabet = std::string("ab\"\\/\n\r\t\b\f\x01\x1f\x7f \xC3\xA9", 16) + std::string(1, '\0');
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const size_t length = std::uniform_int_distribution<size_t>(0, 40)(random);
    for (size_t i = 0; i < length; ++i) {
      text += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
    }
    std::string written = "prefix";
    write_string(written, text);
    ASSERT_EQ(written, "prefix" + plain_string(text));
    PrettyWriter writer;
    writer.begin_object();
    writer.field(text, text);
    writer.end_object();
    ASSERT_EQ(writer.take(), "{\n  " + plain_string(text) + ": " + plain_string(text) + "\n}");
  }
}

// One byte to escape, or none, at every place of a long plain text: before,
// at and after the ends of each sixteen-byte block the writer looks at.
TEST(PrettyWriter, FindsAnEscapeAnywhereInALongString) {
  for (const std::string_view plain : {std::string_view("abcdefgh"), std::string_view("\xC3\xA9\x7F\xFF/")}) {
    std::string base;
    while (base.size() < 48) base += plain;
    for (const char escaped : {'"', '\\', '\n', '\x01', '\x1F', '\0'}) {
      for (size_t at = 0; at <= base.size(); ++at) {
        const std::string text = base.substr(0, at) + escaped + base.substr(at);
        PrettyWriter writer;
        writer.value(text);
        ASSERT_EQ(writer.take(), plain_string(text)) << at;
      }
    }
    PrettyWriter writer;
    writer.value(base);
    ASSERT_EQ(writer.take(), plain_string(base));
  }
}

// Arrays nested `depth` deep around one member each, written by the writer
// and by hand: the indentation outgrows any fixed run of spaces.
TEST(PrettyWriter, IndentsEveryLevelAndWritesScalars) {
  for (const size_t depth : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{300}}) {
    PrettyWriter writer;
    std::string expected;
    for (size_t level = 0; level < depth; ++level) {
      writer.begin_object();
      writer.key("k");
      expected += "{\n" + std::string(2 * (level + 1), ' ') + "\"k\": ";
    }
    writer.begin_array();
    writer.value(uint64_t{18446744073709551615ULL});
    writer.value(int64_t{-9223372036854775807LL - 1});
    writer.value(true);
    writer.value(false);
    writer.null();
    writer.begin_object();
    writer.end_object();
    writer.begin_array();
    writer.end_array();
    writer.end_array();
    const std::string inner(2 * (depth + 1), ' ');
    expected += "[\n" + inner + "18446744073709551615,\n" + inner + "-9223372036854775808,\n" + inner + "true,\n" +
                inner + "false,\n" + inner + "null,\n" + inner + "{},\n" + inner + "[]\n" + std::string(2 * depth, ' ') +
                "]";
    for (size_t level = depth; level-- > 0;) {
      writer.end_object();
      expected += "\n" + std::string(2 * level, ' ') + "}";
    }
    ASSERT_EQ(writer.str(), expected) << depth;
  }
}

}  // namespace
}  // namespace velmora::json
