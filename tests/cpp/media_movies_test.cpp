// media_movies_test.cpp - movies on a slide: the video node in the slide's timing, the playing picture, names and
// extensions, and the whole operation with its parts, relationships, content types and order of checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "error.h"
#include "media/movie_timing.h"
#include "media/movies.h"
#include "media_test_fixture.h"

namespace velmora::media {
namespace {

using package::testing_support::error_of;
using testing_support::entries_of;
using testing_support::MediaDeckTest;
using testing_support::part_of;
using testing_support::slide_xml;

// Expected video node for the timing list: the first argument is the time node id the node should
// receive, the second the shape id that was passed in, so video(5, 7) is what
// add_video_to_timing(slide, 7) should insert when ids 1 to 4 are taken.
std::string video(uint64_t id, uint64_t shape) { return video_node_xml(id, shape); }

// Expected timing when the slide had none: a root cTn with id 1 holding only the video node, which
// takes id 2, the first id after the root.
std::string new_timing(uint64_t shape) {
  return "<p:timing><p:tnLst><p:par><p:cTn id=\"1\" dur=\"indefinite\" restart=\"never\" nodeType=\"tmRoot\">"
         "<p:childTnLst>" + video(2, shape) + "</p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>";
}

// One slide given to add_video_to_timing with shape id 7, and the exact XML it must return.
struct TimingCase {
  const char* name;
  std::string slide;
  std::string expected;
};

class VideoTiming : public testing::TestWithParam<TimingCase> {};

// The whole returned string is compared, so any change in order, spacing or the bytes kept around
// the insertion fails the case.
TEST_P(VideoTiming, PlacesOneVideoNode) { EXPECT_EQ(add_video_to_timing(GetParam().slide, 7), GetParam().expected); }

// Opening of a slide left unclosed, so each case appends its own content and a single </p:sld>.
const std::string kTree = "<p:sld><p:cSld/>";
// A slide-level extension list whose ext holds a nested extLst; the new timing must go before the
// outer list, and the inner one must not be taken for it.
const std::string kExt = "<p:extLst><p:ext uri=\"{X}\"><p:extLst/></p:ext></p:extLst>";
// Time node ids here are 1, 2, "+4" and 3; "x9" is not a number and grpId is a different
// attribute, so the highest id is 4 and the new node gets 5. The first </p:childTnLst> closes the
// list of the cTn with id 2 inside p:seq, which is where the expected output puts the node.
const std::string kTiming1to4 =
    "<p:timing><p:tnLst><p:par><p:cTn id=\"1\" nodeType=\"tmRoot\"><p:childTnLst><p:seq><p:cTn id=\"2\">"
    "<p:childTnLst><p:par><p:cTn id=\"+4\" grpId=\"99\"/></p:par></p:childTnLst></p:cTn></p:seq>"
    "<p:par><p:cTn id=\"3\"/><p:cTn id=\"x9\"/></p:par>";
// Closes the root cTn's list and the timing, so kTiming1to4 plus this is a whole tree.
const std::string kTimingRest = "</p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>";
// Timing that exists only inside mc:Choice, left open at the root list; the expected output puts
// the node there with id 2 and leaves the Fallback timing untouched.
const std::string kAlternate =
    "<mc:AlternateContent><mc:Choice Requires=\"p14\"><p:timing><p:tnLst><p:par><p:cTn id=\"1\"><p:childTnLst>";
// The Fallback holds its own timing with an empty root list; it stays byte for byte the same.
const std::string kAlternateRest =
    "</p:childTnLst></p:cTn></p:par></p:tnLst></p:timing></mc:Choice><mc:Fallback><p:timing><p:tnLst><p:par>"
    "<p:cTn id=\"1\"><p:childTnLst></p:childTnLst></p:cTn></p:par></p:tnLst></p:timing></mc:Fallback>"
    "</mc:AlternateContent>";

// Test names are the case names as written, so these must stay valid identifiers without spaces.
// The last case is a timing with no tnLst: the slide comes back unchanged rather than gaining a
// second timing.
INSTANTIATE_TEST_SUITE_P(
    Slides, VideoTiming,
    testing::Values(
        TimingCase{"NoTiming", kTree + "</p:sld>", kTree + new_timing(7) + "</p:sld>"},
        // The slide's own extension list stays last; a nested one does not count.
        TimingCase{"BeforeSlideExtensions", kTree + kExt + "</p:sld>", kTree + new_timing(7) + kExt + "</p:sld>"},
        // Ids 1 to 4 ("+4" counts, "x9" and grpId do not): the node gets 5, before the first list end.
        TimingCase{"ExistingTree", kTree + kTiming1to4 + kTimingRest + "</p:sld>",
                   kTree + kTiming1to4.substr(0, kTiming1to4.find("</p:childTnLst>")) + video(5, 7) +
                       kTiming1to4.substr(kTiming1to4.find("</p:childTnLst>")) + kTimingRest + "</p:sld>"},
        // Timing inside markup compatibility: the choice gains the node, no second tree is made.
        TimingCase{"AlternateContent", kTree + kAlternate + kAlternateRest + "</p:sld>",
                   kTree + kAlternate + video(2, 7) + kAlternateRest + "</p:sld>"},
        TimingCase{"TimingWithoutList", kTree + "<p:timing><p:bldLst/></p:timing></p:sld>",
                   kTree + "<p:timing><p:bldLst/></p:timing></p:sld>"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The two failures add_video_to_timing reports: a slide without timing whose end tag is missing,
// and an existing id at the largest 32-bit unsigned value, where no next id can be given without
// wrapping.
TEST(VideoTimingErrors, MissingSlideEndAndExhaustedIds) {
  EXPECT_EQ(error_of([] { add_video_to_timing("<p:sld><p:cSld/>", 2); }).detail(), "slide XML is missing </p:sld>");
  EXPECT_EQ(error_of([] {
              // A timing fragment with no slide around it reaches the id step, so the error is
              // about the exhausted id and not the slide end.
              add_video_to_timing("<p:timing><p:cTn id=\"4294967295\"><p:childTnLst></p:childTnLst></p:cTn></p:timing>",
                                  2);
            }).detail(),
            "no time node id is left after 4294967295");
}

TEST(MovieSlideXml, PictureBeforeTreeEndWithEscapedValuesThenTiming) {
  // Going by the expected picture, the ids fill the videoFile r:link, the p14:media r:embed and
  // the blip r:embed in that order, then shape id 5, the name, and x, y, cx, cy. The quote, the
  // less-than sign and the ampersand must come out escaped.
  const std::string result =
      add_movie_to_slide_xml(slide_xml(""), "rId\"2", "rId1", "rId<3", 5, "a&b.mp4", 10, 20, 30, 40);
  const std::string picture =
      "<p:pic><p:nvPicPr><p:cNvPr id=\"5\" name=\"a&amp;b.mp4\"><a:hlinkClick r:id=\"\" "
      "action=\"ppaction://media\"/></p:cNvPr><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr>"
      "<a:videoFile r:link=\"rId&quot;2\"/><p:extLst><p:ext uri=\"{DAA4B4D4-6D71-4841-9C94-3DE7FCFB9230}\">"
      "<p14:media xmlns:p14=\"http://schemas.microsoft.com/office/powerpoint/2010/main\" r:embed=\"rId1\"/>"
      "</p:ext></p:extLst></p:nvPr></p:nvPicPr><p:blipFill><a:blip r:embed=\"rId&lt;3\"/><a:stretch><a:fillRect/>"
      "</a:stretch></p:blipFill><p:spPr><a:xfrm><a:off x=\"10\" y=\"20\"/><a:ext cx=\"30\" cy=\"40\"/></a:xfrm>"
      "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
  // The picture goes last in the shape tree and a new timing follows whose video node points at
  // shape 5.
  std::string expected = slide_xml(picture, new_timing(5));
  EXPECT_EQ(result, expected);
  // A bare <p:sld/> has no shape tree end, so the call fails before any timing work.
  EXPECT_EQ(error_of([] { add_movie_to_slide_xml("<p:sld/>", "a", "b", "c", 1, "n", 0, 0, 0, 0); }).detail(),
            "slide XML is missing </p:spTree>");
}

// The extension is taken after the last dot of the file name and lowercased, so "clip.tar.WebM"
// gives "webm".
TEST(MovieNames, ExtensionsNamesAndContentTypes) {
  EXPECT_EQ(movie_extension("dir.x/Clip.MP4"), "mp4");
  EXPECT_EQ(movie_extension("clip.tar.WebM"), "webm");
  // The dot in "dir.x" is in the folder, not the file name, so this path has no extension.
  EXPECT_EQ(error_of([] { movie_extension("dir.x/clip"); }).detail(), "movie path has no extension: dir.x/clip");
  EXPECT_EQ(error_of([] { movie_extension("clip."); }).detail(), "movie path has no extension: clip.");
  // An extension that is empty or a non-ASCII byte counts as none, while a space inside one counts
  // as an extension that exists but is not supported.
  EXPECT_EQ(error_of([] { movie_extension("clip.\xff"); }).detail(), "movie path has no extension: clip.\xff");
  EXPECT_EQ(error_of([] { movie_extension("clip.m p4"); }).detail(), "unsupported movie extension: m p4");

  // The shape name is the file name with its case kept; when it holds bytes that are not valid
  // UTF-8, such as 0xFF, or a control character, the name falls back to "Movie" and the given
  // number.
  EXPECT_EQ(movie_shape_name("/videos/Clip.MP4", 9), "Clip.MP4");
  EXPECT_EQ(movie_shape_name("/videos/\xff\xfe.mp4", 9), "Movie 9");
  EXPECT_EQ(movie_shape_name("/videos/bell\x07.mp4", 9), "Movie 9");

  // Accepted: type/subtype, with or without parameters after a semicolon; a quoted value may hold
  // dots and an equals sign.
  for (const char* good : {"video/mp4", "video/x-ms-wmv", "video/mp4; codecs=\"avc1.42E01E\"", "a/b;q=1"}) {
    EXPECT_NO_THROW(check_content_type(good)) << good;
  }
  // Refused: empty, a missing type or subtype, a space, a trailing semicolon, non-ASCII, and a
  // parameter without "=".
  for (const char* bad : {"", "video", "video/", "/mp4", "video/mp 4", "video/mp4;", "vidéo/mp4", "video/mp4;a"}) {
    EXPECT_EQ(error_of([&] { check_content_type(bad); }).detail(),
              std::string("mime type is not a valid content type: ") + bad);
  }
}

class AddMovie : public MediaDeckTest {
 protected:
  // Every request from here places the movie at 1, 2 with size 3 by 4 and declares video/mp4.
  MovieRequest request(const std::string& movie, const std::string& poster) const {
    return {movie, poster, 1, 2, 3, 4, "video/mp4"};
  }
};

TEST_F(AddMovie, TwoMoviesGetTheirOwnPartsRelationshipsAndTiming) {
  // The slide already has shape id 7, so the new picture should take 8.
  const std::string input = deck(slide_xml("<p:sp><p:nvSpPr><p:cNvPr id=\"7\" name=\"x\"/></p:nvSpPr></p:sp>"));
  // A 3 << 20 = 3,145,728-byte movie plus "end", so the media part is checked to hold every byte,
  // including the tail.
  const std::string movie = file("Clip.MP4", std::string(3 << 20, 'm') + "end");
  const std::string poster = file("poster.PNG", "png bytes");
  // The slide has no relationships part yet, so ids start at rId1: media, then video, then poster.
  // Part names take the lowercased extension, so "Clip.MP4" becomes media1.mp4 and "poster.PNG"
  // becomes image1.png.
  const MovieAddSummary first = add_slide_movie(input, out(), 0, request(movie, poster));
  EXPECT_EQ(first.slide_part, "ppt/slides/slide1.xml");
  EXPECT_EQ(first.media_relationship_id, "rId1");
  EXPECT_EQ(first.video_relationship_id, "rId2");
  EXPECT_EQ(first.poster_relationship_id, "rId3");
  EXPECT_EQ(first.media_part, "ppt/media/media1.mp4");
  EXPECT_EQ(first.poster_part, "ppt/media/image1.png");
  EXPECT_EQ(first.shape_id, 8u);
  // Five parts: the content types, the slide, the new relationships part, the movie and the
  // poster, in the order the entries are checked below.
  EXPECT_EQ(first.part_count, 5u);

  const auto parts = entries_of(out());
  ASSERT_EQ(parts.size(), 5u);
  EXPECT_EQ(parts[2].first, "ppt/slides/_rels/slide1.xml.rels");
  EXPECT_EQ(parts[3], (std::pair<std::string, std::string>{"ppt/media/media1.mp4", std::string(3 << 20, 'm') + "end"}));
  EXPECT_EQ(parts[4], (std::pair<std::string, std::string>{"ppt/media/image1.png", "png bytes"}));
  // The media relationship and the video relationship both target the same movie part, and a third
  // relationship targets the poster.
  EXPECT_NE(parts[2].second.find(
                "<Relationship Id=\"rId1\" Type=\"http://schemas.microsoft.com/office/2007/relationships/media\" "
                "Target=\"../media/media1.mp4\"/><Relationship Id=\"rId2\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/video\" "
                "Target=\"../media/media1.mp4\"/><Relationship Id=\"rId3\" "
                "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                "Target=\"../media/image1.png\"/></Relationships>"),
            std::string::npos);
  // The mp4 Default takes the content type from the request, and png is added with image/png.
  EXPECT_NE(parts[0].second.find("<Default Extension=\"mp4\" ContentType=\"video/mp4\"/><Default Extension=\"png\" "
                                 "ContentType=\"image/png\"/></Types>"),
            std::string::npos);
  // The shape name keeps the file name's case.
  EXPECT_NE(parts[1].second.find("name=\"Clip.MP4\""), std::string::npos);

  // The second call works on the first one's output: new parts, next ids, the node joins the timing.
  const std::string again = (dir_ / "again.pptx").string();
  // Run on the first call's output: parts are numbered 2, relationships continue at rId4 to rId6,
  // the picture takes shape id 9, and its video node takes time node id 3, right after the first
  // movie's node.
  const MovieAddSummary second = add_slide_movie(out(), again, 0, request(movie, poster));
  EXPECT_EQ(second.media_part, "ppt/media/media2.mp4");
  EXPECT_EQ(second.poster_part, "ppt/media/image2.png");
  EXPECT_EQ(second.media_relationship_id, "rId4");
  EXPECT_EQ(second.poster_relationship_id, "rId6");
  const std::string slide = *part_of(entries_of(again), "ppt/slides/slide1.xml");
  EXPECT_NE(slide.find(video(2, 8) + video(3, 9) + "</p:childTnLst>"), std::string::npos);
  // A search for a second "<p:timing" starting after the first one finds nothing, so the existing
  // timing was extended and no new one was made.
  EXPECT_EQ(slide.find("<p:timing", slide.find("<p:timing") + 1), std::string::npos);
}

// Each case breaks one thing and shows which check runs first. In the first, the poster is also
// missing, yet the movie extension is reported. In the third, the poster has no extension, yet the
// missing movie file is reported, so the movie is read before the poster name is checked. In the
// sixth, the slide index is 5, yet the missing poster is reported, so both files are read before
// the slide is looked up.
TEST_F(AddMovie, ChecksComeInOrderAndLeaveNoOutput) {
  const std::string input = deck(slide_xml(""));
  const std::string movie = file("clip.mp4", "movie");
  const std::string poster = file("poster.png", "png");
  const std::string missing = (dir_ / "missing.mp4").string();
  struct Case {
    MovieRequest request;
    uint64_t slide_index;
    std::string message;
    // Set only for I/O failures, where the error names the file it could not read.
    std::optional<std::string> path = std::nullopt;  // the file the failure is about
  } cases[] = {
      {{"clip", (dir_ / "none").string(), 0, 0, 0, 0, "video/mp4"}, 0, "invalid input: movie path has no extension: clip"},
      {{movie, poster, 0, 0, 0, 0, "mp4"}, 0, "invalid input: mime type is not a valid content type: mp4"},
      {{missing, "poster", 0, 0, 0, 0, "video/mp4"}, 0, "io error: No such file or directory (os error 2)", missing},
      {{movie, "poster", 0, 0, 0, 0, "video/mp4"}, 0, "invalid input: image path has no extension: poster"},
      {{movie, "poster.svg", 0, 0, 0, 0, "video/mp4"}, 0, "invalid input: unsupported image extension: svg"},
      {{movie, (dir_ / "gone.png").string(), 0, 0, 0, 0, "video/mp4"}, 5,
       "io error: No such file or directory (os error 2)", (dir_ / "gone.png").string()},
      {{movie, poster, 0, 0, 0, 0, "video/mp4"}, 1, "invalid input: slide index 1 was not found"},
  };
  for (const Case& c : cases) {
    const VelmoraError error = error_of([&] { add_slide_movie(input, out(), c.slide_index, c.request); });
    EXPECT_EQ(error.what(), c.message);
    EXPECT_EQ(error.path(), c.path) << c.message;
  }
  // A directory with a movie extension passes every name check and fails only when it is read,
  // with the directory as the error's path.
  const std::string directory_movie = (dir_ / "folder.mp4").string();
  std::filesystem::create_directory(directory_movie);
  const VelmoraError directory = error_of([&] { add_slide_movie(input, out(), 0, request(directory_movie, poster)); });
  EXPECT_STREQ(directory.what(), "io error: Is a directory (os error 21)");
  EXPECT_EQ(directory.path(), directory_movie);
  // After every failure above, no output file may exist.
  EXPECT_FALSE(std::filesystem::exists(out()));
}

// Parts of the deck that cannot be edited must stop the call before anything is written.
TEST_F(AddMovie, BrokenPartsOfTheDeckAreRefusedBeforeWriting) {
  const std::string movie = file("clip.mp4", "movie");
  const std::string poster = file("poster.png", "png");
  const auto message = [&](const std::string& input) {
    return std::string(error_of([&] { add_slide_movie(input, out(), 0, request(movie, poster)); }).what());
  };
  // A relationships part with no closing tag cannot take new relationships.
  EXPECT_EQ(message(deck(slide_xml(""), {{"ppt/slides/_rels/slide1.xml.rels", "<Relationships>"}})),
            "invalid input: relationships part is missing </Relationships>");
  EXPECT_EQ(message(deck("<p:sld><p:cSld/></p:sld>")), "invalid input: slide XML is missing </p:spTree>");
  // The shape tree is closed but the slide is not, so the picture could be placed while the timing
  // could not.
  EXPECT_EQ(message(deck("<p:sld><p:cSld><p:spTree></p:spTree></p:cSld>")),
            "invalid input: slide XML is missing </p:sld>");
  // A package holding only the slide has no [Content_Types].xml in which to register the new
  // parts.
  EXPECT_EQ(message(file("no-types.pptx", testing_support::build_zip({{"ppt/slides/slide1.xml", slide_xml("")}}))),
            "invalid input: [Content_Types].xml was not found");
  EXPECT_FALSE(std::filesystem::exists(out()));
}

}  // namespace
}  // namespace velmora::media
