// shape_tree.h - navigation of a slide's shape tree on its XML text.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "xml/event.h"

namespace velmora::xml {

/// The deepest nesting of group shapes ("p:grpSp" inside "p:grpSp") that the
/// summaries and the group operations accept; a top-level group is level 1.
/// Real decks stay within a handful of levels.
inline constexpr size_t max_group_nesting = 64;

/// Throws InvalidInput "group shapes in {where} are nested more than 64 levels
/// deep" when the "p:grpSp" elements of `xml` nest beyond max_group_nesting
/// (counted as xml::element_nesting_depth does). One pass over the text,
/// stopping at the first level too deep.
void check_group_nesting(std::string_view xml, std::string_view where);

/// Throws what check_group_nesting throws for groups nesting `depth` levels
/// deep (counted as xml::element_nesting_depth does), and nothing when that
/// is within max_group_nesting: for a reader that counted the levels itself.
void check_group_depth(size_t depth, std::string_view where);

/// The qualified names of shape elements, in their order of search.
inline constexpr std::string_view kShapeElementNames[] = {"p:sp", "p:pic", "p:graphicFrame", "p:grpSp", "p:cxnSp"};

/// True exactly for the local names "sp", "pic", "graphicFrame", "grpSp"
/// and "cxnSp".
bool is_shape_element_name(std::string_view local_name) noexcept;
/// The same rule as `is_shape_element_name`.
bool is_shape_tree_shape(std::string_view local_name) noexcept;

/// The largest `id` of the "p:cNvPr" tags of the slide (the shape tree's
/// own included), read in every form XML allows (either quote, blanks around
/// "=", character references, blanks around the number); ids that are not
/// numbers do not count. 0 when there is none. A tag without a closing ">"
/// ends the scan.
uint64_t max_cnvpr_id(std::string_view slide_xml);

/// A shape element found by `find_next_shape_start`.
struct ShapeStart {
  size_t position = 0;    ///< offset of its "<"
  std::string_view name;  ///< one of kShapeElementNames
};

/// The earliest tag start (`find_tag_start`) at or after `from` of any of
/// the five shape element names.
std::optional<ShapeStart> find_next_shape_start(std::string_view xml, size_t from);

/// Successive `find_next_shape_start` calls on one text with positions that
/// never decrease, without rescanning: each name's next tag start is kept
/// until the scan passes it, so a name that no longer occurs is searched for
/// only once and a walk over every shape of a slide takes time linear in its
/// size. The text must outlive the scanner.
class ShapeStartScanner {
 public:
  explicit ShapeStartScanner(std::string_view xml) : xml_(xml) {}

  /// As find_next_shape_start(xml, from); `from` must not be smaller than
  /// in the call before.
  std::optional<ShapeStart> next(size_t from);

 private:
  std::string_view xml_;
  std::optional<size_t> next_[std::size(kShapeElementNames)];
  bool searched_[std::size(kShapeElementNames)] = {};
};

/// The top-level shape elements of a shape tree's content, each the text
/// from its "<" to the end of its closing tag, in document order. Members of
/// a group are part of the group's block; shapes inside an
/// "mc:AlternateContent" wrapper are left out. The scan stops at the first
/// shape element that is not closed. The blocks are views into `slide_xml`.
std::vector<std::string_view> extract_shape_blocks(std::string_view slide_xml);

/// For an element with local name "cNvPr": the unescaped value of its
/// attribute with local name "id", read as an unsigned decimal number
/// (optional "+"). Absent for other elements and for missing or invalid ids.
std::optional<uint64_t> extract_shape_id_from_event(std::string_view local_name, AttributeRange attributes);
inline std::optional<uint64_t> extract_shape_id_from_event(const Event& element) {
  return extract_shape_id_from_event(element.local_name(), element.attributes());
}

}  // namespace velmora::xml
