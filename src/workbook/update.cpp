// update.cpp - finding the sheet and shared strings of a workbook and assembling the new package.
#include "workbook/update.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "error.h"
#include "package/package.h"
#include "package/relationships.h"
#include "workbook/sheet_update.h"
#include "xml/attributes.h"
#include "xml/document_encoding.h"
#include "xml/escape.h"
#include "xml/reader.h"
#include "xml/text_search.h"
#include "zip/reader.h"
#include "zip/sink.h"
#include "zip/writer.h"

namespace velmora::workbook {
namespace {

struct WorkbookParts {
  std::string workbook;                       // the workbook part's name
  std::string workbook_xml;                   // its text
  std::string sheet;                          // the sheet's part name
  std::optional<std::string> sheet_id;        // the sheet's sheetId, as written
  std::optional<std::string> shared_strings;  // the shared-string part's name, if related
  std::optional<std::string> calc_chain;      // the calculation chain's part name, if related
  std::optional<std::string> calc_chain_id;   // its relationship's id
};

// The sheet element named `sheet_name`: its relationship id and sheetId.
struct SheetEntry {
  std::string id;
  std::optional<std::string> sheet_id;
};

SheetEntry find_sheet(std::string_view workbook_xml, std::string_view sheet_name) {
  xml::Reader reader(workbook_xml);
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    if (!event.is_tag() || event.local_name() != "sheet") continue;
    std::optional<std::string> name, id, sheet_id;
    for (const xml::Attribute& attribute : event.attributes()) {
      if (attribute.key == "name") name = xml::unescape(attribute.value);
      if (attribute.key == "sheetId") sheet_id = xml::unescape(attribute.value);
      if (attribute.key.find(':') != std::string_view::npos && xml::local_name(attribute.key) == "id") {
        id = xml::unescape(attribute.value);
      }
    }
    if (name != sheet_name) continue;
    if (!id) break;
    return {*id, sheet_id};
  }
  throw_invalid_input("sheet " + std::string(sheet_name) + " was not found");
}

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
  WorkbookParts parts;
  std::tie(parts.workbook, parts.workbook_xml) = read_workbook(package);
  // Malformed workbook XML is about the workbook part; a sheet name it does not hold is about no part.
  const SheetEntry entry = [&] {
    try {
      return find_sheet(parts.workbook_xml, sheet_name);
    } catch (VelmoraError& error) {
      if (error.kind() == ErrorKind::Xml) error.about_part(parts.workbook);
      throw;
    }
  }();
  parts.sheet_id = entry.sheet_id;
  const auto relationships = package::read_relationships(package, parts.workbook);
  const auto sheet =
      std::find_if(relationships.begin(), relationships.end(), [&](const auto& r) { return r.id == entry.id; });
  if (sheet == relationships.end()) throw_invalid_input("sheet " + std::string(sheet_name) + " relationship is missing");
  parts.sheet = package::resolve_target(parts.workbook, sheet->target);
  const auto strings = package::relationships_by_type(relationships, {"/sharedStrings"});
  if (!strings.empty()) parts.shared_strings = package::resolve_target(parts.workbook, strings.front().target);
  const auto chain = package::relationships_by_type(relationships, {"/calcChain"});
  if (!chain.empty()) {
    parts.calc_chain = package::resolve_target(parts.workbook, chain.front().target);
    parts.calc_chain_id = chain.front().id;
  }
  return parts;
}

// True when the calculation chain lists a cell of the sheet `sheet_id` that `plan` clears
// or gives something other than a formula. Each entry's sheet is its "i", or the previous
// entry's when it has none; an entry whose sheet is unknown counts as the sheet's.
bool chain_loses_formula(std::string_view chain_xml, const std::optional<std::string>& sheet_id,
                         const UpdatePlan& plan) {
  xml::Reader reader(chain_xml);
  std::optional<std::string> current;
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    if (!event.is_tag() || event.local_name() != "c") continue;
    if (auto i = xml::raw_attribute(event, "i")) current = std::move(i);
    if (current && sheet_id && *current != *sheet_id) continue;
    const auto raw = xml::raw_attribute(event, "r");
    const std::optional<CellKey> key = raw ? parse_cell_reference(*raw) : std::nullopt;
    if (!key) continue;
    if (plan.clears.contains(*key)) return true;
    const auto value = plan.values.find(*key);
    if (value != plan.values.end() && !std::holds_alternative<Formula>(value->second)) return true;
  }
  return false;
}

