// package.cpp - input packages, part reads, and the package rewrite.
#include "package/package.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "error.h"
#include "package/file_source.h"
#include "work_sharing.h"
#include "xml/document_encoding.h"
#include "xml/utf8.h"
#include "zip/deflate.h"
#include "zip/file_path.h"

namespace velmora::package {

bool is_vba_name(std::string_view name) { return name.ends_with("vbaProject.bin"); }

void update_package_facts(std::string_view name, PackageFacts& facts) {
  ++facts.part_count;
  if (is_vba_name(name)) facts.has_vba = true;
}

void prepare_output_parent(const std::string& output) {
  zip::check_file_path(output);
  const std::filesystem::path parent = std::filesystem::path(output).parent_path();
  if (parent.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) throw_os(ec.value(), parent.string());
}

void require_utf8(std::string_view name, std::string_view text, ErrorKind kind) {
  if (!xml::is_valid_utf8(text)) throw_about_part(kind, "stream did not contain valid UTF-8", name);
}

namespace {

thread_local PartTextReading current_reading = PartTextReading::Utf8Only;

bool ends_with_ascii_lower(std::string_view text, std::string_view suffix) noexcept {
  if (text.size() < suffix.size()) return false;
  text.remove_prefix(text.size() - suffix.size());
  for (size_t i = 0; i < suffix.size(); ++i) {
    const char c = (text[i] >= 'A' && text[i] <= 'Z') ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

PartTextReading part_text_reading() noexcept { return current_reading; }

PartTextReadingScope::PartTextReadingScope(PartTextReading reading) noexcept : previous_(current_reading) {
  current_reading = reading;
}

PartTextReadingScope::~PartTextReadingScope() { current_reading = previous_; }

bool is_xml_part_name(std::string_view name) noexcept {
  return ends_with_ascii_lower(name, ".xml") || ends_with_ascii_lower(name, ".rels") ||
         ends_with_ascii_lower(name, ".vml");
}

std::string part_text(std::string_view name, std::string bytes, ErrorKind kind) {
  if (current_reading == PartTextReading::Utf8Only) return bytes;
  const xml::DocumentStart start = xml::document_start(bytes);
  if (start == xml::DocumentStart::Utf16LeNoBom || start == xml::DocumentStart::Utf16BeNoBom) {
    throw_about_part(kind, "stream is UTF-16 without a byte-order mark", name);
  }
  if (start != xml::DocumentStart::Utf16LeBom && start != xml::DocumentStart::Utf16BeBom) {
    // Declarations are short: one naming another encoding on UTF-8 bytes is rare, and
    // looking costs a comparison for every other part.
    if (!bytes.starts_with("<?xml") && !bytes.starts_with("\xEF\xBB\xBF<?xml")) return bytes;
    if (start == xml::DocumentStart::Utf8Bom) return "\xEF\xBB\xBF" + xml::with_utf8_declaration(bytes.substr(3));
    return xml::with_utf8_declaration(std::move(bytes));
  }
  std::string problem;
  std::optional<std::string> text =
      xml::utf16_to_utf8(std::string_view(bytes).substr(2), start == xml::DocumentStart::Utf16BeBom, &problem);
  if (!text) throw_about_part(kind, "stream did not contain valid UTF-16: " + problem, name);
  return xml::with_utf8_declaration(std::move(*text));
}

zip::Archive open_package(const std::string& input) { return zip::Archive::open_file(input); }

zip::Archive open_package_for_xml(const std::string& input) {
  return zip::Archive::open_file_for_entries(
      input, [](std::string_view name) { return name.ends_with(".xml") || name.ends_with(".rels"); });
}

std::optional<std::string> read_archive_text(const zip::Archive& package, std::string_view name) {
  const std::optional<size_t> index = package.index_of(name);
  if (!index) return std::nullopt;
  try {
    package.check_open(*index);
  } catch (const VelmoraError&) {
    return std::nullopt;  // an entry that cannot be opened reads as absent
  }
  std::string text = about_package(package, [&] { return part_text(name, package.read_all(*index)); });
  about_package(package, [&] { require_utf8(name, text); });
  return text;
}

std::optional<std::string> read_archive_bytes(const zip::Archive& package, std::string_view name) {
  const std::optional<size_t> index = package.index_of(name);
  if (!index) return std::nullopt;
  if (!is_xml_part_name(name)) return package.read_all(*index);
  return about_package(package, [&] { return part_text(name, package.read_all(*index)); });
}

std::string read_required_part(const zip::Archive& package, std::string_view name) {
  const std::optional<size_t> index = package.index_of(name);
  if (!index) about_package(package, [&] { zip::throw_file_not_found(name); });
  if (!is_xml_part_name(name)) return package.read_all(*index);
  return about_package(package, [&] { return part_text(name, package.read_all(*index)); });
}

std::string read_required_text(const zip::Archive& package, std::string_view name) {
  std::string text = read_required_part(package, name);
  if (!is_xml_part_name(name)) text = about_package(package, [&] { return part_text(name, std::move(text)); });
  about_package(package, [&] { require_utf8(name, text); });
  return text;
}

namespace {

zip::Method method_of(const zip::Entry& entry) {
  return entry.method == static_cast<uint16_t>(zip::Method::Stored) ? zip::Method::Stored
                                                                   : zip::Method::Deflate;
}

/// The file at `path` as a new DEFLATE entry, read and compressed chunk by chunk.
void append_file(zip::Writer& writer, std::string_view name, const std::string& path) {
  writer.begin_file(name, zip::Method::Deflate);
  for_each_file_chunk(path, [&](std::string_view chunk) { writer.write(chunk); });
  writer.end_file();
}

/// True when entry `index` holds exactly `content`: same size and CRC, then the same
/// bytes as it inflates (which checks it against its CRC and sizes). An entry that does
/// not read back whole is not the same, so it fails, if at all, where it did before.
bool holds_content(const zip::Archive& package, size_t index, std::string_view content) {
  const zip::Entry& entry = package.entry(index);
  if (entry.is_dir() || entry.uncompressed_size != content.size() || zip::crc32(0, content) != entry.crc32) {
    return false;
  }
  size_t at = 0;
  bool same = true;
  try {
    package.read(index, [&](std::string_view chunk) {
      same = same && chunk.size() <= content.size() - at && content.substr(at, chunk.size()) == chunk;
      at += chunk.size();
    });
  } catch (const VelmoraError&) {
    return false;
  }
  return same && at == content.size();
}

/// A new part of the plan, deflated here or taken from the plan's DeflateAhead.
void add_new_part(zip::Writer& writer, const RewritePlan& plan, std::string_view name, std::string_view content,
                  zip::Method method) {
  if (method == zip::Method::Deflate && plan.deflate_ahead != nullptr) {
    if (auto deflated = plan.deflate_ahead->take(content, zip::new_content_level())) {
      writer.add_deflated(name, content.size(), deflated->crc, deflated->packed);
      return;
    }
  }
  writer.add_file(name, content, method);
}

}  // namespace

namespace {

/// The entries a re-encoding rewrite copies under a new header that no read of this call
/// has checked yet: those `copied` accepts, directories aside.
std::vector<size_t> entries_to_check(const zip::Archive& package, const std::function<bool(size_t)>& copied) {
  std::vector<size_t> indices;
  for (size_t i = 0; i < package.size(); ++i) {
    if (!package.entry(i).is_dir() && !package.was_checked(i) && copied(i)) indices.push_back(i);
  }
  return indices;
}

/// One flag per entry of `package`, set for the entries in `indices`. The ahead check marks
/// its entries as it goes, so a rewrite keeps which ones it handed over apart.
std::vector<char> flags_of(const zip::Archive& package, const std::vector<size_t>& indices) {
  std::vector<char> flags(package.size(), 0);
  for (const size_t i : indices) flags[i] = 1;
  return flags;
}

/// Calls `write_entry(i, entry)` for every entry of `package` in order with `check` going on
/// beside, and returns once every check has passed. A check that failed on an entry already
/// passed stops the writing, and a failure of the writing at entry i becomes the check's
/// failure of an earlier entry where there is one, so the call fails as writing in order would.
template <class WriteEntry>
void write_entries_beside(const zip::Archive& package, zip::AheadCheck& check, WriteEntry&& write_entry) {
  size_t at = 0;
  try {
    for (; at < package.size(); ++at) {
      if (check.failed_before(at)) check.require_before(at);
      write_entry(at, package.entry(at));
    }
    check.require_all();
  } catch (...) {
    check.require_before(at);
    throw;
  }
}

}  // namespace

namespace {

/// write_package's work with `check` going on beside; `ahead` flags the entries it checks.
PackageFacts write_planned(const zip::Archive& package, zip::Sink& sink, const RewritePlan& plan,
                           zip::AheadCheck& check, const std::vector<char>& ahead) {
  // The edits have been read: what follows reads the archive in order.
  package.release_cold_header_pages();
  PackageFacts facts;
  zip::Writer writer(sink);
  write_entries_beside(package, check, [&](size_t i, const zip::Entry& entry) {
    if (plan.omitted.contains(entry.name)) return;
    package.check_open(i);
    update_package_facts(entry.name, facts);
    if (auto replaced = plan.replaced.find(entry.name); replaced != plan.replaced.end()) {
      // A part given its own content again is written as an untouched entry of the mode,
      // its compressed bytes kept (and already checked by the reading).
      if (!holds_content(package, i, replaced->second)) {
        add_new_part(writer, plan, entry.name, replaced->second, method_of(entry));
      } else if (plan.mode == RewriteMode::RawCopy) {
        writer.copy_raw(package, i);
      } else {
        writer.copy_read_reheadered(package, i);
      }
    } else if (plan.mode == RewriteMode::RawCopy) {
      if (entry.is_dir() && plan.recreate_directories) {
        writer.add_directory(entry.name);
      } else {
        writer.copy_raw(package, i);
      }
    } else if (entry.is_dir()) {
      if (plan.directories_as_files) {
        writer.add_file(entry.name, {}, method_of(entry));
      } else {
        writer.add_directory(entry.name);
      }
    } else if (ahead[i] != 0) {
      writer.copy_checked_ahead(package, i, check);  // checked beside, its bytes read once
    } else {
      writer.copy_reheadered(package, i);
    }
  });
  for (const auto& [name, content] : plan.appended) {
    update_package_facts(name, facts);
    if (auto file = plan.appended_files.find(name); file != plan.appended_files.end()) {
      append_file(writer, name, file->second);
    } else {
      add_new_part(writer, plan, name, content, zip::Method::Deflate);
    }
  }
  writer.finish();
  return facts;
}

bool copies_entry(const RewritePlan& plan, const std::string& name) {
  return !plan.omitted.contains(name) && !plan.replaced.contains(name);
}

}  // namespace

PackageFacts write_package(const zip::Archive& package, zip::Sink& sink, const RewritePlan& plan) {
  std::vector<size_t> checked_ahead;
  if (plan.mode == RewriteMode::ReEncode) {
    checked_ahead = entries_to_check(package, [&](size_t i) { return copies_entry(plan, package.entry(i).name); });
  }
  const std::vector<char> ahead = flags_of(package, checked_ahead);
  zip::AheadCheck check(package, std::move(checked_ahead));
  return write_planned(package, sink, plan, check, ahead);
}

PackageFacts write_package(const zip::Archive& package, zip::Sink& sink, const RewritePlan& plan,
                           zip::AheadCheck& started) {
  if (plan.mode != RewriteMode::ReEncode) throw_invalid_input("a check started early serves re-encoding rewrites only");
  std::vector<char> ahead(package.size(), 0);
  std::vector<size_t> not_written;
  for (const size_t i : started.indices()) {
    if (copies_entry(plan, package.entry(i).name)) {
      ahead[i] = 1;
    } else {
      not_written.push_back(i);
    }
  }
  started.leave_out(not_written);
  return write_planned(package, sink, plan, started, ahead);
}

namespace {

/// `write(sink)` into a temporary file beside `output`, renamed into place once it returns.
template <class Write>
PackageFacts written_to_file(const std::string& output, Write&& write) {
  zip::AtomicFileSink sink(output);
  const PackageFacts facts = write(sink);
  sink.commit();
  return facts;
}

}  // namespace

PackageFacts write_package_file(const zip::Archive& package, const std::string& output,
                                const RewritePlan& plan) {
  return written_to_file(output, [&](zip::Sink& sink) { return write_package(package, sink, plan); });
}

PackageFacts write_package_file(const zip::Archive& package, const std::string& output, const RewritePlan& plan,
                                zip::AheadCheck& started) {
  return written_to_file(output, [&](zip::Sink& sink) { return write_package(package, sink, plan, started); });
}

PackageFacts write_package_with_replaced_part(const zip::Archive& package, const std::string& output,
                                              std::string_view part_name, std::string new_text) {
  RewritePlan plan;
  plan.replaced.emplace(std::string(part_name), std::move(new_text));
  return write_package_file(package, output, plan);
}

namespace {

/// The edit of a target entry, made before the writing reaches it.
struct EditAhead {
  bool done = false;  // false: the writing reads and edits the entry itself
  bool changed = false;
  EntryEdit edited;  // its bytes are kept only when they changed
  std::optional<zip::DeflatedContent> deflated;  // a changed DEFLATE part's stream
};

using EntryEditFn = std::function<EntryEdit(std::string_view bytes)>;

/// What a small archive may inflate to is bounded only per entry: edits are made ahead only
/// for targets that declare this much at most together, and stop once their changed bytes
/// reach it, the rest left to the writing (which holds one target at a time).
constexpr size_t kEditAheadBytes = size_t{32} << 20;

/// Entry `i` read whole (which checks it) and passed through `edit`; the edited bytes are
/// kept only when they changed.
EditAhead edited_entry(const zip::Archive& package, size_t i, const EntryEditFn& edit) {
  const std::string input = package.read_all(i);
  EditAhead result;
  result.edited = edit(input);
  result.changed = result.edited.bytes != input;
  if (!result.changed) result.edited.bytes = std::string();
  result.done = true;
  return result;
}

/// In a package read whole at open, the edits of the `target` entries made before any entry
/// is written, shared between the caller's thread and a second one: each takes the next
/// target in order, reads and edits it, and deflates it when it changed (a DEFLATE part),
/// at the level the writer would use. Only when the targets are worth a thread
/// (worth_a_second_thread). An edit that fails (its entry's read
/// included) stops the work ahead and is left undone, as are those not reached: the writing
/// edits each of them where it comes, and fails at the first that fails, as it would have.
/// A package read from its file is left to the writing, which reads each part in order.
void edit_ahead(const zip::Archive& package, const std::vector<char>& target, const EntryEditFn& edit,
                std::vector<EditAhead>& edits) {
  if (!package.buffered()) return;
  std::vector<size_t> order;
  uint64_t bytes = 0;
  for (size_t i = 0; i < package.size(); ++i) {
    if (target[i] == 0 || package.entry(i).is_dir()) continue;
    order.push_back(i);
    bytes += package.entry(i).uncompressed_size;
  }
  if (!worth_a_second_thread(order.size(), bytes) || bytes > kEditAheadBytes) return;
  const int level = zip::new_content_level();
  std::atomic<size_t> kept{0};
  share_with_a_second_thread<std::optional<zip::WholeDeflater>>(
      order.size(), [&](size_t k, std::optional<zip::WholeDeflater>& deflater) {
        const size_t i = order[k];
        try {
          package.check_open(i);
          EditAhead made = edited_entry(package, i, edit);
          if (made.changed && (kept += made.edited.bytes.size()) > kEditAheadBytes) return false;
          if (made.changed && method_of(package.entry(i)) == zip::Method::Deflate) {
            if (!deflater) deflater.emplace();
            made.deflated = zip::deflated_content(*deflater, made.edited.bytes, level);
          }
          edits[i] = std::move(made);
          return true;
        } catch (...) {
          return false;  // left undone: the writing edits it in turn and meets the failure there
        }
      });
}

}  // namespace

ReencodeOutcome write_package_reencoding_with_edit(const zip::Archive& package, const std::string& output,
                                                   const std::function<bool(std::string_view name)>& is_target,
                                                   const EntryEditFn& edit) {
  // The parts edited are read as the copy reaches them, each header with its data.
  package.read_headers_in_order();
  zip::AtomicFileSink sink(output);
  zip::Writer writer(sink);
  ReencodeOutcome outcome;
  std::vector<char> target(package.size(), 0);
  for (size_t i = 0; i < package.size(); ++i) target[i] = is_target(package.entry(i).name) ? 1 : 0;
  std::vector<size_t> checked_ahead = entries_to_check(package, [&](size_t i) { return target[i] == 0; });
  const std::vector<char> ahead = flags_of(package, checked_ahead);
  zip::AheadCheck check(package, std::move(checked_ahead));
  std::vector<EditAhead> edits(package.size());
  edit_ahead(package, target, edit, edits);
  write_entries_beside(package, check, [&](size_t i, const zip::Entry& entry) {
    package.check_open(i);
    update_package_facts(entry.name, outcome.facts);
    if (entry.is_dir()) {
      writer.add_directory(entry.name);
    } else if (target[i] != 0) {
      // An edit not made ahead is made here. Its read checked the content, so an edit that
      // changes nothing reuses the stored bytes. Each target's bytes go once written.
      const EditAhead edited = edits[i].done ? std::move(edits[i]) : about_package(package, [&] {
        return about_part(entry.name, [&] { return edited_entry(package, i, edit); });
      });
      outcome.count += edited.edited.count;
      if (!edited.changed) {
        writer.copy_read_reheadered(package, i);
      } else if (edited.deflated) {
        writer.add_deflated(entry.name, edited.edited.bytes.size(), edited.deflated->crc, edited.deflated->packed);
      } else {
        writer.add_file(entry.name, edited.edited.bytes, method_of(entry));
      }
    } else if (ahead[i] != 0) {
      writer.copy_checked_ahead(package, i, check);  // checked beside, its bytes read once
    } else {
      writer.copy_reheadered(package, i);
    }
  });
  writer.finish();
  sink.commit();
  return outcome;
}

}  // namespace velmora::package
