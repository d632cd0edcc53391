// attributes.cpp - attribute look-ups and rewriting on events, and element skipping.
#include "xml/attributes.h"

#include <algorithm>
#include <vector>

#include "error.h"
#include "xml/escape.h"
#include "xml/number.h"
#include "xml/text_search.h"
#include "xml/utf8.h"

namespace velmora::xml {
namespace {

/// Builds a tag of the same name and form (start or empty) as an event.
class TagBuilder {
 public:
  // The event's kind is recorded at construction so that `finish` can close with "/>" for an Empty
  // event and ">" for a Start event. The name is written first, so every attribute added later
  // follows it.
  explicit TagBuilder(const Event& element) : empty_(element.kind == EventKind::Empty) {
    out_ += '<';
    out_ += element.name();
  }
  /// ` key="value"` with the value written as given.
  void add(std::string_view key, std::string_view value, char quote = '"') {
    // The value and the chosen quote are copied as they are. The caller must pass text that is
    // already valid inside that quote character, because nothing here escapes it.
    out_ += ' ';
    out_ += key;
    out_ += '=';
    out_ += quote;
    out_ += value;
    out_ += quote;
  }
  /// ` key="value"` with the value escaped.
  void add_escaped(std::string_view key, std::string_view value) {
    // Double quotes are always used here. `append_escaped` turns '"' into "&quot;", so any value
    // fits inside them.
    out_ += ' ';
    out_ += key;
    out_ += "=\"";
    append_escaped(out_, value);
    out_ += '"';
  }
  // The raw value and its original quote character are reused, so an attribute that is not updated
  // comes out byte for byte as read, with its entities still encoded.
  void add_as_read(const Attribute& attribute) { add(attribute.key, attribute.value, attribute.quote); }
  // `out_` is moved out, which leaves the builder empty. It is meant to be called once, after
  // every attribute has been added.
  std::string finish() {
    out_ += empty_ ? "/>" : ">";
    return std::move(out_);
  }

