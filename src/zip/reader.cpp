// reader.cpp - central directory parsing, entry checks and streaming reads.
#include "zip/reader.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

#include "error.h"
#include "zip/deflate.h"
#include "zip/file_path.h"
#include "zip/format.h"

namespace velmora::zip {
namespace {

constexpr size_t chunk_size = 64 * 1024;
// Bytes of local extra field read along with a local header in the same read.
constexpr uint64_t local_extra_guess = 64;
// Local headers announced to the kernel together (Archive::announce_local_headers): headers
// closer than this are announced as one range, gap included, and at most this many ranges
// are announced, the first ones in the file.
constexpr uint64_t announce_gap = 64 * 1024;
constexpr size_t max_announced_ranges = 4096;
constexpr std::string_view unexpected_end = "unexpected end of file";
// DEFLATE cannot expand data by more than about 1032:1; read_all reserves no more than
// that, and never more than this cap, before the data has shown up.
constexpr uint64_t max_deflate_ratio = 1032;
constexpr uint64_t max_reservation = uint64_t{64} << 20;
// The first eight bytes of every OLE2 compound document (D0 CF 11 E0 A1 B1 1A E1).
constexpr std::string_view ole2_signature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

/// True when [offset, offset + length) lies inside an archive of `size` bytes.
bool inside(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

/// Replaces the 32-bit size and offset fields marked 0xFFFFFFFF with the ZIP64 extra field's
/// values, which are present only for marked fields, in the order uncompressed size,
/// compressed size, offset (a start disk may follow; single-disk archives ignore it).
void resolve_zip64(Entry& e) {
  bool wants = e.stored_uncompressed_size == zip64_marker32 || e.stored_compressed_size == zip64_marker32 ||
               e.stored_local_header_offset == zip64_marker32;
  if (!wants) return;
  std::optional<ExtraField> field = find_extra_field(e.extra, zip64_extra_id);
  if (!field) return;  // a marker without ZIP64 data is taken as the plain 32-bit value
  ReadBuf buf(field->data);
  auto take = [&](uint64_t& value) {
    if (buf.remaining() < 8) throw_invalid_archive("ZIP64 extra field is too short");
    value = buf.u64();
  };
  if (e.stored_uncompressed_size == zip64_marker32) take(e.uncompressed_size);
  if (e.stored_compressed_size == zip64_marker32) take(e.compressed_size);
  if (e.stored_local_header_offset == zip64_marker32) take(e.local_header_offset);
}

/// True when the entry is DEFLATE data that InflateScratch holds whole.
bool fits_whole(const Entry& e) {
  return e.method == static_cast<uint16_t>(Method::Deflate) && e.compressed_size > 0 &&
         e.compressed_size <= max_whole_inflate_size &&
         e.uncompressed_size <= max_whole_inflate_size - e.compressed_size;
}

/// Zip error for an entry beyond the bounds on a part read whole.
[[noreturn]] void throw_whole_part_limit(std::string_view what) {
  throw_zip(std::string(what) + " for a part read whole");
}

/// How many bytes the entry may inflate to when read whole; Zip error when its declared
/// size is already beyond the bounds.
uint64_t whole_part_allowance(const Entry& e) {
  const std::string limit = std::to_string(max_whole_part_size);
  if (e.uncompressed_size > max_whole_part_size) {
    throw_whole_part_limit("declares " + std::to_string(e.uncompressed_size) + " bytes, more than the limit of " +
                                  limit + " bytes");
  }
  // (The stored data lies inside the archive, so the product cannot overflow.)
  const uint64_t by_ratio = std::max(inflation_ratio_floor, e.compressed_size * max_inflation_ratio);
  if (e.uncompressed_size > by_ratio) {
    throw_whole_part_limit("declares " + std::to_string(e.uncompressed_size) + " bytes from " +
                                  std::to_string(e.compressed_size) +
                                  " compressed bytes, more than the inflation limit of " +
                                  std::to_string(max_inflation_ratio) + " to 1 above " +
                                  std::to_string(inflation_ratio_floor) + " bytes");
  }
  return std::min(max_whole_part_size, by_ratio);
}

}  // namespace

bool Entry::is_dir() const { return !name.empty() && name.back() == '/'; }

template <class Work>
decltype(auto) Archive::about_entry(const Entry& e, Work&& work) const {
  try {
    return std::forward<Work>(work)();
  } catch (VelmoraError& error) {
    error.about_part(e.name);
    if (!path_.empty()) error.about_path(path_);
    throw;
  }
}

namespace {
// The room of the last small archive this thread closed, kept for the next one it opens.
thread_local ReusableBuffer spare_snapshot_room;
// What an open asks of the page cache first (a page, which tells whether the file is cached),
// and what open_file_for_entries asks in each read after that.
constexpr uint64_t first_cache_probe_bytes = 4096;
constexpr uint64_t cache_probe_bytes = 256 * 1024;
// The pieces a small archive file not in the page cache is read in.
constexpr uint64_t cold_read_piece_bytes = 128 * 1024;
}  // namespace

Archive Archive::open_file(const std::string& path) { return open_file_reading(path, nullptr); }

Archive Archive::open_file_for_entries(const std::string& path,
                                       const std::function<bool(std::string_view name)>& wanted) {
  return open_file_reading(path, &wanted);
}

Archive Archive::open_file_reading(const std::string& path, const std::function<bool(std::string_view)>* wanted) {
  const OpenedFile file = open_regular_file(path);
  Archive archive(file.fd, {}, file.size);  // owns the descriptor from here
  if (file.size > 0 && file.size <= max_buffered_archive_size) {
    archive.buffered_ = std::exchange(spare_snapshot_room, ReusableBuffer());
    const std::span<char> whole = archive.buffered_.first(static_cast<size_t>(file.size));
    // What the page cache holds reads at once (RWF_NOWAIT), piece by piece: a read the cache
    // cannot serve still has the kernel read all it asked for, and one read of the whole file
    // would bring in the pictures that reading only some entries leaves alone. For the whole
    // file only the first page is asked; for some entries, all of it held reads the file whole
    // too, and so does a system that cannot tell.
    uint64_t cached = 0;
    int error = 0;
    while (cached < file.size && (wanted != nullptr || cached == 0)) {
      const uint64_t piece = cached == 0 ? first_cache_probe_bytes : cache_probe_bytes;
      iovec into{whole.data() + cached, static_cast<size_t>(std::min(file.size - cached, piece))};
      const ssize_t got = ::preadv2(archive.fd_, &into, 1, static_cast<off_t>(cached), RWF_NOWAIT);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) error = errno;
      if (got <= 0) break;
      cached += static_cast<uint64_t>(got);
    }
    if (wanted != nullptr && cached < file.size && (cached > 0 || error == EAGAIN)) {
      about_path(path, [&] { archive.read_for_entries(whole, cached, *wanted); });
      archive.path_ = path;
      return archive;
    }
    // The rest in one read, or in pieces when the file's first page was not in the page cache:
    // from the disk, a run of sequential pieces, which the kernel reads ahead of, came in faster
    // than one read of the whole (a 1.9 MB deck, 128 KiB at a time: 0.92 against 1.23 ms on the
    // machine measured; its rewrites 5 to 12 % faster cold, the same once the file is cached).
    const uint64_t step = cached == 0 && error == EAGAIN ? cold_read_piece_bytes : file.size;
    for (uint64_t at = cached; at < file.size;) {
      const uint64_t length = std::min(file.size - at, step);
      about_path(path, [&] { archive.read_at(at, whole.subspan(static_cast<size_t>(at), static_cast<size_t>(length))); });
      at += length;
    }
    archive.snapshot_ = std::string_view(whole.data(), whole.size());
  }
  about_path(path, [&] { archive.read_directory(); });
  archive.path_ = path;
  return archive;
}

void Archive::read_for_entries(std::span<char> room, uint64_t cached,
                               const std::function<bool(std::string_view)>& wanted) {
  read_directory();  // from the file: nothing is held yet
  // Each entry's local header, as locate() reads it first, and the whole record (header, data
  // and a data descriptor) of each wanted entry; ranges closer than a page are read as one.
  constexpr uint64_t descriptor_room = 24;
  constexpr uint64_t page = 4096;
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  ranges.reserve(entries_.size() + 1);
  for (const Entry& e : entries_) {
    if (e.local_header_offset >= byte_size_) continue;  // left for locate() to refuse
    uint64_t length = local_header_length + e.name.size() + local_extra_guess;
    if (wanted(e.name)) length += std::min(e.compressed_size, byte_size_) + descriptor_room;
    ranges.emplace_back(e.local_header_offset, e.local_header_offset + std::min(length, byte_size_ - e.local_header_offset));
  }
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<uint64_t, uint64_t>> merged;
  if (cached > 0) merged.emplace_back(0, cached);  // read already
  for (const auto& [begin, end] : ranges) {
    if (!merged.empty() && begin <= merged.back().second + page) {
      merged.back().second = std::max(merged.back().second, end);
    } else {
      merged.emplace_back(begin, end);
    }
  }
  for (const auto& [begin, end] : merged) {
    if (end > cached) ::posix_fadvise(fd_, static_cast<off_t>(begin), static_cast<off_t>(end - begin), POSIX_FADV_WILLNEED);
  }
  for (const auto& [begin, end] : merged) {
    if (end <= cached) {
      filled_.emplace_back(begin, end);
      continue;
    }
    const uint64_t from = std::max(begin, cached);
    try {
      read_at(from, room.subspan(static_cast<size_t>(from), static_cast<size_t>(end - from)));
    } catch (const VelmoraError&) {
      continue;  // not held: a read of these bytes goes to the file and fails there, in its place
    }
    filled_.emplace_back(begin, end);
  }
  snapshot_ = std::string_view(room.data(), room.size());
  if (filled_.empty()) filled_.emplace_back(0, 0);  // held in part: nothing
}

bool Archive::in_filled(uint64_t offset, uint64_t length) const {
  // The last range starting at or before offset holds it, or none does.
  auto after = std::upper_bound(filled_.begin(), filled_.end(), offset,
                                [](uint64_t at, const auto& range) { return at < range.first; });
  if (after == filled_.begin()) return false;
  const auto& range = *std::prev(after);
  return offset <= range.second && length <= range.second - offset;
}

Archive Archive::open_memory(std::string_view bytes) {
  Archive archive(-1, bytes, bytes.size());
  archive.read_directory();
  return archive;
}

Archive::Archive(int fd, std::string_view memory, uint64_t byte_size)
    : fd_(fd), memory_(memory), byte_size_(byte_size) {}

Archive::Archive(Archive&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      memory_(other.memory_),
      buffered_(std::move(other.buffered_)),
      snapshot_(std::exchange(other.snapshot_, {})),
      filled_(std::move(other.filled_)),
      byte_size_(other.byte_size_),
      entries_(std::move(other.entries_)),
      by_name_(std::move(other.by_name_)),
      checked_(std::move(other.checked_)),
      located_(std::move(other.located_)),
      located_mutex_(std::move(other.located_mutex_)),  // the moved-from archive has no entries left to look up
      cold_header_ranges_(std::move(other.cold_header_ranges_)) {}

Archive& Archive::operator=(Archive&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    memory_ = other.memory_;
    buffered_ = std::move(other.buffered_);
    snapshot_ = std::exchange(other.snapshot_, {});
    filled_ = std::move(other.filled_);
    byte_size_ = other.byte_size_;
    entries_ = std::move(other.entries_);
    by_name_ = std::move(other.by_name_);
    checked_ = std::move(other.checked_);
    located_ = std::move(other.located_);
    located_mutex_.swap(other.located_mutex_);
    cold_header_ranges_ = std::move(other.cold_header_ranges_);
  }
  return *this;
}

Archive::~Archive() {
  if (fd_ >= 0) ::close(fd_);
  if (buffered_.capacity() > spare_snapshot_room.capacity()) spare_snapshot_room = std::move(buffered_);
}

void Archive::read_ahead(uint64_t offset, uint64_t length) const {
  if (offset >= byte_size_) return;
  length = std::min(length, byte_size_ - offset);
  if (length == 0 || holds(offset, length)) return;
  ::posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_WILLNEED);
}

