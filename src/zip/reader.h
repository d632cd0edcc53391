// reader.h - read-only access to a ZIP archive held in a file or in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zip/deflate.h"
#include "zip/errors.h"

namespace velmora::zip {

enum class Method : uint16_t { Stored = 0, Deflate = 8 };

/// Bounds on a part read whole into memory (Archive::read_all), far above any real part:
/// at most `max_whole_part_size` bytes, and beyond `inflation_ratio_floor` bytes no more
/// than `max_inflation_ratio` bytes for each compressed byte. Streaming reads are not bounded.
inline constexpr uint64_t max_whole_part_size = uint64_t{256} << 20;
inline constexpr uint64_t max_inflation_ratio = 200;
inline constexpr uint64_t inflation_ratio_floor = uint64_t{16} << 20;

/// A DEFLATE entry whose stored and declared inflated sizes together are at most this many
/// bytes is checked whole by Archive::read_stored_checked given an InflateScratch; larger
/// ones are streamed through zlib in 64 KiB pieces.
inline constexpr uint64_t max_whole_inflate_size = uint64_t{64} << 20;

/// An archive file up to this size is read whole at open (Archive::open_file).
inline constexpr uint64_t max_buffered_archive_size = uint64_t{2} << 20;

/// Reusable room for checking DEFLATE entries whole: a libdeflate decompressor and one
/// buffer for an entry's stored bytes (when read from a file) and its inflated bytes, of
/// its declared size. The buffer grows to the largest entry checked so far and never
/// beyond `max_whole_inflate_size` bytes, so what one scratch holds is bounded whatever the
/// archive holds. One per thread: not to be shared between threads at the same time.
struct InflateScratch {
  WholeInflater inflater;
  ReusableBuffer buffer;  // asked for at most max_whole_inflate_size bytes
};

/// One central-directory record, as stored, with ZIP64 values resolved.
struct Entry {
  std::string name;  // exact stored name
  uint16_t version_made_by = 0;
  uint16_t version_needed = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t mod_time = 0;
  uint16_t mod_date = 0;
  uint16_t internal_attrs = 0;
  uint32_t crc32 = 0;
  uint32_t external_attrs = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint64_t local_header_offset = 0;
  std::string extra;    // central extra field bytes as stored
  std::string comment;  // entry comment as stored
  // The record's own 32-bit size and offset fields and its start disk, exactly as stored
  // (0xFFFFFFFF or 0xFFFF where the value lives in the ZIP64 extra field).
  uint32_t stored_compressed_size = 0;
  uint32_t stored_uncompressed_size = 0;
  uint32_t stored_local_header_offset = 0;
  uint16_t disk_number_start = 0;

  /// True when the name ends with '/'.
  bool is_dir() const;
};

/// Where an entry's local record lies in the archive: the header (fixed part, name, extra)
/// from `header_offset` to `data_offset`, the stored data up to `data_end`, then any data
/// descriptor up to `record_end`.
struct LocalRecord {
  uint64_t header_offset = 0;
  uint64_t data_offset = 0;
  uint64_t data_end = 0;
  uint64_t record_end = 0;
};

/// A ZIP archive opened read-only. The central directory is read once at open and trusted;
/// local headers are read only to locate the data and check it against the directory.
/// Entry data is read with pread in bounded chunks, never mapped; an archive file of at most
/// `max_buffered_archive_size` bytes is read whole once at open and served from memory, so a
/// small package costs one read instead of several for every entry. Movable, not copyable.
class Archive {
 public:
  /// Opens the regular file read-only (zip::open_regular_file: anything else, a FIFO
  /// included, is refused at once). Open failures -> Io "{system text}"; format
  /// problems -> Zip "{reason}", where an OLE2 compound document (an encrypted or
  /// legacy binary Office file) is told apart from a damaged ZIP. Both carry the path.
  static Archive open_file(const std::string& path);
  /// Opens the file as open_file does, for a caller that reads the content of only the
  /// entries `wanted` names and opens the others (reads their local headers) at most. A
  /// small file already in the page cache is read whole, as open_file reads it. One that is
  /// not has only its directory, every local header and the wanted entries read, their reads
  /// announced to the kernel together, so that the rest (the pictures of a deck) is not
  /// waited for, and mostly not read from the disk at all. Reads of anything else go to the
  /// file, so every read gives what it would have and fails as it would have.
  static Archive open_file_for_entries(const std::string& path, const std::function<bool(std::string_view name)>& wanted);
  /// Reads an archive held in memory; `bytes` must outlive the Archive. Format problems -> Zip.
  static Archive open_memory(std::string_view bytes);

  Archive(Archive&& other) noexcept;
  Archive& operator=(Archive&& other) noexcept;
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  ~Archive();

