// zip_writer_test.cpp - writing archives: new and streamed entries, raw copies, sinks.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "error.h"
#include "zip/deflate.h"
#include "zip/format.h"
#include "zip/reader.h"
#include "zip/sink.h"
#include "zip/writer.h"
#include "zip_record_oracle.h"

namespace velmora::zip {
namespace {

namespace fs = std::filesystem;

std::string corpus(const std::string& name) { return std::string(VELMORA_CORPUS) + "/" + name; }

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Half text-like, half random: compressible but not trivially so.
std::string sample_content(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out;
  out.reserve(size);
  while (out.size() < size) {
    if (rng() % 2) {
      out += "<a:t>slide text " + std::to_string(rng() % 1000) + "</a:t>";
    } else {
      for (int i = 0; i < 16; ++i) out += static_cast<char>(rng());
    }
  }
  out.resize(size);
  return out;
}

/// A fresh empty directory, removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "velmora-zip-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& item : fs::directory_iterator(path_)) out.push_back(item.path().filename().string());
    return out;
  }

 private:
  fs::path path_;
};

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

struct RoundTripCase {
  const char* label;
  std::string name;
  size_t size;
  Method method;
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

std::string round_trip_label(const ::testing::TestParamInfo<RoundTripCase>& param_info) {
  return param_info.param.label;
}

TEST_P(RoundTrip, NewEntryReadsBackWithFixedHeaderFields) {
  const RoundTripCase& c = GetParam();
  std::string content = sample_content(c.size, 7);
  MemorySink sink;
  Writer writer(sink);
  writer.add_file("first.xml", "<x/>", Method::Deflate);
  writer.add_file(c.name, content, c.method);
  writer.finish();
  std::string bytes = sink.take();

  Archive archive = Archive::open_memory(bytes);
  ASSERT_EQ(archive.size(), 2u);
  const Entry& e = archive.entry(1);
  EXPECT_EQ(e.name, c.name);
  EXPECT_EQ(e.method, static_cast<uint16_t>(c.method));
  EXPECT_EQ(e.mod_date, 0x0021);
  EXPECT_EQ(e.mod_time, 0);
  EXPECT_EQ(e.external_attrs, 0100644u << 16);
  EXPECT_EQ(e.version_made_by >> 8, 3);
  EXPECT_EQ(e.version_needed, 20);
  EXPECT_EQ(e.flags & 0x0008, 0) << "sizes belong in the local header, not a descriptor";
  bool non_ascii = std::any_of(c.name.begin(), c.name.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; });
  EXPECT_EQ((e.flags & 0x0800) != 0, non_ascii) << "UTF-8 flag exactly for non-ASCII names";
  EXPECT_EQ(e.uncompressed_size, content.size());
  if (c.method == Method::Stored) {
    EXPECT_EQ(e.compressed_size, content.size());
  }
  EXPECT_EQ(archive.read_all(1), content);
  EXPECT_EQ(archive.read_all(0), "<x/>");
  EXPECT_EQ(archive.index_of(c.name), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, RoundTrip,
    ::testing::Values(RoundTripCase{"EmptyStored", "empty.bin", 0, Method::Stored},
                      RoundTripCase{"EmptyDeflate", "empty.xml", 0, Method::Deflate},
                      RoundTripCase{"SmallStored", "ppt/media/image1.png", 1000, Method::Stored},
                      RoundTripCase{"SmallDeflate", "ppt/slides/slide1.xml", 1000, Method::Deflate},
                      RoundTripCase{"LargeDeflate", "ppt/big.bin", 3 << 20, Method::Deflate},
                      RoundTripCase{"NonAsciiName", "ppt/m\xc3\xa9\x64ia/\xe6\x97\xa5.xml", 500, Method::Deflate}),
    round_trip_label);

// Content given whole is deflated in one call at any level 0-9 (0 stores blocks) and read
// back by zlib; the writer's one buffer serves entries large and small; other levels fail.
TEST(WriterTest, WholeContentDeflatesAtEveryLevel) {
  const std::string large = sample_content(1 << 20, 5);
  MemorySink sink;
  Writer writer(sink);
  for (int level = 0; level <= 9; ++level) {
    writer.add_file("large" + std::to_string(level), large, Method::Deflate, DosDateTime{}, level);
    writer.add_file("small" + std::to_string(level), "<p/>", Method::Deflate, DosDateTime{}, level);
  }
  const VelmoraError bad = capture([&] { writer.add_file("bad", "<p/>", Method::Deflate, DosDateTime{}, 10); });
  EXPECT_EQ(bad.kind(), ErrorKind::Io);
  EXPECT_EQ(bad.detail(), "cannot start deflating: unknown level 10");
  writer.finish();
  const std::string bytes = sink.take();
  Archive archive = Archive::open_memory(bytes);
  ASSERT_EQ(archive.size(), 20u);
  for (size_t i = 0; i < archive.size(); i += 2) {
    SCOPED_TRACE(archive.entry(i).name);
    EXPECT_EQ(archive.read_all(i), large);
    EXPECT_EQ(archive.read_all(i + 1), "<p/>");
  }
  EXPECT_GT(archive.entry(0).compressed_size, large.size()) << "level 0 stores";
  EXPECT_LT(archive.entry(12).compressed_size, large.size() * 3 / 4);
}

TEST(WriterTest, DirectoryEntriesAreStoredEmptyWithDirectoryMode) {
  MemorySink sink;
  Writer writer(sink);
  writer.add_directory("ppt/media");
  writer.add_directory("docProps/");
  writer.finish();
  std::string bytes = sink.take();
  Archive archive = Archive::open_memory(bytes);
  ASSERT_EQ(archive.size(), 2u);
  EXPECT_EQ(archive.entry(0).name, "ppt/media/");
  EXPECT_EQ(archive.entry(1).name, "docProps/") << "an existing trailing slash is not doubled";
  for (size_t i = 0; i < 2; ++i) {
    const Entry& e = archive.entry(i);
    EXPECT_TRUE(e.is_dir());
    EXPECT_EQ(e.method, 0);
    EXPECT_EQ(e.compressed_size, 0u);
    EXPECT_EQ(e.uncompressed_size, 0u);
    EXPECT_EQ(e.external_attrs >> 16, 040755u);
    EXPECT_EQ(e.mod_date, 0x0021);
    EXPECT_EQ(archive.read_all(i), "");
  }
}

// Streamed entries patch their local header afterwards; past 256 KiB the header has left the
// file sink's buffer, so the patch goes to the file itself.
TEST(WriterTest, StreamedEntriesPatchTheirHeaderInMemoryAndInFiles) {
  std::string content = sample_content(1 << 20, 3);
  TempDir dir;
  std::string path = (dir.path() / "streamed.zip").string();
  {
    AtomicFileSink sink(path);
    Writer writer(sink);
    for (Method method : {Method::Stored, Method::Deflate}) {
      writer.begin_file(method == Method::Stored ? "stored.bin" : "deflated.bin", method);
      for (size_t at = 0; at < content.size(); at += 100000) writer.write(std::string_view(content).substr(at, 100000));
      writer.end_file();
    }
    writer.add_file("small.xml", "<p/>", Method::Deflate);
    writer.finish();
    sink.commit();
  }
  Archive archive = Archive::open_file(path);
  ASSERT_EQ(archive.size(), 3u);
  EXPECT_EQ(archive.read_all(0), content);
  EXPECT_EQ(archive.read_all(1), content);
  EXPECT_EQ(archive.read_all(2), "<p/>");
  EXPECT_LT(archive.entry(1).compressed_size, content.size());
}

TEST(WriterTest, ContentOver4GiBIsRefusedBeforeAnythingIsWritten) {
  // Address space only: the writer must refuse on the size alone, without touching the bytes.
  const size_t size = (size_t{1} << 32) + 1;
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  std::string_view huge(static_cast<const char*>(map), size);
  MemorySink sink;
  Writer writer(sink);
  VelmoraError whole = capture([&] { writer.add_file("big.bin", huge, Method::Stored); });
  EXPECT_EQ(whole.kind(), ErrorKind::Io);
  EXPECT_EQ(whole.detail(), "Large file option has not been set");
  EXPECT_EQ(sink.position(), 0u);

  Writer streaming(sink);
  streaming.begin_file("big.bin", Method::Deflate);
  VelmoraError chunked = capture([&] { streaming.write(huge); });
  EXPECT_EQ(chunked.detail(), "Large file option has not been set");
  ::munmap(map, size);
}

TEST(WriterTest, RefusesNamesThatCouldNotBeReadBack) {
  MemorySink sink;
  Writer writer(sink);
  writer.add_file("a.xml", "1", Method::Deflate);
  struct Case {
    std::string name;
    std::string detail;
  };
  for (const Case& c : {Case{"a.xml", "duplicate entry name a.xml"}, Case{"bad\xff.xml", "entry name is not valid UTF-8"},
                        Case{std::string(70000, 'n'), "entry name is too long"}}) {
    VelmoraError e = capture([&] { writer.add_file(c.name, "2", Method::Stored); });
    EXPECT_EQ(e.kind(), ErrorKind::Zip);
    EXPECT_EQ(e.detail(), c.detail);
  }
}

TEST(WriterTest, ManyEntriesGetZip64EndRecords) {
  const size_t count = 70000;  // beyond the 16-bit count of the classic end record
  MemorySink sink;
  Writer writer(sink);
  for (size_t i = 0; i < count; ++i) writer.add_file("e" + std::to_string(i), "", Method::Stored);
  writer.finish();
  std::string bytes = sink.take();
  EXPECT_EQ(bytes.substr(bytes.size() - 22 - 20, 4), std::string("PK\x06\x07", 4)) << "ZIP64 locator present";
  Archive archive = Archive::open_memory(bytes);
  ASSERT_EQ(archive.size(), count);
  EXPECT_EQ(archive.entry(count - 1).name, "e69999");
  EXPECT_EQ(archive.index_of("e12345"), 12345u);
}

TEST(WriterTest, SmallArchivesHaveNoZip64Records) {
  MemorySink sink;
  Writer writer(sink);
  writer.add_file("a", "x", Method::Stored);
  writer.finish();
  std::string bytes = sink.take();
  EXPECT_EQ(bytes.find(std::string("PK\x06\x06", 4)), std::string::npos);
  EXPECT_EQ(bytes.find(std::string("PK\x06\x07", 4)), std::string::npos);
}

/// The local record of an entry (header, data, descriptor) as raw bytes, measured apart from
/// the reader under test.
std::string_view local_slice(std::string_view archive_bytes, const Archive& archive, size_t index) {
  return testing_support::measure_local_record(archive_bytes, archive.entry(index)).whole;
}

void expect_same_central_fields(const Entry& a, const Entry& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.version_made_by, b.version_made_by);
  EXPECT_EQ(a.version_needed, b.version_needed);
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_EQ(a.method, b.method);
  EXPECT_EQ(a.mod_time, b.mod_time);
  EXPECT_EQ(a.mod_date, b.mod_date);
  EXPECT_EQ(a.internal_attrs, b.internal_attrs);
  EXPECT_EQ(a.crc32, b.crc32);
  EXPECT_EQ(a.external_attrs, b.external_attrs);
  EXPECT_EQ(a.compressed_size, b.compressed_size);
  EXPECT_EQ(a.uncompressed_size, b.uncompressed_size);
  EXPECT_EQ(a.extra, b.extra);
  EXPECT_EQ(a.comment, b.comment);
}

