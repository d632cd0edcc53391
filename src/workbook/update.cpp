// update.cpp - finding the sheet and shared strings of a workbook and assembling the new package.
#include "workbook/update.h"

#include <algorithm>
#include <map>
#include <optional>

#include "error.h"
#include "package/package.h"
#include "package/relationships.h"
#include "workbook/sheet_update.h"
#include "xml/escape.h"
#include "xml/reader.h"
#include "zip/reader.h"
#include "zip/sink.h"
#include "zip/writer.h"

namespace velmora::workbook {
namespace {

struct WorkbookParts {
  std::string sheet;                          // the sheet's part name
  std::optional<std::string> shared_strings;  // the shared-string part's name, if related
};

// The workbook part and its bytes, through the package's officeDocument relationship.
std::pair<std::string, std::string> read_workbook(const zip::Archive& package) {
  const auto relationships = package::relationships_by_type(package::read_relationships(package, ""), {"/officeDocument"});
  if (relationships.empty()) throw_invalid_input("workbook part is missing");
  std::string name = package::resolve_target("", relationships.front().target);
  std::optional<std::string> bytes = package::read_archive_bytes(package, name);
  if (!bytes) throw_invalid_input("workbook part is missing");
  return {std::move(name), std::move(*bytes)};
}

WorkbookParts find_parts(const zip::Archive& package, std::string_view sheet_name) {
  const auto [workbook, workbook_xml] = read_workbook(package);
  const std::string id = sheet_relationship_id(workbook_xml, sheet_name);
  const auto relationships = package::read_relationships(package, workbook);
  WorkbookParts parts;
  const auto sheet = std::find_if(relationships.begin(), relationships.end(), [&](const auto& r) { return r.id == id; });
  if (sheet == relationships.end()) throw_invalid_input("sheet " + std::string(sheet_name) + " relationship is missing");
  parts.sheet = package::resolve_target(workbook, sheet->target);
  const auto strings = package::relationships_by_type(relationships, {"/sharedStrings"});
  if (!strings.empty()) parts.shared_strings = package::resolve_target(workbook, strings.front().target);
  return parts;
}

// Every entry in archive order: the new parts written anew with their entry's method and
// date, everything else, directories included, copied raw.
std::string assemble(const zip::Archive& package, std::string_view input, const std::map<std::string, std::string>& parts) {
  zip::MemorySink sink;
  sink.reserve(input.size() + 1024);
  zip::Writer writer(sink);
  for (size_t i = 0; i < package.size(); ++i) {
    const zip::Entry& entry = package.entry(i);
    const auto part = parts.find(entry.name);
    if (part == parts.end()) {
      writer.copy_raw(package, i);
    } else {
      writer.add_file(entry.name, part->second, static_cast<zip::Method>(entry.method), zip::DosDateTime::of(entry));
    }
  }
  writer.finish();
  return sink.take();
}

}  // namespace

std::string sheet_relationship_id(std::string_view workbook_xml, std::string_view sheet_name) {
  xml::Reader reader(workbook_xml);
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    if (!event.is_tag() || event.local_name() != "sheet") continue;
    std::optional<std::string> name, id;
    for (const xml::Attribute& attribute : event.attributes()) {
      if (attribute.key == "name") name = xml::unescape(attribute.value);
      if (attribute.key.find(':') != std::string_view::npos && xml::local_name(attribute.key) == "id") {
        id = xml::unescape(attribute.value);
      }
    }
    if (name != sheet_name) continue;
    if (!id) break;
    return *id;
  }
  throw_invalid_input("sheet " + std::string(sheet_name) + " was not found");
}

std::string update_workbook_cells(std::string_view xlsx, std::string_view sheet_name,
                                  const std::vector<WorkbookCellUpdate>& updates) {
  const UpdatePlan plan = build_update_plan(updates);
  const zip::Archive package = zip::Archive::open_memory(xlsx);
  const WorkbookParts parts = find_parts(package, sheet_name);
  const std::optional<std::string> sheet_xml = package::read_archive_bytes(package, parts.sheet);
  if (!sheet_xml) throw_invalid_input("sheet part " + parts.sheet + " is missing");
  std::optional<std::string> strings_xml;
  std::optional<SharedStringTable> table;
  if (parts.shared_strings) strings_xml = package::read_archive_bytes(package, *parts.shared_strings);
  if (strings_xml) table = SharedStringTable::parse(*strings_xml);

  WorksheetCellRewriter rewriter(plan, table ? &*table : nullptr);
  std::map<std::string, std::string> new_parts;
  new_parts.emplace(parts.sheet, rewriter.rewrite(*sheet_xml));
  const int64_t delta = static_cast<int64_t>(rewriter.strings_added()) - static_cast<int64_t>(rewriter.strings_removed());
  if (table && (!table->appended().empty() || delta != 0)) {
    new_parts.emplace(*parts.shared_strings, table->rewrite(*strings_xml, delta));
  }
  return assemble(package, xlsx, new_parts);
}

}  // namespace velmora::workbook
