// media_test_fixture.h - small decks on disk for the tests of operations that add media to a slide.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "package_test_fixture.h"
#include "zip/reader.h"

namespace velmora::media::testing_support {

namespace fs = std::filesystem;
using package::testing_support::build_zip;
using package::testing_support::Parts;

inline constexpr std::string_view kContentTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";

/// A slide whose shape tree holds `shapes`, followed by `after_tree` inside p:sld.
inline std::string slide_xml(std::string_view shapes, std::string_view after_tree = "") {
  return "<p:sld xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
         "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree><p:nvGrpSpPr>"
         "<p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
         std::string(shapes) + "</p:spTree></p:cSld>" + std::string(after_tree) + "</p:sld>";
}

/// A temporary folder per test, with helpers to write decks and files into it.
class MediaDeckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parametrized test's name holds a slash ("Name/0"): kept, it would make the folder a
    // subfolder, and removing it would leave its parent behind.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = fs::temp_directory_path() / ("velmora-media-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string file(const std::string& name, std::string_view bytes) const {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  /// A deck of [Content_Types].xml and one slide, plus `extra` parts.
  std::string deck(const std::string& slide, const Parts& extra = {}) const {
    Parts parts{{"[Content_Types].xml", std::string(kContentTypes)}, {"ppt/slides/slide1.xml", slide}};
    parts.insert(parts.end(), extra.begin(), extra.end());
    return file("in.pptx", build_zip(parts));
  }
  std::string out() const { return (dir_ / "out" / "out.pptx").string(); }

  fs::path dir_;
};

/// The entries of a package: names in order and their content.
inline Parts entries_of(const std::string& path) {
  const zip::Archive archive = zip::Archive::open_file(path);
  Parts parts;
  for (size_t i = 0; i < archive.size(); ++i) parts.emplace_back(archive.entry(i).name, archive.read_all(i));
  return parts;
}

inline std::optional<std::string> part_of(const Parts& parts, std::string_view name) {
  for (const auto& [part, content] : parts) {
    if (part == name) return content;
  }
  return std::nullopt;
}

}  // namespace velmora::media::testing_support