enum class Target { Memory, File };

class RawCopy : public ::testing::TestWithParam<std::tuple<std::string, Target>> {};

/// A test label from a corpus file name: its alphanumerics before the first dot.
std::string corpus_label(const std::string& file) {
  std::string label = file.substr(0, file.find('.'));
  std::erase_if(label, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
  return label;
}

std::string raw_copy_label(const ::testing::TestParamInfo<RawCopy::ParamType>& param_info) {
  const auto& [file, target] = param_info.param;
  return corpus_label(file) + (target == Target::File ? "File" : "Memory");
}

// Every entry copied raw after a new one (so all offsets move) keeps its local record byte for
// byte, including data descriptors, and its central record apart from the offset. The file
// target copies file to file in the kernel.
TEST_P(RawCopy, KeepsLocalRecordsByteForByte) {
  const auto& [name, target] = GetParam();
  std::string source_path = corpus(name);
  std::string source_bytes = slurp(source_path);
  ASSERT_FALSE(source_bytes.empty()) << source_path;
  Archive source = Archive::open_file(source_path);

  TempDir dir;
  std::string out_path = (dir.path() / "copy.pptx").string();
  MemorySink memory;
  std::unique_ptr<AtomicFileSink> file;
  Sink* sink = &memory;
  if (target == Target::File) {
    file = std::make_unique<AtomicFileSink>(out_path);
    sink = file.get();
  }
  Writer writer(*sink);
  writer.add_file("zz-new-first.xml", "<new/>", Method::Deflate);
  for (size_t i = 0; i < source.size(); ++i) writer.copy_raw(source, i);
  writer.finish();
  std::string out_bytes;
  if (file) {
    file->commit();
    out_bytes = slurp(out_path);
  } else {
    out_bytes = memory.take();
  }

  Archive copy = Archive::open_memory(out_bytes);
  ASSERT_EQ(copy.size(), source.size() + 1);
  for (size_t i = 0; i < source.size(); ++i) {
    SCOPED_TRACE(source.entry(i).name);
    EXPECT_EQ(local_slice(out_bytes, copy, i + 1), local_slice(source_bytes, source, i));
    expect_same_central_fields(copy.entry(i + 1), source.entry(i));
    EXPECT_NE(copy.entry(i + 1).local_header_offset, source.entry(i).local_header_offset);
    EXPECT_EQ(copy.read_all(i + 1), source.read_all(i));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Corpus, RawCopy,
    ::testing::Combine(::testing::Values("poi-bug60993-libreoffice-table.pptx",  // data descriptors
                                         "oo-new-en-US.pptx",                     // extra fields, stored entries
                                         "poi-InlineStrings.xlsx"),               // directory entries
                       ::testing::Values(Target::Memory, Target::File)),
    raw_copy_label);

// Regression (found by zip_reader_fuzz): a copy whose last entry comment ends in bytes that
// look like a ZIP64 locator has them right before its end record, and must open again. Each
// entry that copies is copied raw, as the fuzz target does; those that do not are left out.
TEST(WriterTest, RawCopyWithZip64LocatorLookalikeReopens) {
  for (const char* name : {"zip64-locator-lookalike-in-comment.zip", "zip64-locator-lookalike-fuzzed.zip"}) {
    SCOPED_TRACE(name);
    const std::string bytes = slurp(std::string(VELMORA_TEST_DATA) + "/" + name);
    const Archive source = Archive::open_memory(bytes);
    MemorySink sink;
    Writer writer(sink);
    std::vector<size_t> copied;
    for (size_t i = 0; i < source.size(); ++i) {
      try {
        writer.copy_raw(source, i);
        copied.push_back(i);
      } catch (const VelmoraError&) {
      }
    }
    writer.finish();
    const std::string out = sink.take();
    ASSERT_GE(out.size(), 42u);
    EXPECT_EQ(out.substr(out.size() - 22 - 20, 4), std::string("PK\x06\x07", 4))
        << "the lookalike sits right before the end record of the copy";
    const Archive copy = Archive::open_memory(out);
    ASSERT_EQ(copy.size(), copied.size());
    for (size_t i = 0; i < copied.size(); ++i) {
      EXPECT_EQ(copy.entry(i).name, source.entry(copied[i]).name);
      EXPECT_EQ(copy.entry(i).comment, source.entry(copied[i]).comment);
    }
  }
}

TEST(WriterTest, RawCopyStopsAtEntriesThatCannotBeOpened) {
  MemorySink source_sink;
  Writer source_writer(source_sink);
  source_writer.add_file("a.xml", "content", Method::Stored);
  source_writer.finish();
  std::string bytes = source_sink.take();
  bytes[6] = 1;  // local flags: encrypted (the local header is not consulted for this)
  size_t central = bytes.find(std::string("PK\x01\x02", 4));
  bytes[central + 8] = 1;  // central flags: encrypted
  Archive source = Archive::open_memory(bytes);
  MemorySink sink;
  Writer writer(sink);
  VelmoraError e = capture([&] { writer.copy_raw(source, 0); });
  EXPECT_EQ(e.detail(), "unsupported Zip archive: encrypted files are not supported");
  EXPECT_EQ(e.part(), "a.xml");
  EXPECT_EQ(sink.position(), 0u);
}

// Raw copies in an order other than the source's, new entries between them, and a source with
// bytes between its records (junk a writer left, which the copy drops): every record arrives
// byte for byte at the offset its central record names, in memory and in a file.
class RawCopyRuns : public ::testing::TestWithParam<Target> {};

TEST_P(RawCopyRuns, OutOfOrderAndGappedRecordsLandWhereTheDirectorySays) {
  MemorySink source_sink;
  Writer source_writer(source_sink);
  for (int i = 0; i < 8; ++i) {
    // Junk between some records: after entries 1 and 4 (the writer's offsets follow the sink).
    if (i == 2 || i == 5) source_sink.write(std::string(37 + i, 'J'));
    source_writer.add_file("part" + std::to_string(i) + ".xml", sample_content(3000 + 500 * i, i),
                           i % 3 == 0 ? Method::Stored : Method::Deflate);
  }
  source_writer.finish();
  const std::string source_bytes = source_sink.take();
  const Archive source = Archive::open_memory(source_bytes);

  // 0 1 2 follow each other but 1 and 2 have junk between them; 7 6 go backwards; 3 4 run on.
  const std::vector<size_t> order = {0, 1, 2, 7, 6, 3, 4, 5};
  TempDir dir;
  const std::string out_path = (dir.path() / "runs.zip").string();
  MemorySink memory;
  std::unique_ptr<AtomicFileSink> file;
  Sink* sink = &memory;
  if (GetParam() == Target::File) {
    file = std::make_unique<AtomicFileSink>(out_path);
    sink = file.get();
  }
  Writer writer(*sink);
  for (size_t k = 0; k < order.size(); ++k) {
    writer.copy_raw(source, order[k]);
    if (k == 4) writer.add_file("new-in-between.xml", "<new/>", Method::Deflate);
  }
  writer.finish();
  std::string out_bytes;
  if (file) {
    file->commit();
    out_bytes = slurp(out_path);
  } else {
    out_bytes = memory.take();
  }

  EXPECT_EQ(out_bytes.find("JJJJ"), std::string::npos) << "junk between source records is not copied";
  const Archive copy = Archive::open_memory(out_bytes);
  ASSERT_EQ(copy.size(), order.size() + 1);
  size_t at = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    if (k == 5) ++at;  // the new entry
    SCOPED_TRACE(source.entry(order[k]).name);
    EXPECT_EQ(local_slice(out_bytes, copy, at), local_slice(source_bytes, source, order[k]));
    expect_same_central_fields(copy.entry(at), source.entry(order[k]));
    EXPECT_EQ(copy.read_all(at), source.read_all(order[k]));
    ++at;
  }
  EXPECT_EQ(copy.read_all(5), "<new/>");
}

INSTANTIATE_TEST_SUITE_P(Targets, RawCopyRuns, ::testing::Values(Target::Memory, Target::File),
                         [](const auto& target_info) { return target_info.param == Target::File ? "File" : "Memory"; });

// A file source (too large to be held in memory at open) that shrinks after its records were
// checked: the run copied in one piece fails with the read error about the source, and the
// atomic target leaves nothing behind. With a new entry first, the run lands at another offset
// and is copied through a buffer; without, the kernel copies it.
TEST(WriterTest, RawCopyRunOfAShrunkenSourceFailsWithoutOutput) {
  for (const bool shifted : {false, true}) {
    SCOPED_TRACE(shifted ? "shifted" : "in place");
    TempDir dir;
    const std::string source_path = (dir.path() / "source.zip").string();
    {
      AtomicFileSink sink(source_path);
      Writer writer(sink);
      for (int i = 0; i < 4; ++i) {
        writer.add_file("media/image" + std::to_string(i) + ".bin", sample_content(size_t{1} << 20, 40 + i),
                        Method::Stored);
      }
      writer.finish();
      sink.commit();
    }
    const Archive source = Archive::open_file(source_path);
    ASSERT_FALSE(source.buffered());
    for (size_t i = 0; i < source.size(); ++i) source.check_open(i);
    // Cut in the middle of the third entry's data.
    ASSERT_EQ(::truncate(source_path.c_str(), static_cast<off_t>(source.entry(2).local_header_offset + 5000)), 0);

    const std::string out_path = (dir.path() / "out.zip").string();
    {
      AtomicFileSink sink(out_path);
      Writer writer(sink);
      const VelmoraError e = capture([&] {
        if (shifted) writer.add_file("first.xml", "<first/>", Method::Stored);
        for (size_t i = 0; i < source.size(); ++i) writer.copy_raw(source, i);
        writer.finish();
        sink.commit();
      });
      EXPECT_EQ(e.detail(), "unexpected end of file");
      EXPECT_EQ(e.path(), source_path);
    }
    EXPECT_FALSE(fs::exists(out_path));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"source.zip"});
  }
}