void Archive::read_at(uint64_t offset, std::span<char> out) const {
  if (holds(offset, out.size())) {
    std::copy_n(held().data() + offset, out.size(), out.data());
    return;
  }
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      read_failed(errno);
    }
    if (n == 0) read_failed(0);
    done += static_cast<size_t>(n);
  }
}

void Archive::read_failed(int errnum) const {
  // While the directory is read, open_file adds the file; afterwards path_ does.
  try {
    if (errnum != 0) throw_os(errnum);
    throw_io(std::string(unexpected_end));
  } catch (VelmoraError& failure) {
    if (!path_.empty()) failure.about_path(path_);
    throw;
  }
}

std::string_view Archive::bytes_at(uint64_t offset, size_t length, std::span<char> room, std::string& spill) const {
  if (holds(offset, length)) return held().substr(offset, length);
  if (length > room.size()) {
    spill.resize(length);
    room = std::span<char>(spill);
  }
  read_at(offset, room.first(length));
  return std::string_view(room.data(), length);
}

std::string Archive::read_string(uint64_t offset, size_t length) const {
  std::string out(length, '\0');
  read_at(offset, out);
  return out;
}

void Archive::read_directory() {
  // An encrypted Office document, and a legacy binary one (.ppt), is an OLE2 compound
  // file: telling that apart from a damaged ZIP says what the caller actually holds.
  if (byte_size_ >= ole2_signature.size() && read_string(0, ole2_signature.size()) == ole2_signature) {
    throw_zip("an OLE2 compound document (an encrypted or legacy binary Office file), not a ZIP package");
  }
  // The end record sits at the very end, followed only by its comment (up to 64 KiB).
  if (byte_size_ < end_length) throw_invalid_archive("Could not find central directory end");
  uint64_t tail_length = std::min<uint64_t>(byte_size_, end_length + max_comment_length);
  uint64_t tail_offset = byte_size_ - tail_length;
  std::string tail = read_string(tail_offset, tail_length);
  // Search from the end. A record whose comment ends exactly at the end of the file wins over
  // a signature that merely appears inside a comment; failing that, the last record whose
  // comment fits is taken (some files carry junk after the comment).
  std::optional<size_t> found, loose;
  for (size_t pos = tail.size() - end_length + 1; pos-- > 0 && !found;) {
    ReadBuf at(std::string_view(tail).substr(pos));
    if (at.u32() != end_signature) continue;
    at.skip(16);
    size_t comment_length = at.u16();
    if (comment_length == at.remaining()) found = pos;
    if (comment_length < at.remaining() && !loose) loose = pos;
  }
  if (!found) found = loose;
  if (!found) throw_invalid_archive("Could not find central directory end");
  uint64_t end_offset = tail_offset + *found;

  ReadBuf end(std::string_view(tail).substr(*found + 4));
  uint64_t disk = end.u16();
  uint64_t directory_disk = end.u16();
  uint64_t count_here = end.u16();
  uint64_t count = end.u16();
  uint64_t directory_size = end.u32();
  uint64_t directory_offset = end.u32();
  uint64_t directory_limit = end_offset;  // the directory ends before the record after it

  // A ZIP64 locator right before the end record points at the ZIP64 end record, whose
  // 64-bit counts, size and offset replace the 16- and 32-bit ones. Twenty bytes that only
  // look like a locator (the tail of an entry comment, which a raw copy puts right before
  // the end record) must not make a sound archive unreadable: the locator is followed
  // only when it leads to a ZIP64 end record. Without one, the end record's own values
  // stand, unless one of them is saturated and so needs the ZIP64 record, whose absence
  // is then an error.
  bool saturated = disk == zip64_marker16 || directory_disk == zip64_marker16 || count_here == zip64_marker16 ||
                   count == zip64_marker16 || directory_size == zip64_marker32 ||
                   directory_offset == zip64_marker32;
  if (end_offset >= zip64_locator_length) {
    std::string locator = read_string(end_offset - zip64_locator_length, zip64_locator_length);
    ReadBuf loc(locator);
    if (loc.u32() == zip64_locator_signature) {
      loc.skip(4);  // disk holding the ZIP64 end record
      uint64_t record_offset = loc.u64();
      uint64_t record_limit = end_offset - zip64_locator_length;
      std::string record;
      if (inside(record_offset, zip64_end_length, record_limit)) record = read_string(record_offset, zip64_end_length);
      ReadBuf rec(record);
      if (!record.empty() && rec.u32() == zip64_end_signature) {
        rec.skip(12);  // record size, version made by, version needed
        disk = rec.u32();
        directory_disk = rec.u32();
        rec.skip(8);  // entries on this disk
        count = rec.u64();
        directory_size = rec.u64();
        directory_offset = rec.u64();
        directory_limit = record_offset;
      } else if (saturated && record.empty()) {
        throw_invalid_archive("ZIP64 end of central directory lies outside the archive");
      } else if (saturated) {
        throw_invalid_archive("Could not find ZIP64 central directory end");
      }
    }
  }
  if (disk != 0 || directory_disk != 0) throw_unsupported_archive("multi-disk archives are not supported");
  if (!inside(directory_offset, directory_size, directory_limit)) {
    throw_invalid_archive("central directory lies outside the archive");
  }
  // Every record takes at least 46 bytes, so the directory's size bounds the count
  // before anything is allocated for it.
  if (count > directory_size / central_header_length) {
    throw_invalid_archive("entry count exceeds the central directory size");
  }

  std::string directory = read_string(directory_offset, directory_size);
  ReadBuf buf(directory);
  entries_.reserve(count);
  by_name_.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    if (buf.remaining() < central_header_length || buf.u32() != central_header_signature) {
      throw_invalid_archive("invalid central directory file header");
    }
    Entry e;
    e.version_made_by = buf.u16();
    e.version_needed = buf.u16();
    e.flags = buf.u16();
    e.method = buf.u16();
    e.mod_time = buf.u16();
    e.mod_date = buf.u16();
    e.crc32 = buf.u32();
    e.stored_compressed_size = buf.u32();
    e.stored_uncompressed_size = buf.u32();
    size_t name_length = buf.u16();
    size_t extra_length = buf.u16();
    size_t comment_length = buf.u16();
    e.disk_number_start = buf.u16();
    e.internal_attrs = buf.u16();
    e.external_attrs = buf.u32();
    e.stored_local_header_offset = buf.u32();
    if (buf.remaining() < name_length + extra_length + comment_length) {
      throw_invalid_archive("invalid central directory file header");
    }
    e.name = buf.bytes(name_length);
    e.extra = buf.bytes(extra_length);
    e.comment = buf.bytes(comment_length);
    e.compressed_size = e.stored_compressed_size;
    e.uncompressed_size = e.stored_uncompressed_size;
    e.local_header_offset = e.stored_local_header_offset;
    resolve_zip64(e);
    if (!is_valid_utf8(e.name)) throw_invalid_archive("entry name is not valid UTF-8");
    entries_.push_back(std::move(e));
  }
  // Keys view the names inside entries_, which no longer reallocates.
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!by_name_.emplace(entries_[i].name, i).second) {
      throw_invalid_archive("duplicate entry name " + entries_[i].name);
    }
  }
  checked_.assign(entries_.size(), 0);
}

