// writer.h - writes a ZIP archive: new entries, streamed entries and raw copies.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "zip/deflate.h"
#include "zip/reader.h"
#include "zip/sink.h"

namespace velmora::zip {

/// An entry's last-modified stamp in the MS-DOS form of its headers.
struct DosDateTime {
  uint16_t date = 0x0021;  ///< 1980-01-01
  uint16_t time = 0;       ///< 00:00:00

  /// The stamp of `entry` when it names a real date and time (month 1-12, a day of that month,
  /// hours below 24, minutes below 60, seconds below 60), else 1980-01-01 00:00:00.
  static DosDateTime of(const Entry& entry) noexcept;
};

/// Checks entries of an archive against their CRC and sizes on a thread of its own, ahead
/// of a writer that writes them under new headers, so the inflating runs beside the writing.
/// The entries are checked in the order given, as Archive::read_stored_checked checks them,
/// and a failure is kept with its position. The stored bytes the thread reads for its check
/// of large entries are handed to the writer (Writer::copy_checked_ahead), which writes them
/// from there: each of their stored bytes is read once. At most three entries' check rooms are
/// in flight (a chunk at a time for entries too large to be checked whole).
///
/// The writer takes a share of the checks as the work turns out, whatever the entries cost (a
/// stored picture little more than its reading, a deflated one its inflating): where it would
/// wait for the thread, it checks a large entry to inflate that the thread has not begun, and
/// copies it as it stands when it comes to it; a large entry it comes to before the thread
/// does, it checks as it writes it (share()); once it has written every entry, it checks the
/// ones the thread has not begun, the last first.
///
/// Few stored bytes in all are checked at once on the calling thread, where a thread would
/// cost more than it saves, and so is everything while every core already runs a call
/// (a_core_is_free); the writer then copies them itself. The thread is joined by every path
/// out, the destructor's included.
///
/// A check may start before its caller knows which of the entries it will write: it then
/// leaves out the others (leave_out) once it does. A failure of an entry left out is never
/// thrown, so the thread goes on past a failure to the entries after it, and the writer
/// simply does not take what was handed over of an entry it does not write.
class AheadCheck {
 public:
  /// Starts checking entries `indices` (ascending) of `source`, which must outlive it.
  AheadCheck(const Archive& source, std::vector<size_t> indices);
  ~AheadCheck();
  AheadCheck(const AheadCheck&) = delete;
  AheadCheck& operator=(const AheadCheck&) = delete;

  /// How the writer writes an entry (Writer::copy_checked_ahead).
  enum class Share {
    Take,   ///< from the bytes the thread hands over (take())
    Check,  ///< checked as it is written: the thread had not begun it, and now leaves it alone
    Copy,   ///< copied as it stands: a small entry, or one checked already
  };
  /// How the writer writes entry `index`, one of the entries given, when it comes to it.
  Share share(size_t index);
  /// True when the checking thread hands the stored bytes of entry `index` over (take()):
  /// those of the entries given with at least `min_handed_bytes` stored bytes (smaller ones
  /// cost more to hand from thread to thread than to read again) and at most
  /// `max_handed_room` stored and inflated bytes together.
  bool hands_over(size_t index) const;
  /// Passes the stored bytes of entry `index`, the next of the entries handed over that has
  /// not been taken, to `write` piece by piece as the thread reads them, and returns once the
  /// entry has passed its check. Only while hands_over(). Throws the entry's failure (the
  /// pieces before it may have been written).
  void take(size_t index, const std::function<void(std::string_view)>& write);
  /// True when an entry before entry `index` has failed its check (known so far).
  bool failed_before(size_t index) const;
  /// Waits for the checks of the entries before entry `index` (the later ones are left
  /// unchecked) and throws the failure of the first that failed, if any: what a writer that
  /// failed at entry `index` calls first, so the call fails as one checking in order would.
  /// No entry is taken afterwards.
  void require_before(size_t index);
  /// Waits for every check and throws the first failure, if any.
  void require_all();

  /// The entries given, ascending.
  const std::vector<size_t>& indices() const { return indices_; }
  /// Marks entries `indices` as not written: not checked from now on, their failures never
  /// thrown, whatever was handed over of them dropped. Before the first entry is written.
  void leave_out(const std::vector<size_t>& indices);

