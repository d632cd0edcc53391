// zip_reader_test.cpp - reading archives: ZIP64, data descriptors, hostile and broken input.
#include <zlib.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "error.h"
#include "work_sharing.h"
#include "zip/reader.h"
#include "zip/sink.h"
#include "zip/writer.h"
#include "zip_record_oracle.h"

namespace velmora::zip {
namespace {

template <typename F>
VelmoraError capture(F&& f) {
  try {
    f();
  } catch (const VelmoraError& e) {
    return e;
  }
  ADD_FAILURE() << "no VelmoraError was thrown";
  return VelmoraError(ErrorKind::InvalidInput, "nothing thrown");
}

// ---------------------------------------------------------------------------------------------
// A hand assembler for archives our writer never produces (ZIP64 records, data descriptors).
// Compression goes through zlib directly, independent of the code under test.

void put16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>(v >> 8);
}
void put32(std::string& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v & 0xffff));
  put16(out, static_cast<uint16_t>(v >> 16));
}
void put64(std::string& out, uint64_t v) {
  put32(out, static_cast<uint32_t>(v & 0xffffffff));
  put32(out, static_cast<uint32_t>(v >> 32));
}

std::string raw_deflate(const std::string& in, int level = 6) {
  z_stream s{};
  deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, in.size()), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

enum class Descriptor { None, Signed, Unsigned };

struct Spec {
  std::string name;
  std::string content;
  bool deflate = false;
  Descriptor descriptor = Descriptor::None;
  bool zip64 = false;  // sizes (and offset) in ZIP64 extra fields, 64-bit descriptor sizes
  bool zip64_offset = true;  // with zip64: the offset too, not only the sizes
  int level = 6;  // zlib's level for a DEFLATE entry (0: stored blocks)
};

/// Builds an archive from `specs`; `zip64_end` adds the ZIP64 end record and locator.
std::string assemble(const std::vector<Spec>& specs, bool zip64_end) {
  std::string out, central;
  for (const Spec& spec : specs) {
    std::string data = spec.deflate ? raw_deflate(spec.content, spec.level) : spec.content;
    uint32_t crc = static_cast<uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(spec.content.data()), static_cast<uInt>(spec.content.size())));
    uint64_t offset = out.size();
    uint16_t flags = spec.descriptor == Descriptor::None ? 0 : 0x0008;
    uint16_t method = spec.deflate ? 8 : 0;
    bool later = spec.descriptor != Descriptor::None;  // CRC and sizes come after the data

    std::string local_extra;
    if (spec.zip64) {
      put16(local_extra, 1);
      put16(local_extra, 16);
      put64(local_extra, later ? 0 : spec.content.size());
      put64(local_extra, later ? 0 : data.size());
    }
    put32(out, 0x04034b50);
    put16(out, spec.zip64 ? 45 : 20);
    put16(out, flags);
    put16(out, method);
    put16(out, 0x6000);  // time
    put16(out, 0x5621);  // date
    put32(out, later ? 0 : crc);
    put32(out, spec.zip64 ? 0xffffffff : later ? 0 : static_cast<uint32_t>(data.size()));
    put32(out, spec.zip64 ? 0xffffffff : later ? 0 : static_cast<uint32_t>(spec.content.size()));
    put16(out, static_cast<uint16_t>(spec.name.size()));
    put16(out, static_cast<uint16_t>(local_extra.size()));
    out += spec.name + local_extra + data;
    if (later) {
      if (spec.descriptor == Descriptor::Signed) put32(out, 0x08074b50);
      put32(out, crc);
      if (spec.zip64) {
        put64(out, data.size());
        put64(out, spec.content.size());
      } else {
        put32(out, static_cast<uint32_t>(data.size()));
        put32(out, static_cast<uint32_t>(spec.content.size()));
      }
    }

    std::string central_extra;
    put16(central_extra, 0x5455);  // an unrelated field first: the ZIP64 one need not lead
    put16(central_extra, 5);
    central_extra += std::string("\x01\x00\x00\x00\x00", 5);
    bool offset64 = spec.zip64 && spec.zip64_offset;
    if (spec.zip64) {
      put16(central_extra, 1);
      put16(central_extra, offset64 ? 24 : 16);
      put64(central_extra, spec.content.size());
      put64(central_extra, data.size());
      if (offset64) put64(central_extra, offset);
    }
    put32(central, 0x02014b50);
    put16(central, 0x031e);
    put16(central, spec.zip64 ? 45 : 20);
    put16(central, flags);
    put16(central, method);
    put16(central, 0x6000);
    put16(central, 0x5621);
    put32(central, crc);
    put32(central, spec.zip64 ? 0xffffffff : static_cast<uint32_t>(data.size()));
    put32(central, spec.zip64 ? 0xffffffff : static_cast<uint32_t>(spec.content.size()));
    put16(central, static_cast<uint16_t>(spec.name.size()));
    put16(central, static_cast<uint16_t>(central_extra.size()));
    put16(central, 0);  // comment length
    put16(central, 0);  // start disk
    put16(central, 0);  // internal attributes
    put32(central, 0100644u << 16);
    put32(central, offset64 ? 0xffffffff : static_cast<uint32_t>(offset));
    central += spec.name + central_extra;
  }
  uint64_t directory_offset = out.size();
  out += central;
  if (zip64_end) {
    uint64_t record_offset = out.size();
    put32(out, 0x06064b50);
    put64(out, 44);
    put16(out, 0x032d);
    put16(out, 45);
    put32(out, 0);
    put32(out, 0);
    put64(out, specs.size());
    put64(out, specs.size());
    put64(out, central.size());
    put64(out, directory_offset);
    put32(out, 0x07064b50);
    put32(out, 0);
    put64(out, record_offset);
    put32(out, 1);
  }
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, zip64_end ? 0xffff : static_cast<uint16_t>(specs.size()));
  put16(out, zip64_end ? 0xffff : static_cast<uint16_t>(specs.size()));
  put32(out, zip64_end ? 0xffffffff : static_cast<uint32_t>(central.size()));
  put32(out, zip64_end ? 0xffffffff : static_cast<uint32_t>(directory_offset));
  put16(out, 0);
  return out;
}

/// The local record of an entry (header, data, descriptor) as raw bytes, measured apart from
/// the reader under test.
std::string_view local_slice(std::string_view bytes, const Archive& archive, size_t index) {
  return testing_support::measure_local_record(bytes, archive.entry(index)).whole;
}

/// Raw-copies every entry of `source` behind a new first entry and checks the copies: same
/// local record bytes, same central fields apart from the offset, same content.
void expect_raw_copy_faithful(const std::string& source_bytes) {
  Archive source = Archive::open_memory(source_bytes);
  MemorySink sink;
  Writer writer(sink);
  writer.add_file("first", "moves every offset", Method::Stored);
  for (size_t i = 0; i < source.size(); ++i) writer.copy_raw(source, i);
  writer.finish();
  std::string out = sink.take();
  Archive copy = Archive::open_memory(out);
  ASSERT_EQ(copy.size(), source.size() + 1);
  uint64_t shift = copy.entry(1).local_header_offset - source.entry(0).local_header_offset;
  for (size_t i = 0; i < source.size(); ++i) {
    const Entry& a = source.entry(i);
    const Entry& b = copy.entry(i + 1);
    EXPECT_EQ(local_slice(out, copy, i + 1), local_slice(source_bytes, source, i));
    EXPECT_EQ(b.local_header_offset - a.local_header_offset, shift);
    EXPECT_EQ(b.stored_local_header_offset, a.stored_local_header_offset == 0xffffffff ? 0xffffffff
                                                                                         : b.local_header_offset);
    EXPECT_EQ(b.extra.size(), a.extra.size());
    EXPECT_EQ(b.flags, a.flags);
    EXPECT_EQ(b.crc32, a.crc32);
    EXPECT_EQ(copy.read_all(i + 1), source.read_all(i));
  }
}

