// workbook_sheet_fuzz.cpp - writes cells into an arbitrary worksheet, with an arbitrary shared-string part or with inline strings, and reads the written cells back.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "workbook/shared_strings.h"
#include "workbook/sheet_update.h"
#include "workbook/update.h"
#include "xml/escape.h"
#include "xml/reader.h"
#include "xml/utf8.h"

using namespace velmora;
using namespace velmora::workbook;
using fuzz::check;

namespace {

/// The updates of lines "{reference} {n|s|c} {value}" (lines that are not
/// UTF-8 left out); without any, a fixed
/// set of a number, two texts (one of them needing escapes) and a clear.
std::vector<WorkbookCellUpdate> read_updates(std::optional<std::string_view> text) {
  if (!text) {
    return {{"A1", Number{"1.5"}}, {"B2", Text{" x<&>\""}}, {"C3", Clear{}}, {"$AA$10", Text{"shared"}},
            {"b1", Number{"-2e3"}}};
  }
  std::vector<WorkbookCellUpdate> updates;
  for (size_t begin = 0; begin < text->size();) {
    const size_t end = std::min(text->find('\n', begin), text->size());
    const std::string_view line = text->substr(begin, end - begin);
    begin = end + 1;
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || space + 2 > line.size()) continue;
    std::string reference(line.substr(0, space));
    const char kind = line[space + 1];
    std::string value(line.substr(std::min(space + 3, line.size())));
    // Callers pass Python strings, so values are always UTF-8.
    if (!xml::is_valid_utf8(value) || !xml::is_valid_utf8(reference)) continue;
    if (kind == 'n') updates.push_back({std::move(reference), Number{std::move(value)}});
    if (kind == 's') updates.push_back({std::move(reference), Text{std::move(value)}});
    if (kind == 'c') updates.push_back({std::move(reference), Clear{}});
  }
  return updates;
}

/// The events of `xml` as text, each empty-element tag written as its start
/// and end tag, a `dimension` tag by its name alone (its range is written
/// in normal form even when no cell extends it).
std::vector<std::string> events_of(std::string_view xml) {
  std::vector<std::string> events;
  xml::Reader reader(xml);
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    if (event.is_tag() && event.local_name() == "dimension") {
      events.emplace_back(event.name());
    } else if (event.is_empty()) {
      events.push_back(as_start_tag(event.raw));
      events.push_back("</" + std::string(event.name()) + ">");
    } else {
      events.emplace_back(event.raw);
    }
  }
  return events;
}

/// One cell of a worksheet as it reads: its type and the text of its value
/// (`v`) or inline string (`is`/`t`), and whether it holds any content.
struct CellRead {
  std::string type;
  std::string value;
  std::string inline_text;
  bool has_content = false;
};

/// The text of a value element, references resolved; a cell left as it was
/// may hold text that does not unescape, which is kept as written.
void collect_text(const xml::Event& event, std::string& out) {
  if (event.kind != xml::EventKind::Text && event.kind != xml::EventKind::Reference) return;
  out += xml::unescape(event.raw).value_or(std::string(event.raw));
}

/// Every cell of `sheet_data` by its key, in the order of the worksheet.
std::multimap<CellKey, CellRead> read_cells(std::string_view sheet) {
  std::multimap<CellKey, CellRead> cells;
  xml::Reader reader(sheet);
  CellRead* cell = nullptr;
  std::string_view within;  // the local name of the cell's child being read
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    const std::string_view name = event.local_name();
    if (event.is_tag() && name == "c" && cell == nullptr) {
      CellRead read;
      std::optional<CellKey> key;
      for (const xml::Attribute& attribute : event.attributes()) {
        if (attribute.key == "r") key = parse_cell_reference(xml::unescape(attribute.value).value_or(""));
        if (attribute.key == "t") read.type = xml::unescape(attribute.value).value_or("");
      }
      if (!key) continue;
      const auto at = cells.emplace(*key, std::move(read));
      if (event.is_start()) cell = &at->second;
    } else if (cell != nullptr && event.is_end() && name == "c") {
      cell = nullptr;
    } else if (cell != nullptr && event.is_tag()) {
      cell->has_content = cell->has_content || name == "v" || name == "is" || name == "f";
      if (event.is_start() && (name == "v" || name == "t")) within = name;
    } else if (cell != nullptr && event.is_end()) {
      within = {};
    } else if (within == "v") {
      collect_text(event, cell->value);
    } else if (within == "t") {
      collect_text(event, cell->inline_text);
    }
  }
  return cells;
}

