// file_source.h - caller files stored whole in a package: checked before anything is written, then streamed into it in chunks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velmora::package {

/// Passes the bytes of the file at `path` to `consume` in order, in chunks
/// of at most 1 MiB, so a file of any size costs only one chunk of memory.
/// Throws Io about the path when the file cannot be opened, is not a
/// regular file (zip::open_regular_file) or cannot be read; `consume`'s
/// errors pass through.
void for_each_file_chunk(const std::string& path, const std::function<void(std::string_view chunk)>& consume);

/// Opens the file at `path` for reading and closes it again, failing as
/// for_each_file_chunk would at the start: the check an operation makes
/// before it writes anything, for a file it streams only while writing.
/// Returns the file's size.
uint64_t check_readable_file(const std::string& path);

}  // namespace velmora::package
