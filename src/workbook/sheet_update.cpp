// sheet_update.cpp - the worksheet rewrite: cells, rows, dimension and spans.
#include "workbook/sheet_update.h"

#include <algorithm>
#include <array>

#include "error.h"
#include "xml/attributes.h"
#include "xml/escape.h"
#include "xml/text_search.h"
#include "xml/utf8.h"

namespace velmora::workbook {
namespace {

// The tag in the form of an empty element ("<c r=\"A1\">" gives "<c r=\"A1\"/>").
std::string as_empty_tag(std::string tag) {
  // Replaces the last character, the ">" of a start tag, with "/>". A tag that is already empty is
  // returned as it came.
  if (!tag.ends_with("/>")) tag.replace(tag.size() - 1, 1, "/>");
  return tag;
}

// `tag` (a start tag) with one more attribute at its end.
std::string with_attribute(std::string tag, std::string_view attribute) {
  // Inserts in front of the last character, the closing ">". Callers pass the attribute with its
  // leading space (" t=\"s\"").
  tag.insert(tag.size() - 1, attribute);
  return tag;
}

// "first:last" spans separated by Unicode white space; absent when a token does not read.
std::optional<std::vector<std::pair<uint32_t, uint32_t>>> parse_spans(std::string_view text) {
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  while (!text.empty()) {
    // A run of white space is skipped. A token runs up to the next white space, so "1:3  5:7"
    // gives {1,3} and {5,7}.
    if (const size_t space = xml::unicode_space_length(text)) {
      text.remove_prefix(space);
      continue;
    }
    size_t end = 0;
    while (end < text.size() && xml::unicode_space_length(text.substr(end)) == 0) ++end;
    const std::string_view token = text.substr(0, end);
    const size_t colon = token.find(':');
    // One unreadable token makes the whole attribute unreadable. row_start then keeps the row's
    // tag as it came.
    if (colon == std::string_view::npos) return std::nullopt;
    const auto first = parse_u32(token.substr(0, colon)), last = parse_u32(token.substr(colon + 1));
    if (!first || !last) return std::nullopt;
    spans.emplace_back(*first, *last);
    text.remove_prefix(end);
  }
  return spans;
}

}  // namespace

WorksheetCellRewriter::WorksheetCellRewriter(const UpdatePlan& plan, SharedStringTable* table, SheetRules rules)
    : plan_(plan), table_(table), rules_(rules) {
  pending_.reserve(plan.values.size());
  // Each entry points into plan.values, so the plan must outlive the rewriter. Writing only ever
  // looks at the entry at cursor_ and moves on, so the entries are taken in the order plan.values
  // gives them.
  for (const auto& [key, value] : plan.values) pending_.emplace_back(key, &value);
}

void WorksheetCellRewriter::rewrite(std::string_view xml, const Output& output) {
  xml::Reader reader(xml);
  take(reader, output);
  finish(output);
}

void WorksheetCellRewriter::rewrite_pieces(const Source& source, const Output& output) {
  // The window holds what the reader left undelivered at the end of the last piece, then
  // the bytes since. It is read once it holds at least twice what was left, so a
  // construct longer than a window is scanned again only a few times as it grows.
  constexpr size_t window_size = 256 * 1024;
  std::string window;
  std::optional<xml::Reader> reader;
  // The first read waits until a whole window of 256 KB has gathered.
  size_t ready = window_size;
  auto read = [&](bool more) {
    if (reader) {
      reader->refill(window, more);
    } else {
      reader.emplace(window, more);
    }
    take(*reader, output);
    // Delivered bytes are dropped. Only the tail the reader could not yet finish stays, to be read
    // again with the next bytes.
    window.erase(0, window.size() - reader->undelivered().size());
    // With 100 KB left over, the next read waits for 256 KB. With 200 KB left over, it waits for
    // 400 KB.
    ready = std::max(window_size, 2 * window.size());
  };
  source([&](std::string_view piece) {
    window += piece;
    if (window.size() >= ready) read(true);
  });
  // The last read tells the reader no more bytes follow, so it delivers or refuses the tail.
  read(false);
  finish(output);
}

void WorksheetCellRewriter::take(xml::Reader& reader, const Output& output) {
  // The output gathers here and leaves in pieces, so a large sheet is never held whole.
  constexpr size_t piece = 64 * 1024;
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    // The reader's depth already counts a start tag's own element, so one is taken off to leave
    // the elements around the event.
    ancestors_ = reader.depth() - (event.is_start() ? 1 : 0);
    // A positive skip_depth_ means the event lies inside a cell being replaced. Its old content is
    // dropped, not copied.
    if (skip_depth_ > 0) {
      skip(event);
    } else {
      on_event(event);
    }
    if (out_.size() >= piece) {
      output(out_);
      out_.clear();
    }
  }
}