std::optional<size_t> Archive::index_of(std::string_view name) const {
  auto it = by_name_.find(name);
  if (it == by_name_.end()) return std::nullopt;
  return it->second;
}

void Archive::check_open(size_t index) const { local_record(index); }

LocalRecord Archive::local_record(size_t index) const {
  const Entry& e = entry(index);
  {
    const std::lock_guard lock(*located_mutex_);
    if (located_.size() == entries_.size() && located_[index].record_end != 0) return located_[index];
    if (located_.empty()) {
      // The first header looked for: the others are usually wanted soon after (a listing opens
      // every entry), so the kernel is told about all of them at once.
      located_.resize(entries_.size());
      announce_local_headers();
    }
  }
  const LocalRecord r = about_entry(e, [&] { return locate(e); });
  const std::lock_guard lock(*located_mutex_);
  located_.resize(entries_.size());
  located_[index] = r;
  return r;
}

void Archive::announce_local_headers() const {
  if (!snapshot_.empty() || fd_ < 0) return;  // read whole, or its headers read already
  // Read one by one from a file not in the page cache, the headers scattered over a large
  // archive each wait for the disk in turn; announced together, their reads are queued at
  // once and overlap. Each range is what locate() reads first. A hint only: its failure
  // changes nothing, and a header outside the archive is left for locate() to refuse.
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  ranges.reserve(entries_.size());
  for (const Entry& e : entries_) {
    if (e.local_header_offset >= byte_size_) continue;
    const uint64_t wanted = local_header_length + e.name.size() + local_extra_guess;
    ranges.emplace_back(e.local_header_offset,
                        e.local_header_offset + std::min(wanted, byte_size_ - e.local_header_offset));
  }
  std::sort(ranges.begin(), ranges.end());
  std::array<char, 4096> probe;
  size_t announced = 0;
  for (size_t i = 0; i < ranges.size() && announced < max_announced_ranges; ++announced) {
    const uint64_t begin = ranges[i].first;
    uint64_t end = ranges[i].second;
    for (++i; i < ranges.size() && ranges[i].first <= end + announce_gap; ++i) end = std::max(end, ranges[i].second);
    // A range already in the page cache reads at once without waiting (RWF_NOWAIT) and needs
    // no hint; the others are read ahead, and their pages are the archive's own (below).
    // Where the system cannot tell (no RWF_NOWAIT for this file), the range is announced
    // but not taken for the archive's own.
    const size_t length = static_cast<size_t>(std::min<uint64_t>(end - begin, probe.size()));
    iovec into{probe.data(), length};
    const ssize_t got = ::preadv2(fd_, &into, 1, static_cast<off_t>(begin), RWF_NOWAIT);
    if (got == static_cast<ssize_t>(length)) continue;
    const bool cold = got >= 0 || errno == EAGAIN;
    ::posix_fadvise(fd_, static_cast<off_t>(begin), static_cast<off_t>(end - begin), POSIX_FADV_WILLNEED);
    if (cold) cold_header_ranges_.emplace_back(begin, end);
  }
}

