// shared_strings.cpp - reading the shared-string items and writing the table back extended.
#include "workbook/shared_strings.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "error.h"
#include "xml/attributes.h"
#include "xml/escape.h"
#include "xml/reader.h"
#include "xml/text_search.h"
#include "xml/utf8.h"

namespace velmora::workbook {
namespace {

// Unicode white space is at most three bytes long in UTF-8.
bool ends_with_space(std::string_view text) {
  for (size_t n = 1; n <= std::min<size_t>(3, text.size()); ++n) {
    if (xml::unicode_space_length(text.substr(text.size() - n)) == n) return true;
  }
  return false;
}

// One `si` item while it is read.
struct Item {
  bool simple = true;
  unsigned t_children = 0;
  bool collecting = false;
  std::string text;
};

// Adds the text of a Text, Reference or CData event inside a direct `t`. Bytes that do not
// decode make the item unusable for reuse rather than indexing a text it does not hold.
void collect(Item& item, const xml::Event& event) {
  std::optional<std::string> piece;
  if (event.kind == xml::EventKind::Text) {
    piece = xml::xml_text_content(event);
    if (!piece && !event.raw.empty() && !xml::is_valid_utf8(event.raw)) item.simple = false;
  } else if (event.kind == xml::EventKind::Reference) {
    piece = xml::xml_reference_content(event);
    if (!piece) item.simple = false;
  } else if (event.kind == xml::EventKind::CData) {
    piece = xml::utf8_lossy(event.content());
  }
  if (piece) item.text += *piece;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Where the next "_xHHHH_" of `text` begins at or after `from`, or the text's size.
size_t find_escape_sequence(std::string_view text, size_t from) {
  for (size_t at = text.find("_x", from); at != std::string_view::npos; at = text.find("_x", at + 1)) {
    if (at + 7 <= text.size() && text[at + 6] == '_' && is_hex_digit(text[at + 2]) && is_hex_digit(text[at + 3]) &&
        is_hex_digit(text[at + 4]) && is_hex_digit(text[at + 5])) {
      return at;
    }
  }
  return text.size();
}

std::optional<int64_t> parse_i64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

void write_text_element(std::string& out, std::string_view name, std::string_view text) {
  const bool preserve = xml::unicode_space_length(text) > 0 || ends_with_space(text);
  out += '<';
  out += name;
  out += preserve ? " xml:space=\"preserve\">" : ">";
  for (size_t begin = 0;;) {
    const size_t escape = find_escape_sequence(text, begin);
    xml::append_escaped(out, text.substr(begin, escape - begin));
    if (escape == text.size()) break;
    out += "_x005F_";  // the underscore itself; the rest of the sequence follows as it is
    begin = escape + 1;
  }
  out += "</";
  out += name;
  out += '>';
}

SharedStringTable SharedStringTable::parse(std::string_view xml) {
  SharedStringTable table;
  xml::Reader reader(xml);
  size_t depth = 0;  // relative to the current item: 0 outside, 1 in `si`, 2 in a direct child
  Item item;
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    const bool is_t = event.is_tag() && event.local_name() == "t";
    if (event.is_start()) {
      if (depth == 0) {
        if (event.local_name() == "si") {
          depth = 1;
          item = Item{};
        }
      } else if (++depth == 2) {
        item.t_children += is_t;
        item.collecting = is_t;
        item.simple = item.simple && is_t;
      }
    } else if (event.is_empty()) {
      if (depth == 0 && event.local_name() == "si") ++table.item_count_;
      if (depth == 1) {
        item.t_children += is_t;
        item.simple = item.simple && is_t;
      }
    } else if (event.is_end() && depth > 0) {
      if (--depth == 1) item.collecting = false;
      if (depth > 0) continue;
      // An item holding "_xHHHH_" means another text than its characters; it is not reused.
      const bool escaped = find_escape_sequence(item.text, 0) != item.text.size();
      if (item.simple && item.t_children == 1 && !escaped) table.index_.try_emplace(item.text, table.item_count_);
      ++table.item_count_;
    } else if (depth == 2 && item.collecting) {
      collect(item, event);
    }
  }
  return table;
}

uint64_t SharedStringTable::index_of(const std::string& text) {
  auto [at, added] = index_.try_emplace(text, item_count_ + appended_.size());
  if (added) appended_.push_back(text);
  return at->second;
}

std::string SharedStringTable::root_start(const xml::Event& root, int64_t delta) const {
  std::string count, unique;
  std::vector<xml::AttributeUpdate> set;
  if (const auto raw = xml::raw_attribute(root, "count")) {
    if (const auto value = parse_i64(*raw)) {
      // Saturating: a count near the 64-bit limit must not wrap.
      const int64_t moved = delta > 0 && *value > INT64_MAX - delta ? INT64_MAX : *value + delta;
      count = std::to_string(std::max<int64_t>(0, moved));
      set.emplace_back("count", count);
    }
  }
  if (xml::raw_attribute(root, "uniqueCount")) {
    unique = std::to_string(item_count_ + appended_.size());
    set.emplace_back("uniqueCount", unique);
  }
  return xml::with_raw_attributes(root, {}, set);
}

void SharedStringTable::write_appended(std::string& out, std::string_view prefix) const {
  const std::string si = std::string(prefix) + "si", t = std::string(prefix) + "t";
  for (const std::string& text : appended_) {
    out += '<' + si + '>';
    write_text_element(out, t, text);
    out += "</" + si + '>';
  }
}

std::string SharedStringTable::rewrite(std::string_view xml, int64_t delta) const {
  std::string out;
  out.reserve(xml.size() + 64 * appended_.size());
  xml::Reader reader(xml);
  bool root_seen = false;
  bool root_closed = false;  // the appended items go into the first root only
  std::string prefix;
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    if (!root_seen && event.is_tag()) {
      root_seen = true;
      prefix = xml::element_prefix(event.name());
      if (event.is_start()) {
        out += root_start(event, delta);
      } else {
        out += as_start_tag(root_start(event, delta));
        write_appended(out, prefix);
        out += "</" + std::string(event.name()) + '>';
        root_closed = true;
      }
    } else if (event.is_end() && reader.depth() == 0 && !root_closed) {
      write_appended(out, prefix);
      out += event.raw;
      root_closed = true;
    } else {
      out += event.raw;
    }
  }
  // Without a root the new items would be lost while the cells refer to them.
  if (!root_seen) throw_xml("shared-string part has no root element");
  return out;
}

}  // namespace velmora::workbook