void WorksheetCellRewriter::finish(const Output& output) {
  // Rows left to write after the whole part mean no sheetData was reached. The end of a sheetData
  // writes every pending row.
  if (next_pending()) throw_invalid_input("worksheet has no sheetData");
  output(out_);
  out_.clear();
}

std::string WorksheetCellRewriter::rewrite(std::string_view xml) {
  std::string result;
  result.reserve(xml.size() + 32 * pending_.size());
  rewrite(xml, [&](std::string_view piece) { result += piece; });
  return result;
}

void WorksheetCellRewriter::skip(const xml::Event& event) {
  if (event.is_tag() && event.local_name() == "f") {
    // A formula in a cell that is overwritten is refused unless the rules allow it.
    if (!rules_.formulas_overwritten) throw_invalid_input("worksheet cell to update holds a formula");
    // The cell holding a group's formula carries its range; a range of one cell is no group.
    const auto range = xml::raw_attribute(event, "ref");
    // A ref such as "A1:A1" names one cell and is accepted. "A1:B3" makes the cell the anchor of a
    // group, and it is refused.
    if (range && range->find(':') != std::string::npos) {
      const auto bounds = std::pair{parse_cell_reference(range->substr(0, range->find(':'))),
                                    parse_cell_reference(range->substr(range->find(':') + 1))};
      if (!bounds.first || !bounds.second || *bounds.first != *bounds.second) {
        throw_invalid_input("cell " + cell_reference(skipped_cell_) +
                            " holds the formula of a shared formula, array or data table over " + *range);
      }
    }
    ++formulas_removed_;
  }
  // The count returns to 0 at the replaced cell's own end tag. That end tag is not copied either,
  // since write_cell wrote its own.
  if (event.is_start()) ++skip_depth_;
  if (event.is_end()) --skip_depth_;
}

void WorksheetCellRewriter::on_event(const xml::Event& event) {
  // Only tags and end tags carry a name to match. Text and other events fall through to the plain
  // copy.
  const std::string_view local = event.is_tag() || event.is_end() ? event.local_name() : std::string_view();
  if (event.is_tag() && local == "dimension" && !in_sheet_data_) {
    out_ += dimension_start(event);
  } else if (event.is_tag() && local == "sheetData") {
    on_sheet_data(event);
  } else if (event.is_tag() && local == "row" && in_sheet_data_ && !row_) {
    on_row(event);
  } else if (event.is_tag() && local == "c" && row_) {
    on_cell(event);
  } else if (event.is_end()) {
    on_end(event);
  } else {
    out_ += event.raw;
  }
}

void WorksheetCellRewriter::on_sheet_data(const xml::Event& event) {
  // Rows are written into the one sheetData of the worksheet; another one, nested or
  // beside it, would take rows the file's readers never see, or rows out of order.
  if (ancestors_ > 1) throw_invalid_input("worksheet sheetData is not a child of its worksheet");
  if (sheet_data_seen_) throw_invalid_input("worksheet has more than one sheetData");
  sheet_data_seen_ = true;
  prefix_ = xml::element_prefix(event.name());
  if (event.is_start()) {
    out_ += event.raw;
    in_sheet_data_ = true;
    return;
  }
  // An empty sheetData is opened, given every pending row and then closed.
  out_ += as_start_tag(event.raw);
  write_rows_before(std::nullopt);
  out_ += "</" + std::string(event.name()) + '>';
}

void WorksheetCellRewriter::on_row(const xml::Event& event) {
  const auto raw = xml::raw_attribute(event, "r");
  std::optional<uint32_t> row = raw ? parse_u32(*raw) : std::nullopt;
  // Under positions_from_order, a row without "r" takes the number after the last row, or 1 for
  // the first. Past kMaxRow it stays absent and is refused.
  if (!raw && rules_.positions_from_order && (!last_row_ || *last_row_ < kMaxRow)) row = last_row_ ? *last_row_ + 1 : 1;
  if (!row) throw_invalid_input("worksheet row has no index");
  // New rows and cells go in front of the first larger number, which is only right when the
  // file keeps them ascending, as spreadsheet files do; anything else would end in a
  // duplicated row or cell.
  if (last_row_ && *row <= *last_row_) throw_invalid_input("worksheet rows are out of order");
  last_row_ = row;
  // Pending rows numbered below this one are written first as new rows of their own.
  write_rows_before(*row);
  const std::string tag = row_start(event, *row);
  if (event.is_start()) {
    out_ += tag;
    row_ = row;
    last_column_.reset();
  } else if (const Pending* next = next_pending(); next && next->first.row == *row) {
    out_ += as_start_tag(tag);
    write_cells_in_row(*row, std::nullopt);
    out_ += "</" + std::string(event.name()) + '>';
  } else {
    out_ += tag;
  }
}

