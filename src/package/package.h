// package.h - opening input packages, reading parts, and the package rewrite.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "error.h"
#include "zip/deflate_ahead.h"
#include "zip/reader.h"
#include "zip/writer.h"

namespace velmora::package {

/// Facts tallied while an output package is written.
struct PackageFacts {
  uint64_t part_count = 0;  ///< entries written, directories and appended parts included
  bool has_vba = false;     ///< some written name ends with "vbaProject.bin"
};

/// True when `name` ends with the 14 characters vbaProject.bin.
bool is_vba_name(std::string_view name);

/// Counts one written entry into `facts`; called before the entry is written.
void update_package_facts(std::string_view name, PackageFacts& facts);

/// Creates the parent directory of `output` and its missing ancestors
/// (0777 before the umask); an existing directory is fine. Throws Io.
void prepare_output_parent(const std::string& output);

/// Opens the input package read-only. Throws Io (open) or Zip (not a ZIP).
zip::Archive open_package(const std::string& input);
/// open_package for an operation that reads only the package's XML parts (names ending in
/// ".xml" or ".rels") and at most opens the others: where the file is not in the page cache,
/// its pictures and other media are not read (zip::Archive::open_file_for_entries).
zip::Archive open_package_for_xml(const std::string& input);

/// Throws the error of `kind` (Io where nothing else is said) with the text
/// "stream did not contain valid UTF-8", about the part `name`, when `text`
/// is not UTF-8.
void require_utf8(std::string_view name, std::string_view text, ErrorKind kind = ErrorKind::Io);

/// How the calls on this thread read the text of XML parts. The catalogue of
/// velmora_native reads UTF-8 alone (a part in UTF-16 is refused as not UTF-8);
/// the engine of the velmora package also reads parts that Office wrote in
/// UTF-16 with a byte-order mark. The module frame chooses it for each call.
enum class PartTextReading {
  Utf8Only,
  /// A UTF-16 part with a byte-order mark (LE or BE) is read as its UTF-8 text,
  /// the mark dropped, its XML declaration saying UTF-8; a UTF-8 part whose
  /// declaration names another encoding is read with the declaration saying
  /// UTF-8 (the bytes decide, as XML's rules say). So a part that is rewritten
  /// is written as UTF-8 and says so; a part copied through keeps its bytes.
  Utf16Decoded,
};

/// The reading of the calls on this thread (Utf8Only unless a scope says otherwise).
PartTextReading part_text_reading() noexcept;

/// Sets the reading of this thread for its lifetime, then puts the previous one back.
class PartTextReadingScope {
 public:
  explicit PartTextReadingScope(PartTextReading reading) noexcept;
  ~PartTextReadingScope();
  PartTextReadingScope(const PartTextReadingScope&) = delete;
  PartTextReadingScope& operator=(const PartTextReadingScope&) = delete;

