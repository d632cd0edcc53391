// text_index.cpp - substring and tag searches inside slices of one text, answered from positions found once.
#include "summary/text_index.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "xml/concat.h"
#include "xml/shape_tree.h"
#include "xml/utf8.h"

namespace velmora::summary {
namespace {

// The longest UTF-8 encoding of a white-space character that can end a tag name.
constexpr size_t kLongestSpace = 3;

constexpr size_t kUnclosed = static_cast<size_t>(-1);

// The bytes after a "<" that sort it into its bucket.
constexpr size_t kBucketKeySize = 4;

uint32_t bucket_key(std::string_view text, size_t at) {
  uint32_t key = 0;
  std::memcpy(&key, text.data() + at, kBucketKeySize);
  return key;
}

// The groups "<" positions are sorted into by the bytes after them.
constexpr size_t kGroups = 256;

uint8_t group_of(uint32_t key) { return static_cast<uint8_t>((key * 2654435761U) >> 24); }

bool ends_tag_name(std::string_view after) {
  return !after.empty() && (after.front() == '>' || after.front() == '/' || xml::unicode_space_length(after) > 0);
}

}  // namespace

TextIndex::TextIndex(std::string_view text) : text_(text) {
  // One pass over the markup serves every search for a string that starts with "<": the
  // positions are sorted into their groups by counting, with no allocation per group.
  Positions starts;
  std::vector<uint8_t> groups;
  // Slide XML has a tag every few dozen bytes: room for one every eight saves the regrowths.
  starts.reserve(text.size() / 8);
  groups.reserve(text.size() / 8);
  const auto add = [&](size_t at) {
    starts.push_back(at);
    groups.push_back(group_of(bucket_key(text, at + 1)));
  };
  // Positions with four more bytes after them: below `last`.
  const size_t last = text.size() > kBucketKeySize ? text.size() - kBucketKeySize : 0;
  size_t at = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time, where a search per "<" would be a call per tag.
  const __m128i open = _mm_set1_epi8('<');
  for (; at + 16 <= last; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, open))); mask != 0;
         mask &= mask - 1) {
      add(at + static_cast<size_t>(__builtin_ctz(mask)));
    }
  }
#endif
  for (; at < last; ++at) {
    if (text[at] == '<') add(at);
  }
  markup_begin_.assign(kGroups + 1, 0);
  for (const uint8_t group : groups) ++markup_begin_[group + 1];
  for (size_t group = 0; group < kGroups; ++group) markup_begin_[group + 1] += markup_begin_[group];
  Positions next(markup_begin_.begin(), markup_begin_.end() - 1);
  markup_.resize(starts.size());
  for (size_t i = 0; i < starts.size(); ++i) markup_[next[groups[i]]++] = starts[i];
}

const TextIndex::Positions& TextIndex::occurrences(std::string_view needle) const {
  if (const Positions* found = occurrences_.find(needle)) return *found;
  Positions positions;
  if (needle.size() > kBucketKeySize && needle.front() == '<') {
    const size_t group = group_of(bucket_key(needle, 1));
    for (size_t i = markup_begin_[group]; i < markup_begin_[group + 1]; ++i) {
      if (text_.substr(markup_[i], needle.size()) == needle) positions.push_back(markup_[i]);
    }
  } else {
    // memmem skips ahead by the needle, where find() stops at every byte equal to its first
    // (a needle such as ":chart" would stop at every prefixed name).
    const char* const data = text_.data();
    for (size_t at = 0; at + needle.size() <= text_.size();) {
      const void* hit = memmem(data + at, text_.size() - at, needle.data(), needle.size());
      if (hit == nullptr) break;
      const size_t position = static_cast<size_t>(static_cast<const char*>(hit) - data);
      positions.push_back(position);
      at = position + 1;
    }
  }
  return occurrences_.add(needle, std::move(positions));
}

