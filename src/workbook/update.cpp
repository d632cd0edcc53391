// update.cpp - finding the sheet and shared strings of a workbook and assembling the new package.
#include "workbook/update.h"

#include <algorithm>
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
  // Malformed workbook XML is about the workbook part; a sheet name it does not hold is about no part.
  const std::string id = [&] {
    try {
      return sheet_relationship_id(workbook_xml, sheet_name);
    } catch (VelmoraError& error) {
      if (error.kind() == ErrorKind::Xml) error.about_part(workbook);
      throw;
    }
  }();
  const auto relationships = package::read_relationships(package, workbook);
  WorkbookParts parts;
  const auto sheet = std::find_if(relationships.begin(), relationships.end(), [&](const auto& r) { return r.id == id; });
  if (sheet == relationships.end()) throw_invalid_input("sheet " + std::string(sheet_name) + " relationship is missing");
  parts.sheet = package::resolve_target(workbook, sheet->target);
  const auto strings = package::relationships_by_type(relationships, {"/sharedStrings"});
  if (!strings.empty()) parts.shared_strings = package::resolve_target(workbook, strings.front().target);
  return parts;
}

// Rewritten parts of 1 MiB or more are deflated at zlib level 2 instead of 6. On worksheet
// XML level 2 takes about a seventh of the time of level 6 (a 34 MiB sheet of 1,000,000 cells:
// 0.10 s against 0.76 s) for an entry about 11% larger (3.99 MB against 3.58 MB); level 1 is
// no faster there and larger still (4.44 MB). Below 1 MiB either level takes a millisecond or
// two, and the smaller entry wins. (Those times are zlib's, which deflates a sheet streamed
// into its entry; a part written whole goes through the writer's libdeflate at the level
// above, as tight and faster.)
constexpr size_t fast_deflate_size = 1 << 20;
constexpr int fast_deflate_level = 2;

int deflate_level(size_t part_size) {
  return part_size >= fast_deflate_size ? fast_deflate_level : zip::default_deflate_level;
}

// A rewritten part written whole, with its entry's method and date.
void add_part(zip::Writer& writer, const zip::Entry& entry, std::string_view content) {
  writer.add_file(entry.name, content, static_cast<zip::Method>(entry.method), zip::DosDateTime::of(entry),
                  deflate_level(content.size()));
}

// The new package, every entry in archive order, directories included: the sheet inflated,
// rewritten and deflated piece by piece straight into its entry, the shared-string part
// rewritten when its items or counts change, everything else copied raw. The table's changes
// are known only once the whole sheet has been read, so a shared-string part ahead of the
// sheet has the sheet rewritten into memory first, to wait for its entry.
class Assembly {
 public:
  Assembly(const zip::Archive& package, const WorkbookParts& parts, size_t sheet_index, const UpdatePlan& plan,
           SharedStringTable* table)
      : package_(package), parts_(parts), sheet_index_(sheet_index), table_(table), rewriter_(plan, table) {}

  std::string write(std::string_view input, const std::optional<std::string>& strings_xml) {
    zip::MemorySink sink;
    sink.reserve(input.size() + 1024);
    zip::Writer writer(sink);
    for (size_t i = 0; i < package_.size(); ++i) {
      const zip::Entry& entry = package_.entry(i);
      if (entry.name == parts_.sheet) {
        write_sheet(writer, entry);
      } else if (table_ && entry.name == parts_.shared_strings) {
        write_strings(writer, i, *strings_xml);
      } else {
        writer.copy_raw(package_, i);
      }
    }
    writer.finish();
    return sink.take();
  }

 private:
  void write_sheet(zip::Writer& writer, const zip::Entry& entry) {
    if (held_sheet_) {
      add_part(writer, entry, *held_sheet_);
      held_sheet_.reset();
    } else {
      writer.begin_file(entry.name, static_cast<zip::Method>(entry.method), zip::DosDateTime::of(entry),
                        deflate_level(entry.uncompressed_size));
      rewrite_sheet([&](std::string_view piece) { writer.write(piece); });
      writer.end_file();
    }
    sheet_written_ = true;
  }

  void write_strings(zip::Writer& writer, size_t index, std::string_view strings_xml) {
    if (!sheet_written_) {
      held_sheet_.emplace();
      rewrite_sheet([&](std::string_view piece) { *held_sheet_ += piece; });
    }
    const int64_t delta =
        static_cast<int64_t>(rewriter_.strings_added()) - static_cast<int64_t>(rewriter_.strings_removed());
    if (table_->appended().empty() && delta == 0) {
      writer.copy_raw(package_, index);
    } else {
      add_part(writer, package_.entry(index),
               about_part(package_.entry(index).name, [&] { return table_->rewrite(strings_xml, delta); }));
    }
  }

  void rewrite_sheet(const WorksheetCellRewriter::Output& output) {
    about_part(parts_.sheet, [&] {
      rewriter_.rewrite_pieces([&](const auto& piece) { package_.read(sheet_index_, piece); }, output);
    });
  }

  const zip::Archive& package_;
  const WorkbookParts& parts_;
  size_t sheet_index_;
  SharedStringTable* table_;
  WorksheetCellRewriter rewriter_;
  std::optional<std::string> held_sheet_;  // the rewritten sheet waiting for its entry
  bool sheet_written_ = false;
};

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
  const std::optional<size_t> sheet = package.index_of(parts.sheet);
  if (!sheet) throw_invalid_input("sheet part " + parts.sheet + " is missing");
  std::optional<std::string> strings_xml;
  std::optional<SharedStringTable> table;
  if (parts.shared_strings) strings_xml = package::read_archive_bytes(package, *parts.shared_strings);
  if (strings_xml) table = about_part(*parts.shared_strings, [&] { return SharedStringTable::parse(*strings_xml); });

  return Assembly(package, parts, *sheet, plan, table ? &*table : nullptr).write(xlsx, strings_xml);
}

}  // namespace velmora::workbook