void Archive::read_headers_in_order() const {
  const std::lock_guard lock(*located_mutex_);
  if (located_.empty()) located_.resize(entries_.size());  // the first header read then announces none
}

void Archive::release_cold_header_pages() const {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  {
    const std::lock_guard lock(*located_mutex_);
    ranges.swap(cold_header_ranges_);
  }
  const auto page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  for (const auto& [begin, end] : ranges) {
    const uint64_t first = begin / page * page;
    const uint64_t last = (end + page - 1) / page * page;
    ::posix_fadvise(fd_, static_cast<off_t>(first), static_cast<off_t>(last - first), POSIX_FADV_DONTNEED);
  }
}

LocalRecord Archive::locate(const Entry& e) const {
  if (e.flags & flag_encrypted) throw_unsupported_archive("encrypted files are not supported");
  if (e.method != static_cast<uint16_t>(Method::Stored) && e.method != static_cast<uint16_t>(Method::Deflate)) {
    throw_unsupported_archive("compression method " + std::to_string(e.method) + " is not supported");
  }
  LocalRecord r;
  r.header_offset = e.local_header_offset;
  if (!inside(r.header_offset, local_header_length, byte_size_)) {
    throw_invalid_archive("local file header lies outside the archive");
  }
  // One read takes the fixed header, the name the directory gives and a typical extra field
  // (a second read follows only for a longer extra field or name); an archive held in
  // memory is looked at in place.
  std::array<char, 512> room;
  std::string spill;
  const uint64_t wanted = local_header_length + e.name.size() + local_extra_guess;
  std::string_view head = bytes_at(r.header_offset, std::min(wanted, byte_size_ - r.header_offset), room, spill);
  ReadBuf header(head);
  if (header.u32() != local_header_signature) throw_invalid_archive("Invalid local file header");
  header.skip(22);  // versions, flags, method, time, date, crc32, sizes: the central record rules
  uint64_t name_length = header.u16();
  uint64_t extra_length = header.u16();
  uint64_t names_offset = r.header_offset + local_header_length;
  if (!inside(names_offset, name_length + extra_length, byte_size_)) {
    throw_invalid_archive("local file header lies outside the archive");
  }
  std::string_view names = head.substr(local_header_length);
  if (names.size() < name_length + extra_length) {
    names = bytes_at(names_offset, name_length + extra_length, room, spill);
  } else {
    names = names.substr(0, name_length + extra_length);
  }
  if (names.substr(0, name_length) != e.name) {
    throw_invalid_archive("local file header name does not match the central directory");
  }
  r.data_offset = names_offset + name_length + extra_length;
  if (!inside(r.data_offset, e.compressed_size, byte_size_)) {
    throw_invalid_archive("entry data lies outside the archive");
  }
  r.data_end = r.data_offset + e.compressed_size;
  r.record_end = r.data_end;
  if (e.flags & flag_descriptor) {
    // Sizes and CRC come from the central directory; the descriptor only has to be
    // measured so that a raw copy carries it. Its signature is optional, and its sizes are
    // 64-bit when the entry uses ZIP64 (a ZIP64 field in the local extra, or sizes in the
    // central ZIP64 extra).
    bool zip64 = find_extra_field(names.substr(name_length), zip64_extra_id).has_value() ||
                 e.stored_compressed_size == zip64_marker32 || e.stored_uncompressed_size == zip64_marker32;
    uint64_t length = zip64 ? descriptor64_length : descriptor_length;
    if (inside(r.data_end, 4, byte_size_)) {
      std::string first = read_string(r.data_end, 4);
      if (ReadBuf(first).u32() == descriptor_signature) length += 4;
    }
    if (!inside(r.data_end, length, byte_size_)) throw_invalid_archive("data descriptor lies outside the archive");
    r.record_end = r.data_end + length;
  }
  return r;
}