void TextIndex::find_all(std::initializer_list<std::string_view> needles) const {
  std::vector<std::pair<std::string_view, Positions*>> wanted;
  for (const std::string_view needle : needles) {
    if (needle.size() < 2 || occurrences_.find(needle) != nullptr) continue;
    wanted.emplace_back(needle, &occurrences_.add(needle, Positions()));
  }
  if (wanted.empty()) return;
  const char* const data = text_.data();
  const size_t size = text_.size();
  // Every position whose two bytes open one of the needles is tried against each.
  const auto try_at = [&](size_t at) {
    for (const auto& [needle, positions] : wanted) {
      if (at + needle.size() > size || data[at] != needle[0] || data[at + 1] != needle[1]) continue;
      // Needles are short: a byte loop, where memcmp would be a call per candidate.
      size_t i = 2;
      while (i < needle.size() && data[at + i] == needle[i]) ++i;
      if (i == needle.size()) positions->push_back(at);
    }
  };
  size_t at = 0;
#if defined(__SSE2__)
  // The needles' distinct first two bytes, as broadcast vectors made once.
  constexpr size_t kMostPairs = 8;
  __m128i firsts[kMostPairs];
  __m128i seconds[kMostPairs];
  size_t pair_count = 0;
  for (size_t i = 0; i < wanted.size() && pair_count <= kMostPairs; ++i) {
    const std::string_view needle = wanted[i].first;
    bool seen = false;
    for (size_t j = 0; j < i && !seen; ++j) seen = wanted[j].first[0] == needle[0] && wanted[j].first[1] == needle[1];
    if (seen) continue;
    if (pair_count < kMostPairs) {
      firsts[pair_count] = _mm_set1_epi8(needle[0]);
      seconds[pair_count] = _mm_set1_epi8(needle[1]);
    }
    ++pair_count;
  }
  // Sixteen positions at a time: a bit per position whose byte and next byte
  // are the first two of some needle.
  for (; pair_count <= kMostPairs && at + 17 <= size; at += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
    __m128i hits = _mm_setzero_si128();
    for (size_t pair = 0; pair < pair_count; ++pair) {
      hits = _mm_or_si128(hits, _mm_and_si128(_mm_cmpeq_epi8(here, firsts[pair]), _mm_cmpeq_epi8(next, seconds[pair])));
    }
    for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1) {
      try_at(at + static_cast<size_t>(__builtin_ctz(mask)));
    }
  }
#endif
  for (; at + 1 < size; ++at) {
    for (const auto& [needle, positions] : wanted) {
      if (data[at] == needle[0] && data[at + 1] == needle[1]) {
        try_at(at);
        break;
      }
    }
  }
}

const TextIndex::Positions& TextIndex::tag_starts(std::string_view name) const {
  if (const Positions* found = tag_starts_.find(name)) return *found;
  const std::string needle = xml::concat({"<", name});
  Positions positions;
  for (const size_t at : occurrences(needle)) {
    if (ends_tag_name(text_.substr(at + needle.size()))) positions.push_back(at);
  }
  return tag_starts_.add(name, std::move(positions));
}

std::optional<size_t> TextIndex::find(std::string_view view, std::string_view needle, size_t from) const {
  if (from > view.size()) return std::nullopt;
  const size_t begin = offset_of(view);
  const Positions& positions = occurrences(needle);
  const auto at = std::lower_bound(positions.begin(), positions.end(), begin + from);
  if (at == positions.end() || *at + needle.size() > begin + view.size()) return std::nullopt;
  return *at - begin;
}

std::optional<size_t> TextIndex::rfind(std::string_view view, std::string_view needle) const {
  if (needle.size() > view.size()) return std::nullopt;
  const size_t begin = offset_of(view);
  const Positions& positions = occurrences(needle);
  const auto after = std::upper_bound(positions.begin(), positions.end(), begin + view.size() - needle.size());
  if (after == positions.begin() || *std::prev(after) < begin) return std::nullopt;
  return *std::prev(after) - begin;
}

