// sink.h - the targets an archive is written to: memory, a file, a file replaced atomically.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::zip {

class Archive;

/// Where an archive is written. Positions count bytes written since the sink was made.
class Sink {
 public:
  virtual ~Sink();
  virtual void write(std::string_view bytes) = 0;
  virtual uint64_t position() const = 0;
  /// Overwrites bytes written earlier at `offset` (offset + size <= position()); the writer
  /// uses it to fill in the sizes and CRC of a streamed entry's local header.
  virtual void patch(uint64_t offset, std::string_view bytes) = 0;
  /// Copies `length` raw bytes at `offset` of `source`. This default reads them in bounded
  /// chunks and writes them; FileSink copies file to file in the kernel where it can.
  virtual void copy_from(const Archive& source, uint64_t offset, uint64_t length);
};

/// Collects the archive in a string.
class MemorySink : public Sink {
 public:
  void write(std::string_view bytes) override;
  uint64_t position() const override { return data_.size(); }
  void patch(uint64_t offset, std::string_view bytes) override;
  /// Reserves room for `capacity` bytes in all, so that writing that much does not reallocate.
  void reserve(size_t capacity) { data_.reserve(capacity); }
  /// Hands over the bytes written so far, leaving the sink empty.
  std::string take();

 private:
  std::string data_;
};

/// Writes to a file through a 256 KiB buffer. Creation and write failures -> Io about the
/// path ("{path}: {system text} (os error N)").
/// Nothing is flushed on destruction: an archive is complete only after close().
class FileSink : public Sink {
 public:
  /// Creates `path`, truncating an existing file (permission bits 0666 before the umask).
  explicit FileSink(const std::string& path);
  ~FileSink() override;
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void write(std::string_view bytes) override;
  uint64_t position() const override { return flushed_ + buffer_.size(); }
  void patch(uint64_t offset, std::string_view bytes) override;
  /// Uses copy_file_range when `source` is a file and the bytes land at the same offset
  /// modulo 64 KiB; otherwise, and where the kernel cannot copy between the two files, reads
  /// them into a 2 MiB buffer (one per thread, kept) and writes them from there.
  void copy_from(const Archive& source, uint64_t offset, uint64_t length) override;
  /// Writes out the buffer and closes the file.
  void close();

 protected:
  /// Takes ownership of an open file descriptor (valid); `path` is the file named in errors.
  FileSink(int fd, std::string path);
  void flush();
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
  uint64_t flushed_ = 0;
  std::string buffer_;
};

/// Writes to a temporary file created (O_EXCL, a name unique to the process, the call and
/// a random part; private, 0600, until committed) in the directory of `path`.
/// commit() flushes, sets the permission bits and renames the file onto `path`. Destroyed
/// without commit() (any failure on the way), it removes the temporary file, so `path`
/// keeps whatever it had. A symbolic link at `path` is followed: the file it names is
/// replaced and the link stays; links that go round in a circle fail (ELOOP). Processes
/// see the old file or the new one whole. When `path` names an existing file, the new
/// content is synced to the disk before the rename and the directory after it, so that a
/// power loss leaves the old file or the new one too; a sync failure (EIO) -> Io about
/// `path`, the temporary file removed and the old file untouched when it comes before the
/// rename (after it, the new file stands under the name, its rename perhaps not on the disk).
/// A new output is not synced (see commit()).
/// Only a regular file is replaced: a FIFO, device or socket at `path` (links followed) is
/// refused at once with Io "{path}: not a regular file (a FIFO)" and so on, a directory
/// with "{path}: Is a directory (os error 21)", before anything is created; a FIFO is
/// never opened, so no reader is waited for. An existing file the caller may not write,
/// or one without any write bit (0444: write-protected, refused even for root), is
/// refused before anything is created, as a truncating open would refuse it:
/// "{path}: Permission denied (os error 13)".
class AtomicFileSink : public FileSink {
 public:
  /// Creation failure -> Io about `path`.
  explicit AtomicFileSink(const std::string& path);
  ~AtomicFileSink() override;

  /// `mode` defaults to the permission bits of the file being replaced, or 0666 with the
  /// process umask applied when there is none.
  void commit(std::optional<mode_t> mode = std::nullopt);

 private:
  struct Temp {
    std::string target;  // the file to replace, links followed
    std::string path;    // the temporary file
    int fd;
    mode_t default_mode = 0;  // the bits a new file gets (0666 under the umask)
  };
  static Temp create_temp(const std::string& path);
  AtomicFileSink(const std::string& path, Temp temp);

  std::string target_;  // the file replaced, links followed
  std::string temp_path_;
  mode_t default_mode_ = 0;
  bool committed_ = false;
};

}  // namespace velmora::zip
