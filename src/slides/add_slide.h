// add_slide.h - the steps every slide-appending operation shares, and the record they return.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "json/record.h"
#include "package/package.h"
#include "zip/reader.h"

namespace velmora::slides {

inline constexpr std::string_view kSlideContentType =
    "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
inline constexpr std::string_view kSlideRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";

/// The result of adding a slide (blank or duplicated) at the end.
struct SlideAddSummary {
  std::string path;             ///< the output path as passed
  std::string slide_part;       ///< e.g. ppt/slides/slide4.xml
  std::string relationship_id;  ///< the new id in ppt/_rels/presentation.xml.rels
  std::string layout_target;    ///< the new slide's layout target, as written in its relationship part
  uint64_t slide_id = 0;        ///< the id of the new p:sldId
  uint64_t slide_count = 0;     ///< slides after the addition
  uint64_t part_count = 0;
  bool has_vba = false;
};

constexpr auto record_fields(const SlideAddSummary*) {
  return std::tuple{json::field("path", &SlideAddSummary::path),
                    json::field("slide_part", &SlideAddSummary::slide_part),
                    json::field("relationship_id", &SlideAddSummary::relationship_id),
                    json::field("layout_target", &SlideAddSummary::layout_target),
                    json::field("slide_id", &SlideAddSummary::slide_id),
                    json::field("slide_count", &SlideAddSummary::slide_count),
                    json::field("part_count", &SlideAddSummary::part_count),
                    json::field("has_vba", &SlideAddSummary::has_vba)};
}

/// One more than the largest slide number among `slide_parts` (names that
/// carry none are skipped), or 1 when none has one. Gaps are never reused.
/// No number is left after the largest 64-bit value: InvalidInput "no slide
/// number is left after {n}".
uint64_t next_slide_number(const std::vector<std::string>& slide_parts);

/// "ppt/slides/slide{number}.xml".
std::string slide_part_name(uint64_t number);

/// The three parts that adding a slide rewrites, as text.
struct PresentationParts {
  std::string presentation;   ///< "ppt/presentation.xml"
  std::string relationships;  ///< "ppt/_rels/presentation.xml.rels"
  std::string content_types;  ///< "[Content_Types].xml"
};

/// Reads the three parts, in that order. Each is required: a missing one
/// throws Zip "{part}: specified file not found in archive". Text that is not
/// UTF-8 is refused rather than spliced into: Io "{part}: stream did not
/// contain valid UTF-8" for the presentation part and its relationship part
/// (as `read_archive_text` reports), XmlTextDecode with the same text for the
/// content types.
PresentationParts read_presentation_parts(const zip::Archive& package);

/// How the new slide was registered in the presentation.
struct SlideRegistration {
  std::string relationship_id;  ///< next free id of the presentation's relationship part
  uint64_t slide_id = 0;        ///< next slide id (at least 256)
};

/// Registers `slide_part` as the last slide, editing `parts` in place: the
/// next relationship id and slide id, a `p:sldId` appended to the slide id
/// list (`append_slide_id`), a `slide` relationship whose target is the part
/// relative to "ppt/" (`append_relationship`), and the slide content-type
/// override for "/{slide_part}" ensured, so a declaration already there for
/// that name is kept and never doubled. Content types without a default for
/// the extension "rels" (in any letter case) gain one, so the relationship
/// parts the operation appends have a type. Throws what those routines throw;
/// with `types_close_required`, content types without "</Types>" throw what
/// appending an override there throws (XmlTextDecode "expected closing marker
/// </Types>") rather than the ensuring routine's InvalidInput.
SlideRegistration register_slide(PresentationParts& parts, std::string_view slide_part,
                                 bool types_close_required = false);

/// New parts, written after every input entry in list order.
using AppendedParts = std::vector<std::pair<std::string, std::string>>;

/// Writes the output package: untouched entries copied raw, directory
/// entries re-created, the three presentation parts replaced by `parts`,
/// then `appended`. The output appears atomically: a failure leaves
/// `output` as it was. An appended name that the input already holds is
/// refused before anything is written: InvalidInput "part {} already exists
/// in the package".
package::PackageFacts write_slide_package(const zip::Archive& package, const std::string& output,
                                          PresentationParts parts, AppendedParts appended);

}  // namespace velmora::slides