// Local headers of a file source are read in one piece with the name and some extra field;
// longer names and extra fields than that piece holds take a second read. Both kinds copy
// byte for byte.
TEST(WriterTest, RawCopyOfFileSourceWithLongNamesAndExtraFields) {
  TempDir dir;
  const std::string source_path = (dir.path() / "source.zip").string();
  // Built by hand: local extra fields of 0, 40, 200 and 3000 bytes (an unknown id), names of
  // 10 and 600 bytes, stored data large enough that the archive is read from the file.
  std::string bytes, central;
  struct Spec {
    std::string name;
    size_t extra;
  };
  const std::vector<Spec> specs = {{"short.bin", 0}, {"forty.bin", 40}, {"two-hundred.bin", 200},
                                   {"big-extra.bin", 3000}, {std::string(600, 'n') + ".bin", 8}};
  for (size_t i = 0; i < specs.size(); ++i) {
    const std::string data = sample_content(700000, 70 + static_cast<unsigned>(i));
    std::string extra;
    if (specs[i].extra > 0) {
      const size_t body = specs[i].extra - 4;
      WriteBuf(extra).u16(0xcafe).u16(static_cast<uint16_t>(body)).bytes(std::string(body, 'x'));
    }
    const uint32_t crc = crc32(0, data);
    const auto offset = static_cast<uint32_t>(bytes.size());
    WriteBuf(bytes).u32(0x04034b50).u16(20).u16(0).u16(0).u16(0).u16(0x21).u32(crc)
        .u32(static_cast<uint32_t>(data.size())).u32(static_cast<uint32_t>(data.size()))
        .u16(static_cast<uint16_t>(specs[i].name.size())).u16(static_cast<uint16_t>(extra.size()))
        .bytes(specs[i].name).bytes(extra).bytes(data);
    WriteBuf(central).u32(0x02014b50).u16(0x031e).u16(20).u16(0).u16(0).u16(0).u16(0x21).u32(crc)
        .u32(static_cast<uint32_t>(data.size())).u32(static_cast<uint32_t>(data.size()))
        .u16(static_cast<uint16_t>(specs[i].name.size())).u16(0).u16(0).u16(0).u16(0).u32(0100644u << 16)
        .u32(offset).bytes(specs[i].name);
  }
  const auto directory_offset = static_cast<uint32_t>(bytes.size());
  bytes += central;
  WriteBuf(bytes).u32(0x06054b50).u16(0).u16(0).u16(static_cast<uint16_t>(specs.size()))
      .u16(static_cast<uint16_t>(specs.size())).u32(static_cast<uint32_t>(central.size())).u32(directory_offset).u16(0);
  std::ofstream(source_path, std::ios::binary) << bytes;

  const Archive source = Archive::open_file(source_path);
  ASSERT_FALSE(source.buffered());
  MemorySink sink;
  Writer writer(sink);
  for (size_t i = source.size(); i-- > 0;) writer.copy_raw(source, i);  // backwards: one run per record
  writer.finish();
  const std::string out = sink.take();
  const Archive copy = Archive::open_memory(out);
  ASSERT_EQ(copy.size(), specs.size());
  for (size_t i = 0; i < specs.size(); ++i) {
    const size_t from = specs.size() - 1 - i;
    SCOPED_TRACE(specs[from].name.substr(0, 20));
    EXPECT_EQ(local_slice(out, copy, i), local_slice(bytes, source, from));
    EXPECT_EQ(copy.read_all(i), source.read_all(from));
  }
}

