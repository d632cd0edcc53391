// package_rewrite_test.cpp - the package rewrite: raw copies stay byte-identical,
// replaced and appended parts land where they should, facts are tallied, and a
// failed write leaves the output path as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include "package/inspect.h"
#include "package/package.h"
#include "package_test_fixture.h"
#include "zip_record_oracle.h"
#include "zip/deflate.h"
#include "zip/deflate_ahead.h"
#include "zip/reader.h"
#include "zip/sink.h"

namespace velmora::package {
namespace {

namespace fs = std::filesystem;
using testing_support::error_of;
using testing_support::MemoryPackage;
using testing_support::Parts;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The whole local record of an entry, measured from the bytes apart from the reader.
std::string_view raw_record(std::string_view bytes, const zip::Archive& archive, size_t index) {
  return velmora::testing_support::measure_local_record(bytes, archive.entry(index)).whole;
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parametrized test's name holds a slash ("Name/0"): kept, it would make the folder a
    // subfolder, and removing it would leave its parent behind.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = fs::temp_directory_path() / ("velmora-rewrite-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Every readable corpus package, rewritten with one replaced part: every other
// entry keeps its local record byte for byte (header, data, descriptor) and
// its central fields, in the same order; the replaced part holds the new text.
TEST(PackageRewriteCorpus, RawCopyKeepsUntouchedEntriesByteIdentical) {
  size_t checked = 0;
  for (const auto& file : fs::directory_iterator(VELMORA_CORPUS)) {
    const std::string name = file.path().filename().string();
    if (name.find("BROKEN") != std::string::npos || file.path().extension() == ".md") continue;
    SCOPED_TRACE(name);
    const zip::Archive input = zip::Archive::open_file(file.path().string());
    const std::string input_bytes = slurp(file.path());
    std::optional<size_t> target;
    for (size_t i = 0; i < input.size() && !target; ++i) {
      if (input.entry(i).name.ends_with(".xml")) target = i;
    }
    ASSERT_TRUE(target);
    const std::string replaced_name = input.entry(*target).name;
    RewritePlan plan;
    plan.replaced.emplace(replaced_name, "<replaced/>");
    zip::MemorySink sink;
    const PackageFacts facts = write_package(input, sink, plan);
    const std::string bytes = sink.take();
    const zip::Archive output = zip::Archive::open_memory(bytes);

    ASSERT_EQ(output.size(), input.size());
    EXPECT_EQ(facts.part_count, output.size());
    for (size_t i = 0; i < input.size(); ++i) {
      const zip::Entry& before = input.entry(i);
      const zip::Entry& after = output.entry(i);
      ASSERT_EQ(after.name, before.name);
      if (i == *target) {
        EXPECT_EQ(output.read_all(i), "<replaced/>");
        EXPECT_EQ(after.method, before.method);
        EXPECT_EQ(after.mod_date, 0x0021);
        EXPECT_EQ(after.mod_time, 0);
        continue;
      }
      const std::string_view record = raw_record(input_bytes, input, i);
      EXPECT_FALSE(record.empty()) << before.name;
      EXPECT_EQ(raw_record(bytes, output, i), record) << before.name;
      EXPECT_EQ(after.mod_date, before.mod_date);
      EXPECT_EQ(after.mod_time, before.mod_time);
      EXPECT_EQ(after.crc32, before.crc32);
      EXPECT_EQ(after.external_attrs, before.external_attrs);
      EXPECT_EQ(after.compressed_size, before.compressed_size);
    }
    ++checked;
  }
  EXPECT_GT(checked, 50u);
}

// Every entry of every readable corpus package given its own content again: a raw-copy
// rewrite copies its record byte for byte; a re-encoding one writes a new header (1980-01-01)
// before the very stored bytes of the input.
TEST(PackageRewriteCorpus, PartsGivenTheirOwnContentKeepTheirStoredBytes) {
  size_t checked = 0;
  for (const auto& file : fs::directory_iterator(VELMORA_CORPUS)) {
    const std::string name = file.path().filename().string();
    if (name.find("BROKEN") != std::string::npos || name.find("HOSTILE") != std::string::npos ||
        file.path().extension() == ".md") {
      continue;
    }
    SCOPED_TRACE(name);
    const zip::Archive input = zip::Archive::open_file(file.path().string());
    const std::string input_bytes = slurp(file.path());
    for (const RewriteMode mode : {RewriteMode::RawCopy, RewriteMode::ReEncode}) {
      RewritePlan plan;
      plan.mode = mode;
      for (size_t i = 0; i < input.size(); ++i) {
        if (!input.entry(i).is_dir()) plan.replaced.emplace(input.entry(i).name, input.read_all(i));
      }
      zip::MemorySink sink;
      write_package(input, sink, plan);
      const std::string bytes = sink.take();
      const zip::Archive output = zip::Archive::open_memory(bytes);
      ASSERT_EQ(output.size(), input.size());
      for (size_t i = 0; i < input.size(); ++i) {
        if (input.entry(i).is_dir()) continue;
        const auto before = velmora::testing_support::measure_local_record(input_bytes, input.entry(i));
        const auto after = velmora::testing_support::measure_local_record(bytes, output.entry(i));
        if (mode == RewriteMode::RawCopy) {
          EXPECT_EQ(after.whole, before.whole) << input.entry(i).name;
          EXPECT_EQ(output.entry(i).mod_date, input.entry(i).mod_date) << input.entry(i).name;
        } else {
          EXPECT_EQ(after.data, before.data) << input.entry(i).name;
          EXPECT_EQ(output.entry(i).mod_date, 0x0021) << input.entry(i).name;
          EXPECT_EQ(output.read_all(i), input.read_all(i)) << input.entry(i).name;
        }
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, 50u);
}

const Parts kParts = {
    {"[Content_Types].xml", "<Types/>"},
    {"ppt/", ""},
    {"ppt/presentation.xml", "<p:presentation/>"},
    {"ppt/vbaProject.bin", "macro"},
    {"ppt/media/image1.png", "png bytes"},
};

TEST(PackageRewrite, ReplacedKeepsPositionAppendedComeLast) {
  MemoryPackage input(kParts);
  RewritePlan plan;
  plan.replaced.emplace("ppt/presentation.xml", "<new/>");
  plan.replaced.emplace("ppt/absent.xml", "<never/>");
  plan.appended = {{"ppt/slides/slide1.xml", "<p:sld/>"}, {"ppt/a.bin", "x"}};
  zip::MemorySink sink;
  const PackageFacts facts = write_package(input.archive(), sink, plan);
  const std::string bytes = sink.take();
  const zip::Archive output = zip::Archive::open_memory(bytes);
  std::vector<std::string> names;
  for (size_t i = 0; i < output.size(); ++i) names.push_back(output.entry(i).name);
  EXPECT_EQ(names, (std::vector<std::string>{"[Content_Types].xml", "ppt/", "ppt/presentation.xml",
                                             "ppt/vbaProject.bin", "ppt/media/image1.png",
                                             "ppt/slides/slide1.xml", "ppt/a.bin"}));
  EXPECT_EQ(output.read_all(2), "<new/>");
  EXPECT_EQ(output.entry(5).method, static_cast<uint16_t>(zip::Method::Deflate));
  EXPECT_EQ(output.read_all(5), "<p:sld/>");
  EXPECT_EQ(facts.part_count, 7u);
  EXPECT_TRUE(facts.has_vba);
}

TEST(PackageRewrite, ReEncodingDatesEveryEntry1980AndKeepsContent) {
  MemoryPackage input(kParts);
  RewritePlan plan;
  plan.mode = RewriteMode::ReEncode;
  zip::MemorySink sink;
  write_package(input.archive(), sink, plan);
  const std::string bytes = sink.take();
  const zip::Archive output = zip::Archive::open_memory(bytes);
  ASSERT_EQ(output.size(), kParts.size());
  for (size_t i = 0; i < output.size(); ++i) {
    EXPECT_EQ(output.entry(i).mod_date, 0x0021);
    EXPECT_EQ(output.entry(i).mod_time, 0);
    EXPECT_EQ(output.read_all(i), kParts[i].second);
  }
  EXPECT_TRUE(output.entry(1).is_dir());
}

TEST(PackageFactsTest, VbaNameMustEndTheName) {
  PackageFacts facts;
  update_package_facts("ppt/vbaProject.bin.rels", facts);
  EXPECT_FALSE(facts.has_vba);
  update_package_facts("word/vbaProject.bin", facts);
  EXPECT_TRUE(facts.has_vba);
  EXPECT_EQ(facts.part_count, 2u);
}

TEST_F(TempDir, FailedWriteLeavesPreviousOutputAndNoTemporaryFile) {
  // The last entry cannot be opened, so the rewrite stops midway.
  MemoryPackage input(testing_support::damaged_zip(kParts, "ppt/media/image1.png",
                                                   testing_support::Damage::LocalSignature));
  const fs::path output = dir_ / "out.pptx";
  { std::ofstream(output, std::ios::binary) << "previous"; }
  const VelmoraError error = error_of([&] { write_package_file(input.archive(), output.string(), RewritePlan{}); });
  EXPECT_EQ(error.kind(), ErrorKind::Zip);
  EXPECT_EQ(slurp(output), "previous");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(TempDir, OutputMayNameTheInput) {
  const fs::path path = dir_ / "deck.pptx";
  { std::ofstream(path, std::ios::binary) << testing_support::build_zip(kParts); }
  {
    const zip::Archive input = open_package(path.string());
    write_package_with_replaced_part(input, path.string(), "ppt/presentation.xml", "<changed/>");
  }
  const zip::Archive reread = open_package(path.string());
  EXPECT_EQ(*read_archive_text(reread, "ppt/presentation.xml"), "<changed/>");
  EXPECT_EQ(*read_archive_text(reread, "ppt/media/image1.png"), "png bytes");
}

TEST_F(TempDir, OutputGetsCreationModeUnderTheUmask) {
  MemoryPackage input(kParts);
  const fs::path output = dir_ / "out.pptx";
  const mode_t previous = ::umask(022);
  write_package_file(input.archive(), output.string(), RewritePlan{});
  ::umask(previous);
  struct stat info {};
  ASSERT_EQ(::stat(output.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(TempDir, ExistingOutputIsRewrittenInPlaceOfItsContentOnly) {
  // Writing over an existing output changes its content, as truncating it would: its
  // permission bits stay, and a symbolic link keeps pointing at the file that gets it.
  MemoryPackage input(kParts);
  const fs::path target = dir_ / "private.pptx";
  const fs::path link = dir_ / "link.pptx";
  { std::ofstream(target, std::ios::binary) << "previous"; }
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  fs::create_symlink(target.filename(), link);
  for (const fs::path& output : {target, link}) {
    write_package_file(input.archive(), output.string(), RewritePlan{});
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << output;
    EXPECT_TRUE(fs::is_symlink(link)) << output;
    EXPECT_EQ(*read_archive_text(open_package(target.string()), "ppt/presentation.xml"),
              *read_archive_text(input.archive(), "ppt/presentation.xml"));
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

// A part appended from a file is streamed in at its place among the appended
// parts; a file that cannot be read fails the write and leaves no output.
TEST_F(TempDir, AppendedFilesAreStreamedInTheirPlace) {
  MemoryPackage input(kParts);
  const std::string big(5 << 20, 'v');
  const fs::path movie = dir_ / "movie.mp4";
  std::ofstream(movie, std::ios::binary) << big;
  RewritePlan plan;
  plan.appended = {{"ppt/a.xml", "<a/>"}, {"ppt/media/media1.mp4", ""}, {"ppt/b.png", "b"}};
  plan.appended_files.emplace("ppt/media/media1.mp4", movie.string());
  const fs::path output = dir_ / "out.pptx";
  const PackageFacts facts = write_package_file(input.archive(), output.string(), plan);
  EXPECT_EQ(facts.part_count, 8u);
  const zip::Archive written = zip::Archive::open_file(output.string());
  ASSERT_EQ(written.size(), 8u);
  EXPECT_EQ(written.entry(6).name, "ppt/media/media1.mp4");
  EXPECT_EQ(written.read_all(6), big);
  EXPECT_EQ(written.read_all(7), "b");

  plan.appended_files["ppt/media/media1.mp4"] = (dir_ / "gone.mp4").string();
  const fs::path second = dir_ / "second.pptx";
  const VelmoraError gone = error_of([&] { write_package_file(input.archive(), second.string(), plan); });
  EXPECT_STREQ(gone.what(), "io error: No such file or directory (os error 2)");
  EXPECT_EQ(gone.path(), (dir_ / "gone.mp4").string());
  EXPECT_FALSE(fs::exists(second));
}

// Only a regular file is replaced. A FIFO (no reader: opening it for writing would wait
// forever), a device, a socket or a directory at the output path, or at the end of a link
// there, is refused at once, left as it was, and no temporary file is made beside it.
TEST_F(TempDir, OutputThatIsNoRegularFileIsRefusedAtOnce) {
  MemoryPackage input(kParts);
  const fs::path fifo = dir_ / "fifo.pptx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path socket = dir_ / "socket.pptx";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket.string().size(), sizeof(address.sun_path));
  std::copy_n(socket.c_str(), socket.string().size(), address.sun_path);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  const fs::path folder = dir_ / "folder.pptx";
  fs::create_directory(folder);
  const fs::path link = dir_ / "link.pptx";
  fs::create_symlink(fifo.filename(), link);
  const std::pair<fs::path, std::string> cases[] = {
      {fifo, "not a regular file (a FIFO)"},
      {link, "not a regular file (a FIFO)"},
      {"/dev/null", "not a regular file (a character device)"},
      {socket, "not a regular file (a socket)"},
      {folder, "Is a directory (os error 21)"},
  };
  for (const auto& [output, detail] : cases) {
    SCOPED_TRACE(output.string());
    auto refused = std::async(std::launch::async, [&] {
      return error_of([&] { write_package_file(input.archive(), output.string(), RewritePlan{}); });
    });
    if (refused.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // A reader releases a blocked open; it stays open so that the write can end.
      EXPECT_GE(::open(fifo.c_str(), O_RDWR), 0);
      FAIL() << "the write blocked";
    }
    const VelmoraError error = refused.get();
    EXPECT_EQ(std::string(error.what()), "io error: " + detail);
    EXPECT_EQ(error.path(), output.string());
  }
  ::close(listener);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_socket(socket));
  EXPECT_TRUE(fs::is_directory(folder) && fs::is_empty(folder));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 4);
}

size_t entries_in(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class ShrunkInput : public TempDir, public ::testing::WithParamInterface<RewriteMode> {};

// The input is cut short after it was opened (another process truncating it): the copy runs
// into its end and fails, whether it copies in the kernel or reads and checks the data, and
// the previous output stays with no temporary file beside it.
TEST_P(ShrunkInput, FailsTheWriteAndKeepsThePreviousOutput) {
  Parts parts = kParts;
  parts.emplace_back("ppt/media/video.mp4", std::string(3 << 20, 'm'));
  parts.emplace_back("ppt/slides/slide1.xml", "<p:sld/>");
  const fs::path path = dir_ / "deck.pptx";
  const std::string bytes = testing_support::build_zip(parts);
  { std::ofstream(path, std::ios::binary) << bytes; }
  const fs::path output = dir_ / "out.pptx";
  { std::ofstream(output, std::ios::binary) << "previous"; }
  const zip::Archive input = open_package(path.string());
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes.size() / 2)), 0);
  RewritePlan plan;
  plan.mode = GetParam();
  const VelmoraError error = error_of([&] { write_package_file(input, output.string(), plan); });
  EXPECT_STREQ(error.what(), "io error: unexpected end of file");
  EXPECT_EQ(error.path(), path.string());
  EXPECT_EQ(slurp(output), "previous");
  EXPECT_EQ(entries_in(dir_), 2u);
}

INSTANTIATE_TEST_SUITE_P(Modes, ShrunkInput, ::testing::Values(RewriteMode::RawCopy, RewriteMode::ReEncode),
                         [](const ::testing::TestParamInfo<RewriteMode>& mode) {
                           return mode.param == RewriteMode::RawCopy ? "RawCopy" : "ReEncode";
                         });

/// A file sink whose descriptor a test can take away, so that its last system calls fail.
struct ExposedAtomicSink : zip::AtomicFileSink {
  using zip::AtomicFileSink::AtomicFileSink;
  using zip::FileSink::fd;
};
struct ExposedFileSink : zip::FileSink {
  using zip::FileSink::FileSink;
  using zip::FileSink::fd;
};

// Failures at the very end: a close that fails is reported, not taken for success, and a
// commit that fails leaves the previous output and removes the temporary file.
TEST_F(TempDir, FailingCloseAndCommitAreReported) {
  ExposedFileSink plain((dir_ / "plain.bin").string());
  plain.write(std::string(300 * 1024, 'x'));  // more than the buffer: written out at once
  ASSERT_EQ(::close(plain.fd()), 0);
  const VelmoraError closing = error_of([&] { plain.close(); });
  EXPECT_STREQ(closing.what(), "io error: Bad file descriptor (os error 9)");
  EXPECT_EQ(closing.path(), (dir_ / "plain.bin").string());

  const fs::path output = dir_ / "out.pptx";
  { std::ofstream(output, std::ios::binary) << "previous"; }
  {
    ExposedAtomicSink atomic(output.string());
    atomic.write("new content");
    ASSERT_EQ(::close(atomic.fd()), 0);
    EXPECT_EQ(error_of([&] { atomic.commit(); }).kind(), ErrorKind::Io);
  }
  EXPECT_EQ(slurp(output), "previous");
  EXPECT_EQ(entries_in(dir_), 2u);  // plain.bin and the output
}

// The two steps of the commit after the last write, each made to fail by a means that works for
// root too: the permission change (the descriptor swapped for one that cannot change modes), and
// the rename (a folder put where the output was). Either way the previous output stays as it was
// and the temporary file is gone.
TEST_F(TempDir, FailingPermissionChangeAtCommitKeepsThePreviousOutput) {
  const fs::path output = dir_ / "out.pptx";
  { std::ofstream(output, std::ios::binary) << "previous"; }
  {
    ExposedAtomicSink atomic(output.string());
    atomic.write(std::string(300 * 1024, 'x'));  // more than the buffer: nothing is left to flush
    ASSERT_EQ(entries_in(dir_), 2u);              // the output and the temporary file
    const int path_only = ::open(dir_.c_str(), O_PATH | O_DIRECTORY);
    ASSERT_GE(path_only, 0);
    ASSERT_EQ(::dup2(path_only, atomic.fd()), atomic.fd());  // fchmod on an O_PATH descriptor fails
    ::close(path_only);
    const VelmoraError error = error_of([&] { atomic.commit(); });
    EXPECT_EQ(error.kind(), ErrorKind::Io);
    EXPECT_NE(std::string(error.what()).find("Bad file descriptor"), std::string::npos) << error.what();
  }
  EXPECT_EQ(slurp(output), "previous");
  EXPECT_EQ(entries_in(dir_), 1u);
}

TEST_F(TempDir, FailingRenameAtCommitKeepsThePreviousOutput) {
  const fs::path output = dir_ / "out.pptx";
  {
    ExposedAtomicSink atomic(output.string());
    atomic.write("new content");
    // After the output was opened, a folder with a file in it takes its name: no rename replaces it.
    fs::create_directories(output);
    { std::ofstream(output / "kept.txt", std::ios::binary) << "previous"; }
    EXPECT_EQ(error_of([&] { atomic.commit(); }).kind(), ErrorKind::Io);
  }
  EXPECT_TRUE(fs::is_directory(output));
  EXPECT_EQ(slurp(output / "kept.txt"), "previous");
  EXPECT_EQ(entries_in(dir_), 1u);
}

// A file the caller may not write is refused before anything is created, as a truncating
// open would refuse it. A file without any write bit is refused for root too.
TEST_F(TempDir, WriteProtectedOutputIsRefusedUntouched) {
  MemoryPackage input(kParts);
  const fs::path output = dir_ / "protected.pptx";
  { std::ofstream(output, std::ios::binary) << "previous"; }
  ASSERT_EQ(::chmod(output.c_str(), 0444), 0);
  const VelmoraError error = error_of([&] { write_package_file(input.archive(), output.string(), RewritePlan{}); });
  EXPECT_STREQ(error.what(), "io error: Permission denied (os error 13)");
  EXPECT_EQ(error.path(), output.string());
  EXPECT_EQ(slurp(output), "previous");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  ASSERT_EQ(::chmod(output.c_str(), 0200), 0);  // writable by its owner alone: replaced
  write_package_file(input.archive(), output.string(), RewritePlan{});
  EXPECT_EQ(open_package(output.string()).size(), kParts.size());
}

// Regression: an entry comment ending in a ZIP64 locator lookalike sits right before the
// end record once copied raw (nothing may follow it for that); the rewritten package must
// open again, with the same entries and contents. (zip_writer_test copies the fuzzed
// variant, whose other entries do not read, entry by entry.)
TEST_F(TempDir, RawCopyOfZip64LocatorLookalikeReopens) {
  const fs::path source = fs::path(VELMORA_TEST_DATA) / "zip64-locator-lookalike-in-comment.zip";
  const zip::Archive input = open_package(source.string());
  const std::string source_bytes = slurp(source);
  const fs::path output = dir_ / "copy.zip";
  write_package_file(input, output.string(), RewritePlan{});
  const std::string bytes = slurp(output);
  ASSERT_GE(bytes.size(), 42u);
  EXPECT_EQ(bytes.substr(bytes.size() - 22 - 20, 4), std::string("PK\x06\x07", 4))
      << "the lookalike sits right before the end record of the copy";
  const zip::Archive copy = open_package(output.string());
  ASSERT_EQ(copy.size(), input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    EXPECT_EQ(copy.entry(i).comment, input.entry(i).comment);
    EXPECT_EQ(raw_record(bytes, copy, i), raw_record(source_bytes, input, i));
    EXPECT_EQ(copy.read_all(i), input.read_all(i));
  }
}

TEST_F(TempDir, PrepareOutputParentCreatesAncestors) {
  const fs::path output = dir_ / "a" / "b" / "out.pptx";
  prepare_output_parent(output.string());
  EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b"));
  prepare_output_parent(output.string());  // existing directories are fine
  prepare_output_parent("bare-name.pptx");  // no parent part: nothing to do
}

// A deck whose XML parts are deflated, slides of `slide_bytes` each, and a stored picture
// between them.
std::string deflated_deck(size_t slides, size_t slide_bytes) {
  zip::MemorySink sink;
  zip::Writer writer(sink);
  writer.add_file("[Content_Types].xml", "<Types/>", zip::Method::Deflate);
  writer.add_directory("ppt/");
  for (size_t n = 1; n <= slides; ++n) {
    std::string xml = "<p:sld>";
    for (size_t k = 0; xml.size() < slide_bytes; ++k) xml += "<a:t>slide " + std::to_string(n * 7919 + k * k) + "</a:t>";
    writer.add_file("ppt/slides/slide" + std::to_string(n) + ".xml", xml + "</p:sld>", zip::Method::Deflate);
    if (n == 2) writer.add_file("ppt/media/image1.png", std::string(5000, 'p'), zip::Method::Stored);
  }
  writer.finish();
  return sink.take();
}

/// New text for slide `n`: distinct per slide, so a part handed to the wrong entry shows.
std::string new_slide_text(size_t n, size_t bytes) {
  std::string xml = "<p:sld>";
  for (size_t k = 0; xml.size() < bytes; ++k) xml += "<a:t>new " + std::to_string(n * 104729 + k * 31) + "</a:t>";
  return xml + "</p:sld>";
}

enum class Ahead { None, Same, OtherLevel };  // a DeflateAhead given every new part, at the writer's level or not

struct NewContentCase {
  RewriteMode mode;
  std::optional<int> level;  // a DeflateLevelScope around the rewrite
  size_t slide_bytes;        // of each slide, old and new
  Ahead ahead = Ahead::None;
};

class NewContentDeflate : public ::testing::TestWithParam<NewContentCase> {};

// Replaced and appended parts are written exactly as a writer deflating each in turn writes
// them, at the calling thread's level, large or small, whether a second thread deflated them
// ahead or not; a replaced part given its own content again keeps its stored bytes.
TEST_P(NewContentDeflate, MatchesAWriterDeflatingInTurn) {
  const NewContentCase c = GetParam();
  MemoryPackage input(deflated_deck(8, c.slide_bytes));
  const zip::Archive& archive = input.archive();
  RewritePlan plan;
  plan.mode = c.mode;
  for (size_t n : {1, 3, 4, 5, 7, 8}) plan.replaced.emplace("ppt/slides/slide" + std::to_string(n) + ".xml", new_slide_text(n, c.slide_bytes));
  plan.replaced.emplace("ppt/slides/slide6.xml", archive.read_all(*archive.index_of("ppt/slides/slide6.xml")));
  plan.appended = {{"ppt/slides/slide9.xml", new_slide_text(9, c.slide_bytes)}, {"docProps/app.xml", "<Properties/>"}};

  std::optional<zip::DeflateLevelScope> scope;
  if (c.level) scope.emplace(*c.level);
  zip::DeflateAhead ahead(c.ahead == Ahead::OtherLevel ? (zip::new_content_level() == 1 ? 6 : 1)
                                                       : zip::new_content_level());
  if (c.ahead != Ahead::None) {
    for (const auto& [name, content] : plan.replaced) ahead.add(content);
    for (const auto& [name, content] : plan.appended) ahead.add(content);
    plan.deflate_ahead = &ahead;
  }
  zip::MemorySink sink;
  write_package(archive, sink, plan);

  zip::MemorySink expected_sink;
  {
    zip::Writer writer(expected_sink);
    for (size_t i = 0; i < archive.size(); ++i) {
      const zip::Entry& e = archive.entry(i);
      const auto replaced = plan.replaced.find(e.name);
      const bool keeps = replaced == plan.replaced.end() || e.name == "ppt/slides/slide6.xml";
      if (!keeps) {
        writer.add_file(e.name, replaced->second, zip::Method::Deflate);
      } else if (c.mode == RewriteMode::RawCopy) {
        writer.copy_raw(archive, i);
      } else if (e.is_dir()) {
        writer.add_directory(e.name);
      } else {
        writer.copy_reheadered(archive, i);
      }
    }
    for (const auto& [name, content] : plan.appended) writer.add_file(name, content, zip::Method::Deflate);
    writer.finish();
  }
  const std::string bytes = sink.take();
  const std::string expected = expected_sink.take();
  EXPECT_EQ(bytes.size(), expected.size());
  EXPECT_TRUE(bytes == expected);
  const zip::Archive output = zip::Archive::open_memory(bytes);
  EXPECT_EQ(output.read_all(*output.index_of("ppt/slides/slide4.xml")), new_slide_text(4, c.slide_bytes));
  EXPECT_EQ(output.read_all(*output.index_of("ppt/slides/slide9.xml")), new_slide_text(9, c.slide_bytes));
}

INSTANTIATE_TEST_SUITE_P(
    ModesLevelsSizes, NewContentDeflate,
    ::testing::Values(NewContentCase{RewriteMode::RawCopy, std::nullopt, 200000},
                      NewContentCase{RewriteMode::ReEncode, std::nullopt, 200000},
                      NewContentCase{RewriteMode::RawCopy, 4, 200000}, NewContentCase{RewriteMode::RawCopy, 1, 200000},
                      NewContentCase{RewriteMode::RawCopy, std::nullopt, 300},
                      NewContentCase{RewriteMode::ReEncode, 4, 300},
                      NewContentCase{RewriteMode::RawCopy, std::nullopt, 200000, Ahead::Same},
                      NewContentCase{RewriteMode::ReEncode, 4, 200000, Ahead::Same},
                      NewContentCase{RewriteMode::RawCopy, 1, 300, Ahead::Same},
                      NewContentCase{RewriteMode::RawCopy, std::nullopt, 200000, Ahead::OtherLevel}));

// A content deflated ahead comes back as a WholeDeflater makes it, CRC and stream; one not
// added, asked for at another level, or taken twice is left to the caller.
TEST(DeflateAheadTest, TakesWhatTheThreadMade) {
  const std::string first = new_slide_text(1, 150000);
  const std::string second = new_slide_text(2, 150000);
  const std::string copy_of_first = first;  // the same bytes elsewhere: not the content added
  zip::DeflateAhead ahead(6);
  ahead.add(first);
  ahead.add(second);
  // Long enough for the thread to finish both on any machine that runs the tests at all.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(ahead.take(copy_of_first, 6));
  EXPECT_FALSE(ahead.take(second, 4));
  for (const std::string* content : {&first, &second}) {
    const std::optional<zip::DeflatedContent> taken = ahead.take(*content, 6);
    ASSERT_TRUE(taken);
    zip::WholeDeflater deflater;
    EXPECT_EQ(taken->packed, std::string(deflater.deflate(*content, 6)));
    EXPECT_EQ(taken->crc, zip::crc32(0, *content));
    EXPECT_FALSE(ahead.take(*content, 6));  // taken already
  }
}

// Contents taken at once, before the thread reaches them, are left to the caller or waited
// for; whichever, nothing taken differs from a deflate here, and the object ends cleanly
// with contents never taken.
TEST(DeflateAheadTest, TakenEarlyOrNeverTaken) {
  std::vector<std::string> contents;
  for (size_t n = 0; n < 12; ++n) contents.push_back(new_slide_text(n, 40000));
  zip::WholeDeflater deflater;
  for (int round = 0; round < 20; ++round) {
    zip::DeflateAhead ahead(6);
    for (const std::string& content : contents) ahead.add(content);
    for (size_t n = 0; n < contents.size(); n += 2) {  // every other one never taken
      if (const auto taken = ahead.take(contents[n], 6)) {
        EXPECT_EQ(taken->packed, std::string(deflater.deflate(contents[n], 6)));
      }
    }
  }
}

// A rewrite with large new parts that fails at an entry that does not open, before or after
// the replaced parts, fails with the entry's error and leaves no output.
TEST_F(TempDir, FailureAroundLargeNewPartsLeavesNoOutput) {
  for (const bool early : {true, false}) {
    SCOPED_TRACE(early ? "damaged before" : "damaged after");
    std::string bytes = deflated_deck(6, 1 << 20);
    const zip::Archive clean = zip::Archive::open_memory(bytes);
    const std::string damaged = early ? "[Content_Types].xml" : "ppt/slides/slide6.xml";
    bytes[clean.local_record(*clean.index_of(damaged)).header_offset] ^= 0x20;
    MemoryPackage input(bytes);
    RewritePlan plan;
    for (size_t n = 1; n <= 5; ++n) plan.replaced.emplace("ppt/slides/slide" + std::to_string(n) + ".xml", new_slide_text(n, 1 << 20));
    const fs::path output = dir_ / "out.pptx";
    const VelmoraError error = error_of([&] { write_package_file(input.archive(), output.string(), plan); });
    EXPECT_EQ(error.kind(), ErrorKind::Zip);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_EQ(entries_in(dir_), 0u);
  }
}

TEST(PartReads, AbsentUnreadableAndNonUtf8) {
  MemoryPackage input(Parts{{"a.xml", "ok"}, {"bad.xml", "\xff\xfe"}});
  EXPECT_FALSE(read_archive_text(input.archive(), "missing.xml"));
  EXPECT_FALSE(read_archive_bytes(input.archive(), "missing.xml"));
  EXPECT_EQ(*read_archive_bytes(input.archive(), "bad.xml"), "\xff\xfe");
  const VelmoraError error = error_of([&] { read_archive_text(input.archive(), "bad.xml"); });
  EXPECT_STREQ(error.what(), "io error: stream did not contain valid UTF-8");
  EXPECT_EQ(error.part(), "bad.xml");
  EXPECT_EQ(error.path(), std::nullopt);  // an archive in memory has no file
  const VelmoraError missing = error_of([&] { read_required_part(input.archive(), "missing.xml"); });
  EXPECT_STREQ(missing.what(), "zip error: specified file not found in archive");
  EXPECT_EQ(missing.part(), "missing.xml");

  MemoryPackage damaged(testing_support::damaged_zip(Parts{{"a.xml", "ok"}}, "a.xml",
                                                     testing_support::Damage::LocalSignature));
  EXPECT_FALSE(read_archive_text(damaged.archive(), "a.xml"));  // cannot be opened: absent
  EXPECT_EQ(error_of([&] { read_archive_bytes(damaged.archive(), "a.xml"); }).kind(), ErrorKind::Zip);
}

TEST(PartKindTest, FirstMatchingRuleDecides) {
  const std::pair<const char*, PartKind> cases[] = {
      {"[Content_Types].xml", PartKind::Xml},
      {"ppt/_rels/presentation.xml.rels", PartKind::Relationships},
      {"ppt/media/chart.xml", PartKind::Xml},
      {"ppt/media/image1.png", PartKind::Media},
      {"ppt/media/", PartKind::Media},
      {"ppt/embeddings/oleObject1.bin", PartKind::Embedding},
      {"ppt/embeddings/data.xml", PartKind::Xml},
      {"anywhere/vbaProject.bin", PartKind::Vba},
      {"ppt/vbaProject.bin.rels", PartKind::Relationships},
      {"docProps/thumbnail.jpeg", PartKind::Binary},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(part_kind(name), kind) << name;
}

}  // namespace
}  // namespace velmora::package