TEST(Zip64Test, SizesAndOffsetsComeFromTheExtraFieldAndEndRecord) {
  std::string content(5000, 'z');
  std::string bytes = assemble({{"a.xml", content, true, Descriptor::None, true},
                                {"b.bin", "stored bytes", false, Descriptor::None, true},
                                {"c.txt", "plain", false, Descriptor::None, false}},
                               true);
  Archive archive = Archive::open_memory(bytes);
  ASSERT_EQ(archive.size(), 3u);
  const Entry& a = archive.entry(0);
  EXPECT_EQ(a.stored_uncompressed_size, 0xffffffffu);
  EXPECT_EQ(a.uncompressed_size, content.size());
  EXPECT_EQ(a.compressed_size, raw_deflate(content).size());
  EXPECT_EQ(a.local_header_offset, 0u);
  EXPECT_GT(archive.entry(1).local_header_offset, 0u);
  EXPECT_EQ(archive.read_all(0), content);
  EXPECT_EQ(archive.read_all(1), "stored bytes");
  EXPECT_EQ(archive.read_all(2), "plain");
  // Copies keep their offsets in the ZIP64 field where the source had them there.
  expect_raw_copy_faithful(bytes);
}

TEST(Zip64Test, ExtraFieldMissingAValueIsInvalid) {
  std::string bytes = assemble({{"a.xml", "x", false, Descriptor::None, true}}, false);
  size_t central = bytes.find(std::string("PK\x01\x02", 4));
  bytes[central + 46 + 5 + 9 + 2] = 16;  // ZIP64 field length 24 -> 16: the offset is missing
  VelmoraError e = capture([&] { Archive::open_memory(bytes); });
  EXPECT_EQ(e.detail(), "invalid Zip archive: ZIP64 extra field is too short");
}

// A sink that starts 5 GiB into a sparse file, so entries land beyond 32-bit offsets.
class FarSink : public Sink {
 public:
  FarSink(int fd, uint64_t start) : fd_(fd), position_(start) {}
  void write(std::string_view bytes) override {
    ASSERT_EQ(::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(position_)),
              static_cast<ssize_t>(bytes.size()));
    position_ += bytes.size();
  }
  uint64_t position() const override { return position_; }
  void patch(uint64_t offset, std::string_view bytes) override {
    ASSERT_EQ(::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
  }

 private:
  int fd_;
  uint64_t position_;
};

// Offsets that no longer fit 32 bits move into the ZIP64 extra field: appended as a new field
// (after any other extra fields), inserted after the sizes of an existing ZIP64 field, or
// rewritten where the source already kept its offset there.
TEST(Zip64Test, OffsetsBeyond4GiBGoToZip64Fields) {
  std::string source_bytes = assemble({{"plain.xml", "<a/>", true, Descriptor::None, false},
                                       {"sizes64.xml", "<b/>", true, Descriptor::None, true, false},
                                       {"all64.xml", "<c/>", false, Descriptor::None, true, true}},
                                      false);
  Archive source = Archive::open_memory(source_bytes);
  std::string path = (std::filesystem::temp_directory_path() / ("velmora-far-" + std::to_string(::getpid()))).string();
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const uint64_t start = uint64_t{5} << 30;
  {
    FarSink sink(fd, start);
    Writer writer(sink);
    writer.add_file("new.xml", "<far/>", Method::Deflate);
    for (size_t i = 0; i < source.size(); ++i) writer.copy_raw(source, i);
    writer.finish();
  }
  ::close(fd);
  Archive far = Archive::open_file(path);
  ::unlink(path.c_str());

  ASSERT_EQ(far.size(), 4u);
  EXPECT_EQ(far.entry(0).local_header_offset, start);
  EXPECT_EQ(far.entry(0).version_needed, 45);
  EXPECT_EQ(far.read_all(0), "<far/>");
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(far.entry(i).stored_local_header_offset, 0xffffffffu);
  std::string offset_bytes;
  put64(offset_bytes, far.entry(1).local_header_offset);
  EXPECT_EQ(far.entry(1).extra, source.entry(0).extra + std::string("\x01\x00\x08\x00", 4) + offset_bytes);
  EXPECT_EQ(far.entry(2).extra.size(), source.entry(1).extra.size() + 8);
  EXPECT_EQ(far.entry(3).extra.size(), source.entry(2).extra.size());
  for (size_t i = 0; i < source.size(); ++i) {
    EXPECT_GT(far.entry(i + 1).local_header_offset, start);
    EXPECT_EQ(far.entry(i + 1).uncompressed_size, source.entry(i).uncompressed_size);
    EXPECT_EQ(far.read_all(i + 1), source.read_all(i));
  }
}

struct DescriptorCase {
  const char* label;
  Descriptor descriptor;
  bool zip64;
  bool deflate;
  uint64_t length;  // bytes of the descriptor
};

class DataDescriptor : public ::testing::TestWithParam<DescriptorCase> {};

std::string descriptor_label(const ::testing::TestParamInfo<DescriptorCase>& param_info) {
  return param_info.param.label;
}

// The reader trusts the central directory and only measures the descriptor, which a raw copy
// must carry along (the next entry starts right after it).
TEST_P(DataDescriptor, IsMeasuredAndCopied) {
  const DescriptorCase& c = GetParam();
  std::string first(3000, 'q');
  std::string bytes = assemble({{"first.xml", first, c.deflate, c.descriptor, c.zip64},
                                {"second.xml", "after the descriptor", false, Descriptor::None, false}},
                               false);
  Archive archive = Archive::open_memory(bytes);
  LocalRecord r = archive.local_record(0);
  EXPECT_EQ(r.record_end - r.data_end, c.length);
  EXPECT_EQ(r.record_end, archive.entry(1).local_header_offset);
  EXPECT_EQ(archive.read_all(0), first);
  expect_raw_copy_faithful(bytes);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DataDescriptor,
                         ::testing::Values(DescriptorCase{"Signed", Descriptor::Signed, false, true, 16},
                                           DescriptorCase{"Unsigned", Descriptor::Unsigned, false, true, 12},
                                           DescriptorCase{"SignedZip64", Descriptor::Signed, true, true, 24},
                                           DescriptorCase{"UnsignedZip64", Descriptor::Unsigned, true, false, 20},
                                           DescriptorCase{"SignedStored", Descriptor::Signed, false, false, 16}),
                         descriptor_label);

// ---------------------------------------------------------------------------------------------
// Hostile variants of one good archive, each made by changing a few bytes.

/// Two entries: "a.txt" deflated, "b.txt" stored.
std::string good_archive() {
  MemorySink sink;
  Writer writer(sink);
  writer.add_file("a.txt", std::string(2000, 'a') + "tail", Method::Deflate);
  writer.add_file("b.txt", "stored content", Method::Stored);
  writer.finish();
  return sink.take();
}

struct Layout {
  size_t end;        // end of central directory record
  size_t central_a;  // central record of a.txt
  size_t central_b;  // central record of b.txt
  size_t local_b;    // local header of b.txt
};

Layout layout_of(const std::string& bytes) {
  Layout l;
  l.end = bytes.size() - 22;
  l.central_a = bytes.find(std::string("PK\x01\x02", 4));
  l.central_b = bytes.find(std::string("PK\x01\x02", 4), l.central_a + 1);
  l.local_b = bytes.find(std::string("PK\x03\x04", 4), 1);
  return l;
}

