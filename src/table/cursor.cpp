// cursor.cpp - the table, row and cell positions of a slide's event stream.
#include "table/cursor.h"

namespace velmora::table {

// Each case falls through, so closing a level also closes every level beneath it. Closing Table
// clears row and cell, closing Cell clears only the cell, and None clears nothing.
void TableCursor::close(Level level) noexcept {
  switch (level) {
    case Level::Table:
      table_.reset();
      [[fallthrough]];
    case Level::Row:
      row_.reset();
      [[fallthrough]];
    case Level::Cell:
      cell_.reset();
      [[fallthrough]];
    case Level::None:
      break;
  }
}

// A new tbl restarts the row count and a new tr restarts the cell count. A tr counts only inside
// an open table, and a tc only inside an open row. A self-closing tag also sets closing_, so its
// index lasts only until the next event.
void TableCursor::step(const xml::Event& event) {
  settle();
  pending_ = Level::None;
  const std::string_view name = event.local_name();
  if (event.is_tag()) {
    if (name == "tbl") {
      close(Level::Table);
      table_ = tables_seen_++;
      rows_seen_ = 0;
      pending_ = Level::Table;
    } else if (name == "tr" && table_) {
      close(Level::Row);
      row_ = rows_seen_++;
      cells_seen_ = 0;
      pending_ = Level::Row;
    } else if (name == "tc" && row_) {
      cell_ = cells_seen_++;
      pending_ = Level::Cell;
    }
    if (event.is_empty()) closing_ = pending_;
  } else if (event.is_end()) {
    if (name == "tbl") close(Level::Table);
    else if (name == "tr") close(Level::Row);
    else if (name == "tc") close(Level::Cell);
  }
}

}  // namespace velmora::table