void WorksheetCellRewriter::on_cell(const xml::Event& event) {
  const auto raw = xml::raw_attribute(event, "r");
  std::optional<CellKey> key = raw ? parse_cell_reference(*raw) : std::nullopt;
  if (!raw && rules_.positions_from_order) {
    const uint32_t column = last_column_ ? *last_column_ + 1 : 1;
    // A column past XFD leaves the key absent, and the cell is refused.
    if (column <= kMaxColumn) key = CellKey{*row_, column};
  }
  if (!key) throw_invalid_input("worksheet cell has no reference");
  if (key->row != *row_) throw_invalid_input("worksheet cell reference is outside its row");
  if (last_column_ && key->column <= *last_column_) throw_invalid_input("worksheet cells are out of order");
  last_column_ = key->column;
  write_cells_in_row(*row_, key->column);
  const CellWrite* value = nullptr;
  // Three cases. The next pending cell is replaced with its new value. A cell listed in
  // plan_.clears is emptied. Any other cell is copied as read.
  if (const Pending* next = next_pending(); next && next->first == *key) {
    value = next->second;
    ++cursor_;
  } else if (!plan_.clears.contains(*key)) {
    out_ += event.raw;
    return;
  }
  if (xml::raw_attribute(event, "t") == "s") ++strings_removed_;
  // The new value sets its own type, so "t", "vm" and "cm" go. Other attributes, such as the
  // style, stay.
  static constexpr std::array<std::string_view, 3> dropped{"t", "vm", "cm"};
  std::string tag = as_start_tag(xml::with_raw_attributes(event, dropped, {}));
  if (value) {
    write_cell(std::move(tag), *value);
  } else {
    // A cleared cell becomes an empty element that keeps its remaining attributes.
    out_ += as_empty_tag(std::move(tag));
  }
  // Only a start tag has children to skip (old value, formula). An empty cell element ends here.
  if (event.is_start()) {
    skip_depth_ = 1;
    skipped_cell_ = *key;
  }
}

void WorksheetCellRewriter::on_end(const xml::Event& event) {
  const std::string_view local = event.local_name();
  // The row's end tag first receives its pending cells that lie after the last existing cell.
  if (local == "row" && in_sheet_data_ && row_) {
    write_cells_in_row(*row_, std::nullopt);
    row_.reset();
  } else if (local == "sheetData" && in_sheet_data_) {
    // The end of sheetData receives every pending row left, after the file's last row.
    write_rows_before(std::nullopt);
    in_sheet_data_ = false;
  }
  out_ += event.raw;
}

void WorksheetCellRewriter::write_cell(std::string start_tag, const CellWrite& value) {
  auto inline_string = [&](std::string_view text) {
    out_ += with_attribute(std::move(start_tag), " t=\"inlineStr\"");
    out_ += '<' + name("is") + '>';
    write_text_element(out_, name("t"), text);
    out_ += "</" + name("is") + '>';
  };
  if (const auto* number = std::get_if<Number>(&value)) {
    out_ += start_tag;
    write_text_element(out_, name("v"), number->text);
  } else if (const auto* text = std::get_if<Text>(&value)) {
    // With a table, the text becomes an index: an existing simple item with that text, or one
    // appended now.
    if (table_) {
      out_ += with_attribute(std::move(start_tag), " t=\"s\"");
      write_text_element(out_, name("v"), std::to_string(table_->index_of(text->text)));
      ++strings_added_;
    } else {
      inline_string(text->text);
    }
  } else if (const auto* flag = std::get_if<Boolean>(&value)) {
    out_ += with_attribute(std::move(start_tag), " t=\"b\"");
    write_text_element(out_, name("v"), flag->value ? "1" : "0");
  } else if (const auto* formula = std::get_if<Formula>(&value)) {
    // No cached value: the workbook is set to calculate on load. Formula text is taken as
    // written: spreadsheet applications do not decode "_xHHHH_" in it as they do in cell text.
    out_ += start_tag;
    // Only the XML escaping applies to formula text, not the "_xHHHH_" escaping of
    // write_text_element.
    out_ += '<' + name("f") + '>';
    xml::append_escaped(out_, formula->text);
    out_ += "</" + name("f") + '>';
  } else {
    inline_string(std::get<InlineText>(value).text);
  }
  out_ += "</" + name("c") + '>';
}