/// The one-byte corrupter, and its multi-byte little-endian form.
std::string with_byte(std::string bytes, size_t offset, uint8_t value) {
  bytes.at(offset) = static_cast<char>(value);
  return bytes;
}
std::string with_u32(std::string bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}
std::string with_u16(std::string bytes, size_t offset, uint16_t value) {
  for (int i = 0; i < 2; ++i) bytes.at(offset + i) = static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

/// Puts a ZIP64 locator naming `record_offset` right before the end record.
std::string with_locator(const std::string& bytes, const Layout& l, uint64_t record_offset) {
  std::string locator;
  put32(locator, 0x07064b50);
  put32(locator, 0);
  put64(locator, record_offset);
  put32(locator, 1);
  return bytes.substr(0, l.end) + locator + bytes.substr(l.end);
}

enum class Stage { Open, Read };

struct HostileCase {
  const char* label;
  std::function<std::string(const std::string&, const Layout&)> mutate;
  Stage stage;
  size_t index;  // entry read at Stage::Read
  ErrorKind kind;
  std::string detail;
};

class Hostile : public ::testing::TestWithParam<HostileCase> {};

std::string hostile_label(const ::testing::TestParamInfo<HostileCase>& param_info) { return param_info.param.label; }

TEST_P(Hostile, FailsCleanly) {
  const HostileCase& c = GetParam();
  std::string good = good_archive();
  std::string bytes = c.mutate(good, layout_of(good));
  if (c.stage == Stage::Read) {
    EXPECT_NO_THROW(Archive::open_memory(bytes)) << "the archive opens; only reading the entry fails";
  }
  VelmoraError e = capture([&] {
    Archive archive = Archive::open_memory(bytes);
    if (c.stage == Stage::Read) archive.read_all(c.index);
  });
  EXPECT_EQ(e.kind(), c.kind) << e.what();
  // A failure of one entry carries it as its part; the text is the reason alone.
  EXPECT_EQ(e.detail().substr(0, c.detail.size()), c.detail);
  EXPECT_EQ(e.part(), c.stage == Stage::Read ? std::optional<std::string>(c.index == 0 ? "a.txt" : "b.txt") : std::nullopt);
  EXPECT_EQ(e.path(), std::nullopt);
}

const std::string invalid = "invalid Zip archive: ";

INSTANTIATE_TEST_SUITE_P(
    Archives, Hostile,
    ::testing::Values(
        HostileCase{"Empty", [](const std::string&, const Layout&) { return std::string(); }, Stage::Open, 0,
                    ErrorKind::Zip, invalid + "Could not find central directory end"},
        HostileCase{"TruncatedEnd", [](const std::string& b, const Layout&) { return b.substr(0, b.size() - 5); },
                    Stage::Open, 0, ErrorKind::Zip, invalid + "Could not find central directory end"},
        HostileCase{"TruncatedHalf", [](const std::string& b, const Layout&) { return b.substr(0, b.size() / 2); },
                    Stage::Open, 0, ErrorKind::Zip, invalid + "Could not find central directory end"},
        HostileCase{"NoEndSignature", [](const std::string& b, const Layout& l) { return with_byte(b, l.end, 'X'); },
                    Stage::Open, 0, ErrorKind::Zip, invalid + "Could not find central directory end"},
        HostileCase{"CentralDirectoryOutside",
                    [](const std::string& b, const Layout& l) { return with_u32(b, l.end + 16, 0x7fff0000); },
                    Stage::Open, 0, ErrorKind::Zip, invalid + "central directory lies outside the archive"},
        HostileCase{"CentralDirectoryLongerThanFile",
                    [](const std::string& b, const Layout& l) { return with_u32(b, l.end + 12, 0x10000); },
                    Stage::Open, 0, ErrorKind::Zip, invalid + "central directory lies outside the archive"},
        HostileCase{"Claims65535Entries",
                    [](const std::string& b, const Layout& l) {
                      return with_u16(with_u16(b, l.end + 8, 0xffff), l.end + 10, 0xffff);
                    },
                    Stage::Open, 0, ErrorKind::Zip, invalid + "entry count exceeds the central directory size"},
        HostileCase{"BrokenCentralSignature",
                    [](const std::string& b, const Layout& l) { return with_byte(b, l.central_b, 'Q'); }, Stage::Open,
                    0, ErrorKind::Zip, invalid + "invalid central directory file header"},
        HostileCase{"NameLengthPastDirectory",
                    [](const std::string& b, const Layout& l) { return with_u16(b, l.central_b + 28, 500); },
                    Stage::Open, 0, ErrorKind::Zip, invalid + "invalid central directory file header"},
        HostileCase{"MultiDisk", [](const std::string& b, const Layout& l) { return with_byte(b, l.end + 4, 1); },
                    Stage::Open, 0, ErrorKind::Zip, "unsupported Zip archive: multi-disk archives are not supported"},
        HostileCase{"InvalidUtf8Name",
                    [](const std::string& b, const Layout& l) {
                      return with_byte(with_byte(b, l.central_b + 46, 0xc0), l.local_b + 30, 0xc0);
                    },
                    Stage::Open, 0, ErrorKind::Zip, invalid + "entry name is not valid UTF-8"},
        HostileCase{"DuplicateNames",
                    [](const std::string& b, const Layout& l) { return with_byte(b, l.central_b + 46, 'a'); },
                    Stage::Open, 0, ErrorKind::Zip, invalid + "duplicate entry name a.txt"},
        // The end record's offset is saturated, so the ZIP64 record the locator names is needed.
        HostileCase{"Zip64LocatorOutside",
                    [](const std::string& b, const Layout& l) {
                      return with_u32(with_locator(b, l, 0xffffffffff), l.end + 20 + 16,
                                      0xffffffff);
                    },
                    Stage::Open, 0, ErrorKind::Zip, invalid + "ZIP64 end of central directory lies outside the archive"},
        HostileCase{"Zip64LocatorAtNoRecord",
                    [](const std::string& b, const Layout& l) {
                      return with_u16(with_locator(b, l, 0), l.end + 20 + 10, 0xffff);
                    },
                    Stage::Open, 0, ErrorKind::Zip, invalid + "Could not find ZIP64 central directory end"},
        HostileCase{"Ole2CompoundDocument",
                    [](const std::string& b, const Layout&) {
                      return "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b.substr(8);
                    },
                    Stage::Open, 0, ErrorKind::Zip, "an OLE2 compound document (an encrypted or legacy binary Office file), not a ZIP package"},
        HostileCase{"LocalNameMismatch",
                    [](const std::string& b, const Layout& l) { return with_byte(b, l.local_b + 30, 'c'); },
                    Stage::Read, 1, ErrorKind::Zip,
                    invalid + "local file header name does not match the central directory"},
        HostileCase{"LocalSignatureMissing",
                    [](const std::string& b, const Layout& l) { return with_byte(b, l.local_b, 0); }, Stage::Read, 1,
                    ErrorKind::Zip, invalid + "Invalid local file header"},
        HostileCase{"LocalHeaderOutside",
                    [](const std::string& b, const Layout& l) { return with_u32(b, l.central_b + 42, 0x7fffffff); },
                    Stage::Read, 1, ErrorKind::Zip, invalid + "local file header lies outside the archive"},
        HostileCase{"DataOutside",
                    [](const std::string& b, const Layout& l) { return with_u32(b, l.central_b + 20, 0x7fffffff); },
                    Stage::Read, 1, ErrorKind::Zip, invalid + "entry data lies outside the archive"},
        HostileCase{"Encrypted", [](const std::string& b, const Layout& l) { return with_byte(b, l.central_a + 8, 1); },
                    Stage::Read, 0, ErrorKind::Zip, "unsupported Zip archive: encrypted files are not supported"},
        HostileCase{"UnsupportedMethod",
                    [](const std::string& b, const Layout& l) { return with_byte(b, l.central_a + 10, 12); },
                    Stage::Read, 0, ErrorKind::Zip, "unsupported Zip archive: compression method 12 is not supported"},
        HostileCase{"CrcMismatch",
                    [](const std::string& b, const Layout& l) { return with_byte(b, l.central_b + 16, b[l.central_b + 16] ^ 1); },
                    Stage::Read, 1, ErrorKind::Io, "invalid checksum"},
        HostileCase{"CorruptDeflate", [](const std::string& b, const Layout&) { return with_byte(b, 30 + 5, 0xff); },
                    Stage::Read, 0, ErrorKind::Io, "corrupt deflate stream: "},
        HostileCase{"DeflateCutShort",
                    [](const std::string& b, const Layout& l) {
                      return with_u32(b, l.central_a + 20, 3);  // compressed size 3
                    },
                    Stage::Read, 0, ErrorKind::Io, "unexpected end of compressed data"},
        HostileCase{"DeclaredSizeTooSmall",
                    [](const std::string& b, const Layout& l) { return with_u32(b, l.central_a + 24, 100); },
                    Stage::Read, 0, ErrorKind::Io, "entry is larger than its declared size"},
        HostileCase{"DeclaredSizeTooLarge",
                    [](const std::string& b, const Layout& l) { return with_u32(b, l.central_a + 24, 0x00fff000); },
                    Stage::Read, 0, ErrorKind::Io, "entry is smaller than its declared size"},
        // Read whole, a part may not declare more than the limits allow, however little it holds.
        HostileCase{"DeclaredBeyondWholePartLimit",
                    [](const std::string& b, const Layout& l) { return with_u32(b, l.central_a + 24, 0xfffffff0); },
                    Stage::Read, 0, ErrorKind::Zip,
                    "declares 4294967280 bytes, more than the limit of 268435456 bytes for a part read "
                    "whole"},
        HostileCase{"DeclaredBeyondInflationRatio",
                    [](const std::string& b, const Layout& l) { return with_u32(b, l.central_a + 24, 0x02000000); },
                    Stage::Read, 0, ErrorKind::Zip, "declares 33554432 bytes from "},
        HostileCase{"StoredSizeTooLarge",
                    [](const std::string& b, const Layout& l) { return with_u32(b, l.central_b + 24, 1000); },
                    Stage::Read, 1, ErrorKind::Io, "entry is smaller than its declared size"}),
    hostile_label);

TEST(ReaderTest, EndRecordIsFoundBehindTheLongestComment) {
  std::string bytes = good_archive();
  std::string comment(0xffff, 'c');
  comment.replace(100, 4, "PK\x05\x06");  // a false signature inside the comment
  bytes = with_u16(bytes, bytes.size() - 2, 0xffff) + comment;
  Archive archive = Archive::open_memory(bytes);
  ASSERT_EQ(archive.size(), 2u);
  EXPECT_EQ(archive.read_all(1), "stored content");
}

TEST(ReaderTest, EntriesByPositionAndExactName) {
  std::string bytes = good_archive();
  Archive archive = Archive::open_memory(bytes);
  EXPECT_EQ(archive.index_of("a.txt"), 0u);
  EXPECT_EQ(archive.index_of("b.txt"), 1u);
  EXPECT_EQ(archive.index_of("A.txt"), std::nullopt);
  EXPECT_EQ(archive.index_of("a.txt/"), std::nullopt);
  EXPECT_EQ(archive.fd(), -1);
  Archive moved = std::move(archive);
  EXPECT_EQ(moved.index_of("b.txt"), 1u) << "the name index survives a move";
  EXPECT_EQ(moved.read_all(1), "stored content");
}

TEST(ReaderTest, ReadStreamsBoundedChunks) {
  MemorySink sink;
  Writer writer(sink);
  std::string content(1 << 20, 'r');
  writer.add_file("big", content, Method::Deflate);
  writer.add_file("big-stored", content, Method::Stored);
  writer.finish();
  std::string bytes = sink.take();
  Archive archive = Archive::open_memory(bytes);
  for (size_t i = 0; i < 2; ++i) {
    size_t total = 0, largest = 0;
    archive.read(i, [&](std::string_view piece) {
      total += piece.size();
      largest = std::max(largest, piece.size());
    });
    EXPECT_EQ(total, content.size());
    EXPECT_LE(largest, 64u * 1024);
  }
}

// A part read whole is bounded; the same entry still streams in full. Zeros inflate about
// 1000:1, beyond the ratio limit once a part is past the floor of 16 MiB, and within it below.
TEST(ReaderTest, WholeReadsAreBoundedAndStreamingIsNot) {
  MemorySink sink;
  Writer writer(sink);
  writer.add_file("floor.xml", std::string(inflation_ratio_floor, '\0'), Method::Deflate);
  writer.add_file("over.xml", std::string(inflation_ratio_floor + 4096, '\0'), Method::Deflate);
  writer.finish();
  std::string bytes = sink.take();
  Archive archive = Archive::open_memory(bytes);
  ASSERT_GT(archive.entry(1).uncompressed_size, archive.entry(1).compressed_size * max_inflation_ratio);

  EXPECT_EQ(archive.read_all(0).size(), inflation_ratio_floor);
  VelmoraError e = capture([&] { archive.read_all(1); });
  EXPECT_EQ(e.kind(), ErrorKind::Zip);
  EXPECT_EQ(std::string(e.what()),
            "zip error: declares 16781312 bytes from " + std::to_string(archive.entry(1).compressed_size) +
                " compressed bytes, more than the inflation limit of 200 to 1 above 16777216 bytes for a part read "
                "whole");
  EXPECT_EQ(e.part(), "over.xml");
  uint64_t streamed = 0;
  archive.read(1, [&](std::string_view piece) { streamed += piece.size(); });
  EXPECT_EQ(streamed, inflation_ratio_floor + 4096);
}

class OpenFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-zip-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(OpenFileTest, SystemFailuresAreIoAndFormatFailuresAreZipCarryingThePath) {
  const std::string missing_path = (dir_ / "missing.pptx").string();
  VelmoraError missing = capture([&] { Archive::open_file(missing_path); });
  EXPECT_EQ(missing.kind(), ErrorKind::Io);
  EXPECT_EQ(missing.detail(), "No such file or directory (os error 2)");
  EXPECT_EQ(missing.path(), missing_path);

  VelmoraError directory = capture([&] { Archive::open_file(dir_.string()); });
  EXPECT_EQ(directory.kind(), ErrorKind::Io);
  EXPECT_EQ(directory.detail(), "Is a directory (os error 21)");
  EXPECT_EQ(directory.path(), dir_.string());

  VelmoraError device = capture([&] { Archive::open_file("/dev/null"); });
  EXPECT_EQ(device.kind(), ErrorKind::Io);
  EXPECT_EQ(device.detail(), "not a regular file (a character device)");
  EXPECT_EQ(device.path(), "/dev/null");

  std::string empty = (dir_ / "empty.pptx").string();
  ::close(::open(empty.c_str(), O_CREAT | O_WRONLY, 0644));
  VelmoraError nothing = capture([&] { Archive::open_file(empty); });
  EXPECT_EQ(nothing.kind(), ErrorKind::Zip);
  EXPECT_EQ(nothing.detail(), "invalid Zip archive: Could not find central directory end");
  EXPECT_EQ(nothing.path(), empty);
  EXPECT_EQ(nothing.part(), std::nullopt);
}

// A FIFO without a writer would block a reading open forever: it is refused at once.
TEST_F(OpenFileTest, FifoIsRefusedWithoutWaitingForAWriter) {
  const std::string fifo = (dir_ / "deck.pptx").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::future<VelmoraError> opened =
      std::async(std::launch::async, [&] { return capture([&] { Archive::open_file(fifo); }); });
  if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "opening a FIFO blocked";
    ::close(::open(fifo.c_str(), O_RDWR));  // a writer releases the blocked open
  }
  VelmoraError error = opened.get();
  EXPECT_EQ(error.kind(), ErrorKind::Io);
  EXPECT_EQ(error.detail(), "not a regular file (a FIFO)");
  EXPECT_EQ(error.path(), fifo);
}

