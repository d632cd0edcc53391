// zip_reader_fuzz.cpp - opens the input as an archive, reads every entry, checks each whole and
// streamed alike, raw-copies what can be opened into a new archive and checks the copy against
// records measured apart from the reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "zip/reader.h"
#include "zip/sink.h"
#include "zip/writer.h"
#include "../tests/cpp/zip_record_oracle.h"

using namespace velmora;

namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "zip_reader_fuzz: %s\n", what);
    std::abort();
  }
}

/// The entry's content, or the text of the error reading it.
struct Outcome {
  std::optional<std::string> content;
  std::string error;
  bool operator==(const Outcome&) const = default;
};

Outcome read_entry(const zip::Archive& archive, size_t index) {
  try {
    return {archive.read_all(index), {}};
  } catch (const VelmoraError& e) {
    return {std::nullopt, e.what()};
  }
}

/// The stored bytes read_stored_checked hands over (whole with `scratch`, else streamed), or
/// the text of its error.
Outcome stored_checked(const zip::Archive& archive, size_t index, zip::InflateScratch* scratch) {
  std::string stored;
  try {
    archive.read_stored_checked(index, [&](std::string_view piece) { stored.append(piece); }, scratch);
  } catch (const VelmoraError& e) {
    return {std::nullopt, e.what()};
  }
  return {std::move(stored), {}};
}

/// The entry's whole local record, measured from the bytes apart from the reader under test.
std::string_view local_bytes(std::string_view bytes, const zip::Entry& entry) {
  return testing_support::measure_local_record(bytes, entry).whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<zip::Archive> source;
  try {
    source.emplace(zip::Archive::open_memory(bytes));
  } catch (const VelmoraError&) {
    return 0;
  }

  // Checking an entry whole and streaming it agree: the same stored bytes, or the same error.
  zip::InflateScratch scratch;
  for (size_t i = 0; i < source->size(); ++i) {
    check(stored_checked(*source, i, &scratch) == stored_checked(*source, i, nullptr),
          "the whole check and the streamed check disagree");
  }

  zip::MemorySink sink;
  zip::Writer writer(sink);
  std::vector<size_t> copied;
  std::vector<Outcome> outcomes;
  for (size_t i = 0; i < source->size(); ++i) {
    Outcome outcome = read_entry(*source, i);
    try {
      writer.copy_raw(*source, i);
    } catch (const VelmoraError&) {
      check(!outcome.content, "an entry that reads could not be copied");
      continue;
    }
    copied.push_back(i);
    outcomes.push_back(std::move(outcome));
  }
  writer.finish();
  std::string out = sink.take();

  // The copy starts with the copied local records back to back, exactly as an independent
  // measure finds them in the input, and its central directory follows them.
  std::string expected;
  for (size_t i : copied) expected += local_bytes(bytes, source->entry(i));
  check(std::string_view(out).substr(0, expected.size()) == expected, "local records copied wrong");
  check(std::string_view(out).substr(expected.size(), 4) == (copied.empty() ? "PK\5\6" : "PK\1\2"),
        "local records measured short or long");

  // The copy must open, list the copied entries with the same records, hold the same local
  // bytes, and read each entry to the same content (or the same error).
  std::optional<zip::Archive> copy;
  try {
    copy.emplace(zip::Archive::open_memory(out));
  } catch (const VelmoraError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    check(false, "the raw copy does not open");
  }
  check(copy->size() == copied.size(), "entry count changed");
  for (size_t j = 0; j < copied.size(); ++j) {
    const zip::Entry& a = source->entry(copied[j]);
    const zip::Entry& b = copy->entry(j);
    check(a.name == b.name && a.flags == b.flags && a.method == b.method && a.crc32 == b.crc32 &&
              a.compressed_size == b.compressed_size && a.uncompressed_size == b.uncompressed_size &&
              a.mod_time == b.mod_time && a.mod_date == b.mod_date && a.external_attrs == b.external_attrs &&
              a.comment == b.comment,
          "central record changed");
    check(local_bytes(out, b) == local_bytes(bytes, a), "local record bytes changed");
    check(read_entry(*copy, j) == outcomes[j], "the copy reads differently");
  }
  return 0;
}