void Archive::read_raw(uint64_t offset, uint64_t length,
                       const std::function<void(std::string_view)>& sink) const {
  if (!inside(offset, length, byte_size_)) throw_invalid_archive("entry data lies outside the archive");
  if (holds(offset, length)) {
    sink(held().substr(offset, length));
    return;
  }
  std::string buffer(static_cast<size_t>(std::min<uint64_t>(length, chunk_size)), '\0');
  while (length > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(length, buffer.size()));
    read_at(offset, std::span<char>(buffer.data(), n));
    sink(std::string_view(buffer.data(), n));
    offset += n;
    length -= n;
  }
}

bool Archive::was_checked(size_t index) const {
  return index < checked_.size() && std::atomic_ref<char>(checked_[index]).load(std::memory_order_relaxed) != 0;
}

void Archive::mark_checked(size_t index) const {
  if (index < checked_.size()) std::atomic_ref<char>(checked_[index]).store(1, std::memory_order_relaxed);
}

void Archive::read(size_t index, const std::function<void(std::string_view)>& sink) const {
  const Entry& e = entry(index);
  about_entry(e, [&] { stream(e, local_record(index), sink); });
  mark_checked(index);
}

void Archive::read_stored_checked(size_t index, const std::function<void(std::string_view)>& stored,
                                  InflateScratch* scratch) const {
  const Entry& e = entry(index);
  const LocalRecord r = local_record(index);
  if (scratch == nullptr || !fits_whole(e) || !check_whole(e, r, *scratch, stored)) {
    about_entry(e, [&] { stream(e, r, [](std::string_view) {}, &stored); });
  }
  mark_checked(index);
}