// Our CRC-32 agrees with zlib's at every length around the 64-byte blocks it folds, and when
// continued from an earlier value.
TEST(Crc32Test, AgreesWithZlibAcrossLengthsAndContinuations) {
  const std::string data = sample_content(70000, 11);
  auto zlib_crc = [](uint32_t crc, std::string_view bytes) {
    return static_cast<uint32_t>(::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()),
                                         static_cast<uInt>(bytes.size())));
  };
  for (size_t length : {0, 1, 63, 64, 255, 256, 257, 319, 320, 4095, 65536, 70000}) {
    const std::string_view piece = std::string_view(data).substr(0, length);
    EXPECT_EQ(crc32(0, piece), zlib_crc(0, piece)) << length;
    EXPECT_EQ(crc32(0x12345678, piece), zlib_crc(0x12345678, piece)) << length;
  }
  const std::string_view all(data);
  EXPECT_EQ(crc32(crc32(0, all.substr(0, 1000)), all.substr(1000)), zlib_crc(0, all));
}

/// The stored (compressed) bytes of an entry, measured apart from the reader under test.
std::string_view stored_bytes(std::string_view archive_bytes, const Archive& archive, size_t index) {
  return testing_support::measure_local_record(archive_bytes, archive.entry(index)).data;
}

class Reheadered : public ::testing::TestWithParam<std::string> {};

