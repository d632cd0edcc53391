// zip_memory_test.cpp - allocations stay bounded by the data, never by sizes an archive claims.
// This program replaces operator new to record the largest single request made while a
// measurement is running.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <new>
#include <string>

#include "error.h"
#include "zip/reader.h"
#include "zip/sink.h"
#include "zip/writer.h"

namespace {

// Plain globals read by every allocation; largest_allocation turns the flag on only around the
// measured call, so other allocations never touch largest_request.
bool measuring = false;
size_t largest_request = 0;

void* allocate(size_t size) {
  if (measuring && size > largest_request) largest_request = size;
  // malloc(0) may return null, so a zero-byte request asks for one byte; a null result then always
  // means failure and becomes bad_alloc, as operator new must.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

// Every array and scalar new in the program goes through allocate, library code included, and
// every delete pairs it with free because the memory came from malloc.
void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace velmora::zip {
namespace {

// 1 MiB, far below both the almost 4 GiB sizes written below and the 16 MiB contents, so any
// buffer reserved from either one would exceed it.
constexpr size_t limit = 1 << 20;

/// The largest single allocation made by `f` (exceptions of the core are expected and kept).
template <typename F>
size_t largest_allocation(F&& f) {
  // Reset before enabling so one measurement never carries over the peak of an earlier one.
  largest_request = 0;
  measuring = true;
  try {
    f();
  } catch (const VelmoraError&) {
  }
  // Switched off before returning so the assertion machinery's own allocations are not counted.
  measuring = false;
  return largest_request;
}

std::string one_entry_archive(std::string_view content, Method method) {
  MemorySink sink;
  Writer writer(sink);
  writer.add_file("entry.bin", content, method);
  writer.finish();
  return sink.take();
}

// Little-endian, as ZIP fields are: 0xfffffff0 becomes f0 ff ff ff. offset + 4 must not pass the
// string's end.
void put_u32(std::string& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

TEST(MemoryTest, HugeDeclaredSizeWithTinyDataFailsWithoutReserving) {
  std::string bytes = one_entry_archive("tiny", Method::Deflate);
  // With one entry the first central header signature is that entry's record; +24 is its
  // uncompressed size, +20 its compressed size.
  size_t central = bytes.find(std::string("PK\x01\x02", 4));
  put_u32(bytes, central + 24, 0xfffffff0);  // uncompressed size: almost 4 GiB
  Archive archive = Archive::open_memory(bytes);
  EXPECT_LT(largest_allocation([&] { archive.read_all(0); }), limit);
  // largest_allocation swallows VelmoraError, so the failure itself is asserted by a second call.
  EXPECT_THROW(archive.read_all(0), VelmoraError);
}

TEST(MemoryTest, HugeClaimedStoredSizesFailWithoutReserving) {
  std::string bytes = one_entry_archive("tiny", Method::Stored);
  size_t central = bytes.find(std::string("PK\x01\x02", 4));
  put_u32(bytes, central + 20, 0xfffffff0);  // compressed size
  put_u32(bytes, central + 24, 0xfffffff0);  // uncompressed size
  Archive archive = Archive::open_memory(bytes);
  EXPECT_LT(largest_allocation([&] { archive.read_all(0); }), limit);
  EXPECT_THROW(archive.read_all(0), VelmoraError);
}

TEST(MemoryTest, EntryCountIsBoundedByTheDirectorySize) {
  std::string bytes = one_entry_archive("x", Method::Stored);
  // The end record is 22 bytes long when no comment follows; +8 and +10 are the two 16-bit entry
  // counts, both set to 0xffff by one 32-bit write.
  size_t end = bytes.size() - 22;
  put_u32(bytes, end + 8, 0xffffffff);  // 65535 entries on this disk and in total
  EXPECT_LT(largest_allocation([&] { Archive::open_memory(bytes); }), limit);
  EXPECT_THROW(Archive::open_memory(bytes), VelmoraError);
}

// A re-headered copy checks each entry whole in one reused buffer of at most the entry's
// stored and declared sizes; a declared size beyond the bound reserves nothing.
TEST(MemoryTest, ReheaderedCopiesHoldOneBufferWithinTheBound) {
  // A formula fills the 16 MiB content instead of a single repeated byte.
  std::string content(16 << 20, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7919) >> 5);
  std::string bytes = one_entry_archive(content, Method::Deflate);
  content.clear();
  content.shrink_to_fit();
  Archive honest = Archive::open_memory(bytes);
  const uint64_t whole = honest.entry(0).uncompressed_size;  // the stored bytes stay in the archive's memory
  auto copy_entry = [](const Archive& archive) {
    MemorySink sink;
    Writer writer(sink);
    writer.copy_reheadered(archive, 0);
  };
  const size_t copy_entryocation = largest_allocation([&] { copy_entry(honest); });
  // At least one buffer of the whole entry is expected; above it, only the archive's size, which
  // covers the sink growing to hold the copy.
  EXPECT_GE(copy_entryocation, whole);
  EXPECT_LE(copy_entryocation, std::max<uint64_t>(whole, bytes.size()));  // the sink's growth aside

  std::string lying = one_entry_archive("tiny", Method::Deflate);
  put_u32(lying, lying.find(std::string("PK\x01\x02", 4)) + 24, 0xfffffff0);
  Archive claims = Archive::open_memory(lying);
  // The declared size is 0xfffffff0, so a buffer reserved from it would go far past limit.
  EXPECT_LT(largest_allocation([&] { copy_entry(claims); }), limit);
  EXPECT_THROW(copy_entry(claims), VelmoraError);
}

TEST(MemoryTest, FileEntriesAreStreamedAndCopiedInBoundedChunks) {
  std::string content(16 << 20, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7919) >> 5);
  // mkdtemp rewrites the XXXXXX in this string's own buffer.
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-zip-XXXXXX").string();
  std::filesystem::path dir = ::mkdtemp(pattern.data());
  std::string source_path = (dir / "source.zip").string();
  {
    FileSink sink(source_path);
    Writer writer(sink);
    writer.add_file("stored.bin", content, Method::Stored);
    writer.add_file("deflated.bin", content, Method::Deflate);
    writer.finish();
    // Closed before the scope ends, so the file is complete before open_file reads it.
    sink.close();
  }
  content.clear();
  content.shrink_to_fit();

  Archive archive = Archive::open_file(source_path);
  for (size_t i = 0; i < archive.size(); ++i) {
    uint64_t total = 0;
    // total sums the streamed pieces to show the whole entry arrived even though no single
    // allocation reached 1 MiB.
    EXPECT_LT(largest_allocation([&] { archive.read(i, [&](std::string_view piece) { total += piece.size(); }); }),
              limit);
    EXPECT_EQ(total, 16u << 20);
  }
  EXPECT_LT(largest_allocation([&] {
              AtomicFileSink sink((dir / "copy.zip").string());
              Writer writer(sink);
              // copy_raw moves each entry's record as it stands, so the peak allocation stays
              // under limit with no buffer of an entry's size.
              for (size_t i = 0; i < archive.size(); ++i) writer.copy_raw(archive, i);
              writer.finish();
              sink.commit();
            }),
            limit);
  // Entry 1 is deflated.bin; its size shows the copy kept the 16 MiB entry intact.
  EXPECT_EQ(Archive::open_file((dir / "copy.zip").string()).entry(1).uncompressed_size, 16u << 20);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmora::zip
