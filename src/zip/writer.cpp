// writer.cpp - local headers, streamed entry data, raw copies and the central directory.
#include "zip/writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <utility>

#include "error.h"
#include "work_sharing.h"
#include "zip/deflate.h"
#include "zip/format.h"

namespace velmora::zip {
namespace {

constexpr uint32_t unix_file_attrs = 0100644u << 16;
// Unix directory mode plus the MS-DOS directory bit, which Windows tools look at.
constexpr uint32_t unix_directory_attrs = (040755u << 16) | 0x10;
constexpr uint16_t made_by_unix = (host_unix << 8) | version_default;
constexpr uint32_t crc_field_offset = 14;  // crc32, compressed and uncompressed size follow

[[noreturn]] void throw_too_large() { throw_io("Large file option has not been set"); }

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

/// Moves an entry's local header offset to `offset`, keeping the record as it was otherwise.
/// An offset that lived in the ZIP64 extra field is rewritten there; an offset that no longer
/// fits in 32 bits is added to the ZIP64 extra field (created if missing).
void relocate(Entry& e, uint64_t offset) {
  e.local_header_offset = offset;
  std::optional<ExtraField> field = find_extra_field(e.extra, zip64_extra_id);
  // Within the ZIP64 field the offset follows the sizes that are present there.
  size_t at = 8 * ((e.stored_uncompressed_size == zip64_marker32) + (e.stored_compressed_size == zip64_marker32));
  if (e.stored_local_header_offset == zip64_marker32 && field && field->data.size() >= at + 8) {
    std::string value;
    WriteBuf(value).u64(offset);
    e.extra.replace(field->begin + 4 + at, 8, value);
    return;
  }
  if (offset < zip64_marker32) {
    e.stored_local_header_offset = static_cast<uint32_t>(offset);
    return;
  }
  std::string data = field ? std::string(field->data) : std::string();
  std::string value;
  WriteBuf(value).u64(offset);
  data.insert(std::min(at, data.size()), value);
  std::string block;
  WriteBuf(block).u16(zip64_extra_id).u16(static_cast<uint16_t>(data.size())).bytes(data);
  if (field) {
    e.extra.replace(field->begin, field->end - field->begin, block);
  } else {
    e.extra.append(block);
  }
  if (e.extra.size() > 0xffff) throw_zip("extra field is too long for a ZIP64 offset");
  e.stored_local_header_offset = zip64_marker32;
  e.version_needed = std::max(e.version_needed, version_zip64);
}

bool is_leap_year(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

// New entries default to 1980-01-01 00:00:00, the earliest DOS date, whatever the clock says.
DosDateTime DosDateTime::of(const Entry& entry) noexcept {
  static constexpr unsigned month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const unsigned year = 1980u + (entry.mod_date >> 9), month = (entry.mod_date >> 5) & 0xf, day = entry.mod_date & 0x1f;
  const unsigned hour = entry.mod_time >> 11, minute = (entry.mod_time >> 5) & 0x3f, second = 2u * (entry.mod_time & 0x1f);
  if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) return {};
  const unsigned last_day = month_days[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
  if (day < 1 || day > last_day) return {};
  return {entry.mod_date, entry.mod_time};
}

struct Writer::Open {
  Entry entry;
  uint32_t crc = 0;
};

Writer::Writer(Sink& sink) : sink_(sink) {}

namespace {
// Check rooms of finished writers and ahead checks, kept for the next ones while they are
// small enough to keep (a run of small packages then reuses their pages): about one for each
// writer and check thread at work at once.
constexpr size_t max_kept_scratch = size_t{8} << 20;
constexpr size_t max_kept_scratches = 4;
std::mutex spare_scratch_mutex;
std::vector<std::unique_ptr<InflateScratch>> spare_scratches;

std::unique_ptr<InflateScratch> take_scratch() {
  const std::lock_guard lock(spare_scratch_mutex);
  if (spare_scratches.empty()) return std::make_unique<InflateScratch>();
  std::unique_ptr<InflateScratch> scratch = std::move(spare_scratches.back());
  spare_scratches.pop_back();
  return scratch;
}

void keep_scratch(std::unique_ptr<InflateScratch> scratch) {
  if (!scratch || scratch->buffer.capacity() > max_kept_scratch) return;
  const std::lock_guard lock(spare_scratch_mutex);
  if (spare_scratches.size() < max_kept_scratches) spare_scratches.push_back(std::move(scratch));
}

// Below this many stored bytes to check in all, the checks run on the caller's thread.
constexpr uint64_t min_ahead_check_bytes = 256 * 1024;
}  // namespace

Writer::~Writer() { keep_scratch(std::move(scratch_)); }

namespace {
/// Thrown through the reading of an entry whose bytes the writer no longer takes.
struct CheckStopped {};
}  // namespace

AheadCheck::AheadCheck(const Archive& source, std::vector<size_t> indices)
    : source_(source),
      indices_(std::move(indices)),
      limit_(SIZE_MAX),
      failed_at_(SIZE_MAX),
      left_out_(source.size(), 0) {
  uint64_t bytes = 0;
  for (const size_t index : indices_) bytes += source_.entry(index).compressed_size;
  if (bytes >= min_ahead_check_bytes && a_core_is_free()) {
    checker_.assign(source_.size(), Checker::None);
    from_the_end_ = indices_.size();
    try {
      handing_ = true;
      thread_ = std::thread([this] { run(); });
      return;
    } catch (const std::system_error&) {
      // No thread to be had: the checks run here instead.
      handing_ = false;
    }
  }
  run();
}

AheadCheck::~AheadCheck() {
  {
    const std::lock_guard lock(mutex_);
    limit_.store(0);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  keep_scratch(std::move(spare_room_));
}

bool AheadCheck::stopped(size_t index) const { return stop_ && index >= limit_.load(); }

bool AheadCheck::left_out(size_t index) const {
  return std::atomic_ref<const char>(left_out_[index]).load(std::memory_order_acquire) != 0;
}

void AheadCheck::leave_out(const std::vector<size_t>& indices) {
  for (const size_t index : indices) {
    std::atomic_ref<char>(left_out_[index]).store(1, std::memory_order_release);
  }
}

std::exception_ptr AheadCheck::failure_before(size_t index) const {
  if (failed_at_.load(std::memory_order_acquire) >= index) return nullptr;
  for (const auto& [at, failure] : failures_) {
    if (at >= index) break;
    if (!left_out(at)) return failure;
  }
  return nullptr;
}

void AheadCheck::release(const Piece& piece) {
  if (piece.end) return;
  if (piece.room >= 0) {
    --in_use_[piece.room];
  } else {
    chunk_in_use_ = false;
  }
}

void AheadCheck::give(size_t index, std::string_view bytes, int room) {
  std::unique_lock lock(mutex_);
  if (stop_) {
    if (index >= limit_.load()) throw CheckStopped{};
    return;  // the writer takes nothing more: the entry is only checked
  }
  pieces_.push_back({index, bytes, room, false});
  if (room >= 0) {
    ++in_use_[room];
  } else {
    chunk_in_use_ = true;
  }
  changed_.notify_all();
  if (room >= 0) return;
  // The chunk's memory is the reader's, reused for the next chunk once this call returns.
  changed_.wait(lock, [&] { return !chunk_in_use_ || stop_; });
  if (stopped(index)) throw CheckStopped{};
}

bool AheadCheck::handed_size(const Entry& e) {
  return e.compressed_size >= min_handed_bytes && e.compressed_size + e.uncompressed_size <= max_handed_room;
}

bool AheadCheck::hands_over(size_t index) const { return handing_ && handed_size(source_.entry(index)); }

AheadCheck::Share AheadCheck::share(size_t index) {
  if (!hands_over(index)) return Share::Copy;  // checked by the thread, or on the calling thread
  {
    const std::lock_guard lock(mutex_);
    switch (checker_[index]) {
      case Checker::Thread:
        return Share::Take;
      case Checker::WriterBefore:
        return Share::Copy;
      case Checker::None:
      case Checker::Writer:
        checker_[index] = Checker::Writer;
        break;
    }
  }
  changed_.notify_all();  // the thread may be waiting for a room to check it in
  return Share::Check;
}

std::optional<size_t> AheadCheck::spare_entry(size_t index) {
  if (stop_) return std::nullopt;
  for (; spare_from_ < indices_.size(); ++spare_from_) {
    const size_t at = indices_[spare_from_];
    const Entry& e = source_.entry(at);
    // An entry that deflating did not make smaller is almost all stored blocks, which the
    // thread checks at the speed it reads them: only the ones to inflate are worth a second read.
    if (at <= index || checker_[at] != Checker::None || left_out(at) || !handed_size(e) ||
        e.compressed_size >= e.uncompressed_size) {
      continue;
    }
    checker_[at] = Checker::WriterBefore;
    ++spare_from_;
    return at;
  }
  return std::nullopt;
}

void AheadCheck::check_spare(size_t index) {
  if (!spare_room_) spare_room_ = take_scratch();
  try {
    source_.read_stored_checked(index, [](std::string_view) {}, spare_room_.get());
  } catch (...) {
    const std::lock_guard lock(mutex_);
    keep_failure(index, std::current_exception());
  }
}

void AheadCheck::keep_failure(size_t index, std::exception_ptr failure) {
  const auto at = std::upper_bound(failures_.begin(), failures_.end(), index,
                                   [](size_t i, const auto& kept) { return i < kept.first; });
  failures_.emplace(at, index, std::move(failure));
  if (index < failed_at_.load()) failed_at_.store(index, std::memory_order_release);
}

void AheadCheck::run() {
  // The rooms for the entries handed over, in turn: the writer writes one entry's bytes from
  // one while the next ones are read into and checked in the others (more than one, so the
  // thread goes on while the writer checks an entry of its own). The others share the last.
  std::array<std::unique_ptr<InflateScratch>, handing_rooms + 1> rooms{take_scratch()};
  size_t turn = 0;
  uint64_t announced_to = 0;
  for (const size_t index : indices_) {
    if (index >= limit_.load(std::memory_order_relaxed)) break;
    if (left_out(index)) continue;
    const bool hand = hands_over(index);
    if (!hand && source_.was_checked(index)) continue;  // read whole since: nothing left to check
    read_ahead(index, announced_to);
    const int room = hand ? static_cast<int>(turn % handing_rooms) : handing_rooms;
    if (handing_) {
      std::unique_lock lock(mutex_);
      if (hand) changed_.wait(lock, [&] { return in_use_[room] == 0 || stop_ || checker_[index] != Checker::None; });
      if (stopped(index)) break;
      if (checker_[index] != Checker::None) continue;  // the writer's
      checker_[index] = Checker::Thread;
      if (hand) ++turn;
    }
    if (!rooms[room]) rooms[room] = std::make_unique<InflateScratch>();
    InflateScratch* scratch = rooms[room].get();
    try {
      source_.read_stored_checked(
          index,
          [&](std::string_view bytes) {
            if (hand) {
              give(index, bytes, scratch->buffer.contains(bytes.data()) ? room : -1);
            } else if (index >= limit_.load(std::memory_order_relaxed)) {
              throw CheckStopped{};  // no longer wanted: a large entry is not read to its end
            }
          },
          scratch);
    } catch (const CheckStopped&) {
      break;
    } catch (...) {
      // The entry may turn out left out: the entries after it are checked all the same, and the
      // writer stops the thread once it meets a failure it has to throw.
      {
        const std::lock_guard lock(mutex_);
        keep_failure(index, std::current_exception());
      }
      changed_.notify_all();
      continue;
    }
    if (hand) {
      {
        const std::lock_guard lock(mutex_);
        if (!stop_) pieces_.push_back({index, {}, -1, true});
      }
      changed_.notify_all();
    }
  }
  if (handing_) {
    // The rooms stay until the writer has written what they hold.
    std::unique_lock lock(mutex_);
    done_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return std::all_of(in_use_.begin(), in_use_.end(), [](int n) { return n == 0; }) || stop_; });
  }
  keep_scratch(std::move(rooms[0]));
}

void AheadCheck::read_ahead(size_t index, uint64_t& announced_to) const {
  const uint64_t begin = source_.entry(index).local_header_offset;
  if (begin >= source_.byte_size()) return;  // a damaged directory: the check itself will say so
  // Entries out of the file's order start the window again from here.
  if (announced_to < begin || announced_to > begin + read_ahead_bytes) announced_to = begin;
  const uint64_t end = begin + read_ahead_bytes;
  if (end < announced_to + min_read_ahead_step) return;
  source_.read_ahead(announced_to, end - announced_to);
  announced_to = end;
}

void AheadCheck::take(size_t index, const std::function<void(std::string_view)>& write) {
  for (;;) {
    Piece piece;
    {
      std::unique_lock lock(mutex_);
      bool missing = false;  // the thread has nothing more of the entry to hand over
      auto ready = [&] {
        // What was handed over of entries left out is dropped on the way.
        bool dropped = false;
        while (!pieces_.empty() && pieces_.front().index < index) {
          release(pieces_.front());
          pieces_.pop_front();
          dropped = true;
        }
        if (dropped) changed_.notify_all();
        missing = pieces_.empty() ? done_ || failure_before(index + 1) != nullptr : pieces_.front().index > index;
        return missing || !pieces_.empty();
      };
      while (!ready()) {
        // Rather than wait for the thread, check an entry it has not begun.
        if (const std::optional<size_t> spare = spare_entry(index)) {
          lock.unlock();
          changed_.notify_all();  // the thread may be waiting for a room to check it in
          check_spare(*spare);
          lock.lock();
        } else {
          changed_.wait(lock);
        }
      }
      if (missing) {
        lock.unlock();
        require_before(index + 1);  // throws the entry's failure
        throw_zip("entry " + std::to_string(index) + " was not checked ahead");
      }
      piece = pieces_.front();
      pieces_.pop_front();
    }
    if (piece.end) return;
    // A failed write leaves the piece counted: the writer gives up and stops the check.
    write(piece.bytes);
    {
      const std::lock_guard lock(mutex_);
      if (piece.room >= 0) {
        --in_use_[piece.room];
      } else {
        chunk_in_use_ = false;
      }
    }
    changed_.notify_all();
  }
}

bool AheadCheck::failed_before(size_t index) const {
  if (failed_at_.load(std::memory_order_acquire) >= index) return false;
  const std::lock_guard lock(mutex_);
  return failure_before(index) != nullptr;
}

void AheadCheck::check_from_the_end() {
  if (!handing_) return;  // every check ran on the calling thread
  for (;;) {
    size_t index = 0;
    {
      const std::lock_guard lock(mutex_);
      for (;;) {
        if (stop_ || from_the_end_ == 0) return;
        index = indices_[--from_the_end_];
        if (checker_[index] == Checker::Thread) return;  // the thread has come this far
        if (checker_[index] == Checker::None && !left_out(index) && !source_.was_checked(index)) break;
      }
      checker_[index] = Checker::WriterBefore;
    }
    changed_.notify_all();  // the thread may be waiting for a room to check it in
    check_spare(index);
  }
}

void AheadCheck::require_before(size_t index) {
  // Every entry has been written: rather than wait for the thread, check what it has not begun.
  if (index == SIZE_MAX) check_from_the_end();
  {
    const std::lock_guard lock(mutex_);
    if (index < limit_.load()) limit_.store(index);
    stop_ = true;
    pieces_.clear();
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (std::exception_ptr failure = failure_before(index)) std::rethrow_exception(failure);
}

void AheadCheck::require_all() { require_before(SIZE_MAX); }

void Writer::require_idle() const {
  if (finished_) throw_zip("archive is already finished");
  if (open_) throw_zip("an entry is still being written");
}

void Writer::flush_pending() {
  if (pending_.source == nullptr) return;
  const PendingCopy run = std::exchange(pending_, PendingCopy{});
  sink_.copy_from(*run.source, run.begin, run.end - run.begin);
}

void Writer::ready_to_write() {
  require_idle();
  flush_pending();
}

void Writer::claim_name(const std::string& name) {
  if (name.size() > 0xffff) throw_zip("entry name is too long");
  if (!is_valid_utf8(name)) throw_zip("entry name is not valid UTF-8");
  if (!names_.insert(name).second) throw_zip("duplicate entry name " + name);
}

void Writer::add_file(std::string_view name, std::string_view content, Method method) {
  add_file(name, content, method, DosDateTime{}, new_content_level());
}

void Writer::add_file(std::string_view name, std::string_view content, Method method, DosDateTime modified,
                      int level) {
  if (content.size() > zip64_marker32) throw_too_large();
  if (method != Method::Deflate) {
    begin_entry(name, method, unix_file_attrs, modified, level);
    write(content);
    end_file();
    return;
  }
  ready_to_write();
  if (!whole_deflater_) whole_deflater_ = std::make_unique<WholeDeflater>();
  put_deflated(name, modified, content.size(), crc32(0, content), whole_deflater_->deflate(content, level));
}

void Writer::add_deflated(std::string_view name, uint64_t content_size, uint32_t crc, std::string_view packed) {
  if (content_size > zip64_marker32) throw_too_large();
  ready_to_write();
  put_deflated(name, DosDateTime{}, content_size, crc, packed);
}

void Writer::put_deflated(std::string_view name, DosDateTime modified, uint64_t content_size, uint32_t crc,
                          std::string_view packed) {
  if (packed.size() > zip64_marker32) throw_too_large();
  Entry e = new_entry(name, Method::Deflate, unix_file_attrs, modified);
  e.crc32 = crc;
  e.compressed_size = packed.size();
  e.uncompressed_size = content_size;
  put_entry(e, [&] { sink_.write(packed); });
}

void Writer::add_directory(std::string_view name) {
  std::string dir(name);
  if (!dir.ends_with('/')) dir += '/';
  begin_entry(dir, Method::Stored, unix_directory_attrs);
  end_file();
}

void Writer::begin_file(std::string_view name, Method method) {
  begin_entry(name, method, unix_file_attrs, DosDateTime{}, new_content_level());
}

void Writer::begin_file(std::string_view name, Method method, DosDateTime modified, int level) {
  begin_entry(name, method, unix_file_attrs, modified, level);
}

// Policy for entries whose sizes are unknown when their header is written: the local header
// is written with zero CRC and sizes and patched once the data is done, never followed by a
// data descriptor. Every new entry then looks the same whether it was given whole or in
// chunks, and stored entries stay readable by streaming readers (Java's ZipInputStream,
// for one, refuses a stored entry with a descriptor). The price is a seekable target, which
// all our sinks are.
void Writer::begin_entry(std::string_view name, Method method, uint32_t external_attrs, DosDateTime modified,
                         int level) {
  ready_to_write();
  auto open = std::make_unique<Open>();
  open->entry = new_entry(name, method, external_attrs, modified);
  write_local_header(open->entry);  // CRC and sizes still zero, patched by end_file
  if (method == Method::Deflate) {
    if (!deflater_) deflater_ = std::make_unique<Deflater>(level);
    deflater_->reset(level);
  }
  open_ = std::move(open);
}

Entry Writer::new_entry(std::string_view name, Method method, uint32_t external_attrs, DosDateTime modified) {
  Entry e;
  e.name = name;
  claim_name(e.name);
  e.version_made_by = made_by_unix;
  e.version_needed = version_default;
  e.flags = is_ascii(e.name) ? 0 : flag_utf8;
  e.method = static_cast<uint16_t>(method);
  e.mod_time = modified.time;
  e.mod_date = modified.date;
  e.external_attrs = external_attrs;
  e.local_header_offset = sink_.position();
  return e;
}

void Writer::write_local_header(const Entry& e) {
  std::string header;
  WriteBuf(header)
      .u32(local_header_signature)
      .u16(e.version_needed)
      .u16(e.flags)
      .u16(e.method)
      .u16(e.mod_time)
      .u16(e.mod_date)
      .u32(e.crc32)
      .u32(static_cast<uint32_t>(e.compressed_size))
      .u32(static_cast<uint32_t>(e.uncompressed_size))
      .u16(static_cast<uint16_t>(e.name.size()))
      .u16(0)  // extra length
      .bytes(e.name);
  sink_.write(header);
}

void Writer::write(std::string_view chunk) {
  if (!open_) throw_zip("no entry is being written");
  Entry& e = open_->entry;
  if (chunk.size() > zip64_marker32 - e.uncompressed_size) throw_too_large();
  e.uncompressed_size += chunk.size();
  open_->crc = crc32(open_->crc, chunk);
  auto emit = [&](std::string_view piece) {
    if (piece.size() > zip64_marker32 - e.compressed_size) throw_too_large();
    e.compressed_size += piece.size();
    sink_.write(piece);
  };
  if (e.method == static_cast<uint16_t>(Method::Deflate)) {
    deflater_->write(chunk, emit);
  } else {
    emit(chunk);
  }
}

void Writer::end_file() {
  if (!open_) throw_zip("no entry is being written");
  Entry& e = open_->entry;
  if (e.method == static_cast<uint16_t>(Method::Deflate)) {
    deflater_->finish([&](std::string_view piece) {
      if (piece.size() > zip64_marker32 - e.compressed_size) throw_too_large();
      e.compressed_size += piece.size();
      sink_.write(piece);
    });
  }
  e.crc32 = open_->crc;
  e.stored_compressed_size = static_cast<uint32_t>(e.compressed_size);
  e.stored_uncompressed_size = static_cast<uint32_t>(e.uncompressed_size);
  std::string fields;
  WriteBuf(fields).u32(e.crc32).u32(e.stored_compressed_size).u32(e.stored_uncompressed_size);
  sink_.patch(e.local_header_offset + crc_field_offset, fields);
  relocate(e, e.local_header_offset);
  append_central(e);
  open_.reset();
}

void Writer::copy_raw(const Archive& source, size_t index) {
  require_idle();
  const LocalRecord record = source.local_record(index);
  Entry e = source.entry(index);
  claim_name(e.name);
  relocate(e, position());
  // A record that starts where the pending run ends joins it; any other starts a new run.
  if (pending_.source != &source || pending_.end != record.header_offset) {
    flush_pending();
    pending_ = {&source, record.header_offset, record.header_offset};
  }
  pending_.end = record.record_end;
  append_central(e);
}

Entry Writer::reheadered_entry(const Archive& source, size_t index, LocalRecord& record) {
  ready_to_write();
  const Entry& from = source.entry(index);
  record = source.local_record(index);
  if (from.compressed_size >= zip64_marker32 || from.uncompressed_size >= zip64_marker32) throw_too_large();
  Entry e = new_entry(from.name, static_cast<Method>(from.method),
                      from.is_dir() ? unix_directory_attrs : unix_file_attrs);
  e.crc32 = from.crc32;
  e.compressed_size = from.compressed_size;
  e.uncompressed_size = from.uncompressed_size;
  return e;
}

void Writer::copy_reheadered(const Archive& source, size_t index) {
  // An entry this archive has already read whole and checked is not inflated again.
  if (source.was_checked(index)) {
    copy_read_reheadered(source, index);
    return;
  }
  LocalRecord record;
  Entry e = reheadered_entry(source, index, record);
  if (!scratch_) scratch_ = take_scratch();
  put_entry(e, [&] {
    source.read_stored_checked(index, [&](std::string_view chunk) { sink_.write(chunk); }, scratch_.get());
  });
}

void Writer::copy_read_reheadered(const Archive& source, size_t index) {
  LocalRecord record;
  Entry e = reheadered_entry(source, index, record);
  put_entry(e, [&] { sink_.copy_from(source, record.data_offset, record.data_end - record.data_offset); });
}

void Writer::copy_checked_ahead(const Archive& source, size_t index, AheadCheck& check) {
  switch (check.share(index)) {
    case AheadCheck::Share::Check:
      copy_reheadered(source, index);
      return;
    case AheadCheck::Share::Copy:
      copy_read_reheadered(source, index);
      return;
    case AheadCheck::Share::Take:
      break;
  }
  LocalRecord record;
  Entry e = reheadered_entry(source, index, record);
  put_entry(e, [&] {
    uint64_t written = 0;
    check.take(index, [&](std::string_view bytes) {
      written += bytes.size();
      sink_.write(bytes);
    });
    if (written != e.compressed_size) throw_zip("entry " + e.name + " was handed over incomplete");
  });
}

void Writer::put_entry(Entry& e, const std::function<void()>& write_data) {
  e.stored_compressed_size = static_cast<uint32_t>(e.compressed_size);
  e.stored_uncompressed_size = static_cast<uint32_t>(e.uncompressed_size);
  write_local_header(e);
  write_data();
  relocate(e, e.local_header_offset);
  append_central(e);
}

void Writer::append_central(const Entry& e) {
  WriteBuf(central_)
      .u32(central_header_signature)
      .u16(e.version_made_by)
      .u16(e.version_needed)
      .u16(e.flags)
      .u16(e.method)
      .u16(e.mod_time)
      .u16(e.mod_date)
      .u32(e.crc32)
      .u32(e.stored_compressed_size)
      .u32(e.stored_uncompressed_size)
      .u16(static_cast<uint16_t>(e.name.size()))
      .u16(static_cast<uint16_t>(e.extra.size()))
      .u16(static_cast<uint16_t>(e.comment.size()))
      .u16(e.disk_number_start)
      .u16(e.internal_attrs)
      .u32(e.external_attrs)
      .u32(e.stored_local_header_offset)
      .bytes(e.name)
      .bytes(e.extra)
      .bytes(e.comment);
  ++count_;
}

void Writer::finish() {
  ready_to_write();
  uint64_t directory_offset = sink_.position();
  uint64_t directory_size = central_.size();
  sink_.write(central_);
  std::string tail;
  WriteBuf out(tail);
  // ZIP64 end records only when a count, size or offset does not fit the classic record.
  if (count_ >= zip64_marker16 || directory_size >= zip64_marker32 || directory_offset >= zip64_marker32) {
    uint64_t record_offset = directory_offset + directory_size;
    out.u32(zip64_end_signature)
        .u64(zip64_end_length - 12)  // size of the rest of this record
        .u16((host_unix << 8) | version_zip64)
        .u16(version_zip64)
        .u32(0)  // this disk
        .u32(0)  // disk with the central directory
        .u64(count_)
        .u64(count_)
        .u64(directory_size)
        .u64(directory_offset);
    out.u32(zip64_locator_signature)
        .u32(0)  // disk with the ZIP64 end record
        .u64(record_offset)
        .u32(1);  // total disks
  }
  out.u32(end_signature)
      .u16(0)  // this disk
      .u16(0)  // disk with the central directory
      .u16(static_cast<uint16_t>(std::min<uint64_t>(count_, zip64_marker16)))
      .u16(static_cast<uint16_t>(std::min<uint64_t>(count_, zip64_marker16)))
      .u32(static_cast<uint32_t>(std::min<uint64_t>(directory_size, zip64_marker32)))
      .u32(static_cast<uint32_t>(std::min<uint64_t>(directory_offset, zip64_marker32)))
      .u16(0);  // comment length
  sink_.write(tail);
  central_.clear();
  finished_ = true;
}

}  // namespace velmora::zip
