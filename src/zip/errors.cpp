// errors.cpp - texts of the ZIP layer's failures.
#include "zip/errors.h"

#include <string>

#include "error.h"

namespace velmora::zip {

void throw_invalid_archive(std::string_view reason) {
  // The view is copied into a std::string so that operator+ can join it to the prefix.
  throw_zip("invalid Zip archive: " + std::string(reason));
}

void throw_unsupported_archive(std::string_view reason) {
  throw_zip("unsupported Zip archive: " + std::string(reason));
}

void throw_file_not_found(std::string_view name) {
  // The name goes apart from the text, so that throw_about_part attaches it as the part the error
  // is about.
  throw_about_part(ErrorKind::Zip, "specified file not found in archive", name);
}

}  // namespace velmora::zip
