// error.h - the one failure type of the core library.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmora {

/// The five kinds of failure, in the order of their internal numbering.
enum class ErrorKind { Io, Zip, Xml, XmlTextDecode, InvalidInput };

/// A core failure. Core routines throw it; the module frame is the only
/// place that catches it and turns it into a Python exception.
/// `detail` is the text after the kind's prefix; `what()` is the display form
/// ("io error: {detail}", "zip error: {detail}", ...). The display text never
/// names the file or the part the failure is about: those travel beside it,
/// in `path` (a file on disk: the input, the output or a media file) and
/// `part` (an entry of the package), each absent when unknown.
class VelmoraError : public std::exception {
 public:
  VelmoraError(ErrorKind kind, std::string detail);

  ErrorKind kind() const noexcept { return kind_; }
  const std::string& detail() const noexcept { return detail_; }
  const char* what() const noexcept override { return display_.c_str(); }

  const std::optional<std::string>& path() const noexcept { return path_; }
  const std::optional<std::string>& part() const noexcept { return part_; }

  /// Records the file concerned, unless a more precise one is known already.
  VelmoraError& about_path(std::string_view path);
  /// Records the package entry concerned, unless a more precise one is known already.
  VelmoraError& about_part(std::string_view part);

 private:
  ErrorKind kind_;
  std::string detail_;
  std::string display_;
  std::optional<std::string> path_;
  std::optional<std::string> part_;
};

/// The display prefix of a kind, "io error: " and so on.
std::string_view error_prefix(ErrorKind kind) noexcept;

[[noreturn]] void throw_io(std::string detail);
/// An operating-system failure: the detail is strerror(errnum), as the
/// system words it (for example "No such file or directory (os error 2)").
[[noreturn]] void throw_os(int errnum);
/// throw_os for a failure about the file at `path`, which the error carries
/// as its path (the text stays the system's alone).
[[noreturn]] void throw_os(int errnum, std::string_view path);
[[noreturn]] void throw_zip(std::string detail);
[[noreturn]] void throw_xml(std::string detail);
[[noreturn]] void throw_xml_text_decode(std::string detail);
[[noreturn]] void throw_invalid_input(std::string detail);
/// Throws the failure `kind` with `detail`, carrying `part` (a package entry)
/// or `path` (a file on disk) as what it is about.
[[noreturn]] void throw_about_part(ErrorKind kind, std::string detail, std::string_view part);
[[noreturn]] void throw_about_path(ErrorKind kind, std::string detail, std::string_view path);

/// Runs `work` and returns its result; a VelmoraError escaping it is thrown
/// again carrying `path` as the file it is about (when it names none yet).
template <class Work>
decltype(auto) about_path(std::string_view path, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (VelmoraError& error) {
    error.about_path(path);
    throw;
  }
}

/// Runs `work` and returns its result; a VelmoraError escaping it is thrown
/// again carrying `part` as the package entry it is about (when it names
/// none yet, so the innermost, most precise part wins).
template <class Work>
decltype(auto) about_part(std::string_view part, Work&& work) {
  try {
    return std::forward<Work>(work)();
  } catch (VelmoraError& error) {
    error.about_part(part);
    throw;
  }
}

}  // namespace velmora