 private:
  static constexpr uint64_t min_handed_bytes = 128 * 1024;
  static constexpr int handing_rooms = 3;
  // Stored and inflated bytes together: larger entries are checked in the thread's last
  // room and copied by the writer, so the handing rooms stay small.
  static constexpr uint64_t max_handed_room = uint64_t{16} << 20;
  // How far ahead of the entry it checks the thread has the file read: the next few large
  // entries. Measured on a 152 MB deck read from the disk, 12 MB took the slowest runs out
  // (the upper quartile 13 to 19 % lower, the median 2 to 3 %); 4, 8 and 24 MB did less, and
  // the kernel reads little of an announcement much larger than this while the disk is busy.
  static constexpr uint64_t read_ahead_bytes = uint64_t{12} << 20;
  // A new announcement covers at least this much, so small entries do not cost a call each.
  static constexpr uint64_t min_read_ahead_step = uint64_t{1} << 20;
  /// An entry whose bytes are handed over or checked by the writer when the thread runs.
  static bool handed_size(const Entry& e);
  // Who checks an entry; one per entry of the source, under mutex_, while the thread runs.
  enum class Checker : char {
    None,
    Thread,
    Writer,        // as it writes it
    WriterBefore,  // apart from its writing: while it waited for the thread, or once it has written every entry
  };
  /// The first entry after `index` that the thread would hand over and has not begun, now the
  /// writer's to check while it waits (Checker::WriterBefore). Under mutex_.
  std::optional<size_t> spare_entry(size_t index);
  /// Checks entry `index` on the writer's thread, keeping a failure as the thread keeps its own.
  void check_spare(size_t index);
  /// Checks the entries the thread has not begun on the calling thread, the last first, until
  /// it meets the thread: what the writer does once it has written every entry.
  void check_from_the_end();
  /// Keeps the failure of entry `index`. Under mutex_.
  void keep_failure(size_t index, std::exception_ptr failure);

  struct Piece {
    size_t index = 0;
    std::string_view bytes;
    int room = -1;  // the check room holding the bytes, or -1: a chunk the thread reuses at once
    bool end = false;  // the entry has passed its check
  };
  void run();
  /// Announces the archive's bytes from entry `index` to `read_ahead_bytes` past its start
  /// that `announced_to` (where the announced bytes end, carried from call to call) does not
  /// cover yet, so that the disk reads the next entries while the thread checks this one.
  void read_ahead(size_t index, uint64_t& announced_to) const;
  /// Hands `bytes` of entry `index` over and, for a chunk outside the check rooms, waits until written.
  void give(size_t index, std::string_view bytes, int room);
  bool stopped(size_t index) const;
  bool left_out(size_t index) const;
  /// The first failure of an entry before `index` that is not left out, or null. Under mutex_.
  std::exception_ptr failure_before(size_t index) const;
  /// Drops a piece handed over and not written. Under mutex_.
  void release(const Piece& piece);

  const Archive& source_;
  std::vector<size_t> indices_;
  std::atomic<size_t> limit_;           // entries from this index on are not checked
  std::atomic<size_t> failed_at_;       // the index of the first entry that failed, else SIZE_MAX
  std::vector<char> left_out_;          // one flag per entry of the source, read and set through atomic_ref
  // Every failure so far, ascending by entry; written before failed_at_.
  std::vector<std::pair<size_t, std::exception_ptr>> failures_;
  bool handing_ = false;                // set before the thread starts
  mutable std::mutex mutex_;            // guards what follows
  std::condition_variable changed_;
  std::vector<Checker> checker_;        // who checks each entry, once one has begun it
  size_t spare_from_ = 0;               // where spare_entry looks from, in indices_
  size_t from_the_end_ = 0;             // where check_from_the_end goes on from, in indices_ (one past)
  std::unique_ptr<InflateScratch> spare_room_;  // the writer's, for the entries it checks apart from its writing
  std::deque<Piece> pieces_;            // handed over, not yet taken
  std::array<int, handing_rooms> in_use_{};  // pieces of each handing room not yet written
  bool chunk_in_use_ = false;           // a chunk outside the rooms not yet written
  bool stop_ = false;                   // the writer takes nothing more
  bool done_ = false;                   // the thread hands nothing more
  std::thread thread_;
};

/// Writes entries in call order to a Sink, then the central directory (finish()).
/// New entries carry the date 1980-01-01 00:00:00, Unix permissions, version needed 20 and
/// the UTF-8 flag when the name has non-ASCII bytes; they are never ZIP64 (more than
/// 0xFFFFFFFF bytes -> Io "Large file option has not been set"). ZIP64 fields appear only
/// where offsets or counts need them. Entry names must be valid UTF-8 and unique (Zip error).
class Writer {
 public:
  explicit Writer(Sink& sink);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  /// A regular file (mode 0644) with all its content at hand, stored or DEFLATE at this
  /// thread's new_content_level() (level 6 unless a DeflateLevelScope says otherwise),
  /// deflated in one call (libdeflate) into a buffer the writer keeps for later entries.
  void add_file(std::string_view name, std::string_view content, Method method);
  /// As add_file, with the given last-modified stamp instead of 1980-01-01 and, for
  /// DEFLATE, the given level (0-9, as zlib counts).
  void add_file(std::string_view name, std::string_view content, Method method, DosDateTime modified,
                int level = default_deflate_level);
  /// The DEFLATE entry add_file writes for content of `content_size` bytes with CRC `crc`,
  /// from `packed`, its raw DEFLATE stream made elsewhere (a DeflateAhead): the same
  /// headers and bytes, no compressing here.
  void add_deflated(std::string_view name, uint64_t content_size, uint32_t crc, std::string_view packed);
  /// A directory entry (mode 040755), stored and empty; the name gains a trailing '/'.
  void add_directory(std::string_view name);

