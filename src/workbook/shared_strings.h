// shared_strings.h - a workbook's shared-string table: reuse of simple items, appended items, counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xml/attributes.h"
#include "xml/event.h"

namespace velmora::workbook {

/// Appends `<{name}>{text}</{name}>` to `out`, the text escaped (all five special
/// characters, and a carriage return as "&#13;" so that it reads back as itself), the
/// start tag with xml:space="preserve" when the text begins or ends with Unicode white
/// space. Spreadsheet readers decode "_xHHHH_" in cell text as the character U+HHHH, so
/// the underscore that begins such a sequence in `text` is written "_x005F_" and the
/// text reads back as it was given.
void write_text_element(std::string& out, std::string_view name, std::string_view text);

/// The shared-string part as far as cell updates need it: how many items it has, the
/// index of each simple item's text (an item whose only child is one `t` element; rich
/// text, phonetic runs and items with several `t` children are counted, never reused),
/// and the texts appended by this update.
class SharedStringTable {
 public:
  /// Reads the part's items. Malformed XML throws Xml.
  static SharedStringTable parse(std::string_view xml);

  /// The index of the item holding exactly `text`: an existing simple item (the first with
  /// that text) or an appended one, appended now when the text is new.
  uint64_t index_of(const std::string& text);

  uint64_t item_count() const noexcept { return item_count_; }
  const std::vector<std::string>& appended() const noexcept { return appended_; }

  /// The part rewritten: the root's "count" moved by `delta` (never below 0, kept when it
  /// does not read as a number), its "uniqueCount" set to the new number of items (neither
  /// added when missing), the appended items written before the root's end tag with the
  /// root's prefix (the first root's, when the part has several). Every other event is
  /// copied as read. A part without a root element throws Xml "shared-string part has no
  /// root element", as does malformed XML.
  std::string rewrite(std::string_view xml, int64_t delta) const;

 private:
  /// The root's tag with its counts adjusted, in the form it came.
  std::string root_start(const xml::Event& root, int64_t delta) const;
  /// Appends the appended texts as `si` items.
  void write_appended(std::string& out, std::string_view prefix) const;

  uint64_t item_count_ = 0;
  std::unordered_map<std::string, uint64_t> index_;
  std::vector<std::string> appended_;
};

using xml::as_start_tag;

}  // namespace velmora::workbook
