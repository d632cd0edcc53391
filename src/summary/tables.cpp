// tables.cpp - the tables of a slide or shape as rows of cell texts.
#include "summary/tables.h"

#include <algorithm>
#include <string>

#include "summary/paragraph_passes.h"
#include "xml/utf8.h"

namespace velmora::summary {
namespace {

// The closed elements `name` of `view`, one after another, as slices of it.
std::vector<std::string_view> elements(const TextIndex& index, std::string_view view, std::string_view name) {
  std::vector<std::string_view> found;
  size_t cursor = 0;
  // The search resumes at the end of each found element. Elements of the same name nested inside
  // it are therefore never listed on their own. The first unclosed element ends the scan, and it
  // and everything after it are dropped.
  while (const std::optional<size_t> start = index.find_tag_start(view, cursor, name)) {
    const xml::ElementEnd end = index.find_element_end(view, *start, name);
    if (!end.closed) break;
    found.push_back(view.substr(*start, end.end - *start));
    cursor = end.end;
  }
  return found;
}

// The cell's paragraphs are joined with "\n": paragraphs "a" and "b" give "a\nb". A cell without
// paragraphs gives an empty string.
std::string cell_text(std::string_view cell) {
  std::string text;
  const std::vector<std::string> paragraphs = extract_paragraph_texts(cell);
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) text += '\n';
    text += paragraphs[i];
  }
  return text;
}

TableSummary read_table(const TextIndex& index, std::string_view table, const SlideTextBodies* texts = nullptr) {
  TableSummary summary;
  for (const std::string_view row : elements(index, table, "a:tr")) {
    std::vector<std::string>& cells = summary.rows.emplace_back();
    for (const std::string_view cell : elements(index, row, "a:tc")) {
      // When the slide's text bodies already hold this cell's paragraph text, that text is used.
      // Otherwise the cell is parsed again on its own.
      std::optional<std::string> text = texts != nullptr ? texts->paragraph_text(cell) : std::nullopt;
      cells.push_back(text ? std::move(*text) : cell_text(cell));
    }
    // For example, rows of 2 and 3 cells give a col_count of 3. A row without cells still counts
    // in row_count.
    summary.col_count = std::max<uint64_t>(summary.col_count, cells.size());
  }
  summary.row_count = summary.rows.size();
  return summary;
}

}  // namespace

std::vector<TableSummary> extract_tables(std::string_view xml_bytes) {
  // The index is built over the same text that is sliced. Invalid bytes are therefore decoded
  // first, and the decoded string outlives both calls.
  if (xml::is_valid_utf8(xml_bytes)) return extract_tables(TextIndex(xml_bytes), xml_bytes);
  const std::string text = xml::utf8_lossy(xml_bytes);
  return extract_tables(TextIndex(text), text);
}

std::vector<TableSummary> extract_tables(const TextIndex& index, std::string_view view) {
  std::vector<TableSummary> tables;
  for (const std::string_view table : elements(index, view, "a:tbl")) tables.push_back(read_table(index, table));
  return tables;
}

std::vector<TableSummary> TableCache::tables(std::string_view view) { return collect(view, false); }

std::vector<TableSummary> TableCache::take_tables(std::string_view view) { return collect(view, true); }

// The cache is keyed by a table slice's start address and checked against its size. This lets a
// table read for a shape be reused when the whole slide's tables are collected. tables() stores
// each new reading and returns copies. take_tables() moves a cached reading out and erases it, and
// it never stores a table it reads fresh.
std::vector<TableSummary> TableCache::collect(std::string_view view, bool take) {
  std::vector<TableSummary> tables;
  for (const std::string_view table : elements(index_, view, "a:tbl")) {
    const auto found = read_.find(table.data());
    // A cached entry with the same start but a different size came from another slice. The table
    // is read again, and when not taking, the new reading replaces the old one.
    if (found == read_.end() || found->second.first != table.size()) {
      if (take) {
        tables.push_back(read_table(index_, table, cells_));
      } else {
        auto& kept = read_[table.data()];
        kept = {table.size(), read_table(index_, table, cells_)};
        tables.push_back(kept.second);
      }
    } else if (take) {
      tables.push_back(std::move(found->second.second));
      read_.erase(found);
    } else {
      tables.push_back(found->second.second);
    }
  }
  return tables;
}

}  // namespace velmora::summary