std::optional<size_t> TextIndex::first_tag_in_view(Positions::const_iterator at, const Positions& positions,
                                                  size_t needle_size, size_t begin, size_t end) const {
  for (; at != positions.end() && *at + needle_size < end; ++at) {
    // A white-space character cut off by the end of the view does not count.
    const size_t after = *at + needle_size;
    if (after + kLongestSpace >= end && !ends_tag_name(text_.substr(after, end - after))) continue;
    return *at - begin;
  }
  return std::nullopt;
}

std::optional<size_t> TextIndex::find_tag_start(std::string_view view, size_t from, std::string_view name) const {
  if (from > view.size()) return std::nullopt;
  const size_t begin = offset_of(view);
  const Positions& positions = tag_starts(name);
  return first_tag_in_view(std::lower_bound(positions.begin(), positions.end(), begin + from), positions,
                           name.size() + 1, begin, begin + view.size());
}

std::optional<std::string_view> TextIndex::start_tag(std::string_view view, std::string_view name) const {
  const std::optional<size_t> start = find_tag_start(view, 0, name);
  if (!start) return std::nullopt;
  const size_t close = view.find('>', *start);
  if (close == std::string_view::npos) return std::nullopt;
  return view.substr(*start, close + 1 - *start);
}

const TextIndex::Ends& TextIndex::element_ends(std::string_view name) const {
  if (const Ends* found = element_ends_.find(name)) return *found;
  // Opening tags and closing tags merged in text order; each closing tag
  // ends the innermost element still open.
  const std::string closing = xml::concat({"</", name, ">"});
  const Positions& opens = tag_starts(name);
  const Positions& closes = occurrences(closing);
  Ends ends;
  ends.reserve(opens.size());
  std::vector<size_t> open;  // indices into ends
  auto close = closes.begin();
  for (const size_t at : opens) {
    for (; close != closes.end() && *close < at; ++close) {
      if (open.empty()) continue;
      ends[open.back()].second = *close + closing.size();
      open.pop_back();
    }
    open.push_back(ends.size());
    ends.emplace_back(at, kUnclosed);
  }
  for (; close != closes.end() && !open.empty(); ++close) {
    ends[open.back()].second = *close + closing.size();
    open.pop_back();
  }
  return element_ends_.add(name, std::move(ends));
}

size_t TextIndex::nesting_depth(std::string_view name) const {
  const std::string closing = xml::concat({"</", name, ">"});
  const Positions& opens = tag_starts(name);
  const Positions& closes = occurrences(closing);
  size_t depth = 0;
  size_t deepest = 0;
  auto close = closes.begin();
  for (const size_t at : opens) {
    // A stray closing tag does not make the next element shallower.
    for (; close != closes.end() && *close < at; ++close) depth -= depth > 0 ? 1 : 0;
    deepest = std::max(deepest, ++depth);
  }
  return deepest;
}

xml::ElementEnd TextIndex::find_element_end(std::string_view view, size_t start, std::string_view name) const {
  const size_t begin = offset_of(view);
  const size_t end = begin + view.size();
  // An element that ends inside the view ends there whatever the view: the
  // tags between its start and its end lie well inside the view too.
  const Ends& ends = element_ends(name);
  const auto known = std::lower_bound(ends.begin(), ends.end(), std::pair<size_t, size_t>(begin + start, 0));
  if (known != ends.end() && known->first == begin + start && known->second <= end) {
    return {true, known->second - begin};
  }
  // Otherwise the element ends at the first closing tag after its start
  // that brings the nesting level below the level before it; unclosed, at
  // the end of the last tag counted after its start.
  const size_t from = begin + std::min(start + 1 + name.size(), view.size());
  const ViewTags& tags = view_tags(name, begin, end);
  const size_t first = static_cast<size_t>(std::lower_bound(tags.at.begin(), tags.at.end(), from) - tags.at.begin());
  const int64_t level = first == 0 ? 0 : tags.levels[first - 1];
  if (const std::optional<size_t> closing = tags.first_below(first, level)) return {true, tags.after[*closing] - begin};
  return {false, (first < tags.at.size() ? tags.after.back() : from) - begin};
}