  size_t size() const { return entries_.size(); }
  const Entry& entry(size_t index) const { return entries_.at(index); }
  /// The position of the entry with exactly this name (case-sensitive), if any.
  std::optional<size_t> index_of(std::string_view name) const;

  /// Checks that the entry can be read: stored or DEFLATE, not encrypted, local header
  /// signature present, local name equal to the central name, data (and any data
  /// descriptor) inside the archive. Zip error "{reason}" otherwise, carrying the entry
  /// name as its part (and the archive's path, for an archive opened from a file).
  void check_open(size_t index) const;
  /// check_open, returning where the entry's local record lies.
  LocalRecord local_record(size_t index) const;

  /// Streams the decompressed content to `sink` in chunks of at most 64 KiB; check_open first.
  /// Corrupt DEFLATE data, more or fewer bytes than declared, or a CRC mismatch -> Io error
  /// "{reason}" about the entry (the CRC reason is "invalid checksum"); the sink's own
  /// failures pass with their own path, the entry added as their part.
  void read(size_t index, const std::function<void(std::string_view)>& sink) const;
  /// Streams the entry's stored (still compressed) bytes to `stored`, all of them, in
  /// chunks of at most 64 KiB, while decompressing them on the way to check the content as
  /// read() does (same errors); a stored entry's bytes are only CRC-checked. A failure can
  /// come after some bytes were handed over, so the caller's target must be discardable.
  /// With `scratch`, a DEFLATE entry within `max_whole_inflate_size` is read and inflated
  /// whole first (libdeflate) and its stored bytes handed over in one piece once checked;
  /// an entry that fails that check is checked again by the stream, whose error is the one
  /// thrown, so the errors stay the same.
  void read_stored_checked(size_t index, const std::function<void(std::string_view)>& stored,
                           InflateScratch* scratch = nullptr) const;
  /// read() into a string, within the bounds on a part read whole: the declared size is
  /// checked against them first, and the bytes inflated are counted against them as they
  /// arrive. Beyond them -> Zip error about the entry naming the limit, before the
  /// content is held. The up-front reservation is bounded by what the stored data could
  /// inflate to, never by the declared size alone.
  std::string read_all(size_t index) const;
  /// True once a read of the entry by read(), read_all() or read_stored_checked() has run to
  /// its end on this Archive: its stored bytes were then found to inflate to its declared
  /// size and CRC, so a rewrite may copy them without inflating them again.
  bool was_checked(size_t index) const;
  /// Streams `length` raw archive bytes from `offset` to `sink` in bounded chunks.
  /// The range must lie inside the archive (Zip error otherwise).
  void read_raw(uint64_t offset, uint64_t length, const std::function<void(std::string_view)>& sink) const;

  /// The archive's file descriptor, or -1 for an archive in memory.
  int fd() const { return fd_; }
  /// True when the archive's file was read whole at open: its reads no longer touch the file.
  bool buffered() const { return !snapshot_.empty() && filled_.empty(); }
  /// Reads exactly `out.size()` bytes at `offset`, which the caller has checked lie inside
  /// the archive; a failed or short read of its file is the archive's Io error (read_failed).
  void read_at(uint64_t offset, std::span<char> out) const;
  /// The path the archive was opened from; empty for an archive in memory.
  const std::string& path() const { return path_; }
  /// Throws the Io error of a read of the archive's file that failed with `errnum`, or
  /// that found the file ending early when `errnum` is 0 (the file shrank after it was
  /// opened): "{system text} (os error N)", "unexpected end of file", carrying the path.
  [[noreturn]] void read_failed(int errnum) const;
  /// Total size of the archive in bytes.
  uint64_t byte_size() const { return byte_size_; }
  /// Drops from the page cache the pages that reading the local headers brought in from the
  /// disk (those already cached are kept): a copy reading the file in order afterwards then
  /// finds no small cached pieces in its way, which would make the kernel read the rest of
  /// each of its windows in single pages and cost every later read more. For a rewrite to
  /// call once the parts it edits have been read. A hint: it changes no read's result.
  void release_cold_header_pages() const;
  /// Tells the kernel that the `length` bytes at `offset` (clipped to the archive) are about
  /// to be read (POSIX_FADV_WILLNEED), so that the disk reads them while the caller works on
  /// what it read before; nothing for bytes held in memory. A hint: it changes no read's result.
  void read_ahead(uint64_t offset, uint64_t length) const;
  /// Declares that, from here on, each local header is read just before its entry's data, in
  /// the order of the file (a rewrite that reads its parts as it writes them): the headers
  /// are then not announced together, which would only queue reads ahead of the copy's own
  /// and leave pieces of the file cached in its way. No effect once a header has been read.
  void read_headers_in_order() const;