// The content types without the Override of `part_name` (its PartName has the leading "/").
std::string without_override(std::string_view content_types_xml, std::string_view part_name) {
  const std::string wanted = "/" + std::string(part_name);
  xml::Reader reader(content_types_xml);
  std::string out;
  out.reserve(content_types_xml.size());
  size_t dropping = 0;
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    if (dropping > 0) {
      if (event.is_start()) ++dropping;
      if (event.is_end()) --dropping;
      continue;
    }
    if (event.is_tag() && event.local_name() == "Override") {
      const auto name = xml::raw_attribute(event, "PartName");
      if (name && xml::unescape(*name) == wanted) {
        if (event.is_start()) dropping = 1;
        continue;
      }
    }
    out += event.raw;
  }
  return out;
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
           SharedStringTable* table, SheetRules rules = {})
      : package_(package), parts_(parts), sheet_index_(sheet_index), table_(table), rewriter_(plan, table, rules) {}

  /// Parts written anew with other content, and parts left out.
  std::map<std::string, std::string, std::less<>> replaced;
  std::set<std::string, std::less<>> omitted;

  void write(zip::Sink& sink, const std::optional<std::string>& strings_xml) {
    zip::Writer writer(sink);
    for (size_t i = 0; i < package_.size(); ++i) {
      const zip::Entry& entry = package_.entry(i);
      if (omitted.contains(entry.name)) continue;
      if (entry.name == parts_.sheet) {
        write_sheet(writer, entry);
      } else if (table_ && entry.name == parts_.shared_strings) {
        write_strings(writer, i, *strings_xml);
      } else if (const auto part = replaced.find(entry.name); part != replaced.end()) {
        add_part(writer, entry, part->second);
      } else {
        writer.copy_raw(package_, i);
      }
    }
    writer.finish();
  }

  std::string write(std::string_view input, const std::optional<std::string>& strings_xml) {
    zip::MemorySink sink;
    sink.reserve(input.size() + 1024);
    write(sink, strings_xml);
    return sink.take();
  }

  const WorksheetCellRewriter& rewriter() const { return rewriter_; }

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
    about_part(parts_.sheet, [&] { rewriter_.rewrite_pieces([&](const auto& piece) { read_sheet(piece); }, output); });
  }

  // The sheet's text in pieces. Where parts are read as UTF-8 alone these are its bytes.
  // Otherwise a sheet in UTF-16 is gathered and decoded whole (rare, and never large), and
  // the declaration of one in UTF-8 is made to say so (it is always in the first piece).
  void read_sheet(const WorksheetCellRewriter::Output& piece_out) const {
    if (package::part_text_reading() == package::PartTextReading::Utf8Only) {
      package_.read(sheet_index_, piece_out);
      return;
    }
    std::optional<bool> whole;
    std::string held;
    package_.read(sheet_index_, [&](std::string_view piece) {
      if (!whole) {
        const xml::DocumentStart start = xml::document_start(piece);
        whole = start != xml::DocumentStart::Plain && start != xml::DocumentStart::Utf8Bom;
        if (!*whole) {
          piece_out(package::part_text(parts_.sheet, std::string(piece)));
          return;
        }
      }
      if (*whole) {
        held += piece;
      } else {
        piece_out(piece);
      }
    });
    if (whole && *whole) piece_out(package::part_text(parts_.sheet, std::move(held)));
  }

  const zip::Archive& package_;
  const WorkbookParts& parts_;
  size_t sheet_index_;
  SharedStringTable* table_;
  WorksheetCellRewriter rewriter_;
  std::optional<std::string> held_sheet_;  // the rewritten sheet waiting for its entry
  bool sheet_written_ = false;
};

// The parts of one sheet's update: where they are, the sheet's entry and the
// shared-string table read (when the workbook has one).
struct OpenedSheet {
  WorkbookParts parts;
  std::optional<size_t> sheet;
  std::optional<std::string> strings_xml;
  std::optional<SharedStringTable> table;
};

OpenedSheet open_sheet(const zip::Archive& package, std::string_view sheet_name) {
  OpenedSheet opened{find_parts(package, sheet_name), std::nullopt, std::nullopt, std::nullopt};
  opened.sheet = package.index_of(opened.parts.sheet);
  if (!opened.sheet) throw_invalid_input("sheet part " + opened.parts.sheet + " is missing");
  if (opened.parts.shared_strings) {
    opened.strings_xml = package::read_archive_bytes(package, *opened.parts.shared_strings);
  }
  if (opened.strings_xml) {
    opened.table = about_part(*opened.parts.shared_strings,
                              [&] { return SharedStringTable::parse(*opened.strings_xml); });
  }
  return opened;
}

}  // namespace

std::string sheet_relationship_id(std::string_view workbook_xml, std::string_view sheet_name) {
  return find_sheet(workbook_xml, sheet_name).id;
}