const TextIndex::ViewTags& TextIndex::view_tags(std::string_view name, size_t begin, size_t end) const {
  ViewTags* slot = view_tags_.find(name);
  if (slot == nullptr) slot = &view_tags_.add(name, ViewTags());
  ViewTags& tags = *slot;
  if (!tags.tree.empty() && tags.begin == begin && tags.end == end) return tags;
  const std::string closing = xml::concat({"</", name, ">"});
  const Positions& opens = tag_starts(name);
  const Positions& closes = occurrences(closing);
  tags = ViewTags{.begin = begin, .end = end};
  auto open_at = std::lower_bound(opens.begin(), opens.end(), begin);
  auto close_at = std::lower_bound(closes.begin(), closes.end(), begin);
  int64_t level = 0;
  for (;;) {
    const std::optional<size_t> open = first_tag_in_view(open_at, opens, name.size() + 1, begin, end);
    const bool closed_in_view = close_at != closes.end() && *close_at + closing.size() <= end;
    if (closed_in_view && (!open || *close_at < begin + *open)) {
      tags.at.push_back(*close_at);
      tags.after.push_back(*close_at + closing.size());
      tags.levels.push_back(--level);
      ++close_at;
    } else if (open) {
      tags.at.push_back(begin + *open);
      tags.after.push_back(begin + *open + 1 + name.size());
      tags.levels.push_back(++level);
      open_at = std::upper_bound(opens.begin(), opens.end(), begin + *open);
    } else {
      break;
    }
  }
  while (tags.leaves < tags.levels.size()) tags.leaves *= 2;
  tags.tree.assign(2 * tags.leaves, std::numeric_limits<int64_t>::max());
  std::copy(tags.levels.begin(), tags.levels.end(), tags.tree.begin() + static_cast<std::ptrdiff_t>(tags.leaves));
  for (size_t node = tags.leaves - 1; node > 0; --node) {
    tags.tree[node] = std::min(tags.tree[2 * node], tags.tree[2 * node + 1]);
  }
  return tags;
}

std::optional<size_t> TextIndex::ViewTags::first_below(size_t first, int64_t level) const {
  if (first >= levels.size()) return std::nullopt;
  size_t node = leaves + first;
  // Climb until a node at or right of `first` holds a lower level, then
  // descend to its leftmost such leaf.
  while (tree[node] >= level) {
    while (node % 2 == 1) {
      node /= 2;
      if (node == 0) return std::nullopt;
    }
    ++node;
  }
  while (node < leaves) node = tree[2 * node] < level ? 2 * node : 2 * node + 1;
  return node - leaves;
}

std::vector<std::string_view> shape_blocks(const TextIndex& index, std::string_view view) {
  constexpr std::string_view kWrapper = "mc:AlternateContent";
  constexpr std::string_view kWrapperOpen = "<mc:AlternateContent";
  constexpr std::string_view kWrapperClose = "</mc:AlternateContent>";
  std::vector<std::string_view> blocks;
  size_t cursor = 0;
  for (;;) {
    std::optional<size_t> position;
    std::string_view name;
    for (const std::string_view candidate : xml::kShapeElementNames) {
      const std::optional<size_t> at = index.find_tag_start(view, cursor, candidate);
      if (at && (!position || *at < *position)) {
        position = at;
        name = candidate;
      }
    }
    if (!position) break;
    const std::string_view before = view.substr(0, *position);
    if (const std::optional<size_t> wrapper = index.rfind(before, kWrapperOpen);
        wrapper && !index.find(before, kWrapperClose, *wrapper)) {
      // The shape lies inside an open wrapper: skip the wrapper whole.
      const xml::ElementEnd wrapper_end = index.find_element_end(view, *wrapper, kWrapper);
      if (wrapper_end.closed) {
        cursor = wrapper_end.end;
        continue;
      }
    }
    const xml::ElementEnd end = index.find_element_end(view, *position, name);
    if (!end.closed) break;
    blocks.push_back(view.substr(*position, end.end - *position));
    cursor = end.end;
  }
  return blocks;
}

}  // namespace velmora::summary