void WorksheetCellRewriter::write_cells_in_row(uint32_t row, std::optional<uint32_t> bound) {
  // Writes this row's pending cells with columns below `bound`, or all of them when there is no
  // bound.
  for (const Pending* next = next_pending(); next && next->first.row == row && (!bound || next->first.column < *bound);
       next = next_pending()) {
    ++cursor_;
    write_cell('<' + name("c") + " r=\"" + cell_reference(next->first) + "\">", *next->second);
  }
}

void WorksheetCellRewriter::write_rows_before(std::optional<uint32_t> bound) {
  // Writes each pending row numbered below `bound`, or every pending row when there is no bound,
  // as a new row element.
  for (const Pending* next = next_pending(); next && (!bound || next->first.row < *bound); next = next_pending()) {
    const uint32_t row = next->first.row;
    out_ += '<' + name("row") + " r=\"" + std::to_string(row) + "\">";
    write_cells_in_row(row, std::nullopt);
    out_ += "</" + name("row") + '>';
  }
}

std::string WorksheetCellRewriter::dimension_start(const xml::Event& element) const {
  const auto raw = xml::raw_attribute(element, "ref");
  if (!raw) return std::string(element.raw);
  // The extremes make the first covered key set both corners.
  CellKey low{UINT32_MAX, UINT32_MAX}, high{0, 0};
  auto cover = [&](CellKey key) {
    low = {std::min(low.row, key.row), std::min(low.column, key.column)};
    high = {std::max(high.row, key.row), std::max(high.column, key.column)};
  };
  // The ref is split at each colon. "B2" gives one piece and "B2:D4" two. Any piece that does not
  // read keeps the tag unchanged.
  for (size_t start = 0; start <= raw->size();) {
    const size_t colon = std::min(raw->find(':', start), raw->size());
    const auto key = parse_cell_reference(std::string_view(*raw).substr(start, colon - start));
    if (!key) return std::string(element.raw);
    cover(*key);
    start = colon + 1;
  }
  // Every planned value widens the range, including ones already inside it. For "B2:D4" and a
  // value at F1 this gives "B1:F4", since low becomes row 1, column 2 and high becomes row 4,
  // column 6.
  for (const auto& [key, value] : plan_.values) cover(key);
  std::string ref = cell_reference(low);
  if (low != high) ref += ':' + cell_reference(high);
  // An unchanged range keeps the element's bytes exactly as read.
  if (ref == *raw) return std::string(element.raw);
  const std::array<xml::AttributeUpdate, 1> set{{{"ref", ref}}};
  return xml::with_raw_attributes(element, {}, set);
}

std::string WorksheetCellRewriter::row_start(const xml::Event& element, uint32_t row) const {
  const auto raw = xml::raw_attribute(element, "spans");
  const auto spans = raw ? parse_spans(*raw) : std::nullopt;
  if (!spans) return std::string(element.raw);
  uint32_t low = UINT32_MAX, high = 0;
  bool widened = false;
  // Starting at cursor_ covers only this row's pending cells, since rows before it have already
  // been written.
  for (size_t i = cursor_; i < pending_.size() && pending_[i].first.row == row; ++i) {
    const uint32_t column = pending_[i].first.column;
    const bool inside = std::any_of(spans->begin(), spans->end(), [&](const auto& s) {
      return s.first <= column && column <= s.second;
    });
    if (inside) continue;
    widened = true;
    low = std::min(low, column);
    high = std::max(high, column);
  }
  if (!widened) return std::string(element.raw);
  // A widened row gets a single span over old and new columns. Spans "2:4 6:8" and a new column 10
  // give "2:10".
  for (const auto& [first, last] : *spans) low = std::min({low, first, last}), high = std::max({high, first, last});
  const std::string value = std::to_string(low) + ':' + std::to_string(high);
  const std::array<xml::AttributeUpdate, 1> set{{{"spans", value}}};
  return xml::with_raw_attributes(element, {}, set);
}

}  // namespace velmora::workbook