// Each entry comes out as a new one (date 1980, fresh header without extra field or data
// descriptor) holding the source's compressed bytes, method, CRC and sizes unchanged.
TEST_P(Reheadered, NewHeadersAroundTheSourceCompressedBytes) {
  const std::string source_bytes = slurp(corpus(GetParam()));
  ASSERT_FALSE(source_bytes.empty());
  Archive source = Archive::open_memory(source_bytes);
  MemorySink sink;
  Writer writer(sink);
  writer.add_file("zz-new-first.xml", "<new/>", Method::Deflate);
  for (size_t i = 0; i < source.size(); ++i) writer.copy_reheadered(source, i);
  writer.finish();
  const std::string out_bytes = sink.take();

  Archive copy = Archive::open_memory(out_bytes);
  ASSERT_EQ(copy.size(), source.size() + 1);
  for (size_t i = 0; i < source.size(); ++i) {
    const Entry& before = source.entry(i);
    const Entry& after = copy.entry(i + 1);
    SCOPED_TRACE(before.name);
    EXPECT_EQ(after.name, before.name);
    EXPECT_EQ(after.method, before.method);
    EXPECT_EQ(after.mod_date, 0x0021);
    EXPECT_EQ(after.mod_time, 0);
    EXPECT_EQ(after.flags & 0x0008, 0);
    EXPECT_EQ(after.extra, "");
    EXPECT_EQ(after.external_attrs, before.is_dir() ? (040755u << 16) | 0x10 : 0100644u << 16);
    EXPECT_EQ(after.crc32, before.crc32);
    EXPECT_EQ(copy.read_all(i + 1), source.read_all(i));
    EXPECT_EQ(stored_bytes(out_bytes, copy, i + 1), stored_bytes(source_bytes, source, i));
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, Reheadered,
                         ::testing::Values("poi-bug60993-libreoffice-table.pptx",  // data descriptors
                                           "oo-new-en-US.pptx",                     // extra fields, stored entries
                                           "poi-InlineStrings.xlsx"),               // directory entries
                         [](const ::testing::TestParamInfo<std::string>& param_info) {
                           return corpus_label(param_info.param);
                         });

struct Corruption {
  const char* label;
  Method method;
  bool in_data;  // damage a byte of the stored data, else the central CRC
};

class ReheaderedCorrupt : public ::testing::TestWithParam<Corruption> {};

// The content is checked while the compressed bytes pass: a corrupt entry fails the copy
// with the error a decompressing read gives.
TEST_P(ReheaderedCorrupt, FailsLikeARead) {
  const Corruption& c = GetParam();
  MemorySink source_sink;
  Writer source_writer(source_sink);
  source_writer.add_file("ppt/slides/slide1.xml", sample_content(200000, 3), c.method);
  source_writer.finish();
  std::string bytes = source_sink.take();
  if (c.in_data) {
    Archive intact = Archive::open_memory(bytes);
    LocalRecord r = intact.local_record(0);
    bytes[r.data_offset + (r.data_end - r.data_offset) / 2] ^= 0x55;
  } else {
    size_t central = bytes.find(std::string("PK\x01\x02", 4));
    bytes[central + 16] ^= 0x01;  // crc32
  }
  Archive source = Archive::open_memory(bytes);
  const VelmoraError read_error = capture([&] { source.read_all(0); });
  MemorySink sink;
  Writer writer(sink);
  const VelmoraError copy_error = capture([&] { writer.copy_reheadered(source, 0); });
  EXPECT_EQ(copy_error.kind(), ErrorKind::Io);
  EXPECT_EQ(copy_error.detail(), read_error.detail());
}

INSTANTIATE_TEST_SUITE_P(Entries, ReheaderedCorrupt,
                         ::testing::Values(Corruption{"StoredData", Method::Stored, true},
                                           Corruption{"StoredCrc", Method::Stored, false},
                                           Corruption{"DeflateData", Method::Deflate, true},
                                           Corruption{"DeflateCrc", Method::Deflate, false}),
                         [](const ::testing::TestParamInfo<Corruption>& param_info) { return param_info.param.label; });

TEST(AtomicFileSinkTest, CommitPublishesTheFileWithItsMode) {
  TempDir dir;
  std::string path = (dir.path() / "out.pptx").string();
  {
    std::ofstream(path) << "previous";
  }
  for (mode_t mode : {mode_t{0640}, mode_t{0604}}) {
    AtomicFileSink sink(path);
    Writer writer(sink);
    writer.add_file("a.xml", "<a/>", Method::Deflate);
    writer.finish();
    sink.commit(mode);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(Archive::open_file(path).read_all(0), "<a/>");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"out.pptx"});
  }
}