// ---------------------------------------------------------------------------------------------
// Checking an entry's stored bytes whole (libdeflate) against streaming them (zlib).

/// What read_stored_checked handed over, and how it ended.
struct StoredCheck {
  std::vector<std::string> pieces;
  std::optional<ErrorKind> kind;
  std::string detail;
  std::optional<std::string> path, part;

  std::string joined() const {
    std::string out;
    for (const std::string& piece : pieces) out += piece;
    return out;
  }
};

StoredCheck check_stored(const Archive& archive, size_t index, InflateScratch* scratch) {
  StoredCheck result;
  try {
    archive.read_stored_checked(index, [&](std::string_view piece) { result.pieces.emplace_back(piece); }, scratch);
  } catch (const VelmoraError& e) {
    result.kind = e.kind();
    result.detail = e.detail();
    result.path = e.path();
    result.part = e.part();
  }
  return result;
}

/// One DEFLATE entry "part.xml" of 300 kB, half text, half noise: over 64 KiB compressed.
std::string whole_check_archive() {
  std::mt19937 rng(11);
  std::string content;
  while (content.size() < 300000) {
    content += "<a:t>text " + std::to_string(rng() % 1000) + "</a:t>";
    for (int i = 0; i < 24; ++i) content += static_cast<char>(rng());
  }
  return assemble({{"part.xml", content, true}}, false);
}