/// Every planned cell reads back as written: numbers as given, texts as
/// inline strings or as the index that the rewritten table gives the text,
/// cleared cells without content.
void check_cells(std::string_view sheet, const UpdatePlan& plan, SharedStringTable* table) {
  const std::multimap<CellKey, CellRead> cells = read_cells(sheet);
  for (const auto& [key, write] : plan.values) {
    const auto [first, last] = cells.equal_range(key);
    check(first != last);
    for (auto it = first; it != last; ++it) {
      const CellRead& cell = it->second;
      if (const auto* number = std::get_if<Number>(&write)) {
        check(cell.type.empty() && cell.value == number->text);
      } else if (table != nullptr) {
        check(cell.type == "s" && cell.value == std::to_string(table->index_of(std::get<Text>(write).text)));
      } else {
        check(cell.type == "inlineStr" && cell.inline_text == std::get<Text>(write).text);
      }
    }
  }
  for (const CellKey& key : plan.clears) {
    const auto [first, last] = cells.equal_range(key);
    for (auto it = first; it != last; ++it) check(!it->second.has_content);
  }
}

/// One rewrite of `sheet`, with the shared strings of `strings` when given.
/// Returns the worksheet and the rewritten shared-string part.
struct Rewrite {
  std::string sheet;
  std::optional<std::string> strings;
};

std::optional<Rewrite> rewrite(std::string_view sheet, std::optional<std::string_view> strings, const UpdatePlan& plan) {
  std::optional<SharedStringTable> table;
  Rewrite result;
  const bool done = fuzz::succeeds([&] {
    if (strings) table = SharedStringTable::parse(*strings);
    WorksheetCellRewriter rewriter(plan, table ? &*table : nullptr);
    result.sheet = rewriter.rewrite(sheet);
    if (!table) return;
    const int64_t delta = int64_t(rewriter.strings_added()) - int64_t(rewriter.strings_removed());
    result.strings = table->rewrite(*strings, delta);
  });
  if (!done) return std::nullopt;
  check(fuzz::reads_to_end(result.sheet));
  if (!table) {
    check_cells(result.sheet, plan, nullptr);
    return result;
  }
  // The rewritten table holds every item of the old one and the appended
  // texts, each at the index the cells refer to.
  check(fuzz::reads_to_end(*result.strings));
  SharedStringTable again = SharedStringTable::parse(*result.strings);
  check(again.item_count() == table->item_count() + table->appended().size());
  check_cells(result.sheet, plan, &again);
  check(again.appended().empty());
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> parts =
      fuzz::sections(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string_view sheet = parts[0];
  const std::optional<std::string_view> strings =
      parts.size() > 1 && !parts[1].empty() ? std::optional(parts[1]) : std::nullopt;
  fuzz::succeeds([&] { sheet_relationship_id(sheet, "Sheet1"); });

  UpdatePlan plan;
  if (!fuzz::succeeds([&] { plan = build_update_plan(read_updates(parts.size() > 2 ? std::optional(parts[2]) : std::nullopt)); })) {
    return 0;
  }
  // Without updates the sheet is the same XML (an empty sheetData may come
  // back as a start and an end tag).
  if (plan.values.empty() && plan.clears.empty() && fuzz::reads_to_end(sheet)) {
    const std::optional<Rewrite> same = rewrite(sheet, std::nullopt, plan);
    check(!same || events_of(same->sheet) == events_of(sheet));
  }
  const std::optional<Rewrite> first = rewrite(sheet, strings, plan);
  if (!first) return 0;
  // Writing the same cells again changes nothing.
  const std::optional<Rewrite> second = rewrite(first->sheet, first->strings, plan);
  check(second && second->sheet == first->sheet);
  return 0;
}