TEST(AtomicFileSinkTest, DefaultModeFollowsTheUmask) {
  TempDir dir;
  std::string path = (dir.path() / "out.pptx").string();
  mode_t previous = ::umask(027);
  {
    AtomicFileSink sink(path);
    sink.write("bytes");
    sink.commit();
  }
  ::umask(previous);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(slurp(path), "bytes");
}

// Sinks open at once on one target (threads writing the same output) each get a temporary
// file of their own, private while written, and leave the umask of the process as it was;
// the last commit wins and nothing else is left.
TEST(AtomicFileSinkTest, SinksOnOneTargetWriteTemporariesOfTheirOwn) {
  TempDir dir;
  const std::string path = (dir.path() / "out.pptx").string();
  const mode_t previous = ::umask(022);
  std::vector<std::unique_ptr<AtomicFileSink>> sinks;
  for (int i = 0; i < 3; ++i) {
    sinks.push_back(std::make_unique<AtomicFileSink>(path));
    sinks.back()->write("content " + std::to_string(i));
  }
  const std::vector<std::string> temporaries = dir.names();
  ASSERT_EQ(temporaries.size(), 3u);
  for (const std::string& name : temporaries) {
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
  }
  for (auto& sink : sinks) sink->commit();
  EXPECT_EQ(::umask(previous), 022u);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(slurp(path), "content 2");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.pptx"});
}

