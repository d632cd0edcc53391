// file_source.cpp - caller files stored whole in a package: checked before anything is written, then streamed into it in chunks.
#include "package/file_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "error.h"
#include "zip/file_path.h"

namespace velmora::package {

namespace {

constexpr size_t kChunkSize = size_t{1} << 20;

/// A file opened read-only, closed when it goes out of scope.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path) {
    zip::check_file_path(path);
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw_os(errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(errno);
    if (S_ISDIR(st.st_mode)) fail(EISDIR);
    size_ = static_cast<uint64_t>(st.st_size);
  }
  ~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  int fd() const { return fd_; }
  uint64_t size() const { return size_; }

 private:
  [[noreturn]] void fail(int errnum) {
    ::close(std::exchange(fd_, -1));
    throw_os(errnum);
  }

  int fd_ = -1;
  uint64_t size_ = 0;
};

}  // namespace

void for_each_file_chunk(const std::string& path, const std::function<void(std::string_view chunk)>& consume) {
  const ReadOnlyFile file(path);
  std::vector<char> buffer(kChunkSize);
  for (;;) {
    const ssize_t got = ::read(file.fd(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throw_os(errno);
    }
    if (got == 0) return;
    consume(std::string_view(buffer.data(), static_cast<size_t>(got)));
  }
}

uint64_t check_readable_file(const std::string& path) { return ReadOnlyFile(path).size(); }

}  // namespace velmora::package