// A small archive file is read whole at open: its entries, raw copies included, come from
// that snapshot even when the file is cut short afterwards, and a corrupt entry still fails
// its check with the file's path. A larger one is read from the file as it goes.
TEST_F(OpenFileTest, SmallArchiveIsReadWholeAtOpen) {
  const std::string bytes = whole_check_archive();
  ASSERT_LE(bytes.size(), max_buffered_archive_size);
  const std::string path = (dir_ / "small.zip").string();
  std::ofstream(path, std::ios::binary) << bytes;
  const Archive archive = Archive::open_file(path);
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);
  EXPECT_EQ(archive.read_all(0).size(), archive.entry(0).uncompressed_size);
  const std::string copied = (dir_ / "copy.bin").string();
  {
    FileSink sink(copied);
    sink.copy_from(archive, 0, bytes.size());
    sink.close();
  }
  std::ifstream in(copied, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);

  const size_t central = bytes.find(std::string("PK\x01\x02", 4));
  std::string corrupt = bytes;
  corrupt[central + 16] = static_cast<char>(corrupt[central + 16] ^ 1);  // the CRC
  std::ofstream(path, std::ios::binary | std::ios::trunc) << corrupt;
  const Archive damaged = Archive::open_file(path);
  const VelmoraError error = capture([&] { damaged.read_all(0); });
  EXPECT_EQ(error.detail(), "invalid checksum");
  EXPECT_EQ(error.path(), path);

  const std::string large = assemble({{"pad.bin", std::string(max_buffered_archive_size, 'p')}, {"b.txt", "b"}}, false);
  const std::string large_path = (dir_ / "large.zip").string();
  std::ofstream(large_path, std::ios::binary) << large;
  const Archive unbuffered = Archive::open_file(large_path);
  ASSERT_EQ(::truncate(large_path.c_str(), 0), 0);
  EXPECT_EQ(capture([&] { unbuffered.read_all(1); }).detail(), "unexpected end of file");
}

/// `size` bytes of noise, which DEFLATE cannot shrink, the same for the same seed.
std::string noise_bytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string noise(size, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  return noise;
}

/// How many of the pages of the `length` bytes at `offset` of the file at `path` the page cache
/// holds, asked of the kernel (mincore on a mapping never touched) without reading the file: a
/// read that the cache cannot serve, even one that does not wait (RWF_NOWAIT), starts the
/// kernel reading what it asked for. Nothing when the system cannot tell.
std::optional<size_t> cached_pages(const std::string& path, uint64_t offset, uint64_t length) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  void* map = ::fstat(fd, &status) == 0 && status.st_size > 0
                  ? ::mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_SHARED, fd, 0)
                  : MAP_FAILED;
  ::close(fd);
  if (map == MAP_FAILED) return std::nullopt;
  const auto size = static_cast<uint64_t>(status.st_size);
  const auto page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((size + page - 1) / page);
  const bool told = ::mincore(map, static_cast<size_t>(size), resident.data()) == 0;
  ::munmap(map, static_cast<size_t>(size));
  if (!told) return std::nullopt;
  size_t count = 0;
  for (uint64_t at = offset / page; at < resident.size() && at * page < offset + length; ++at) count += resident[at] & 1;
  return count;
}

/// Writes `bytes` to `path` and has the kernel drop the file's pages; false when they stay
/// cached all the same (a file system kept in memory), so that the file cannot be read cold.
bool write_cold(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
  return cached_pages(path, 0, bytes.size()) == size_t{0};
}

// An archive opened for some of its entries while its file is not in the page cache holds
// its directory, headers and those entries' records from the open on, and reads the rest
// from the file when asked: every entry reads as it does from an archive read whole, and
// bytes of an entry not wanted that change on the disk afterwards are read as they stand
// there (and fail its check), where those of a wanted entry are the ones read at the open.
TEST_F(OpenFileTest, AColdArchiveOpenedForSomeEntriesReadsTheOthersFromTheFile) {
  const std::string noise = noise_bytes(150000, 5);
  const std::vector<Spec> specs = {
      {"[Content_Types].xml", "<Types/>", true},
      {"media/one.bin", noise, false},
      {"slides/slide1.xml", std::string(20000, 's') + "<a:t>one</a:t>", true, Descriptor::Signed},
      {"media/two.bin", noise.substr(7, 90000), true},
      {"slides/_rels/slide1.xml.rels", "<Relationships/>", false},
  };
  const std::string bytes = assemble(specs, false);
  const std::string path = (dir_ / "deck.zip").string();
  if (!write_cold(path, bytes)) GTEST_SKIP() << "the file system keeps this file in memory";
  const auto wanted = [](std::string_view name) { return name.ends_with(".xml") || name.ends_with(".rels"); };
  const Archive cold = Archive::open_file_for_entries(path, wanted);
  EXPECT_FALSE(cold.buffered());
  const Archive whole = Archive::open_file(path);
  ASSERT_TRUE(whole.buffered());
  ASSERT_EQ(cold.size(), specs.size());
  for (size_t i = 0; i < specs.size(); ++i) {
    cold.check_open(i);
    EXPECT_EQ(cold.read_all(i), specs[i].content) << specs[i].name;
    EXPECT_EQ(cold.read_all(i), whole.read_all(i)) << specs[i].name;
  }

  // Change a byte of each picture's data and of the slide's on the disk.
  ASSERT_TRUE(write_cold(path, bytes));
  const Archive reopened = Archive::open_file_for_entries(path, wanted);
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  for (const size_t i : {size_t{1}, size_t{2}, size_t{3}}) {
    const uint64_t at = reopened.local_record(i).data_offset + 100;
    const char flipped = static_cast<char>(bytes[at] ^ 0x55);
    ASSERT_EQ(::pwrite(fd, &flipped, 1, static_cast<off_t>(at)), 1);
  }
  ::close(fd);
  EXPECT_EQ(reopened.read_all(2), specs[2].content);  // held since the open
  for (const size_t i : {size_t{1}, size_t{3}}) {
    const VelmoraError error = capture([&] { reopened.read_all(i); });
    EXPECT_EQ(error.path(), path) << specs[i].name;
    EXPECT_EQ(error.part(), specs[i].name);
  }
}

// A small archive file not in the page cache is read whole at open in pieces: every byte lands
// where it belongs, as the entries' checks and a raw copy of the whole file show.
TEST_F(OpenFileTest, AColdSmallArchiveIsReadWholeInPieces) {
  const std::string noise = noise_bytes(700000, 11);
  const std::vector<Spec> specs = {
      {"media/one.bin", noise, false},
      {"slides/slide1.xml", std::string(300000, 's') + "<a:t>one</a:t>", true},
      {"media/two.bin", noise.substr(3, 400001), true},
  };
  const std::string bytes = assemble(specs, false);
  ASSERT_LE(bytes.size(), max_buffered_archive_size);
  const std::string path = (dir_ / "cold.zip").string();
  if (!write_cold(path, bytes)) GTEST_SKIP() << "the file system keeps this file in memory";
  const Archive cold = Archive::open_file(path);
  ASSERT_TRUE(cold.buffered());
  ASSERT_EQ(::truncate(path.c_str(), 0), 0);  // everything comes from what the open read
  for (size_t i = 0; i < specs.size(); ++i) EXPECT_EQ(cold.read_all(i), specs[i].content) << specs[i].name;
  MemorySink copy;
  copy.copy_from(cold, 0, bytes.size());
  EXPECT_EQ(copy.take(), bytes);
}

