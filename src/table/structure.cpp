// structure.cpp - table rows, columns, merges and style flags, streamed over a slide's events.
#include "table/structure.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>

#include "error.h"
#include "table/cell_text.h"
#include "table/cursor.h"
#include "text/runs.h"
#include "xml/attributes.h"
#include "xml/concat.h"
#include "xml/reader.h"

namespace velmora::table {

namespace {

// Fallbacks for size_before when the table lists no row heights or no column widths to copy from.
constexpr uint64_t kDefaultRowHeight = 370840;
constexpr uint64_t kDefaultColumnWidth = 2743200;

std::string number(uint64_t value) { return std::to_string(value); }

// What a pass does with the event it is shown.
enum class Action {
  Keep,     // written back as read
  Written,  // the pass wrote what takes its place
  // On a start tag the whole element, with its content, is skipped; any other event is simply not
  // written.
  Drop,     // dropped, with its content when it is a start tag
};

// The state a pass shares with the streaming loop. A handler sees each event
// before the cursor steps over it, so for a start tag `rows_seen` and
// `cells_seen` are the index the element is about to take.
struct Stream {
  // The output is usually about as long as the input, so reserving a little more avoids most
  // regrowth while appending.
  explicit Stream(std::string_view xml) : reader(xml) { out.reserve(xml.size() + 512); }
  xml::Reader reader;
  TableCursor cursor;
  std::string out;
  const char* unfinished = nullptr;  // set while the input must not end
};

// Per event, the loop checks for an unfinished rewrite and reads the next event, stopping at Eof.
// It then settles the cursor, asks the handler, and only then steps the cursor. Handlers therefore
// see positions as they stood before the event, so a tc start tag is seen while its row is open
// but no cell is.
template <class Handler>
std::string stream_slide(std::string_view slide_xml, Handler&& handler) {
  Stream s(slide_xml);
  for (;;) {
    // Checked before reading, so input that ends inside a text body being rewritten throws instead
    // of producing output without the new paragraphs.
    if (s.unfinished != nullptr && s.reader.at_end()) throw_xml_text_decode(s.unfinished);
    const xml::Event event = s.reader.next();
    if (event.kind == xml::EventKind::Eof) break;
    // Closes a self-closing or skipped element from the previous event before the handler looks at
    // positions.
    s.cursor.settle();
    const Action action = handler(event, s);
    s.cursor.step(event);
    // For Written the handler has already appended the replacement, so nothing more is written
    // here.
    if (action == Action::Keep) {
      s.out += event.raw;
    } else if (action == Action::Drop && event.is_start()) {
      // The skipped element's end tag never reaches step. mark_consumed makes the cursor close
      // that element at the next settle, as it would for a self-closing one.
      xml::skip_current_element(s.reader);
      s.cursor.mark_consumed();
    }
  }
  return std::move(s.out);
}

// is_tag covers both start and self-closing tags, as TableCursor::step treats them.
bool is_tag_named(const xml::Event& event, std::string_view local_name) {
  return event.is_tag() && event.local_name() == local_name;
}

bool is_end_named(const xml::Event& event, std::string_view local_name) {
  return event.is_end() && event.local_name() == local_name;
}

// A direct child of a row of the table: the row open, no cell open.
bool in_row_not_cell(const Stream& s, uint64_t table_index) {
  // Matches the tc tags of the row themselves, because the handler runs before the cursor opens
  // the cell.
  return s.cursor.in_row_of(table_index) && !s.cursor.cell();
}

// Follows the grid of one table while it streams past: `open` from the
// grid's start tag to its end tag, both included.
struct GridPosition {
  // Only a start tag opens the grid; a self-closing tblGrid has no columns and never opens it.
  bool open = false;
  bool closing = false;
  uint64_t seen = 0;  // grid columns counted so far, as the caller counts them

