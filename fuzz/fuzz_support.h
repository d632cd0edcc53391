// fuzz_support.h - checks shared by the fuzz targets: aborting on a broken invariant, splitting an input into sections, reading XML to its end.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "xml/reader.h"

namespace velmora::fuzz {

/// Stops the run with a crash that libFuzzer (and the replay) reports,
/// naming the check that failed (the builtins, which GCC and Clang share,
/// give the caller's place; clang 14 has no std::source_location).
inline void check(bool condition, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (!condition) {
    std::fprintf(stderr, "check failed at %s:%d\n", file, line);
    std::abort();
  }
}

/// The input cut at every NUL byte: a target that reads several texts takes
/// them from one input this way (none of the texts holds a NUL of its own).
inline std::vector<std::string_view> sections(std::string_view input) {
  std::vector<std::string_view> parts;
  for (size_t begin = 0;;) {
    const size_t nul = input.find('\0', begin);
    parts.push_back(input.substr(begin, nul == std::string_view::npos ? nul : nul - begin));
    if (nul == std::string_view::npos) return parts;
    begin = nul + 1;
  }
}

/// True when our tokenizer reads `xml` to its end: every tag closed by its
/// own name and nothing it cannot cut into events.
inline bool reads_to_end(std::string_view xml) {
  xml::Reader reader(xml);
  try {
    while (reader.next().kind != xml::EventKind::Eof) {
    }
    return true;
  } catch (const VelmoraError&) {
    return false;
  }
}

/// Runs `step`; a VelmoraError is an answer (false), anything else thrown
/// escapes and crashes the run.
template <class Step>
bool succeeds(Step&& step) {
  try {
    step();
    return true;
  } catch (const VelmoraError&) {
    return false;
  }
}

/// The blank-separated words of `text` (a seed's lists of names and ids).
inline std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find(' ', begin);
    if (end == std::string_view::npos) end = text.size();
    if (end > begin) out.emplace_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return out;
}

}  // namespace velmora::fuzz
