// zip_record_oracle.h - an entry's local record measured from the archive bytes alone, apart from the reader under test.
#pragma once

#include <cstdint>
#include <string_view>

#include "zip/reader.h"

namespace velmora::testing_support {

/// Where an entry's local record lies, as the local header's own fields give it.
struct MeasuredRecord {
  std::string_view header;      ///< fixed part, name and extra field
  std::string_view data;        ///< the stored (still compressed) bytes
  std::string_view descriptor;  ///< the data descriptor, signature included; empty when none
  std::string_view whole;       ///< all three, back to back
};

/// Measures the local record of `entry` in `bytes` with a few little-endian reads of its own:
/// 30 header bytes + name + extra, the central record's compressed size, then for flag bit 3
/// a descriptor of 12 bytes (20 with ZIP64 sizes: a whole ZIP64 field in the local extra, or
/// sizes saturated in the central record) after an optional "PK\7\8". The raw-copy checks compare
/// these slices, so a reader that mis-measures a record cannot agree with itself. A record
/// that does not fit in `bytes` is returned empty.
inline MeasuredRecord measure_local_record(std::string_view bytes, const zip::Entry& entry) {
  auto u16 = [&](uint64_t at) -> uint32_t {
    return static_cast<uint8_t>(bytes[at]) | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
  };
  auto u32 = [&](uint64_t at) { return u16(at) | u16(at + 2) << 16; };
  const uint64_t start = entry.local_header_offset;
  if (start > bytes.size() || bytes.size() - start < 30 || u32(start) != 0x04034b50) return {};
  const uint64_t name_length = u16(start + 26);
  const uint64_t extra_length = u16(start + 28);
  const uint64_t data_start = start + 30 + name_length + extra_length;
  if (data_start > bytes.size() || bytes.size() - data_start < entry.compressed_size) return {};
  const uint64_t data_end = data_start + entry.compressed_size;
  uint64_t end = data_end;
  if (entry.flags & 0x0008) {
    bool zip64 = entry.stored_compressed_size == 0xffffffff || entry.stored_uncompressed_size == 0xffffffff;
    // Extra fields: id, length, data; one whose data runs past the extra field ends the list.
    for (uint64_t at = start + 30 + name_length; at + 4 <= data_start && at + 4 + u16(at + 2) <= data_start;
         at += 4 + u16(at + 2)) {
      zip64 = zip64 || u16(at) == 0x0001;
    }
    const bool signed_descriptor = bytes.size() - data_end >= 4 && u32(data_end) == 0x08074b50;
    end += (signed_descriptor ? 4 : 0) + (zip64 ? 20 : 12);
    if (end > bytes.size()) return {};
  }
  return {bytes.substr(start, data_start - start), bytes.substr(data_start, data_end - data_start),
          bytes.substr(data_end, end - data_end), bytes.substr(start, end - start)};
}

}  // namespace velmora::testing_support
