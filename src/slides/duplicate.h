// duplicate.h - copying a slide to the end of the presentation, with the parts only it owns.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "package/relationships.h"
#include "slides/add_slide.h"

namespace velmora::slides {

/// Orders part names as the package format compares them: ASCII letters
/// without regard to case, so "Chart2.xml" and "chart2.xml" are one name.
struct PartNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};

/// The names taken in a package, with every name chosen for it so far.
using PartNameSet = std::set<std::string, PartNameLess>;

/// A new name in the folder of `part_name`: its stem without trailing digits,
/// then the smallest k = 1, 2, ... whose name is free, then its extension
/// (ppt/charts/chart3.xml with chart1.xml taken gives ppt/charts/chart2.xml).
/// A candidate whose relationship part name is taken (a stray ".rels" left
/// behind) is passed over too. The name is added to `names`. Never fails.
std::string next_free_numbered_part(PartNameSet& names, std::string_view part_name);

/// Per folder, stem and extension: the number a search for a free name
/// starts at.
using NumberHints = std::map<std::string, uint64_t, std::less<>>;

/// `next_free_numbered_part`, the search starting at the hint for the name's
/// folder, stem and extension, and the hint moved past the number taken.
/// Names are only ever added to `names`, so every number below a hint stays
/// taken: the result is the same, found without walking the taken numbers
/// again (many copies of one kind of part cost linear time, not quadratic).
std::string next_free_numbered_part(PartNameSet& names, std::string_view part_name, NumberHints& hints);

/// Every entry name of `package`.
PartNameSet entry_names(const zip::Archive& package);

/// True when the relationship's target mode is "external" in any letter case.
bool is_external(const package::RelationshipSummary& relationship);

/// The first relationship whose type ends with "/slideLayout", or null.
const package::RelationshipSummary* layout_relationship(
    const std::vector<package::RelationshipSummary>& relationships);

/// Relationship id -> new target text.
using TargetMap = std::map<std::string, std::string, std::less<>>;

/// `relationships_xml` with the `Target` of every `Relationship` element
/// (start or empty tag, by local name) whose unescaped id is a key of
/// `targets` replaced by the mapped text (escaped); every other event is
/// written back as read. Malformed XML throws Xml.
std::string rewrite_relationship_targets(std::string_view relationships_xml, const TargetMap& targets);

/// What duplicating a slide does with one of its relationships.
enum class CopyPolicy {
  Keep,       ///< external targets, the layout and media: shared with the copy
  Chart,      ///< the chart is copied with the parts its relationships reach
  Notes,      ///< the notes slide is copied and linked back to the copy
  Embedding,  ///< an OLE object or package part is copied
  Comment,    ///< a comment part is copied
  Refused,    ///< no policy: the slide cannot be duplicated
};

/// The policy of a slide relationship, by the end of its type (exact case);
/// a target mode "external" in any case is always kept.
CopyPolicy copy_policy(const package::RelationshipSummary& relationship);

/// Appends a copy of `source_slide_part` as the last slide: the slide bytes
/// unchanged, its layout and media shared, its charts (with their
/// workbooks, style and colour parts), notes slide, embeddings and comments
/// copied under the smallest free names, and a relationship part pointing at
/// the copies. Written with the raw-copy rewrite, atomically. Checked before
/// anything is written, in this order: InvalidInput "source slide part {}
/// was not found in the presentation", "source slide part {} has no slide
/// layout relationship", "cannot duplicate slide relationship type {}
/// without an explicit copy policy"; the required presentation parts (see
/// `read_presentation_parts`); then "chart part {} was not found", "notes
/// slide part {} was not found", "OLE part {} was not found", "comment part
/// {} was not found" as the relationships are walked.
SlideAddSummary duplicate_slide(const std::string& input, const std::string& output,
                                const std::string& source_slide_part);

}  // namespace velmora::slides