bool Archive::check_whole(const Entry& e, const LocalRecord& r, InflateScratch& scratch,
                          const std::function<void(std::string_view)>& stored) const {
  const auto stored_size = static_cast<size_t>(e.compressed_size);
  const auto declared = static_cast<size_t>(e.uncompressed_size);
  // Bytes already in memory (an archive in memory, a small file read whole or this part of one
  // read in part) are viewed there.
  const bool in_memory = holds(r.data_offset, stored_size);
  std::span<char> room = scratch.buffer.first(in_memory ? declared : stored_size + declared);
  std::string_view input;
  if (in_memory) {
    input = held().substr(r.data_offset, stored_size);
  } else {
    read_at(r.data_offset, room.first(stored_size));
    input = std::string_view(room.data(), stored_size);
    room = room.subspan(stored_size);
  }
  // Incompressible media is mostly stored blocks: their content is checked where it lies,
  // and the room for the inflated bytes is never touched.
  if (const std::optional<StoredContent> content = stored_blocks_content(input, declared)) {
    if (content->size != declared || content->crc != e.crc32) return false;
    stored(input);
    return true;
  }
  // Any fault is left to the stream, which finds it again and names it: libdeflate and zlib
  // do not always stop at the same fault of a damaged stream (libdeflate lets some code
  // length headers pass that zlib refuses), and the errors are zlib's.
  const std::optional<size_t> inflated = scratch.inflater.inflate(input, room);
  if (inflated != declared || crc32(0, std::string_view(room.data(), declared)) != e.crc32) return false;
  stored(input);
  return true;
}

