// text_search.cpp - text-level search for elements and attributes in raw XML.
#include "xml/text_search.h"

#include <algorithm>
#include <cstring>

#include "error.h"
#include "xml/concat.h"
#include "xml/number.h"
#include "xml/reader.h"
#include "xml/utf8.h"

namespace velmora::xml {
namespace {

/// xml.find(needle, from), by memmem: find() stops at every byte equal to the needle's first,
/// which for "<p:..." is every tag.
size_t find_text(std::string_view xml, std::string_view needle, size_t from) noexcept {
  // A `from` past the end gives npos, so `xml.size() - from` never wraps; `from` equal to the size
  // searches zero bytes.
  if (from > xml.size()) return std::string_view::npos;
  const void* hit = memmem(xml.data() + from, xml.size() - from, needle.data(), needle.size());
  return hit == nullptr ? std::string_view::npos : static_cast<size_t>(static_cast<const char*>(hit) - xml.data());
}

}  // namespace

std::optional<size_t> find_tag_start(std::string_view xml, size_t from, std::string_view name) {
  const std::string needle = concat({"<", name});
  for (size_t at = find_text(xml, needle, from); at != std::string_view::npos; at = find_text(xml, needle, at + 1)) {
    const std::string_view after = xml.substr(at + needle.size());
    // An occurrence that ends the text cannot be followed by any later one, so the search ends
    // here.
    if (after.empty()) return std::nullopt;
    // Any other following byte means a longer name such as "<p:spPr" for "p:sp", so the loop
    // retries one byte further on.
    if (after.front() == '>' || after.front() == '/' || unicode_space_length(after) > 0) return at;
  }
  return std::nullopt;
}

namespace {

/// Visits the tag starts of `name` (find_tag_start) and its closing tags "</{name}>" from
/// `pos` on, in text order, calling `step(opening, position after the tag's name)` until it
/// returns false or the tags run out.
template <class Step>
void walk_element_tags(std::string_view xml, size_t pos, std::string_view name, Step step) {
  const std::string closing = concat({"</", name, ">"});
  // Each search result stays valid until the scan passes it.
  std::optional<size_t> open = find_tag_start(xml, pos, name);
  size_t close = find_text(xml, closing, pos);
  for (;;) {
    // A cached result is searched for again only once `pos` has moved past it, so each tag is
    // found once and the walk is linear in the text.
    if (open && *open < pos) open = find_tag_start(xml, pos, name);
    if (close != std::string_view::npos && close < pos) close = find_text(xml, closing, pos);
    // Whichever tag comes first in the text is handled next. The two can never share a position,
    // since a closing tag has "/" where an opening has the name.
    if (close != std::string_view::npos && (!open || close < *open)) {
      pos = close + closing.size();
      if (!step(false, pos)) return;
    } else if (open) {
      // `pos` moves just past "<{name}", so the next opening search cannot find this same tag
      // again.
      pos = *open + 1 + name.size();
      if (!step(true, pos)) return;
    } else {
      return;
    }
  }
}

}  // namespace

ElementEnd find_element_end(std::string_view xml, size_t start, std::string_view name) {
  // Depth 1 stands for the element at `start` itself. For "<a><a></a></a>" with name "a", the walk
  // begins at 2: the opening at 3 gives depth 2, "</a>" at 6 gives depth 1, and "</a>" at 10 gives
  // depth 0 with end 14.
  ElementEnd result{false, std::min(start + 1 + name.size(), xml.size())};
  size_t depth = 1;
  walk_element_tags(xml, result.end, name, [&](bool opening, size_t after) {
    result.end = after;
    if (opening) {
      ++depth;
      return true;
    }
    result.closed = --depth == 0;
    // The walk stops at depth 0. If the tags run out first, `closed` stays false and `end` is the
    // last position passed.
    return !result.closed;
  });
  return result;
}

size_t count_closed_elements(std::string_view xml, std::string_view name) {
  size_t count = 0;
  size_t cursor = 0;
  while (const std::optional<size_t> start = find_tag_start(xml, cursor, name)) {
    const ElementEnd end = find_element_end(xml, *start, name);
    // Each counted element moves `cursor` past its end, so elements of the same name nested inside
    // it are never counted on their own.
    if (!end.closed) break;
    ++count;
    cursor = end.end;
  }
  return count;
}

size_t element_nesting_depth(std::string_view xml, std::string_view name, size_t stop_above) {
  size_t depth = 0;
  size_t deepest = 0;
  walk_element_tags(xml, 0, name, [&](bool opening, size_t) {
    if (!opening) {
      // The guard keeps the unsigned `depth` from wrapping below zero.
      depth -= depth > 0 ? 1 : 0;  // a stray closing tag does not make the next element shallower
      return true;
    }
    deepest = std::max(deepest, ++depth);
    // With `stop_above` 64, the opening of level 65 returns false, and 65 is the result.
    return deepest <= stop_above;
  });
  return deepest;
}

std::optional<std::string_view> element_start_tag(std::string_view xml, std::string_view name) {
  const std::optional<size_t> start = find_tag_start(xml, 0, name);
  if (!start) return std::nullopt;
  const size_t close = xml.find('>', *start);
  if (close == std::string_view::npos) return std::nullopt;
  return xml.substr(*start, close + 1 - *start);
}

std::string element_prefix(std::string_view name) {
  const size_t colon = name.rfind(':');
  // `colon` + 1 keeps the colon, so "x:row" gives "x:".
  return colon == std::string_view::npos ? std::string() : utf8_lossy(name.substr(0, colon + 1));
}

std::optional<std::string_view> attribute_value(std::string_view text, std::string_view name) {
  // The first `name="`, found without building the needle: each `name` followed by `="`.
  size_t at = 0;
  for (;; ++at) {
    at = text.find(name, at);
    if (at == std::string_view::npos) return std::nullopt;
    // `substr` clamps at the end of the text, so a name at the very end compares fewer than two
    // bytes and fails. Only a double quote follows "=" here, so single-quoted values are not
    // found.
    if (text.substr(at + name.size(), 2) == "=\"") break;
  }
  const size_t begin = at + name.size() + 2;
  const size_t close = text.find('"', begin);
  if (close == std::string_view::npos) return std::nullopt;
  return text.substr(begin, close - begin);
}

int64_t attribute_i64(std::string_view text, std::string_view name) {
  const std::optional<std::string_view> value = attribute_value(text, name);
  // A missing attribute and a value that does not parse both give 0.
  return value ? parse_i64(*value).value_or(0) : 0;
}

bool has_element(std::string_view xml, std::string_view local_name) {
  Reader reader(xml);
  try {
    for (Event event = reader.next(); event.kind != EventKind::Eof; event = reader.next()) {
      if (event.is_tag() && event.local_name() == local_name) return true;
    }
  } catch (const VelmoraError&) {
    // Malformed XML answers "no".
  }
  return false;
}

std::string blank_out_non_markup(std::string_view xml) {
  struct Construct {
    std::string_view open, close;
  };
  static constexpr Construct kConstructs[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
  std::string out(xml);
  size_t at = 0;
  while ((at = xml.find('<', at)) != std::string_view::npos) {
    const Construct* found = nullptr;
    for (const Construct& construct : kConstructs) {
      // The three openers cannot both match at one position, so at most one of them is found.
      if (xml.substr(at).starts_with(construct.open)) found = &construct;
    }
    if (found == nullptr) {
      ++at;
      continue;
    }
    // The search for the closer starts after the opener, so "<!-->" is not closed by the "-->"
    // that overlaps its own "<!--".
    const size_t close = xml.find(found->close, at + found->open.size());
    const size_t end = close == std::string_view::npos ? xml.size() : close + found->close.size();
    // Only `out` is blanked, byte for byte, and the scan continues in `xml` from `end`, so offsets
    // stay equal between the two.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(at), out.begin() + static_cast<std::ptrdiff_t>(end), ' ');
    at = end;
  }
  return out;
}

}  // namespace velmora::xml