// The same open leaves the entries it does not want on the disk: a picture, most of the file,
// is not brought into the page cache by the open's look at what the cache holds. (A look that
// asked for the whole file had the kernel read all of it.)
TEST_F(OpenFileTest, AColdArchiveOpenedForSomeEntriesLeavesThePicturesOnTheDisk) {
  const std::string picture = noise_bytes(1500000, 7);
  const std::vector<Spec> specs = {
      {"media/picture.bin", picture, false},
      {"slides/slide1.xml", std::string(20000, 's') + "<a:t>one</a:t>", true},
      {"[Content_Types].xml", "<Types/>", true},
  };
  const std::string bytes = assemble(specs, false);
  ASSERT_LE(bytes.size(), max_buffered_archive_size);
  const std::string path = (dir_ / "pictures.zip").string();
  if (!write_cold(path, bytes)) GTEST_SKIP() << "the file system keeps this file in memory";
  const Archive cold = Archive::open_file_for_entries(path, [](std::string_view name) { return name.ends_with(".xml"); });
  EXPECT_EQ(cold.read_all(1), specs[1].content);
  const LocalRecord record = cold.local_record(0);
  const std::optional<size_t> cached = cached_pages(path, record.data_offset, picture.size());
  ASSERT_TRUE(cached);
  const auto pages = picture.size() / static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  EXPECT_LT(*cached, pages / 2) << "of " << pages << " pages of the picture";
}

struct WholeCheckCase {
  const char* label;
  std::function<std::string(const std::string&)> mutate;  // applied to whole_check_archive()
  std::string detail;  // "" when the check passes
};

class WholeCheck : public OpenFileTest, public ::testing::WithParamInterface<std::tuple<WholeCheckCase, bool>> {};

// An entry checked whole hands over the same bytes, in one piece, or fails with the same error
// as the streamed check, which names every fault the whole check finds.
TEST_P(WholeCheck, AgreesWithTheStreamedCheck) {
  const auto& [c, from_file] = GetParam();
  const std::string original = whole_check_archive();
  const std::string bytes = c.mutate(original);
  const std::string path = (dir_ / "input.zip").string();
  std::ofstream(path, std::ios::binary) << bytes;
  Archive archive = from_file ? Archive::open_file(path) : Archive::open_memory(bytes);
  InflateScratch scratch;
  const StoredCheck whole = check_stored(archive, 0, &scratch);
  const StoredCheck streamed = check_stored(archive, 0, nullptr);

  EXPECT_EQ(whole.kind, streamed.kind);
  EXPECT_EQ(whole.detail, streamed.detail);
  if (c.detail.empty()) {
    EXPECT_FALSE(whole.kind.has_value()) << whole.detail;
    ASSERT_EQ(whole.pieces.size(), 1u) << "checked whole, then handed over at once";
    EXPECT_GT(streamed.pieces.size(), 1u);
    EXPECT_EQ(whole.joined(), streamed.joined());
    EXPECT_EQ(whole.joined(), std::string_view(bytes).substr(archive.local_record(0).data_offset,
                                                              archive.entry(0).compressed_size));
    return;
  }
  EXPECT_EQ(whole.kind, ErrorKind::Io);
  EXPECT_EQ(whole.detail.substr(0, c.detail.size()), c.detail);
  EXPECT_EQ(whole.part, "part.xml");
  EXPECT_EQ(whole.path, from_file ? std::optional(path) : std::nullopt);
  EXPECT_EQ(whole.pieces, streamed.pieces);
  EXPECT_EQ(scratch.buffer.capacity(), (from_file && !archive.buffered() ? archive.entry(0).compressed_size : 0) +
                                           archive.entry(0).uncompressed_size)
      << "checked whole first";
}

/// The central record's offset in an archive of one entry.
size_t central_of(const std::string& bytes) { return bytes.find(std::string("PK\x01\x02", 4)); }

INSTANTIATE_TEST_SUITE_P(
    Entries, WholeCheck,
    ::testing::Combine(
        ::testing::Values(
            WholeCheckCase{"Honest", [](const std::string& b) { return b; }, ""},
            WholeCheckCase{"CrcMismatch",
                           [](const std::string& b) {
                             return with_byte(b, central_of(b) + 16, b[central_of(b) + 16] ^ 1);
                           },
                           "invalid checksum"},
            WholeCheckCase{"DeclaredSizeTooSmall",
                           [](const std::string& b) { return with_u32(b, central_of(b) + 24, 100000); },
                           "entry is larger than its declared size"},
            WholeCheckCase{"DeclaredSizeTooLarge",
                           [](const std::string& b) { return with_u32(b, central_of(b) + 24, 400000); },
                           "entry is smaller than its declared size"},
            WholeCheckCase{"CorruptData", [](const std::string& b) { return with_byte(b, 30 + 8, 0xff); },
                           "corrupt deflate stream: "},
            WholeCheckCase{"CutShort", [](const std::string& b) { return with_u32(b, central_of(b) + 20, 5000); },
                           "unexpected end of compressed data"}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<WholeCheckCase, bool>>& param_info) {
      return std::string(std::get<0>(param_info.param).label) + (std::get<1>(param_info.param) ? "File" : "Memory");
    });

// A DEFLATE stream of stored blocks alone (zlib's level 0) is measured where it lies: the
// same length and CRC as inflating it; any compressed block, a bad length check or a stream
// that ends early gives nothing, and so does one longer than the limit.
TEST(StoredBlocksTest, LengthAndCrcAreThoseOfTheContent) {
  std::mt19937 rng(5);
  for (const size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{200001}}) {
    SCOPED_TRACE(size);
    std::string content(size, '\0');
    for (char& c : content) c = static_cast<char>(rng());
    const std::string stream = raw_deflate(content, 0);
    const auto crc = static_cast<uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
    const std::optional<StoredContent> measured = stored_blocks_content(stream, size);
    ASSERT_TRUE(measured.has_value());
    EXPECT_EQ(measured->size, size);
    EXPECT_EQ(measured->crc, crc);
    EXPECT_TRUE(stored_blocks_content(stream + "trailing", size).has_value());
    EXPECT_FALSE(stored_blocks_content(stream.substr(0, stream.size() - 1), size).has_value());
    if (size > 0) {
      EXPECT_FALSE(stored_blocks_content(stream, size - 1).has_value());
    }
    EXPECT_FALSE(stored_blocks_content(with_byte(stream, 3, static_cast<uint8_t>(stream[3] ^ 1)), size).has_value());
    EXPECT_FALSE(stored_blocks_content(with_byte(stream, 0, static_cast<uint8_t>(stream[0] | 2)), size).has_value());
    EXPECT_FALSE(stored_blocks_content(raw_deflate(content + std::string(1000, 'a'), 6), size + 1000).has_value());
  }
}

// Media in stored blocks checked whole fails as the stream does and hands the same bytes over.
TEST(StoredBlocksTest, WholeCheckAgreesWithTheStream) {
  std::mt19937 rng(7);
  std::string content(300000, '\0');
  for (char& c : content) c = static_cast<char>(rng());
  const std::string bytes =
      assemble({{"media.bin", content, true, Descriptor::None, false, true, 0}}, false);
  const std::string stored_stream = raw_deflate(content, 0);
  const size_t at = bytes.find(stored_stream);
  ASSERT_NE(at, std::string::npos);
  const size_t central = central_of(bytes);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"", bytes},
      {"invalid checksum", with_byte(bytes, at + 5000, static_cast<uint8_t>(bytes[at + 5000] ^ 1))},
      {"corrupt deflate stream: invalid stored block lengths", with_byte(bytes, at + 3, static_cast<uint8_t>(bytes[at + 3] ^ 1))},
      {"corrupt deflate stream: invalid block type", with_byte(bytes, at, static_cast<uint8_t>(bytes[at] | 6))},
      {"entry is smaller than its declared size", with_u32(bytes, central + 24, 300001)},
      {"entry is larger than its declared size", with_u32(bytes, central + 24, 299999)},
  };
  for (const auto& [detail, archive_bytes] : cases) {
    SCOPED_TRACE(detail);
    const Archive archive = Archive::open_memory(archive_bytes);
    InflateScratch scratch;
    const StoredCheck whole = check_stored(archive, 0, &scratch);
    const StoredCheck streamed = check_stored(archive, 0, nullptr);
    EXPECT_EQ(whole.detail, detail);
    EXPECT_EQ(whole.detail, streamed.detail);
    EXPECT_EQ(whole.joined(), streamed.joined());
    if (std::string_view(detail).empty()) {
      EXPECT_EQ(whole.pieces.size(), 1u);
      EXPECT_EQ(whole.joined(), stored_stream);
    }
  }
}