 private:
  Archive(int fd, std::string_view memory, uint64_t byte_size);
  void read_directory();
  /// Runs `work`; a VelmoraError escaping it is thrown again about the entry
  /// (its part) of this archive's file (its path), where it names neither yet.
  template <class Work>
  decltype(auto) about_entry(const Entry& e, Work&& work) const;
  /// local_record's work; its failures do not name the entry yet.
  LocalRecord locate(const Entry& e) const;
  /// Tells the kernel that the local headers of all entries of an archive file are about to be
  /// read (POSIX_FADV_WILLNEED), so that their reads from the disk overlap, and keeps the
  /// ranges it had to read in cold_header_ranges_; nothing for an archive whose bytes are in
  /// memory. Called with located_mutex_ held.
  void announce_local_headers() const;
  /// Decompresses an entry whose local record has been checked, verifying size and CRC.
  /// When `stored` is given, every stored byte of the entry passes through it as read.
  /// Its failures name neither the entry nor the file: callers run it in about_entry.
  void stream(const Entry& e, const LocalRecord& r, const std::function<void(std::string_view)>& sink,
              const std::function<void(std::string_view)>* stored = nullptr) const;
  /// Checks a DEFLATE entry inflated whole in `scratch` and hands its stored bytes to
  /// `stored`; false, with nothing handed over, when the check fails.
  bool check_whole(const Entry& e, const LocalRecord& r, InflateScratch& scratch,
                   const std::function<void(std::string_view)>& stored) const;
  /// The content of a DEFLATE entry of moderate size inflated in one call and checked
  /// against its CRC and sizes; nothing when it does not fit or fails (the stream then
  /// reads it and names the failure).
  std::optional<std::string> read_whole(const Entry& e, const LocalRecord& r) const;
  /// True when the `length` bytes at `offset` are in memory (an archive in memory, a small
  /// file read whole, or a range of one read in part), viewed by held().
  bool holds(uint64_t offset, uint64_t length) const {
    return fd_ < 0 || (!snapshot_.empty() && (filled_.empty() || in_filled(offset, length)));
  }
  /// True when one range of filled_ holds the `length` bytes at `offset`.
  bool in_filled(uint64_t offset, uint64_t length) const;
  std::string_view held() const { return fd_ < 0 ? memory_ : snapshot_; }
  /// open_file, or open_file_for_entries where `wanted` is given.
  static Archive open_file_reading(const std::string& path, const std::function<bool(std::string_view)>* wanted);
  /// open_file_for_entries's reading of a file not in the page cache into `room` (the file's
  /// size): the directory, every local header and the wanted entries' records.
  void read_for_entries(std::span<char> room, uint64_t cached, const std::function<bool(std::string_view)>& wanted);
  std::string read_string(uint64_t offset, size_t length) const;
  /// The `length` bytes at `offset` (range checked by the caller): a view into the archive
  /// held in memory, or read into `room`, or into `spill` when `room` is too small.
  std::string_view bytes_at(uint64_t offset, size_t length, std::span<char> room, std::string& spill) const;

  int fd_ = -1;
  std::string path_;  // set once the directory has been read
  std::string_view memory_;
  // A small archive file's bytes, read whole at open into buffered_ and viewed by snapshot_
  // (empty for a larger file). The room is handed to the next archive this thread opens when this one
  // goes, so a run of small packages reuses it instead of faulting in fresh pages each time.
  ReusableBuffer buffered_;
  std::string_view snapshot_;
  // For a small file read in part (open_file_for_entries): the ranges of snapshot_ that hold
  // the file's bytes, sorted and apart; empty when snapshot_ holds the whole file.
  std::vector<std::pair<uint64_t, uint64_t>> filled_;
  uint64_t byte_size_ = 0;
  std::vector<Entry> entries_;
  std::unordered_map<std::string_view, size_t> by_name_;  // keys view entries_[i].name
  // One flag per entry, set (through std::atomic_ref, so concurrent readers may share the
  // Archive) once a read has checked the entry whole against its CRC and sizes.
  mutable std::vector<char> checked_;
  void mark_checked(size_t index) const;
  // Local records found so far, by entry (record_end 0: not looked at yet, or found
  // faulty, which is looked at again and throws again); empty until the first is looked for. An operation opens the same
  // entry several times (listing, checking, copying); its header is read once.
  // Guarded by located_mutex_, as the other reads of a const archive are safe across threads.
  mutable std::vector<LocalRecord> located_;
  mutable std::unique_ptr<std::mutex> located_mutex_ = std::make_unique<std::mutex>();
  // The header ranges announce_local_headers found outside the page cache, until released.
  mutable std::vector<std::pair<uint64_t, uint64_t>> cold_header_ranges_;
};

}  // namespace velmora::zip
