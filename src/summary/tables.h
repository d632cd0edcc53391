// tables.h - the tables of a slide or shape as rows of cell texts.
#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "summary/records.h"
#include "summary/text_bodies.h"
#include "summary/text_index.h"

namespace velmora::summary {

/// Every closed "a:tbl" of the XML (bytes decoded as UTF-8, invalid
/// sequences replaced by U+FFFD), in document order. Each closed "a:tr" is a
/// row and each closed "a:tc" in it a cell, merged cells included; a cell's
/// text is its paragraph texts joined by "\n". The search for tables, rows
/// or cells ends at the first one not closed.
std::vector<TableSummary> extract_tables(std::string_view xml_bytes);
/// The same, for a slice of the indexed (already decoded) text.
std::vector<TableSummary> extract_tables(const TextIndex& index, std::string_view view);

/// The tables of one indexed text, each read once: a table's rows depend on
/// its own element alone, and a slide asks for the same table from its
/// frame, from every group around it and from the slide as a whole.
class TableCache {
 public:
  /// With `cells`, a cell's text comes from the paragraphs that reading of
  /// the same text gave where it applies (SlideTextBodies::paragraph_text).
  explicit TableCache(const TextIndex& index, const SlideTextBodies* cells = nullptr) : index_(index), cells_(cells) {}
  /// As extract_tables(index, view), copying tables read before.
  std::vector<TableSummary> tables(std::string_view view);
  /// The same, for the last request of each table: moved out of the cache.
  std::vector<TableSummary> take_tables(std::string_view view);

 private:
  std::vector<TableSummary> collect(std::string_view view, bool take);

  const TextIndex& index_;
  const SlideTextBodies* cells_;
  /// Per table element (where it begins in the text), its size and rows.
  std::unordered_map<const char*, std::pair<size_t, TableSummary>> read_;
};

}  // namespace velmora::summary