TEST(AtomicFileSinkTest, AbandonedSinkLeavesThePreviousFileAndNoTemporary) {
  TempDir dir;
  std::string path = (dir.path() / "out.pptx").string();
  {
    std::ofstream(path) << "previous";
  }
  {
    AtomicFileSink sink(path);
    Writer writer(sink);
    writer.add_file("a.xml", sample_content(600000, 1), Method::Stored);  // some of it flushed
    EXPECT_EQ(dir.names().size(), 2u) << "the temporary file sits beside the target";
  }
  EXPECT_EQ(slurp(path), "previous");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"out.pptx"});
}

TEST(AtomicFileSinkTest, OutputNamesUpToTheSystemLimitAreWritten) {
  // The temporary name beside the target must not outgrow a name the system accepts.
  for (size_t length : {1u, 200u, 255u}) {
    TempDir dir;
    std::string name(length, 'n');
    {
      AtomicFileSink sink((dir.path() / name).string());
      sink.write("bytes");
      sink.commit();
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{name}) << length;
  }
}

TEST(AtomicFileSinkTest, CreationFailureIsTheSystemError) {
  TempDir dir;
  const std::string path = (dir.path() / "missing" / "out.pptx").string();
  VelmoraError e = capture([&] { AtomicFileSink sink(path); });
  EXPECT_EQ(e.kind(), ErrorKind::Io);
  EXPECT_EQ(e.detail(), "No such file or directory (os error 2)");
  EXPECT_EQ(e.path(), path);
}

