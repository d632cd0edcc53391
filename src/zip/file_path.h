// file_path.h - the checks every path passes before it reaches the file system, and opening an input file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora::zip {

/// Throws Io "file name contained an unexpected NUL byte" when `path` holds a
/// NUL byte: the system calls would stop reading the name there and act on a
/// different file than the one named.
void check_file_path(std::string_view path);

/// A file opened read-only; the caller owns `fd`.
struct OpenedFile {
  int fd = -1;
  uint64_t size = 0;
};

/// Opens the regular file at `path` for reading. Anything else is refused
/// before a byte is read, the error carrying the path: a directory with
/// "Is a directory (os error 21)", a FIFO, device or socket with
/// "not a regular file (a FIFO)" and so on, and open failures with
/// "{system text} (os error N)" (all Io). The open does not wait: a
/// FIFO without a writer is refused at once instead of blocking the caller.
OpenedFile open_regular_file(const std::string& path);

/// Throws the refusal open_regular_file gives for a file of type `mode` (the st_mode of a
/// stat) that is not a regular file: "{path}: Is a directory (os error 21)" for a
/// directory, "{path}: not a regular file (a FIFO)" and so on for the rest (Io).
[[noreturn]] void throw_not_regular_file(const std::string& path, unsigned mode);

}  // namespace velmora::zip
