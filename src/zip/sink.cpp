// sink.cpp - memory, file and atomically replaced file targets for archives.
#include "zip/sink.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "error.h"
#include "zip/errors.h"
#include "zip/file_path.h"
#include "zip/reader.h"

namespace velmora::zip {
namespace {

constexpr size_t buffer_capacity = 256 * 1024;
constexpr size_t copy_chunk = size_t{1} << 30;
constexpr uint64_t copy_alignment = 64 * 1024;
constexpr size_t copy_buffer_size = size_t{2} << 20;
constexpr size_t max_temp_base = 200;
constexpr int max_link_hops = 40;
constexpr int max_temp_attempts = 100;

void write_all(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_os(errno, path);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void pwrite_all(int fd, std::string_view bytes, uint64_t offset, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_os(errno, path);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    offset += static_cast<uint64_t>(n);
  }
}

/// Copies `length` bytes at `offset` of the file behind `source` to `fd` through this thread's
/// copy buffer; returns `length`. Read failures are the source's, write failures about `path`.
uint64_t copy_through_buffer(const Archive& source, uint64_t offset, uint64_t length, int fd,
                             const std::string& path) {
  thread_local std::unique_ptr<char[]> buffer;
  if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(copy_buffer_size);
  const uint64_t total = length;
  while (length > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length, copy_buffer_size));
    source.read_at(offset, std::span<char>(buffer.get(), want));  // a short read: the input shrank
    write_all(fd, std::string_view(buffer.get(), want), path);
    offset += want;
    length -= want;
  }
  return total;
}

}  // namespace

Sink::~Sink() = default;

void Sink::copy_from(const Archive& source, uint64_t offset, uint64_t length) {
  source.read_raw(offset, length, [this](std::string_view piece) { write(piece); });
}

void MemorySink::write(std::string_view bytes) { data_.append(bytes); }

void MemorySink::patch(uint64_t offset, std::string_view bytes) {
  data_.replace(static_cast<size_t>(offset), bytes.size(), bytes);
}

std::string MemorySink::take() { return std::exchange(data_, {}); }

namespace {

/// An existing output is replaced only where the caller could truncate and write it.
/// The write permission the system grants is checked (access), and a file without any
/// write bit is refused as well: it is write-protected on purpose, and the permission
/// check alone would let a privileged caller (root) replace it. Throws
/// "Permission denied (os error 13)" about `shown`.
void check_replaceable(const std::string& target, const struct stat& existing, const std::string& shown) {
  const bool write_protected = (existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  if (write_protected || ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    // access() can fail for other reasons (ETXTBSY, EROFS); those are reported as they are.
    throw_os(write_protected ? EACCES : errno, shown);
  }
}

int create_file(const std::string& path) {
  check_file_path(path);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw_os(errno, path);
  return fd;
}

/// The file that a symbolic link at `target` names, link after link (`target` itself when
/// it is no link). Links that go round in a circle fail with ELOOP, as a truncating open
/// would: renaming onto the last of them would replace a link with a file.
std::string follow_links(std::string target) {
  for (int hops = 0; hops <= max_link_hops; ++hops) {
    std::error_code error;
    const std::filesystem::path link(target);
    if (!std::filesystem::is_symlink(link, error)) return target;
    const std::filesystem::path next = std::filesystem::read_symlink(link, error);
    if (error) throw_os(error.value());
    target = (next.is_absolute() ? next : link.parent_path() / next).string();
  }
  throw_os(ELOOP);
}

// The temporary file's name after `prefix`: the process id, a number no other
// call in this process gets (threads write outputs side by side in one folder)
// and a random part against other processes naming files the same way. The
// file is created with O_EXCL, so a name taken all the same is never reused.
std::string temp_suffix() {
  static std::atomic<uint64_t> calls{0};
  uint32_t random = 0;
  if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    random = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, "%x-%llx-%08x", static_cast<unsigned>(::getpid()),
                static_cast<unsigned long long>(calls.fetch_add(1, std::memory_order_relaxed)), random);
  return suffix;
}

/// Creates a new file named `prefix` + a fresh suffix (0666 before the umask), sets
/// `name` to it and returns its descriptor. Failure -> Io about `shown`.
int open_temp(const std::string& prefix, const std::string& shown, std::string& name) {
  for (int attempt = 1;; ++attempt) {
    name = prefix + temp_suffix();
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST || attempt == max_temp_attempts) throw_os(errno, shown);
  }
}

/// The permission bits the system gave the new file `fd` (0666 under the umask: what
/// a new output gets), after which the file is made private (0600) while it is
/// written. Reading the umask itself would mean setting it, for the whole process.
mode_t private_default_mode(int fd, const std::string& name, const std::string& shown) {
  struct stat created {};
  if (::fstat(fd, &created) != 0 || ::fchmod(fd, 0600) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(name.c_str());
    throw_os(error, shown);
  }
  return created.st_mode & 07777;
}

/// fsync, retried when a signal interrupts it: 0, or the errno of its failure.
int fsync_error(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

/// fsync_error, a failure (EIO: the disk did not take the data) -> Io about `shown`.
void sync_file(int fd, const std::string& shown) {
  if (const int error = fsync_error(fd); error != 0) throw_os(error, shown);
}

/// Syncs the directory holding `target`, so that a rename into it is on the disk. A file
/// system that cannot sync a directory (EINVAL, ENOTSUP: some network and FUSE mounts)
/// has nothing more to offer and is left as it is; any other failure -> Io about `shown`.
void sync_directory_of(const std::string& target, const std::string& shown) {
  const size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw_os(errno, shown);
  const int error = fsync_error(fd);
  ::close(fd);
  if (error != 0 && error != EINVAL && error != ENOTSUP) throw_os(error, shown);
}

}  // namespace

