// error.cpp - display forms of VelmoraError.
#include "error.h"

#include <cstring>
#include <utility>

namespace velmora {

std::string_view error_prefix(ErrorKind kind) noexcept {
  switch (kind) {
    case ErrorKind::Io: return "io error: ";
    case ErrorKind::Zip: return "zip error: ";
    case ErrorKind::Xml: return "xml error: ";
    case ErrorKind::XmlTextDecode: return "xml text decode error: ";
    case ErrorKind::InvalidInput: return "invalid input: ";
  }
  return "error: ";
}

VelmoraError::VelmoraError(ErrorKind kind, std::string detail)
    : kind_(kind), detail_(std::move(detail)) {
  display_.reserve(error_prefix(kind_).size() + detail_.size());
  display_ += error_prefix(kind_);
  display_ += detail_;
}

VelmoraError& VelmoraError::about_path(std::string_view path) {
  if (!path_) path_.emplace(path);
  return *this;
}

VelmoraError& VelmoraError::about_part(std::string_view part) {
  if (!part_) part_.emplace(part);
  return *this;
}

void throw_io(std::string detail) { throw VelmoraError(ErrorKind::Io, std::move(detail)); }

namespace {

// strerror_r comes in two forms: the GNU one returns the text (which may or may
// not be in the buffer), the POSIX one fills the buffer and returns a status.
[[maybe_unused]] const char* error_text(const char* text, const char*) { return text; }
[[maybe_unused]] const char* error_text(int status, const char* buffer) {
  return status == 0 ? buffer : "Unknown error";
}

// strerror may hand back a buffer shared by every thread; strerror_r writes
// into the caller's.
std::string os_text(int errnum) {
  char buffer[256] = {};
  std::string text = error_text(strerror_r(errnum, buffer, sizeof buffer), buffer);
  text += " (os error ";
  text += std::to_string(errnum);
  text += ')';
  return text;
}

}  // namespace

void throw_os(int errnum) { throw_io(os_text(errnum)); }

void throw_os(int errnum, std::string_view path) { throw_about_path(ErrorKind::Io, os_text(errnum), path); }

void throw_about_part(ErrorKind kind, std::string detail, std::string_view part) {
  VelmoraError error(kind, std::move(detail));
  error.about_part(part);
  throw error;
}

void throw_about_path(ErrorKind kind, std::string detail, std::string_view path) {
  VelmoraError error(kind, std::move(detail));
  error.about_path(path);
  throw error;
}

void throw_zip(std::string detail) { throw VelmoraError(ErrorKind::Zip, std::move(detail)); }
void throw_xml(std::string detail) { throw VelmoraError(ErrorKind::Xml, std::move(detail)); }
void throw_xml_text_decode(std::string detail) {
  throw VelmoraError(ErrorKind::XmlTextDecode, std::move(detail));
}
void throw_invalid_input(std::string detail) {
  throw VelmoraError(ErrorKind::InvalidInput, std::move(detail));
}

}  // namespace velmora