 private:
  PartTextReading previous_;
};

/// The text of the XML part `name` read as this thread's reading says: under
/// Utf8Only `bytes` unchanged; under Utf16Decoded decoded as described there.
/// UTF-16 that does not decode (an odd number of bytes, a lone surrogate) and
/// UTF-16 without a byte-order mark throw the error of `kind` about the part:
/// "stream did not contain valid UTF-16: {what}" and "stream is UTF-16
/// without a byte-order mark". The UTF-8 check is left to require_utf8.
std::string part_text(std::string_view name, std::string bytes, ErrorKind kind = ErrorKind::Io);

/// True when the part name ends in .xml, .rels or .vml (any letter case): the
/// parts read as XML text whatever reads them.
bool is_xml_part_name(std::string_view name) noexcept;

/// Runs `work`; a VelmoraError escaping it is thrown again carrying the path
/// of the package's file (where it names no file yet).
template <class Work>
decltype(auto) about_package(const zip::Archive& package, Work&& work) {
  if (package.path().empty()) return std::forward<Work>(work)();
  return about_path(package.path(), std::forward<Work>(work));
}

/// The part's text (its bytes, or under the Utf16Decoded reading part_text of
/// them); absent when the name is not in the archive or the entry cannot be
/// opened. Throws Io for read failures and for bytes that are not UTF-8
/// (require_utf8).
std::optional<std::string> read_archive_text(const zip::Archive& package, std::string_view name);

/// The part's bytes (for an XML part under the Utf16Decoded reading, part_text
/// of them); absent only when the name is not in the archive. Any other
/// failure to open the entry throws Zip; read failures throw Io.
std::optional<std::string> read_archive_bytes(const zip::Archive& package, std::string_view name);

/// A part the operation cannot do without: a missing name throws the Zip
/// error "specified file not found in archive" about the part. The bytes are
/// not checked (an XML part is read as read_archive_bytes reads it).
std::string read_required_part(const zip::Archive& package, std::string_view name);

/// read_required_part for a part read as text: bytes that are not UTF-8 throw Io
/// (require_utf8), as read_archive_text does.
std::string read_required_text(const zip::Archive& package, std::string_view name);

enum class RewriteMode {
  RawCopy,    ///< untouched entries are copied with their compressed bytes and headers
  /// Every entry is written anew (date 1980-01-01, its own compression method, its content
  /// unchanged and checked against its CRC); the compressed bytes are the input's.
  ReEncode,
};

/// What a rewrite changes. Replaced parts keep the position and compression
/// method of the entry they replace; a replaced name absent from the input is
/// not written. Appended parts follow every input entry, DEFLATE-compressed.
struct RewritePlan {
  RewriteMode mode = RewriteMode::RawCopy;
  std::map<std::string, std::string, std::less<>> replaced;
  std::vector<std::pair<std::string, std::string>> appended;
  /// Appended parts whose content is the file at the mapped path rather than
  /// their text in `appended` (left empty there): the file is streamed into
  /// the output while it is written, so its size costs no memory. A file
  /// that cannot be read then fails the write (Io).
  std::map<std::string, std::string, std::less<>> appended_files;
  /// Raw-copy mode: write directory entries anew instead of copying them.
  bool recreate_directories = false;
  /// Re-encoding mode: write directory entries as empty files.
  bool directories_as_files = false;
  /// Entries left out of the output: neither written nor tallied.
  std::set<std::string, std::less<>> omitted;
  /// Replaced and appended DEFLATE parts whose streams a second thread may have made
  /// already (the contents in this plan, added there by the caller); the others, and
  /// those it has not started, are deflated by the writer as it reaches them.
  zip::DeflateAhead* deflate_ahead = nullptr;
};

/// Writes the whole output package into `sink` following `plan`.
PackageFacts write_package(const zip::Archive& package, zip::Sink& sink, const RewritePlan& plan);

/// write_package for a re-encoding `plan` whose copied entries `started` (of `package`)
/// has been checking since before the plan was made: the entries it was given that the
/// plan leaves out or replaces are left out of it, and the copied entries it was not given
/// are checked as they are written. Same output and same failures as write_package.
PackageFacts write_package(const zip::Archive& package, zip::Sink& sink, const RewritePlan& plan,
                           zip::AheadCheck& started);

/// write_package to the file `output`. The package goes to a temporary file
/// beside `output` that is renamed into place only once it is complete, so a
/// failure leaves `output` as it was; `output` may name the input itself.
PackageFacts write_package_file(const zip::Archive& package, const std::string& output,
                                const RewritePlan& plan);
/// The same for write_package with a check `started` already.
PackageFacts write_package_file(const zip::Archive& package, const std::string& output, const RewritePlan& plan,
                                zip::AheadCheck& started);

/// The raw-copy rewrite with one replaced part and nothing appended.
PackageFacts write_package_with_replaced_part(const zip::Archive& package, const std::string& output,
                                              std::string_view part_name, std::string new_text);

/// A slide edit done while a package is re-encoded: the new bytes of an
/// entry and the number of elements the edit changed.
struct EntryEdit {
  std::string bytes;
  uint64_t count = 0;
};

/// The re-encoding rewrite with an edit done while writing: every entry is
/// written anew (date 1980-01-01, its own compression method, its content
/// unchanged, directories as directories), except that each entry whose
/// name `is_target` accepts is read whole, passed through `edit` and written
/// with the result. A corrupt entry fails the call. The output appears
/// atomically at `output`, so a failure (an edit's included) leaves it as it
/// was. Returns the facts and the sum of the edits' counts. In a package read
/// whole, the edits of several targets may run on two threads at once, and an
/// edit that fails is run again: `edit` keeps nothing from one call to the next.
struct ReencodeOutcome {
  PackageFacts facts;
  uint64_t count = 0;
};
ReencodeOutcome write_package_reencoding_with_edit(const zip::Archive& package, const std::string& output,
                                                   const std::function<bool(std::string_view name)>& is_target,
                                                   const std::function<EntryEdit(std::string_view bytes)>& edit);

}  // namespace velmora::package
