// cursor.h - the table, row and cell positions of a slide's event stream.
#pragma once

#include <cstdint>
#include <optional>

#include "xml/event.h"

namespace velmora::table {

/// Follows where a slide's events are among its tables: tables are the
/// elements with local name "tbl" in document order, rows the "tr" elements
/// of a table and cells the "tc" elements of a row, each counted from 0.
/// `step` is called with every event; after a start or self-closing tag of
/// one of these elements, its index is current until its end tag (for a
/// self-closing tag, until the next event).
class TableCursor {
 public:
  void step(const xml::Event& event);
  /// Closes a self-closing (or consumed) element stepped last, so that the
  /// positions describe the place before the next event; `step` does it too.
  void settle() noexcept {
    close(closing_);
    closing_ = Level::None;
  }
  /// The element just stepped was read to its end by the caller (skipped):
  /// it closes before the next event, as a self-closing one would.
  void mark_consumed() noexcept { closing_ = pending_; }

  std::optional<uint64_t> table() const noexcept { return table_; }
  std::optional<uint64_t> row() const noexcept { return row_; }
  std::optional<uint64_t> cell() const noexcept { return cell_; }
  /// The index the next table will take.
  uint64_t tables_seen() const noexcept { return tables_seen_; }
  /// The index the next row of the open table, or the next cell of the open row, will take.
  uint64_t rows_seen() const noexcept { return rows_seen_; }
  uint64_t cells_seen() const noexcept { return cells_seen_; }

  bool in_table(uint64_t index) const noexcept { return table_ == index; }
  /// Inside one of the rows of the table `index`.
  bool in_row_of(uint64_t index) const noexcept { return table_ == index && row_.has_value(); }

 private:
  enum class Level { None, Table, Row, Cell };
  void close(Level level) noexcept;

  uint64_t tables_seen_ = 0;
  uint64_t rows_seen_ = 0;
  uint64_t cells_seen_ = 0;
  std::optional<uint64_t> table_;
  std::optional<uint64_t> row_;
  std::optional<uint64_t> cell_;
  Level pending_ = Level::None;  // the level the last tag opened
  Level closing_ = Level::None;  // a level to close before the next event
};

}  // namespace velmora::table