  void follow(const xml::Event& event, const Stream& s, uint64_t table_index) {
    // Closing is delayed by one event, so the grid's end tag itself still sees open. Insertion
    // relies on this to append a column right before </a:tblGrid>.
    if (closing) open = closing = false;
    // Only the target table's own grid is followed, never anything inside its rows.
    if (!s.cursor.in_table(table_index) || s.cursor.row()) return;
    if (is_tag_named(event, "tblGrid") && event.is_start()) open = true;
    if (is_end_named(event, "tblGrid")) closing = true;
  }
  bool at_column(const xml::Event& event) const { return open && is_tag_named(event, "gridCol"); }
};

[[noreturn]] void throw_row_range(uint64_t row_index, uint64_t rows) {
  throw_invalid_input(xml::concat({"table row index ", number(row_index), " out of range (table has ", number(rows),
                                   " rows)"}));
}

[[noreturn]] void throw_column_range(uint64_t col_index, uint64_t columns) {
  throw_invalid_input(xml::concat({"table column index ", number(col_index), " out of range (table has ",
                                   number(columns), " columns)"}));
}

// Clamps at the largest value instead of wrapping, so a huge span cannot wrap around to a small
// end index. For example, 5 plus the maximum gives the maximum.
uint64_t saturating_add(uint64_t a, uint64_t b) {
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

// A merge running down from an earlier row, or starting in the row, would be cut.
bool row_insertion_cuts_merge(const TableInspection& table, uint64_t row_index) {
  // A vMerge cell in the row now at row_index continues a merge from above, so a row placed before
  // it would split that merge.
  if (row_index < table.row_cells.size()) {
    for (const CellMergeFlags& cell : table.row_cells[row_index]) {
      if (cell.v_merge) return true;
    }
  }
  // A cell with rowSpan covers rows row to row + span - 1. A cell in row 1 with rowSpan 3 covers
  // rows 1 to 3, so inserting at 2 is rejected (4 > 2) and inserting at 4 is allowed.
  for (uint64_t row = 0; row < row_index && row < table.row_cells.size(); ++row) {
    for (const CellMergeFlags& cell : table.row_cells[row]) {
      if (cell.row_span > 1 && saturating_add(row, cell.row_span) > row_index) return true;
    }
  }
  return false;
}

// Column positions are tc positions within each row. A cell at column 1 with gridSpan 2 covers
// columns 1 and 2. Insertion at 2 falls strictly inside and is rejected, while insertion at 1 or 3
// is not cut by the span. A hMerge cell at col_index continues a merge from the left.
bool column_insertion_cuts_merge(const TableInspection& table, uint64_t col_index) {
  for (const std::vector<CellMergeFlags>& row : table.row_cells) {
    for (uint64_t col = 0; col < row.size(); ++col) {
      const CellMergeFlags& cell = row[col];
      if (cell.grid_span > 1 && col < col_index && col_index < saturating_add(col, cell.grid_span)) return true;
      if (col == col_index && cell.h_merge) return true;
    }
  }
  return false;
}

// The entry at `index` of `sizes` (the one before a new row or column), the
// first entry when there is none, or `fallback` for an empty list.
uint64_t copied_size(const std::vector<uint64_t>& sizes, uint64_t index, uint64_t fallback) {
  // With sizes {100, 200}, index 1 gives 200, index 5 gives 100, and an empty list gives the
  // fallback.
  if (sizes.empty()) return fallback;
  return index < sizes.size() ? sizes[index] : sizes.front();
}

// Copies the size of the entry before the insertion point, or the first entry at index 0.
// Appending a row to heights {100, 200} at index 2 copies 200.
uint64_t size_before(const std::vector<uint64_t>& sizes, uint64_t index, uint64_t fallback) {
  return index == 0 ? copied_size(sizes, 0, fallback) : copied_size(sizes, index - 1, fallback);
}

// ---- merges --------------------------------------------------------------

struct MergeRange {
  // All four bounds are inclusive; the caller has already checked that min <= max.
  uint64_t row_min, row_max, col_min, col_max;
  bool holds(uint64_t row, uint64_t col) const {
    return row_min <= row && row <= row_max && col_min <= col && col <= col_max;
  }
};

// A merge must stay inside the table and take existing merged blocks whole:
// otherwise spans run past the grid or blocks overlap, which PowerPoint
// repairs.
void check_merge_fits(const TableInspection& table, const MergeRange& range) {
  // A range ending past the last row or column is rejected before any existing merge is looked at.
  if (range.row_max >= table.row_count || range.col_max >= table.column_count) {
    throw_invalid_input(xml::concat({"table merge range is outside the table (", number(table.row_count), " rows, ",
                                     number(table.column_count), " columns)"}));
  }
  // Only anchors with a span above 1 are checked. Each covers rows row to last_row and columns col
  // to last_col. The anchor throws when that block meets the range without both of its corners
  // lying inside it.
  for (uint64_t row = 0; row < table.row_cells.size(); ++row) {
    const std::vector<CellMergeFlags>& cells = table.row_cells[row];
    for (uint64_t col = 0; col < cells.size(); ++col) {
      if (cells[col].row_span <= 1 && cells[col].grid_span <= 1) continue;
      const uint64_t last_row = saturating_add(row, cells[col].row_span - 1);
      const uint64_t last_col = saturating_add(col, cells[col].grid_span - 1);
      const bool meets = row <= range.row_max && range.row_min <= last_row && col <= range.col_max &&
                         range.col_min <= last_col;
      // Example: an existing 2 x 2 block anchored at (0, 0) against a range of rows 1 to 3 and
      // columns 0 to 1. The two blocks meet, but (0, 0) is outside the range, so this throws.
      const bool inside = range.holds(row, col) && range.holds(last_row, last_col);
      if (meets && !inside) {
        throw_invalid_input(xml::concat({"table merge range cuts the merged cells at row ", number(row),
                                         ", column ", number(col)}));
      }
    }
  }
}

// The four merge attribute edits of a cell, in the order rowSpan, gridSpan, hMerge, vMerge.
struct MergeAttributes {
  // An empty entry becomes an update with no value; a split leaves all four empty for every cell.
  std::array<std::optional<std::string>, 4> values;

  std::array<xml::OptionalAttributeUpdate, 4> updates() const {
    static constexpr std::array<std::string_view, 4> kNames{"rowSpan", "gridSpan", "hMerge", "vMerge"};
    std::array<xml::OptionalAttributeUpdate, 4> out;
    for (size_t i = 0; i < 4; ++i) {
      out[i] = {kNames[i], values[i] ? std::optional<std::string_view>(*values[i]) : std::nullopt};
    }
    return out;
  }
};

// For a merge of rows 1 to 2 and columns 3 to 5: the anchor (1, 3) gets rowSpan 2 and gridSpan 3,
// (1, 4) gets hMerge, (2, 3) gets vMerge, and (2, 4) gets both hMerge and vMerge.
MergeAttributes table_cell_merge_attributes(bool merge, const MergeRange& range, uint64_t row, uint64_t col) {
  MergeAttributes attributes;
  if (!merge) return attributes;
  const uint64_t rows = range.row_max - range.row_min + 1;
  const uint64_t cols = range.col_max - range.col_min + 1;
  // A span attribute goes on the first row or column only when the range actually spans more than
  // one.
  if (row == range.row_min && rows > 1) attributes.values[0] = number(rows);
  if (col == range.col_min && cols > 1) attributes.values[1] = number(cols);
  if (col != range.col_min) attributes.values[2] = "1";
  if (row != range.row_min) attributes.values[3] = "1";
  return attributes;
}

// Streams a merge or split over the cells of the range.
class MergePass {
 public:
  MergePass(uint64_t table_index, const MergeRange& range, bool merge, std::string anchor_text)
      : table_(table_index), range_(range), merge_(merge), anchor_text_(std::move(anchor_text)) {}

  // While a text body is being rewritten, every event goes to in_body. Otherwise a target-row tc
  // tag is rewritten, and a merge may start rewriting the body of an in-range cell.
  Action operator()(const xml::Event& event, Stream& s) {
    if (body_depth_ != 0) return in_body(event, s);
    if (is_tag_named(event, "tc") && in_row_not_cell(s, table_)) return at_cell(event, s);
    // The txBody start tag itself is kept. Its depth is recorded so that in_body can find the
    // body's direct paragraphs and its end tag.
    if (merge_ && cell_in_range_ && is_tag_named(event, "txBody") && event.is_start() && s.cursor.cell()) {
      body_depth_ = s.reader.depth();
      dropped_ = 0;
      s.unfinished = "unexpected end of XML while rewriting text body";
    }
    // Leaving the cell ends the in-range state, so a later txBody outside an in-range cell is not
    // rewritten.
    if (is_end_named(event, "tc") && s.cursor.in_row_of(table_)) cell_in_range_ = false;
    return Action::Keep;
  }

  uint64_t count() const { return count_; }

 private:
  Action at_cell(const xml::Event& event, Stream& s) {
    const uint64_t row = *s.cursor.row();
    // cells_seen is the index this tc is about to take, since the cursor has not yet stepped over
    // it.
    const uint64_t col = s.cursor.cells_seen();
    if (!range_.holds(row, col)) return Action::Keep;
    // A self-closing tc has no text body, so only a start tag leaves the cell open for the text
    // rewrite.
    cell_in_range_ = event.is_start();
    // Only the top-left cell of the range receives the joined text; the other cells get empty
    // paragraphs.
    anchor_ = row == range_.row_min && col == range_.col_min;
    // The updates view the attribute values, which must outlive them.
    const MergeAttributes attributes = table_cell_merge_attributes(merge_, range_, row, col);
    const auto updates = attributes.updates();
    s.out += xml::rewrite_event_optional_attributes(event, updates);
    // One is counted per cell tag in the range, for both merge and split.
    ++count_;
    return Action::Written;
  }

  // Inside a text body being rewritten: its paragraphs go, the new ones come before its end.
  Action in_body(const xml::Event& event, Stream& s) {
    // A start tag of a direct paragraph raises the depth to one more than the body's depth; a
    // self-closing one leaves it equal. Dropping a paragraph skips it with its content.
    if (is_tag_named(event, "p") && s.reader.depth() == body_depth_ + (event.is_start() ? 1 : 0)) {
      ++dropped_;
      return Action::Drop;
    }
    // The end tag that takes the depth back below the body is the body's own end tag. The new
    // paragraphs are written before it, and Keep then writes the end tag.
    if (event.is_end() && s.reader.depth() + 1 == body_depth_) {
      text::append_replacement_paragraphs(s.out, anchor_ ? std::string_view(anchor_text_) : std::string_view());
      // The count grows by the number of dropped paragraphs, but at least 1: three dropped adds 3,
      // none dropped adds 1.
      count_ += std::max<uint64_t>(dropped_, 1);
      body_depth_ = 0;
      s.unfinished = nullptr;
    }
    return Action::Keep;
  }

  uint64_t table_;
  MergeRange range_;
  bool merge_;
  std::string anchor_text_;
  bool cell_in_range_ = false;
  bool anchor_ = false;
  size_t body_depth_ = 0;  // reader depth with the text body being rewritten open; 0 when none
  uint64_t dropped_ = 0;
  uint64_t count_ = 0;
};

// {"a", "b"} becomes "a\nb", and an empty list becomes an empty string.
std::string joined_lines(const std::vector<std::string>& paragraphs) {
  std::string text;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    if (i != 0) text += '\n';
    text += paragraphs[i];
  }
  return text;
}

// ---- style flags -------------------------------------------------------------

constexpr std::array<std::string_view, 6> kStyleFlags{"firstCol", "firstRow", "bandRow", "lastCol", "lastRow",
                                                      "bandCol"};

// Every name is validated before any update is built, so one unknown name throws even when the
// others are valid.
std::vector<xml::OptionalAttributeUpdate> style_flag_updates(const std::map<std::string, bool>& flags) {
  for (const auto& [name, value] : flags) {
    if (std::find(kStyleFlags.begin(), kStyleFlags.end(), name) == kStyleFlags.end()) {
      throw_invalid_input("unsupported table style flag: " + name);
    }
  }
  std::vector<xml::OptionalAttributeUpdate> updates;
  // Updates follow the fixed kStyleFlags order rather than the map's alphabetical order. True
  // becomes "1" and false becomes an update with no value.
  for (std::string_view name : kStyleFlags) {
    const auto found = flags.find(std::string(name));
    if (found == flags.end()) continue;
    updates.emplace_back(name, found->second ? std::optional<std::string_view>("1") : std::nullopt);
  }
  return updates;
}

// Only flags set to true are written, since a new element has nothing to clear. {firstRow: true,
// bandCol: false} gives <a:tblPr firstRow="1"/>.
std::string new_table_properties(const std::vector<xml::OptionalAttributeUpdate>& updates) {
  std::string out = "<a:tblPr";
  for (const auto& [name, value] : updates) {
    if (value) out += xml::concat({" ", name, "=\"", *value, "\""});
  }
  out += "/>";
  return out;
}

}  // namespace

// A cell of the same shape as the empty cells of a newly created table.
void write_empty_table_cell(std::string& out) {
  out += "<a:tc><a:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:t></a:t></a:r></a:p></a:txBody><a:tcPr/></a:tc>";
}

void write_empty_table_row(std::string& out, uint64_t height, uint64_t cells) {
  out += xml::concat({"<a:tr h=\"", number(height), "\">"});
  for (uint64_t i = 0; i < cells; ++i) write_empty_table_cell(out);
  out += "</a:tr>";
}

void write_grid_column(std::string& out, uint64_t width) {
  out += xml::concat({"<a:gridCol w=\"", number(width), "\"/>"});
}

// A row_index equal to row_count appends the row. New cells number column_count, and the height is
// copied from the row before the insertion point.
text::SlideXmlEdit insert_table_row_in_slide(std::string_view slide_xml, uint64_t table_index, uint64_t row_index) {
  const TableInspection table = inspect_slide_table(slide_xml, table_index);
  if (row_index > table.row_count) throw_row_range(row_index, table.row_count);
  if (row_insertion_cuts_merge(table, row_index)) {
    throw_invalid_input(xml::concat({"cannot insert row ", number(row_index), " through merged cells"}));
  }
  const uint64_t height = size_before(table.row_heights, row_index, kDefaultRowHeight);
  bool written = false;
  std::string xml = stream_slide(slide_xml, [&](const xml::Event& event, Stream& s) {
    if (written || !s.cursor.in_table(table_index)) return Action::Keep;
    // The new row goes before the tr that is about to take index row_index. When appending, it
    // goes before the table's end tag instead; written makes sure it is added once.
    const bool at_row = is_tag_named(event, "tr") && !s.cursor.row() && s.cursor.rows_seen() == row_index;
    if (at_row || (is_end_named(event, "tbl") && !s.cursor.row())) {
      write_empty_table_row(s.out, height, table.column_count);
      written = true;
    }
    return Action::Keep;
  });
  // The count is 0 when the stream never reaches the target table.
  return {std::move(xml), written ? 1u : 0u};
}

text::SlideXmlEdit delete_table_row_in_slide(std::string_view slide_xml, uint64_t table_index, uint64_t row_index) {
  const TableInspection table = inspect_slide_table(slide_xml, table_index);
  // Checked before the index, so a one-row table reports this message even for an out-of-range
  // index.
  if (table.row_count < 2) throw_invalid_input("cannot delete the only row of a table");
  if (row_index >= table.row_count) throw_row_range(row_index, table.row_count);
  const std::vector<CellMergeFlags>& cells = table.row_cells[row_index];
  if (std::any_of(cells.begin(), cells.end(), [](const CellMergeFlags& c) { return c.is_merged(); })) {
    throw_invalid_input(xml::concat({"cannot delete row ", number(row_index), " because it contains merged cells"}));
  }
  uint64_t count = 0;
  // The tr that is about to take index row_index is dropped together with all its cells.
  std::string xml = stream_slide(slide_xml, [&](const xml::Event& event, Stream& s) {
    const bool at_row = s.cursor.in_table(table_index) && !s.cursor.row() && is_tag_named(event, "tr") &&
                        s.cursor.rows_seen() == row_index;
    if (!at_row) return Action::Keep;
    ++count;
    return Action::Drop;
  });
  return {std::move(xml), count};
}

// Adds one grid column and one cell per row, each counted, so a 3-row table normally reports 4.
text::SlideXmlEdit insert_table_column_in_slide(std::string_view slide_xml, uint64_t table_index,
                                                uint64_t col_index) {
  const TableInspection table = inspect_slide_table(slide_xml, table_index);
  if (col_index > table.column_count) throw_column_range(col_index, table.column_count);
  if (column_insertion_cuts_merge(table, col_index)) {
    throw_invalid_input(xml::concat({"cannot insert column ", number(col_index), " through merged cells"}));
  }
  // The width is copied from the column before the insertion point, or from the first column at
  // index 0.
  const uint64_t width = size_before(table.column_widths, col_index, kDefaultColumnWidth);
  GridPosition grid;
  bool grid_done = false;
  bool row_done = false;
  uint64_t count = 0;
  std::string xml = stream_slide(slide_xml, [&](const xml::Event& event, Stream& s) {
    // Followed first, so open already reflects this event, including the delayed close at the
    // grid's end tag.
    grid.follow(event, s, table_index);
    if (grid.open && !grid_done) {
      // seen is post-incremented, so the new gridCol goes before the one now holding col_index.
      // When col_index equals the column count, no gridCol matches and the column is appended at
      // </a:tblGrid>.
      const bool at_column = grid.at_column(event) && grid.seen++ == col_index;
      if (at_column || is_end_named(event, "tblGrid")) {
        write_grid_column(s.out, width);
        grid_done = true;
        ++count;
      }
    }
    if (!in_row_not_cell(s, table_index)) return Action::Keep;
    // A row's new cell goes before the cell now at the position, or at the
    // row's end (before its extension list) when the row ends right there.
    const bool at_cell = is_tag_named(event, "tc") && s.cursor.cells_seen() == col_index;
    const bool at_end = (is_tag_named(event, "extLst") || is_end_named(event, "tr")) &&
                        s.cursor.cells_seen() == col_index;
    // row_done keeps a row from receiving two cells when both its extLst and its end tag match. It
    // is reset at </a:tr> for the next row.
    if (!row_done && (at_cell || at_end)) {
      write_empty_table_cell(s.out);
      row_done = true;
      ++count;
    }
    if (is_end_named(event, "tr")) row_done = false;
    return Action::Keep;
  });
  return {std::move(xml), count};
}

text::SlideXmlEdit delete_table_column_in_slide(std::string_view slide_xml, uint64_t table_index,
                                                uint64_t col_index) {
  const TableInspection table = inspect_slide_table(slide_xml, table_index);
  // Checked before the index, as for rows.
  if (table.column_count < 2) throw_invalid_input("cannot delete the only column of a table");
  if (col_index >= table.column_count) throw_column_range(col_index, table.column_count);
  for (uint64_t row = 0; row < table.row_cells.size(); ++row) {
    if (col_index < table.row_cells[row].size() && table.row_cells[row][col_index].is_merged()) {
      throw_invalid_input(xml::concat({"cannot delete column ", number(col_index),
                                       " because it contains merged cells at row ", number(row)}));
    }
  }
  GridPosition grid;
  uint64_t count = 0;
  std::string xml = stream_slide(slide_xml, [&](const xml::Event& event, Stream& s) {
    grid.follow(event, s, table_index);
    // seen is advanced only on the target grid's gridCol events, because of short-circuit
    // evaluation.
    const bool at_column = grid.at_column(event) && grid.seen++ == col_index;
    const bool at_cell =
        in_row_not_cell(s, table_index) && is_tag_named(event, "tc") && s.cursor.cells_seen() == col_index;
    // The matching gridCol and the matching tc of every row are each dropped and counted.
    if (!at_column && !at_cell) return Action::Keep;
    ++count;
    return Action::Drop;
  });
  return {std::move(xml), count};
}

text::SlideXmlEdit set_table_cell_merge_in_slide(std::string_view slide_xml, uint64_t table_index, uint64_t row_min,
                                                 uint64_t row_max, uint64_t col_min, uint64_t col_max,
                                                 std::string_view kind, const std::vector<std::string>& paragraphs) {
  // The bounds and the kind are checked first, so both fail before any XML is read.
  if (row_max < row_min || col_max < col_min) throw_invalid_input("table merge range is invalid");
  if (kind != "merge" && kind != "split") throw_invalid_input(xml::concat({"unknown table cell merge edit: ", kind}));
  const MergeRange range{row_min, row_max, col_min, col_max};
  const bool merge = kind == "merge";
  // Only a merge is checked against the existing merges. If the table is not found, the pass
  // matches nothing and reports 0.
  if (merge) {
    if (const std::optional<TableInspection> table = find_slide_table(slide_xml, table_index)) {
      check_merge_fits(*table, range);
    }
  }
  MergePass pass(table_index, range, merge, joined_lines(paragraphs));
  std::string xml = stream_slide(slide_xml, pass);
  return {std::move(xml), pass.count()};
}

// The flags are validated before streaming starts. The target table's tblPr has its attributes
// rewritten if it exists. Otherwise a new tblPr is written before the first direct child that is a
// tr, extLst or tblGrid. The count is 1 only when one of these happens.
text::SlideXmlEdit set_table_style_flags_in_slide(std::string_view slide_xml, uint64_t table_index,
                                                  const std::map<std::string, bool>& flags) {
  const std::vector<xml::OptionalAttributeUpdate> updates = style_flag_updates(flags);
  std::optional<size_t> table_depth;  // reader depth with the target table open
  bool done = false;
  std::string xml = stream_slide(slide_xml, [&](const xml::Event& event, Stream& s) {
    // tables_seen is the index this tbl is about to take, since the handler runs before the cursor
    // steps.
    if (is_tag_named(event, "tbl") && event.is_start() && s.cursor.tables_seen() == table_index) {
      table_depth = s.reader.depth();
    }
    const bool child = table_depth && event.is_tag() && s.cursor.in_table(table_index) &&
                       s.reader.depth() == *table_depth + (event.is_start() ? 1 : 0);
    if (done || !child) return Action::Keep;
    const std::string_view name = event.local_name();
    if (name == "tblPr") {
      s.out += xml::rewrite_event_optional_attributes(event, updates);
      done = true;
      return Action::Written;
    }
    if (name == "tr" || name == "extLst" || name == "tblGrid") {
      s.out += new_table_properties(updates);
      done = true;
    }
    return Action::Keep;
  });
  return {std::move(xml), done ? 1u : 0u};
}

}  // namespace velmora::table