  /// A regular file whose content arrives in chunks: begin_file, write..., end_file;
  /// DEFLATE content is compressed by zlib on the way, at this thread's new_content_level().
  void begin_file(std::string_view name, Method method);
  /// As begin_file, with a last-modified stamp and, for DEFLATE, a zlib level (0-9).
  void begin_file(std::string_view name, Method method, DosDateTime modified, int level);
  void write(std::string_view chunk);
  void end_file();

  /// Copies entry `index` of `source` without decompressing: local header, name, extra,
  /// stored data and any data descriptor byte for byte (source.check_open runs first). Its
  /// central record is the source's, with only the local header offset changed.
  /// The bytes are not copied at once: a run of raw copies whose records follow each other
  /// in the source is copied in one piece by the next call that writes anything else (or
  /// finish), so a failure of that copy (the input shrank, the target is full) comes from
  /// that later call. A writer given up half-way leaves an archive to discard either way.
  void copy_raw(const Archive& source, size_t index);

  /// Writes entry `index` of `source` as a new entry (the header fields of add_file: date
  /// 1980-01-01, Unix permissions, no extra field, no data descriptor) with the source's
  /// compression method, CRC, sizes and stored bytes, so its content is not compressed
  /// again. The stored bytes are decompressed on the way and checked against the CRC and
  /// sizes: a corrupt entry fails as Archive::read does, after part of it has reached the
  /// sink, so the archive being written must then be discarded. An entry of 4 GiB or more
  /// is refused like new content of that size. The check holds at most one buffer of
  /// `max_whole_inflate_size` bytes, kept for the writer's later entries. An entry the
  /// source has already checked (Archive::was_checked) is copied as copy_read_reheadered does.
  void copy_reheadered(const Archive& source, size_t index);

  /// copy_reheadered for an entry whose content the caller has just read whole and found
  /// sound (Archive::read or read_all, which check it against its CRC and sizes): the same
  /// new entry, its stored bytes copied from the source without being inflated again.
  void copy_read_reheadered(const Archive& source, size_t index);

  /// copy_reheadered for an entry that `check` checks beside the writer: the same new entry,
  /// its stored bytes taken from the check as it reads them (AheadCheck::take) rather than
  /// read again, or copied as copy_read_reheadered does when the check hands nothing over.
  /// The entries `check` was given are written in their order, none left out before the
  /// last one written. A failure of the entry's check is thrown after part of it has been
  /// written, so the archive being written must then be discarded.
  void copy_checked_ahead(const Archive& source, size_t index, AheadCheck& check);

  /// Writes the central directory and the end records. Nothing may be added afterwards.
  void finish();

 private:
  struct Open;  // the entry being written, between begin and end

  void begin_entry(std::string_view name, Method method, uint32_t external_attrs, DosDateTime modified = {},
                   int level = default_deflate_level);
  /// The new entry copy_reheadered writes for entry `index` of `source`, and where the
  /// source's local record lies (checked that it opens).
  Entry reheadered_entry(const Archive& source, size_t index, LocalRecord& record);
  /// A new entry's central fields, its name claimed, starting at the sink's position.
  Entry new_entry(std::string_view name, Method method, uint32_t external_attrs, DosDateTime modified = {});
  /// The local header of `e` with its CRC and sizes as they stand, no extra field.
  void write_local_header(const Entry& e);
  void claim_name(const std::string& name);
  /// Writes `e` (CRC and sizes set) whose stored data `write_data` passes to the sink.
  void put_entry(Entry& e, const std::function<void()>& write_data);
  /// Puts a DEFLATE entry of `content_size` bytes with CRC `crc` from its stream `packed`.
  void put_deflated(std::string_view name, DosDateTime modified, uint64_t content_size, uint32_t crc,
                    std::string_view packed);
  void require_idle() const;
  /// require_idle, then the pending raw copy written out: the sink's position is the archive's.
  void ready_to_write();
  /// Copies the pending run of raw records into the sink, if any.
  void flush_pending();
  /// Where the next entry starts: the sink's position plus the pending raw copy.
  uint64_t position() const { return sink_.position() + (pending_.end - pending_.begin); }
  void append_central(const Entry& e);

  Sink& sink_;
  std::string central_;  // central directory records written so far
  uint64_t count_ = 0;
  std::unordered_set<std::string> names_;
  std::unique_ptr<Deflater> deflater_;  // made at the first streamed DEFLATE entry, reset per entry
  std::unique_ptr<WholeDeflater> whole_deflater_;  // made at the first DEFLATE add_file
  std::unique_ptr<InflateScratch> scratch_;  // made at the first entry copy_reheadered checks
  std::unique_ptr<Open> open_;
  // Raw records copied but not yet written: [begin, end) of `source`, one run of records
  // that follow each other there.
  struct PendingCopy {
    const Archive* source = nullptr;
    uint64_t begin = 0;
    uint64_t end = 0;
  };
  PendingCopy pending_;
  bool finished_ = false;
};

}  // namespace velmora::zip