 private:
  std::string out_;
  bool empty_;
};

// This is a linear search on the pair's first member. With duplicate keys in `updates`, the
// earliest entry is the one returned.
template <typename Update>
const Update* find_update(std::span<const Update> updates, std::string_view key) {
  const auto it = std::ranges::find_if(updates, [&](const Update& update) { return update.first == key; });
  return it == updates.end() ? nullptr : &*it;
}

/// True when some attribute of the element has the key.
bool has_key(const Event& element, std::string_view key) {
  return std::ranges::any_of(element.attributes(), [&](const Attribute& attribute) { return attribute.key == key; });
}

}  // namespace

// The scan starts at `start` itself. When it meets a quote, it jumps to the matching quote, so in
// `<a t="x>y">` the inner '>' is passed over and the result is the offset just past the last '>'.
// A quote with no partner gives absent.
std::optional<size_t> tag_end(std::string_view xml, size_t start) noexcept {
  for (size_t i = start; i < xml.size(); ++i) {
    const char c = xml[i];
    if (c == '>') return i + 1;
    if (c == '"' || c == '\'') {
      const size_t close = xml.find(c, i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      i = close;
    }
  }
  return std::nullopt;
}

AttributeRange tag_attributes(std::string_view tag) noexcept {
  // Past "<" and the name, up to the closing "/>" or ">" when present.
  size_t begin = tag.starts_with('<') ? 1 : 0;
  // The tag name ends at the first blank, '/' or '>', so the attribute text starts right after it.
  while (begin < tag.size() && tag[begin] != ' ' && tag[begin] != '\t' && tag[begin] != '\n' && tag[begin] != '\r' &&
         tag[begin] != '/' && tag[begin] != '>') {
    ++begin;
  }
  std::string_view rest = tag.substr(begin);
  // The '>' is stripped before the '/', so "<a x='1'/>" leaves " x='1'". A tag given without its
  // ">" still loses a trailing "/".
  if (rest.ends_with('>')) rest.remove_suffix(1);
  if (rest.ends_with('/')) rest.remove_suffix(1);
  return AttributeRange(rest);
}

std::optional<std::string> tag_attribute(std::string_view tag, std::string_view key) {
  for (const Attribute& attribute : tag_attributes(tag)) {
    if (attribute.key == key) return unescape(attribute.value);
  }
  return std::nullopt;
}

std::optional<uint64_t> attribute_u64(std::string_view raw_value) {
  // The value is unescaped before the blanks are trimmed, so " &#52;2 " becomes "42". A value that
  // cannot be unescaped gives absent.
  const std::optional<std::string> value = unescape(raw_value);
  if (!value) return std::nullopt;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::string_view text = *value;
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return parse_u64(text);
}

uint64_t max_attribute_u64(std::string_view xml, std::string_view name, std::string_view key) {
  uint64_t largest = 0;
  // Each new search starts one past the last tag start, so the same tag is never found twice.
  for (std::optional<size_t> at = find_tag_start(xml, 0, name); at; at = find_tag_start(xml, *at + 1, name)) {
    const std::optional<size_t> end = tag_end(xml, *at);
    // An unterminated tag stops the whole scan, so tags after it are not read.
    if (!end) break;
    for (const Attribute& attribute : tag_attributes(xml.substr(*at, *end - *at))) {
      if (attribute.key != key) continue;
      // Every attribute with the key counts, including duplicates on one tag. Values that are not
      // numbers are skipped without error.
      if (const std::optional<uint64_t> number = attribute_u64(attribute.value)) largest = std::max(largest, *number);
    }
  }
  return largest;
}

std::optional<std::string> raw_attribute(const Event& element, std::string_view qualified_name) {
  for (const Attribute& attribute : element.attributes()) {
    // The value is not unescaped, so "a&amp;b" is returned as written.
    if (attribute.key == qualified_name) return utf8_lossy(attribute.value);
  }
  return std::nullopt;
}

std::optional<std::string> drawingml_attribute(const Event& element, std::string_view local) {
  for (const Attribute& attribute : element.attributes()) {
    // Matching is on the local name, so a prefixed key and an unprefixed key with the same local
    // part both match.
    if (local_name(attribute.key) == local) return utf8_lossy(attribute.value);
  }
  return std::nullopt;
}

std::optional<uint64_t> extract_u64_attr(const Event& element, std::string_view key) {
  for (const Attribute& attribute : element.attributes()) {
    // Only the first attribute with the key is used. If it is not a number, the result is absent
    // even when a later duplicate is one.
    if (attribute.key != key) continue;
    const std::optional<std::string> value = unescape(attribute.value);
    // Unlike `attribute_u64`, the value is not trimmed of blanks before `parse_u64`.
    return value ? parse_u64(*value) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> extract_rel_id_from_attributes(const Event& element) {
  for (const Attribute& attribute : element.attributes()) {
    // Any prefix matches, and the first such attribute wins.
    if (attribute.key.ends_with(":id")) return unescape(attribute.value);
  }
  return std::nullopt;
}

// Updated attributes keep their position in the tag. For example, `<c r="A1" s="2"/>` with updates
// (s,5),(t,n) gives `<c r="A1" s="5" t="n"/>`. Every duplicate of a matched key in the element
// takes the same new value.
std::string rewrite_event_attributes(const Event& element, std::span<const AttributeUpdate> updates) {
  TagBuilder tag(element);
  for (const Attribute& attribute : element.attributes()) {
    if (const AttributeUpdate* update = find_update(updates, attribute.key)) {
      tag.add_escaped(attribute.key, update->second);
    } else {
      tag.add_as_read(attribute);
    }
  }
  for (const auto& [key, value] : updates) {
    // Only keys absent from the element are appended, in the order of `updates`.
    if (!has_key(element, key)) tag.add_escaped(key, value);
  }
  return tag.finish();
}

std::string rewrite_event_optional_attributes(const Event& element,
                                              std::span<const OptionalAttributeUpdate> updates) {
  TagBuilder tag(element);
  for (const Attribute& attribute : element.attributes()) {
    const OptionalAttributeUpdate* update = find_update(updates, attribute.key);
    if (!update) {
      tag.add_as_read(attribute);
    } else if (update->second) {
      tag.add_escaped(attribute.key, *update->second);
    }
  }
  for (const auto& [key, value] : updates) {
    // A removal never appends anything. A present value is appended only when the key is missing
    // from the element.
    if (value && !has_key(element, key)) tag.add_escaped(key, *value);
  }
  return tag.finish();
}

std::string with_raw_attributes(const Event& element, std::span<const std::string_view> remove,
                                std::span<const AttributeUpdate> set) {
  TagBuilder tag(element);
  // `used[i]` marks that entry `i` of `set` has already been written in place. This lets later
  // duplicates of that key in the element be dropped.
  std::vector<bool> used(set.size(), false);
  for (const Attribute& attribute : element.attributes()) {
    if (std::ranges::find(remove, attribute.key) != remove.end()) continue;
    const AttributeUpdate* update = find_update(set, attribute.key);
    if (!update) {
      tag.add_as_read(attribute);
      continue;
    }
    // `find_update` returns a pointer into `set`, so subtracting `set.data()` gives the entry's
    // index.
    const size_t index = static_cast<size_t>(update - set.data());
    if (!used[index]) tag.add(attribute.key, update->second);
    used[index] = true;
  }
  for (size_t i = 0; i < set.size(); ++i) {
    // An entry is skipped when an earlier entry has the same key, so duplicate keys in `set` are
    // appended once, with the first value. A key listed in both `remove` and `set` is dropped from
    // its original place and appended here with the set value.
    if (!used[i] && !find_update(set.first(i), set[i].first)) tag.add(set[i].first, set[i].second);
  }
  return tag.finish();
}

void skip_current_element(Reader& reader) {
  // The depth starts at 1 for the Start event that was already read. Empty events are neither
  // Start nor End, so they leave the depth unchanged.
  size_t depth = 1;
  for (;;) {
    if (reader.at_end()) throw_xml_text_decode("unexpected end of XML while skipping element");
    const Event event = reader.next();
    if (event.kind == EventKind::Start) {
      ++depth;
    } else if (event.kind == EventKind::End && --depth == 0) {
      return;
    }
  }
}

std::string as_start_tag(std::string_view empty_tag) {
  // Text not ending in "/>", including an ordinary start tag, is returned unchanged.
  if (!empty_tag.ends_with("/>")) return std::string(empty_tag);
  empty_tag.remove_suffix(2);
  while (empty_tag.ends_with('/')) empty_tag.remove_suffix(1);
  return std::string(empty_tag) + '>';
}

}  // namespace velmora::xml
