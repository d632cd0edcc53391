// text_index.h - substring and tag searches inside slices of one text, answered from positions found once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xml/text_search.h"

namespace velmora::summary {

/// A shape summary searches every shape block, and each group's block again
/// for each enclosing group, for the same few strings. Scanning each slice
/// afresh costs time quadratic in the nesting depth; this index finds every
/// occurrence of a string in the whole text once (on first use) and answers
/// the search in a slice with a binary search; the end of an element closed
/// inside the slice is looked up the same way.
///
/// Every `view` passed in must be a slice of the indexed text (a
/// string_view pointing into it). Results are positions relative to the
/// view and equal those of the plain searches on the view itself:
/// std::string_view::find and rfind, xml::find_tag_start and
/// xml::find_element_end.
class TextIndex {
 public:
  explicit TextIndex(std::string_view text);

  /// The first occurrence of `needle` at or after `from` lying wholly inside `view`.
  std::optional<size_t> find(std::string_view view, std::string_view needle, size_t from = 0) const;
  /// The last occurrence of `needle` lying wholly inside `view`.
  std::optional<size_t> rfind(std::string_view view, std::string_view needle) const;
  bool contains(std::string_view view, std::string_view needle) const { return find(view, needle).has_value(); }

  /// Finds every occurrence of each needle (two bytes or longer) in one
  /// pass over the text, where asking for them one by one would make a pass
  /// for each. The later searches for them give the same answers either way.
  void find_all(std::initializer_list<std::string_view> needles) const;

  /// As xml::find_tag_start(view, from, name).
  std::optional<size_t> find_tag_start(std::string_view view, size_t from, std::string_view name) const;
  /// As xml::element_start_tag(view, name).
  std::optional<std::string_view> start_tag(std::string_view view, std::string_view name) const;
  /// As xml::find_element_end(view, start, name).
  xml::ElementEnd find_element_end(std::string_view view, size_t start, std::string_view name) const;
  /// As xml::element_nesting_depth(text, name, any limit) over the whole
  /// text, from the tags the other searches of `name` use.
  size_t nesting_depth(std::string_view name) const;

 private:
  /// What the index found per needle or name. A slide asks for a few dozen
  /// keys, again for every shape: a scan comparing sizes first beats a
  /// sorted map's string comparisons. Entries never move once added.
  template <class Value>
  class KeyTable {
   public:
    Value* find(std::string_view key) {
      // Keys are short names: the last byte and a byte loop rule most out, where memcmp
      // would be a call per key of the same size.
      for (auto& [name, value] : entries_) {
        if (name.size() != key.size() || (!key.empty() && name.back() != key.back())) continue;
        size_t i = 0;
        while (i < key.size() && name[i] == key[i]) ++i;
        if (i == key.size()) return &value;
      }
      return nullptr;
    }
    Value& add(std::string_view key, Value value) {
      return entries_.emplace_back(std::string(key), std::move(value)).second;
    }

   private:
    std::deque<std::pair<std::string, Value>> entries_;
  };

  using Positions = std::vector<size_t>;
  /// (tag start, position after the matching closing tag) per tag start.
  using Ends = std::vector<std::pair<size_t, size_t>>;
  /// The opening and closing tags of one name that count inside one view,
  /// in text order, with the nesting level after each (openings +1,
  /// closings -1, from 0) and a minimum tree over those levels, so that the
  /// closing tag that ends an element from any start is found without
  /// walking every tag after it.
  struct ViewTags {
    size_t begin = 0;             ///< the slice [begin, end) of the text
    size_t end = 0;
    Positions after;              ///< position after each tag's counted text
    Positions at;                 ///< where each tag begins
    std::vector<int64_t> levels;  ///< nesting level after each tag
    size_t leaves = 1;            ///< the tree's leaf count, a power of two
    std::vector<int64_t> tree;    ///< minimum of the levels below each node; leaves from `leaves` on

    /// The first tag from `first` on whose level is below `level`, or none.
    std::optional<size_t> first_below(size_t first, int64_t level) const;
  };

  /// Every position of `needle` in the text.
  const Positions& occurrences(std::string_view needle) const;
  /// The positions of "<{name}" in the text followed by a character that
  /// ends a tag name there (">", "/" or white space).
  const Positions& tag_starts(std::string_view name) const;
  /// Every tag start of `name` in the text, paired with the end of its
  /// element in the whole text (the largest size_t when it is not closed).
  const Ends& element_ends(std::string_view name) const;
  /// The tags of `name` counted inside the slice [begin, end) of the text.
  /// Only the last slice asked for is kept per name: searches come slice
  /// by slice, and keeping every nested group's slice would take memory
  /// quadratic in the nesting depth.
  const ViewTags& view_tags(std::string_view name, size_t begin, size_t end) const;
  /// The first position from `at` on whose tag start lies inside the slice
  /// [begin, end) of the text with its name ended there, relative to begin.
  std::optional<size_t> first_tag_in_view(Positions::const_iterator at, const Positions& positions, size_t needle_size,
                                           size_t begin, size_t end) const;
  size_t offset_of(std::string_view view) const { return static_cast<size_t>(view.data() - text_.data()); }

  std::string_view text_;
  /// Every "<" of the text followed by at least four more bytes, grouped
  /// by a hash of those four bytes, in text order within a group: group g
  /// is markup_[markup_begin_[g], markup_begin_[g + 1]).
  Positions markup_;
  Positions markup_begin_;
  mutable KeyTable<Positions> occurrences_;
  mutable KeyTable<Positions> tag_starts_;
  mutable KeyTable<Ends> element_ends_;
  mutable KeyTable<ViewTags> view_tags_;
};

/// The top-level shape blocks of `view`, by the rules of
/// xml::extract_shape_blocks (wrapped shapes left out, the scan ending at the
/// first unclosed shape), found with the index. Blocks are slices of `view`.
std::vector<std::string_view> shape_blocks(const TextIndex& index, std::string_view view);

}  // namespace velmora::summary
