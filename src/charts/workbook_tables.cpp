// workbook_tables.cpp - a table of the chart's sheet that holds the chart's data made to cover the new data.
#include "charts/workbook_tables.h"

#include <algorithm>
#include <functional>
#include <set>

#include "error.h"
#include "package/package.h"
#include "package/relationships.h"
#include "workbook/update.h"
#include "xml/attributes.h"
#include "xml/concat.h"
#include "xml/escape.h"
#include "xml/reader.h"
#include "zip/reader.h"
#include "zip/sink.h"

namespace velmora::charts {
namespace {

// The two corners of a table's "ref" attribute, as parse_ref reads them: `first` is the top-left
// cell that resized_table compares with the chart's origin.
struct TableRange {
  workbook::CellKey first, last;
};

// Splits at the first colon and reads each half as a cell reference, so "B2:D5" gives B2 and D5. A
// ref with no colon, such as a single cell "B2", gives nothing. Nothing is also given when either
// half is not read as a cell reference.
std::optional<TableRange> parse_ref(std::string_view ref) {
  const size_t colon = ref.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto first = workbook::parse_cell_reference(ref.substr(0, colon));
  const auto last = workbook::parse_cell_reference(ref.substr(colon + 1));
  if (!first || !last) return std::nullopt;
  return TableRange{*first, *last};
}

// Writes a range back in the "first:last" form that parse_ref reads.
std::string ref_text(workbook::CellKey first, workbook::CellKey last) {
  return workbook::cell_reference(first) + ":" + workbook::cell_reference(last);
}

// The table part rewritten to `ref`, its columns named `names` (the first kept as it was when
// `names[0]` is absent): columns kept in place with their attributes and content, extra ones
// dropped, new ones appended with fresh ids. Absent when the table's ref does not start at
// `origin`.
std::optional<std::string> resized_table(std::string_view xml, workbook::CellKey origin, workbook::CellKey last,
                                         const std::vector<std::optional<std::string>>& names) {
  xml::Reader reader(xml);
  std::string out;
  // Room is reserved for the longer ref and any new column tags, so most rewrites never
  // reallocate.
  out.reserve(xml.size() + 256);
  // Each kept tableColumn is held as raw text, split after its start tag so that only the tag is
  // re-read when its name changes; `empty` marks a self-closing column, whose `rest` stays blank.
  struct Column {
    std::string start;  // its tag, name rewritten later
    std::string rest;   // its content and end tag
    bool empty = false;
  };
  std::vector<Column> columns;
  bool in_columns = false;
  bool in_column = false;
  // The namespace prefix of the root table element, reused on the tableColumns and tableColumn
  // tags written here so they match the document's own prefix.
  std::string prefix;
  // The highest id among the kept columns; each new column takes the next number, so columns with
  // ids 1, 2 and 5 plus two new ones end with ids 6 and 7. A missing or non-numeric id counts as
  // 0.
  uint64_t max_id = 0;
  const std::string ref = ref_text(origin, last);
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    const std::string_view local = event.is_tag() || event.is_end() ? event.local_name() : std::string_view{};
    // Only the root table element passes: for a start tag the reader's depth already counts the
    // element itself, hence the one subtracted.
    if (event.is_tag() && local == "table" && reader.depth() - (event.is_start() ? 1 : 0) == 0) {
      const auto old = xml::raw_attribute(event, "ref");
      const auto range = old ? parse_ref(*old) : std::nullopt;
      // A table that does not start at `origin` makes the whole rewrite return nothing, and the
      // caller leaves that table untouched.
      if (!range || range->first != origin) return std::nullopt;
      // The qualified name minus its local name, so "x:table" leaves "x:" and an unprefixed
      // "table" leaves an empty prefix.
      prefix = std::string(event.name().substr(0, event.name().size() - local.size()));
      const std::array<xml::AttributeUpdate, 1> set{{{"ref", ref}}};
      out += xml::with_raw_attributes(event, {}, set);
      continue;
    }
    // The table's own autoFilter gets the same ref, so the filter range follows the table. An
    // autoFilter inside the columns is not matched here and is copied as it stands.
    if (event.is_tag() && local == "autoFilter" && !in_columns) {
      const std::array<xml::AttributeUpdate, 1> set{{{"ref", ref}}};
      out += xml::with_raw_attributes(event, {}, set);
      continue;
    }
    // The original tableColumns tags are dropped here: the block is written afresh at its end tag,
    // with a count that matches `names`.
    if (event.is_tag() && local == "tableColumns") {
      in_columns = event.is_start();
      continue;  // written whole at its end
    }
    if (in_columns) {
      if (!in_column && event.is_tag() && local == "tableColumn") {
        if (const auto id = xml::raw_attribute(event, "id")) max_id = std::max(max_id, xml::attribute_u64(*id).value_or(0));
        // A kept column's start tag, recorded before its content; the content is then gathered
        // into `rest` until its own end tag.
        columns.push_back({std::string(event.raw), "", event.is_empty()});
        in_column = event.is_start();
        continue;
      }
      if (in_column) {
        columns.back().rest += event.raw;
        // Only the tableColumn end at the column's own level ends it, so a nested element with the
        // same local name stays inside `rest`.
        if (event.is_end() && local == "tableColumn" && reader.depth() == 2) in_column = false;
        continue;
      }
      if (event.is_end() && local == "tableColumns") {
        in_columns = false;
        out += xml::concat({"<", prefix, "tableColumns count=\"", std::to_string(names.size()), "\">"});
        // Columns are matched to names by position. Kept columns past names.size() are never
        // reached and so are dropped.
        for (size_t i = 0; i < names.size(); ++i) {
          if (i < columns.size()) {
            // A present name replaces only the name attribute; the id, other attributes and
            // content stay as they were.
            if (names[i]) {
              // The tag re-read on its own to set its name.
              xml::Reader tag(columns[i].start);
              const xml::Event element = tag.next();
              const std::string value = xml::xml_escape_attribute(*names[i]);
              const std::array<xml::AttributeUpdate, 1> set{{{"name", value}}};
              out += xml::with_raw_attributes(element, {}, set);
            } else {
              out += columns[i].start;
            }
            out += columns[i].rest;
          } else {
            // A new column's default name counts from one, so the third column with an absent name
            // becomes "Column3".
            out += xml::concat({"<", prefix, "tableColumn id=\"", std::to_string(++max_id), "\" name=\"",
                                xml::xml_escape_attribute(names[i].value_or("Column" + std::to_string(i + 1))), "\"/>"});
          }
        }
        out += xml::concat({"</", prefix, "tableColumns>"});
        continue;
      }
      // Anything else between the columns, such as whitespace, is dropped along with the old
      // wrapper.
      continue;  // blanks between the columns
    }
    // All events outside the column block are copied byte for byte.
    out += event.raw;
  }
  return out;
}

// Excel takes a table whose column names repeat, letter case aside, for a damaged
// file and repairs it; such names are refused before anything is written.
void check_distinct_column_names(const std::vector<std::optional<std::string>>& names, std::string_view table_part) {
  // A transparent comparator lets lookups take string views; keys are the lower-cased names.
  std::set<std::string, std::less<>> seen;
  for (const std::optional<std::string>& name : names) {
    // Absent names keep a column's old name, which is not compared here.
    if (!name) continue;
    std::string key = *name;
    // Only ASCII letters are folded, so "Sales" and "SALES" clash, while other letters are
    // compared by their bytes.
    std::ranges::transform(key, key.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    if (!seen.insert(std::move(key)).second) {
      throw_invalid_input(xml::concat({"the chart's data lies in the workbook table ", table_part,
                                       ", whose column names must differ: \"", *name, "\" is given twice"}));
    }
  }
}

}  // namespace

uint64_t resize_data_tables(std::string& xlsx, std::string_view sheet_name, workbook::CellKey origin,
                            workbook::CellKey last, const std::vector<std::optional<std::string>>& names) {
  // The workbook is found the way a package reader does: root relationships, then the
  // officeDocument target.
  const zip::Archive package = zip::Archive::open_memory(xlsx);
  const auto root = package::relationships_by_type(package::read_relationships(package, ""), {"/officeDocument"});
  // A package with no workbook relationship returns 0 and leaves `xlsx` as it was; so does each
  // early return below.
  if (root.empty()) return 0;
  const std::string workbook_part = package::resolve_target("", root.front().target);
  const auto workbook_xml = package::read_archive_bytes(package, workbook_part);
  if (!workbook_xml) return 0;
  const std::string sheet_id = workbook::sheet_relationship_id(*workbook_xml, sheet_name);
  std::optional<std::string> sheet_part;
  // There is no break, so when several relationships carry the sheet's id, the last one decides
  // the part.
  for (const auto& r : package::read_relationships(package, workbook_part)) {
    if (r.id == sheet_id) sheet_part = package::resolve_target(workbook_part, r.target);
  }
  if (!sheet_part) return 0;
  package::RewritePlan plan;
  // Every table linked from the sheet is tried; each one that starts elsewhere keeps its content.
  for (const auto& r : package::relationships_by_type(package::read_relationships(package, *sheet_part), {"/table"})) {
    const std::string table_part = package::resolve_target(*sheet_part, r.target);
    const auto table_xml = package::read_archive_bytes(package, table_part);
    // A linked table part missing from the archive is skipped rather than reported.
    if (!table_xml) continue;
    std::optional<std::string> resized =
        about_part(table_part, [&] { return resized_table(*table_xml, origin, last, names); });
    // Names are checked only for a table that is actually resized, and before anything is written,
    // so a clash leaves `xlsx` unchanged.
    if (resized) check_distinct_column_names(names, table_part);
    // A rewrite that reproduces the table exactly is not counted and causes no repackaging.
    if (resized && *resized != *table_xml) plan.replaced.emplace(table_part, std::move(*resized));
  }
  if (plan.replaced.empty()) return 0;
  zip::MemorySink sink;
  sink.reserve(xlsx.size() + 1024);
  package::write_package(package, sink, plan);
  // The count is taken from the plan before `sink` is emptied into `xlsx`.
  const uint64_t count = plan.replaced.size();
  // `xlsx` is assigned only after the whole package has been written, so a throw during the write
  // leaves its old bytes.
  xlsx = sink.take();
  return count;
}

}  // namespace velmora::charts