std::string with_calculation_on_load(std::string_view workbook_xml) {
  // CT_Workbook's children after calcPr, in order: calcPr goes before the first present.
  static constexpr std::array<std::string_view, 9> followers{
      "oleSize",       "customWorkbookViews", "pivotCaches",       "smartTagPr", "smartTagTypes",
      "webPublishing", "fileRecoveryPr",      "webPublishObjects", "extLst"};
  xml::Reader reader(workbook_xml);
  std::string out;
  out.reserve(workbook_xml.size() + 48);
  std::string prefix;
  bool placed = false;
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    const size_t ancestors = reader.depth() - (event.is_start() ? 1 : 0);
    if (event.is_tag() && ancestors == 0) prefix = xml::element_prefix(event.name());
    if (!placed && ancestors == 1 && event.is_tag() && event.local_name() == "calcPr") {
      placed = true;
      const auto current = xml::raw_attribute(event, "fullCalcOnLoad");
      if (current == "1" || current == "true") {
        out += event.raw;
      } else {
        const std::array<xml::AttributeUpdate, 1> set{{{"fullCalcOnLoad", "1"}}};
        out += xml::with_raw_attributes(event, {}, set);
      }
      continue;
    }
    const bool follower = ancestors == 1 && event.is_tag() &&
                          std::find(followers.begin(), followers.end(), event.local_name()) != followers.end();
    const bool root_end = ancestors == 0 && event.is_end();
    if (!placed && (follower || root_end)) {
      out += '<' + prefix + "calcPr fullCalcOnLoad=\"1\"/>";
      placed = true;
    }
    out += event.raw;
  }
  return out;
}

WorkbookUpdateSummary update_workbook(const zip::Archive& package, zip::Sink& sink, std::string_view sheet_name,
                                    const std::vector<WorkbookCellUpdate>& updates,
                                    const WorkbookUpdateOptions& options) {
  const UpdatePlan plan = build_update_plan(updates, options.application_limits);
  OpenedSheet opened = open_sheet(package, sheet_name);
  const WorkbookParts& parts = opened.parts;
  const std::optional<size_t> sheet = opened.sheet;
  const std::optional<std::string>& strings_xml = opened.strings_xml;
  std::optional<SharedStringTable>& table = opened.table;

  Assembly assembly(package, parts, *sheet, plan, table ? &*table : nullptr, options.rules);
  WorkbookUpdateSummary facts;
  facts.sheet_name = std::string(sheet_name);
  facts.sheet_part = parts.sheet;
  facts.cells_written = plan.values.size();
  facts.cells_cleared = plan.clears.size();
  facts.formulas_written = static_cast<uint64_t>(std::count_if(
      plan.values.begin(), plan.values.end(), [](const auto& entry) { return std::holds_alternative<Formula>(entry.second); }));
  // A chain naming a cell that loses its formula goes, with what refers to it.
  if (parts.calc_chain && package.index_of(*parts.calc_chain)) {
    const std::optional<std::string> chain = package::read_archive_bytes(package, *parts.calc_chain);
    if (chain && about_part(*parts.calc_chain, [&] { return chain_loses_formula(*chain, parts.sheet_id, plan); })) {
      facts.calc_chain_removed = true;
      assembly.omitted.insert(*parts.calc_chain);
      const std::string rels_name = package::relationship_part_name(parts.workbook);
      if (const auto rels = package::read_archive_bytes(package, rels_name)) {
        assembly.replaced.emplace(rels_name, about_part(rels_name, [&] {
          return package::remove_relationships_by_id(*rels, {*parts.calc_chain_id}).xml;
        }));
      }
      if (const auto types = package::read_archive_bytes(package, "[Content_Types].xml")) {
        assembly.replaced.emplace("[Content_Types].xml", about_part("[Content_Types].xml", [&] {
          return without_override(*types, *parts.calc_chain);
        }));
      }
    }
  }
  // Formulas carry no cached value, and cells that read a removed one hold stale values.
  // (Whether a cell loses a formula the chain does not list is known only once the sheet
  // is read, after the workbook part may have been written.)
  if (facts.formulas_written > 0 || facts.calc_chain_removed || options.recalculate) {
    std::string workbook = about_part(parts.workbook, [&] { return with_calculation_on_load(parts.workbook_xml); });
    facts.calculate_on_load = true;
    if (workbook != parts.workbook_xml) assembly.replaced.emplace(parts.workbook, std::move(workbook));
  }
  assembly.write(sink, strings_xml);
  facts.formulas_removed = assembly.rewriter().formulas_removed();
  facts.strings_appended = table ? table->appended().size() : 0;
  return facts;
}

std::string update_workbook_cells(std::string_view xlsx, std::string_view sheet_name,
                                  const std::vector<WorkbookCellUpdate>& updates) {
  const UpdatePlan plan = build_update_plan(updates);
  const zip::Archive package = zip::Archive::open_memory(xlsx);
  OpenedSheet opened = open_sheet(package, sheet_name);
  const WorkbookParts& parts = opened.parts;
  const std::optional<size_t> sheet = opened.sheet;
  const std::optional<std::string>& strings_xml = opened.strings_xml;
  std::optional<SharedStringTable>& table = opened.table;

  return Assembly(package, parts, *sheet, plan, table ? &*table : nullptr).write(xlsx, strings_xml);
}

}  // namespace velmora::workbook