// Checks ahead of a writer fail at the first damaged entry in order, and only a writer that
// has passed that entry hears of it; large and small sets (a thread or the caller's) agree.
TEST(AheadCheckTest, TheFirstDamagedEntryFailsOnlyTheWritersThatPassedIt) {
  std::mt19937 rng(3);
  std::string noise(400000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  for (const bool large : {true, false}) {
    SCOPED_TRACE(large);
    const std::string content = large ? noise : noise.substr(0, 1000);
    std::string bytes = assemble({{"a.bin", content, true}, {"b.bin", content, true}, {"c.bin", content, true}}, false);
    const Archive sound = Archive::open_memory(bytes);
    {
      AheadCheck check(sound, {0, 1, 2});
      check.require_all();
      EXPECT_FALSE(check.failed_before(3));
    }
    // The CRCs of b.bin and c.bin in the central directory, off by one.
    const std::string signature("PK\x01\x02", 4);
    for (size_t central = bytes.find(signature, central_of(bytes) + 4); central != std::string::npos;
         central = bytes.find(signature, central + 4)) {
      bytes = with_byte(bytes, central + 16, static_cast<uint8_t>(bytes[central + 16] ^ 1));
    }
    const Archive damaged = Archive::open_memory(bytes);
    AheadCheck check(damaged, {0, 1, 2});
    check.require_before(1);  // a writer failing at b.bin: a.bin is sound
    AheadCheck again(damaged, {0, 1, 2});
    const VelmoraError error = capture([&] { again.require_before(3); });
    EXPECT_EQ(error.detail(), "invalid checksum");
    EXPECT_EQ(error.part(), "b.bin");
    EXPECT_TRUE(again.failed_before(2));
    EXPECT_FALSE(again.failed_before(1));
    AheadCheck all(damaged, {0, 1, 2});
    EXPECT_EQ(capture([&] { all.require_all(); }).part(), "b.bin");
  }
}

/// `size` letters of sixteen kinds drawn from `rng`: text that deflates to about half.
std::string letter_bytes(size_t size, std::mt19937& rng) {
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>('a' + rng() % 16);
  return text;
}

/// Every entry of `source` written under new headers, taken through `check` as a rewrite takes
/// them (a failure known before an entry, or one of the writer's own at it, gives way to the
/// check's failures before it) or, without `through_check`, copied and checked by the writer
/// alone; the archive's bytes.
std::string write_every_entry(const Archive& source, AheadCheck& check, bool through_check) {
  MemorySink sink;
  Writer writer(sink);
  for (size_t i = 0; i < source.size(); ++i) {
    if (!through_check) {
      writer.copy_reheadered(source, i);
      continue;
    }
    if (check.failed_before(i)) check.require_before(i);
    try {
      writer.copy_checked_ahead(source, i, check);
    } catch (...) {
      check.require_before(i);
      throw;
    }
  }
  check.require_all();
  writer.finish();
  return sink.take();
}

// A writer that takes the checked bytes from the check (file and memory archives, entries
// checked whole in the check's rooms or streamed when damaged, entries the writer checks
// itself as it writes them or while it waits, small ones it copies) writes exactly what
// copying them writes, fails at the first damaged entry as copy_reheadered does, and a writer
// that gives up half-way or never takes anything leaves no thread waiting.
TEST(AheadCheckTest, TheWriterWritesTheBytesTheCheckRead) {
  std::mt19937 rng(5);
  std::string noise(400000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  // Text that deflates to about half: large entries to inflate, f.txt long enough to inflate
  // that the writer, waiting for it, checks h.txt meanwhile (as it does in practice; what it
  // writes and how it fails must not depend on it).
  auto letters = [&](size_t size) { return letter_bytes(size, rng); };
  const std::string text(300000, 'x');
  std::string bytes = assemble({{"a.bin", noise, true, Descriptor::None, false, true, 0},
                                {"b.xml", text, true},
                                {"c.bin", noise, true},
                                {"d.bin", noise.substr(0, 500), false},
                                {"f.txt", letters(4000000), true},
                                {"g.txt", letters(400000), true},
                                {"h.txt", letters(400000), true},
                                {"e.bin", noise, true, Descriptor::None, false, true, 0}},
                               false);
  const std::string path = (std::filesystem::temp_directory_path() / ("velmora-ahead-" + std::to_string(::getpid()))).string();
  auto copies = [](const Archive& source, bool take) {
    AheadCheck check(source, {0, 1, 2, 3, 4, 5, 6, 7});
    // g.txt, the fourth entry handed over, waits for a.bin's room, which the writer has not
    // taken yet: the writer comes to it first and checks it as it writes it.
    EXPECT_EQ(check.share(5), AheadCheck::Share::Check);
    EXPECT_TRUE(check.hands_over(2));
    EXPECT_FALSE(check.hands_over(3));
    return write_every_entry(source, check, take);
  };
  // Damage in an entry the thread hands over (c.bin, f.txt), in one the writer checks as it
  // writes it (g.txt) or while it waits (h.txt), and in e.bin's CRC as well, so the first one fails.
  for (const std::string damage : {"", "c.bin", "a.bin", "f.txt", "g.txt", "h.txt"}) {
    SCOPED_TRACE(damage);
    std::string archive_bytes = bytes;
    if (!damage.empty()) {
      const size_t at = archive_bytes.find(damage) + 5 + 200000;
      archive_bytes = with_byte(archive_bytes, at, static_cast<uint8_t>(archive_bytes[at] ^ 0x5a));
      const size_t central_e = archive_bytes.rfind(std::string("PK\x01\x02", 4));
      archive_bytes = with_byte(archive_bytes, central_e + 16, static_cast<uint8_t>(archive_bytes[central_e + 16] ^ 1));
    }
    {
      std::ofstream(path, std::ios::binary) << archive_bytes;
    }
    for (const bool in_file : {true, false}) {
      SCOPED_TRACE(in_file);
      const Archive source = in_file ? Archive::open_file(path) : Archive::open_memory(archive_bytes);
      const Archive again = in_file ? Archive::open_file(path) : Archive::open_memory(archive_bytes);
      if (damage.empty()) {
        EXPECT_EQ(copies(source, true), copies(again, false));
        continue;
      }
      const VelmoraError taken = capture([&] { copies(source, true); });
      const VelmoraError copied = capture([&] { copies(again, false); });
      EXPECT_EQ(taken.part(), damage);
      EXPECT_EQ(taken.detail(), copied.detail());
      EXPECT_EQ(taken.part(), copied.part());
    }
  }
  {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  const Archive source = Archive::open_file(path);
  ::unlink(path.c_str());
  {
    MemorySink sink;
    Writer writer(sink);
    AheadCheck check(source, {0, 1, 2, 3, 4});
    writer.copy_checked_ahead(source, 0, check);
    check.require_before(1);  // the writer failed at entry 1: the rest is neither checked nor taken
    EXPECT_FALSE(check.failed_before(5));
  }
  {
    AheadCheck untaken(source, {0, 1, 2, 3, 4});  // destroyed with every room still handed over
  }
}

// Many small entries, which the thread checks and the writer copies: the writer has written
// them all long before the thread has checked them, and then checks from the last one back.
// Whoever finds which damaged entry first, the call fails at the first damaged one in order.
TEST(AheadCheckTest, AWriterDoneFirstChecksFromTheEndAndTheFirstFailureStands) {
  std::mt19937 rng(9);
  std::vector<Spec> specs;
  for (int i = 0; i < 200; ++i) specs.push_back({"part" + std::to_string(i) + ".xml", letter_bytes(4000, rng), true});
  const std::string bytes = assemble(specs, false);
  std::vector<size_t> all(specs.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = i;
  // The CRC of entry k in the central directory, flipped.
  auto damaged = [&](std::string archive, const std::vector<size_t>& entries) {
    for (const size_t k : entries) {
      size_t at = archive.find(std::string("PK\x01\x02", 4));
      for (size_t i = 0; i < k; ++i) at = archive.find(std::string("PK\x01\x02", 4), at + 1);
      archive = with_byte(archive, at + 16, static_cast<uint8_t>(archive[at + 16] ^ 1));
    }
    return archive;
  };
  auto copies = [&](const std::string& archive, bool ahead) {
    const Archive source = Archive::open_memory(archive);
    AheadCheck check(source, all);
    return write_every_entry(source, check, ahead);
  };
  EXPECT_EQ(copies(bytes, true), copies(bytes, false));
  for (const auto& [entries, first] : std::vector<std::pair<std::vector<size_t>, std::string>>{
           {{199}, "part199.xml"}, {{150, 190}, "part150.xml"}, {{3, 198}, "part3.xml"}}) {
    const std::string archive = damaged(bytes, entries);
    for (int round = 0; round < 20; ++round) {
      SCOPED_TRACE(first + " round " + std::to_string(round));
      const VelmoraError taken = capture([&] { copies(archive, true); });
      const VelmoraError copied = capture([&] { copies(archive, false); });
      EXPECT_EQ(taken.part(), first);
      EXPECT_EQ(taken.detail(), copied.detail());
    }
  }
}

// With a call already running on every core, no thread is started: the checks run at once,
// the writer copies every entry as it stands, and writes what copying them writes.
TEST(AheadCheckTest, WithEveryCoreTakenTheChecksRunOnTheCallingThread) {
  const std::string noise = noise_bytes(400000, 3);
  const std::string bytes = assemble({{"a.bin", noise, true}, {"b.bin", noise.substr(0, 300), true}}, false);
  const Archive source = Archive::open_memory(bytes);
  const Archive again = Archive::open_memory(bytes);
  std::vector<std::unique_ptr<OperationRunning>> taken;
  for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
    taken.push_back(std::make_unique<OperationRunning>());
  }
  AheadCheck check(source, {0, 1});
  EXPECT_EQ(check.share(0), AheadCheck::Share::Copy);  // checked already, not handed over
  AheadCheck unused(again, {0, 1});
  EXPECT_EQ(write_every_entry(source, check, true), write_every_entry(again, unused, false));
}

// A check started before the writer knows what it writes: the entries it leaves out (before
// the thread reaches them or after they were handed over) never fail the writing and never
// hold it up, whatever they hold; an entry it writes fails as copy_reheadered fails.
TEST(AheadCheckTest, EntriesLeftOutNeitherFailNorHoldTheWriterUp) {
  std::mt19937 rng(7);
  std::string noise(400000, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  const std::string bytes = assemble({{"a.bin", noise, true, Descriptor::None, false, true, 0},
                                      {"b.bin", noise, true},
                                      {"c.bin", noise.substr(0, 500), true},
                                      {"d.bin", noise, true, Descriptor::None, false, true, 0},
                                      {"e.bin", noise, true}},
                                     false);
  auto damaged = [&](std::string_view name) {
    const size_t at = bytes.find(name) + 5 + (name == "c.bin" ? 100 : 200000);
    return with_byte(bytes, at, static_cast<uint8_t>(bytes[at] ^ 0x5a));
  };
  const std::vector<size_t> written = {1, 3};
  auto copies = [&](const Archive& source, bool ahead, bool late) {
    MemorySink sink;
    Writer writer(sink);
    std::optional<AheadCheck> check;
    if (ahead) {
      check.emplace(source, std::vector<size_t>{0, 1, 2, 3, 4});
      if (late) std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a.bin handed over by now
      check->leave_out({0, 2, 4});
    }
    for (const size_t i : written) {
      if (ahead) {
        if (check->failed_before(i)) check->require_before(i);
        writer.copy_checked_ahead(source, i, *check);
      } else {
        writer.copy_reheadered(source, i);
      }
    }
    if (ahead) check->require_all();
    writer.finish();
    return sink.take();
  };
  const std::string expected = copies(Archive::open_memory(bytes), false, false);
  for (const std::string_view left : {"a.bin", "c.bin", "e.bin"}) {
    const std::string archive_bytes = damaged(left);
    for (const bool late : {false, true}) {
      SCOPED_TRACE(std::string(left) + (late ? " late" : ""));
      EXPECT_EQ(copies(Archive::open_memory(archive_bytes), true, late), expected);
    }
  }
  for (const std::string_view kept : {"b.bin", "d.bin"}) {
    SCOPED_TRACE(kept);
    // a.bin damaged as well, and left out: the failure is the written entry's.
    std::string archive_bytes = damaged(kept);
    const size_t at = archive_bytes.find("a.bin") + 5 + 200000;
    archive_bytes = with_byte(archive_bytes, at, static_cast<uint8_t>(archive_bytes[at] ^ 0x5a));
    const VelmoraError taken = capture([&] { copies(Archive::open_memory(archive_bytes), true, true); });
    const VelmoraError copied = capture([&] { copies(Archive::open_memory(archive_bytes), false, false); });
    EXPECT_EQ(taken.part(), kept);
    EXPECT_EQ(taken.part(), copied.part());
    EXPECT_EQ(taken.detail(), copied.detail());
  }
}

// Beyond the bound, stored and declared bytes together, an entry streams as before and the
// scratch holds nothing for it; at the bound it is checked whole in a buffer of that size.
TEST(WholeCheckTest, EntriesBeyondTheBoundAreStreamed) {
  std::string bytes;
  {
    const std::string content(max_whole_inflate_size, 'z');
    bytes = assemble({{"big.bin", content, true}, {"part.xml", "<p/>", true}}, false);
  }
  const size_t central = central_of(bytes);
  const uint64_t stored_size = Archive::open_memory(bytes).entry(0).compressed_size;
  InflateScratch scratch;
  {
    Archive archive = Archive::open_memory(bytes);
    EXPECT_EQ(check_stored(archive, 1, &scratch).pieces.size(), 1u);
    EXPECT_EQ(scratch.buffer.capacity(), archive.entry(1).uncompressed_size);
    const StoredCheck big = check_stored(archive, 0, &scratch);
    EXPECT_FALSE(big.kind.has_value()) << big.detail;
    EXPECT_EQ(big.joined().size(), stored_size);
    for (const std::string& piece : big.pieces) EXPECT_LE(piece.size(), 64u * 1024);
    EXPECT_EQ(scratch.buffer.capacity(), archive.entry(1).uncompressed_size);
  }
  for (const uint64_t over : {1, 0}) {
    SCOPED_TRACE(over);
    const auto declared = static_cast<uint32_t>(max_whole_inflate_size - stored_size + over);
    const std::string lying_bytes = with_u32(bytes, central + 24, declared);
    Archive lying = Archive::open_memory(lying_bytes);
    const StoredCheck lie = check_stored(lying, 0, &scratch);
    EXPECT_EQ(lie.detail, "entry is larger than its declared size");
    EXPECT_EQ(lie.part, "big.bin");
    EXPECT_EQ(scratch.buffer.capacity(), over == 0 ? declared : 4u) << "checked whole only within the bound";
  }
}

// Regression: twenty bytes right before the end record that look like a ZIP64 locator (as a
// raw copy leaves the tail of the last entry's comment) are not followed when they lead to
// no ZIP64 end record and the end record's own values are complete.
TEST(ReaderTest, Zip64LocatorLookalikeBeforeACompleteEndRecordIsIgnored) {
  std::string good = good_archive();
  const Layout layout = layout_of(good);
  for (uint64_t record_offset : {uint64_t{0xffffffffff}, uint64_t{0}, uint64_t{layout.central_a}}) {
    const std::string bytes = with_locator(good, layout, record_offset);
    Archive archive = Archive::open_memory(bytes);
    ASSERT_EQ(archive.size(), 2u) << record_offset;
    EXPECT_EQ(archive.read_all(1), "stored content");
  }
}

}  // namespace
}  // namespace velmora::zip