// An independent reader as control: Python's zipfile must accept what we write, with the
// contents we wrote.
TEST(WriterTest, PythonZipfileReadsOurArchives) {
  if (std::system("python3 -c 'import zipfile' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 not available";
  TempDir dir;
  std::string path = (dir.path() / "control.zip").string();
  std::string source_bytes = slurp(corpus("poi-bug60993-libreoffice-table.pptx"));
  Archive source = Archive::open_memory(source_bytes);
  std::string big = sample_content(400000, 9);
  {
    AtomicFileSink sink(path);
    Writer writer(sink);
    writer.add_file("stored.bin", big, Method::Stored);
    writer.add_file("deflated.xml", big, Method::Deflate);
    writer.add_directory("folder");
    writer.begin_file("streamed/\xc3\xa9t\xc3\xa9.xml", Method::Deflate);
    writer.write(big);
    writer.end_file();
    writer.copy_raw(source, 0);
    writer.finish();
    sink.commit();
  }
  std::string script =
      "import sys, zipfile, zlib\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "names = z.namelist()\n"
      "assert names[:4] == ['stored.bin', 'deflated.xml', 'folder/', 'streamed/\\u00e9t\\u00e9.xml'], names\n"
      "assert z.read('stored.bin') == z.read('deflated.xml') == z.read(names[3])\n"
      "assert zlib.crc32(z.read('stored.bin')) == " +
      std::to_string(crc32(0, big)) + "\n";
  std::string script_path = (dir.path() / "check.py").string();
  std::ofstream(script_path) << script;
  EXPECT_EQ(std::system(("python3 " + script_path + " " + path).c_str()), 0);
}

TEST(WriterTest, AFileCanKeepAGivenDate) {
  MemorySink sink;
  Writer writer(sink);
  const DosDateTime stamp{static_cast<uint16_t>((44 << 9) | (2 << 5) | 29), static_cast<uint16_t>((23 << 11) | (59 << 5) | 29)};
  writer.add_file("dated.xml", "<a/>", Method::Deflate, stamp);
  writer.add_file("plain.xml", "<b/>", Method::Stored);
  writer.finish();
  const std::string bytes = sink.take();
  const Archive archive = Archive::open_memory(bytes);
  EXPECT_EQ(archive.entry(0).mod_date, stamp.date);
  EXPECT_EQ(archive.entry(0).mod_time, stamp.time);
  EXPECT_EQ(archive.read_all(0), "<a/>");
  EXPECT_EQ(archive.entry(1).mod_date, 0x0021);
  EXPECT_EQ(archive.entry(1).mod_time, 0);
  // The local header carries the same stamp as the central record.
  const LocalRecord record = archive.local_record(0);
  EXPECT_EQ(static_cast<uint8_t>(bytes[record.header_offset + 10]) | static_cast<uint8_t>(bytes[record.header_offset + 11]) << 8,
            stamp.time);
}

TEST(WriterTest, OnlyRealDatesAreKept) {
  auto of = [](unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned seconds_half) {
    Entry e;
    e.mod_date = static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    e.mod_time = static_cast<uint16_t>((hour << 11) | (minute << 5) | seconds_half);
    const DosDateTime stamp = DosDateTime::of(e);
    return stamp.date == e.mod_date && stamp.time == e.mod_time;
  };
  EXPECT_TRUE(of(2024, 2, 29, 23, 59, 29));
  EXPECT_TRUE(of(2000, 2, 29, 0, 0, 0));
  EXPECT_FALSE(of(2023, 2, 29, 0, 0, 0));
  EXPECT_FALSE(of(1900 + 200, 2, 29, 0, 0, 0));  // 2100 is no leap year
  EXPECT_FALSE(of(2024, 0, 1, 0, 0, 0));
  EXPECT_FALSE(of(2024, 13, 1, 0, 0, 0));
  EXPECT_FALSE(of(2024, 4, 31, 0, 0, 0));
  EXPECT_FALSE(of(2024, 1, 0, 0, 0, 0));
  EXPECT_FALSE(of(2024, 1, 1, 24, 0, 0));
  EXPECT_FALSE(of(2024, 1, 1, 0, 60, 0));
  EXPECT_FALSE(of(2024, 1, 1, 0, 0, 30));
}

}  // namespace
}  // namespace velmora::zip