void Archive::stream(const Entry& e, const LocalRecord& r, const std::function<void(std::string_view)>& sink,
                     const std::function<void(std::string_view)>* stored) const {
  // Callers run it inside about_entry: failures of the entry's data are about the entry.
  auto fail = [](std::string_view reason) { throw_io(std::string(reason)); };
  uint32_t crc = 0;
  uint64_t produced = 0;
  auto emit = [&](std::string_view piece) {
    if (piece.size() > e.uncompressed_size - produced) fail("entry is larger than its declared size");
    produced += piece.size();
    crc = crc32(crc, piece);
    sink(piece);
  };

  if (e.method == static_cast<uint16_t>(Method::Stored)) {
    read_raw(r.data_offset, e.compressed_size, [&](std::string_view piece) {
      // Memory archives hand over the data in one piece; keep the chunks bounded for the sink.
      while (!piece.empty()) {
        size_t n = std::min(piece.size(), chunk_size);
        emit(piece.substr(0, n));
        if (stored) (*stored)(piece.substr(0, n));
        piece.remove_prefix(n);
      }
    });
  } else if (e.compressed_size > 0 || e.uncompressed_size > 0) {
    // (An empty entry may have no DEFLATE data at all; some writers store it that way.)
    Inflater inflater;
    std::array<char, chunk_size> out;
    std::string input_buffer;
    uint64_t next_in = r.data_offset;
    bool finished = false;
    while (!finished) {
      if (inflater.needs_input()) {
        uint64_t left = r.data_end - next_in;
        if (left == 0) fail("unexpected end of compressed data");
        size_t n = static_cast<size_t>(std::min<uint64_t>(left, chunk_size));
        std::string_view input;
        if (holds(next_in, n)) {
          input = held().substr(next_in, n);
        } else {
          input_buffer.resize(n);
          read_at(next_in, input_buffer);
          input = input_buffer;
        }
        if (stored) (*stored)(input);
        inflater.set_input(input);
        next_in += n;
      }
      // Ask for at most one byte beyond the declared size: enough to notice an overrun.
      uint64_t left_out = e.uncompressed_size - produced;
      size_t room = left_out < out.size() ? static_cast<size_t>(left_out) + 1 : out.size();
      size_t n = inflater.inflate(std::span<char>(out.data(), room), finished);
      if (n == 0 && !finished && !inflater.needs_input()) fail("corrupt deflate stream: no progress");
      if (n > 0) emit(std::string_view(out.data(), n));
    }
    // Bytes after the end of the DEFLATE stream are not read for the content, but they are
    // part of the stored data.
    if (stored && next_in < r.data_end) read_raw(next_in, r.data_end - next_in, *stored);
  }
  if (produced != e.uncompressed_size) fail("entry is smaller than its declared size");
  if (crc != e.crc32) fail("invalid checksum");
}

