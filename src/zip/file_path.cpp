// file_path.cpp - refusing paths the system calls would read short, and opening input files that are regular files.
#include "zip/file_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "error.h"

namespace velmora::zip {

namespace {

std::string_view file_kind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

[[noreturn]] void close_and_fail(int fd, const std::string& path, mode_t mode, int errnum) {
  ::close(fd);
  if (errnum != 0) throw_os(errnum, path);
  throw_not_regular_file(path, mode);
}

}  // namespace

void throw_not_regular_file(const std::string& path, unsigned mode) {
  if (S_ISDIR(mode)) throw_os(EISDIR, path);
  throw_about_path(ErrorKind::Io, "not a regular file (" + std::string(file_kind(mode)) + ")", path);
}

void check_file_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) throw_io("file name contained an unexpected NUL byte");
}

OpenedFile open_regular_file(const std::string& path) {
  check_file_path(path);
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, forever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw_os(errno, path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) close_and_fail(fd, path, 0, errno);
  if (!S_ISREG(st.st_mode)) close_and_fail(fd, path, st.st_mode, 0);
  // Reads of a regular file do not honour O_NONBLOCK, but clear it all the same.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) close_and_fail(fd, path, 0, errno);
  return OpenedFile{fd, static_cast<uint64_t>(st.st_size)};
}

}  // namespace velmora::zip