FileSink::FileSink(const std::string& path) : FileSink(create_file(path), path) {}

FileSink::FileSink(int fd, std::string path) : fd_(fd), path_(std::move(path)) { buffer_.reserve(buffer_capacity); }

FileSink::~FileSink() {
  if (fd_ >= 0) ::close(fd_);
}

void FileSink::flush() {
  write_all(fd_, buffer_, path_);
  flushed_ += buffer_.size();
  buffer_.clear();
}

void FileSink::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > buffer_capacity) {
    flush();
    if (bytes.size() >= buffer_capacity) {
      write_all(fd_, bytes, path_);
      flushed_ += bytes.size();
      return;
    }
  }
  buffer_.append(bytes);
}

void FileSink::patch(uint64_t offset, std::string_view bytes) {
  // A header written moments ago is usually still in the buffer.
  if (offset >= flushed_) {
    buffer_.replace(static_cast<size_t>(offset - flushed_), bytes.size(), bytes);
    return;
  }
  flush();
  pwrite_all(fd_, bytes, offset, path_);
}

void FileSink::copy_from(const Archive& source, uint64_t offset, uint64_t length) {
  if (source.fd() < 0 || source.buffered()) {  // in memory already: one write into the buffer
    Sink::copy_from(source, offset, length);
    return;
  }
  if (offset > source.byte_size() || length > source.byte_size() - offset) {
    throw_invalid_archive("entry data lies outside the archive");
  }
  flush();
  // The kernel copies page cache to page cache quickly only where the bytes keep their place
  // within the cache's large pages (source and target offsets the same modulo 64 KiB);
  // elsewhere it goes page by page, and reading into a buffer and writing that costs less.
  if ((offset - flushed_) % copy_alignment != 0) {
    flushed_ += copy_through_buffer(source, offset, length, fd_, path_);
    return;
  }
  auto in_offset = static_cast<off_t>(offset);
  while (length > 0) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(length, copy_chunk));
    ssize_t n = ::copy_file_range(source.fd(), &in_offset, fd_, nullptr, want, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
      // Not possible between these two files (file systems, kernel): copy the rest by hand.
      flushed_ += copy_through_buffer(source, static_cast<uint64_t>(in_offset), length, fd_, path_);
      return;
    }
    if (n < 0) throw_os(errno, path_);
    if (n == 0) source.read_failed(0);  // the input shrank after it was opened
    length -= static_cast<uint64_t>(n);
    flushed_ += static_cast<uint64_t>(n);
  }
}

void FileSink::close() {
  flush();
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) throw_os(errno, path_);
}

AtomicFileSink::Temp AtomicFileSink::create_temp(const std::string& path) {
  check_file_path(path);
  // A symbolic link at `path` is followed, link after link, to the file it names: that
  // file gets the new content and the link stays as it is.
  std::string target = about_path(path, [&] { return follow_links(path); });
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    // Only a regular file is replaced. Renaming over a FIFO, device or socket would remove
    // it, and writing into one cannot be undone when the write fails half-way (opening a
    // FIFO without a reader would also wait forever): refused at once, before anything is
    // created. A directory is refused the same way rather than after all the work.
    if (!S_ISREG(existing.st_mode)) throw_not_regular_file(path, existing.st_mode);
    check_replaceable(target, existing, path);
  }
  size_t slash = target.rfind('/');
  std::string directory = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  // The temporary name is "." + base + ".tmp-" + the suffix of temp_suffix; base is
  // shortened so that the whole stays within the system's name limit whatever the target's length.
  std::string base = (slash == std::string::npos ? target : target.substr(slash + 1)).substr(0, max_temp_base);
  std::string temp;
  const int fd = open_temp(directory + "." + base + ".tmp-", path, temp);
  const mode_t default_mode = private_default_mode(fd, temp, path);
  return Temp{std::move(target), std::move(temp), fd, default_mode};
}

AtomicFileSink::AtomicFileSink(const std::string& path) : AtomicFileSink(path, create_temp(path)) {}

AtomicFileSink::AtomicFileSink(const std::string& path, Temp temp)
    : FileSink(temp.fd, path),
      target_(std::move(temp.target)),
      temp_path_(std::move(temp.path)),
      default_mode_(temp.default_mode) {}

AtomicFileSink::~AtomicFileSink() {
  if (!committed_) ::unlink(temp_path_.c_str());
}

void AtomicFileSink::commit(std::optional<mode_t> mode) {
  struct stat existing {};
  const bool replacing = ::stat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  if (!mode) {
    // Content replaced, not the file: an existing file keeps its permission bits, as
    // it would if it were truncated and written; a new one gets 0666 under the umask.
    if (replacing) {
      mode = existing.st_mode & 07777;
    } else {
      mode = default_mode_;
    }
  }
  flush();
  if (::fchmod(fd(), *mode) != 0) throw_os(errno, path());
  // The content reaches the disk before the name moves onto it when the name already stands
  // on a file (the caller's deck, an edit in place): a power loss after the rename must find
  // the old file or the new one whole, never an empty one. A new output is not synced:
  // a crash can only leave it missing or short, as if the call had not finished, and no
  // earlier content is lost. That is the line ext4 draws for programs that do not sync
  // (auto_da_alloc flushes the data of a file renamed over another, not of one renamed to
  // a new name), and the sync waits for the disk, which batches of new outputs need not do.
  if (replacing) sync_file(fd(), path());
  close();
  if (::rename(temp_path_.c_str(), target_.c_str()) != 0) throw_os(errno, path());
  committed_ = true;
  // The rename itself lives in the directory: synced, it survives a power loss as well.
  if (replacing) sync_directory_of(target_, path());
}

}  // namespace velmora::zip