namespace {
// Parts up to this size are inflated by read_all in one call (libdeflate) rather than streamed.
constexpr uint64_t max_one_call_part = uint64_t{16} << 20;

struct OneCallRoom {
  WholeInflater inflater;
  ReusableBuffer input;
};
}  // namespace

std::optional<std::string> Archive::read_whole(const Entry& e, const LocalRecord& r) const {
  if (!fits_whole(e) || e.uncompressed_size > max_one_call_part || e.compressed_size > max_one_call_part) {
    return std::nullopt;
  }
  thread_local OneCallRoom room;
  const auto stored_size = static_cast<size_t>(e.compressed_size);
  std::string_view input;
  if (holds(r.data_offset, stored_size)) {
    input = held().substr(r.data_offset, stored_size);
  } else {
    const std::span<char> held = room.input.first(stored_size);
    read_at(r.data_offset, held);
    input = std::string_view(held.data(), stored_size);
  }
  std::string out(static_cast<size_t>(e.uncompressed_size), '\0');
  // A stream that fails here is read again by the stream, whose errors are the ones reported.
  const std::optional<size_t> inflated = room.inflater.inflate(input, out);
  if (inflated != out.size() || crc32(0, out) != e.crc32) return std::nullopt;
  return out;
}

std::string Archive::read_all(size_t index) const {
  const Entry& e = entry(index);
  LocalRecord r = local_record(index);  // proves the stored data is really there
  uint64_t could_produce = e.method == static_cast<uint16_t>(Method::Stored)
                               ? e.compressed_size
                               : e.compressed_size * max_deflate_ratio + 64;
  return about_entry(e, [&] {
    const uint64_t allowance = whole_part_allowance(e);
    if (std::optional<std::string> whole = read_whole(e, r)) {
      mark_checked(index);
      return std::move(*whole);
    }
    std::string out;
    out.reserve(static_cast<size_t>(std::min({e.uncompressed_size, could_produce, max_reservation})));
    stream(e, r, [&](std::string_view piece) {
      // The stream stops at the declared size too; counting here keeps the bound whatever it declared.
      if (piece.size() > allowance - out.size()) {
        throw_whole_part_limit("inflates to more than " + std::to_string(allowance) + " bytes, beyond its limit");
      }
      out.append(piece);
    });
    mark_checked(index);
    return out;
  });
}

}  // namespace velmora::zip
