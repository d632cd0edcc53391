// file_source.cpp - caller files stored whole in a package: checked before anything is written, then streamed into it in chunks.
#include "package/file_source.h"

#include <unistd.h>

#include <cerrno>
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
    const zip::OpenedFile file = zip::open_regular_file(path);
    fd_ = file.fd;
    size_ = file.size;
  }
  ~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  int fd() const { return fd_; }
  uint64_t size() const { return size_; }

 private:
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
      throw_os(errno, path);
    }
    if (got == 0) return;
    consume(std::string_view(buffer.data(), static_cast<size_t>(got)));
  }
}

uint64_t check_readable_file(const std::string& path) { return ReadOnlyFile(path).size(); }

}  // namespace velmora::package
