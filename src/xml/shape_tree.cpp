// shape_tree.cpp - navigation of a slide's shape tree on its XML text.
#include "xml/shape_tree.h"

#include <algorithm>
#include <iterator>

#include "error.h"
#include "xml/attributes.h"
#include "xml/concat.h"
#include "xml/escape.h"
#include "xml/number.h"
#include "xml/text_search.h"

namespace velmora::xml {

// Compares against each entry of kShapeElementNames with its first two characters dropped, so only
// the local part is matched.
bool is_shape_element_name(std::string_view local_name) noexcept {
  return std::ranges::any_of(kShapeElementNames, [&](std::string_view name) { return name.substr(2) == local_name; });
}

bool is_shape_tree_shape(std::string_view local_name) noexcept { return is_shape_element_name(local_name); }

void check_group_nesting(std::string_view xml, std::string_view where) {
  check_group_depth(element_nesting_depth(xml, "p:grpSp", max_group_nesting), where);
}

// A depth equal to max_group_nesting still passes; only a deeper one throws InvalidInput, with
// `where` put into the message.
void check_group_depth(size_t depth, std::string_view where) {
  if (depth <= max_group_nesting) return;
  throw_invalid_input(concat({"group shapes in ", where, " are nested more than ",
                              std::to_string(max_group_nesting), " levels deep"}));
}

uint64_t max_cnvpr_id(std::string_view slide_xml) { return max_attribute_u64(slide_xml, "p:cNvPr", "id"); }

// Each shape name is searched from `from` and the smallest position is kept; on a tie the name
// listed earlier wins, since only a strictly smaller position replaces it.
std::optional<ShapeStart> find_next_shape_start(std::string_view xml, size_t from) {
  std::optional<ShapeStart> first;
  for (std::string_view name : kShapeElementNames) {
    const std::optional<size_t> at = find_tag_start(xml, from, name);
    if (at && (!first || *at < first->position)) first = ShapeStart{*at, name};
  }
  return first;
}

// Each name's next hit is cached and searched again only when it was never searched or lies before
// `from`. Results stay correct only while `from` does not decrease between calls. A cached absence
// is never searched again.
std::optional<ShapeStart> ShapeStartScanner::next(size_t from) {
  std::optional<ShapeStart> first;
  for (size_t i = 0; i < std::size(kShapeElementNames); ++i) {
    if (!searched_[i] || (next_[i] && *next_[i] < from)) {
      next_[i] = find_tag_start(xml_, from, kShapeElementNames[i]);
      searched_[i] = true;
    }
    if (next_[i] && (!first || *next_[i] < first->position)) first = ShapeStart{*next_[i], kShapeElementNames[i]};
  }
  return first;
}

std::vector<std::string_view> extract_shape_blocks(std::string_view slide_xml) {
  constexpr std::string_view kWrapper = "mc:AlternateContent";
  constexpr std::string_view kWrapperOpen = "<mc:AlternateContent";
  constexpr std::string_view kWrapperClose = "</mc:AlternateContent>";
  std::vector<std::string_view> blocks;
  ShapeStartScanner scanner(slide_xml);
  // The last wrapper opening before the current shape, found by scanning
  // forward once rather than searching backward from every shape.
  std::optional<size_t> last_wrapper;
  size_t next_wrapper = slide_xml.find(kWrapperOpen);
  size_t cursor = 0;
  while (const std::optional<ShapeStart> shape = scanner.next(cursor)) {
    // Moves past every wrapper opening before the shape, so last_wrapper is the nearest one before
    // it. next_wrapper becomes npos once none remain, which ends the loop.
    while (next_wrapper < shape->position) {
      last_wrapper = next_wrapper;
      next_wrapper = slide_xml.find(kWrapperOpen, next_wrapper + 1);
    }
    const std::string_view before = slide_xml.substr(0, shape->position);
    // A closing tag after the last wrapper opening means the shape lies outside it. Otherwise the
    // whole wrapper is skipped, so none of its shapes become blocks. If the wrapper never closes,
    // the shape is taken on its own.
    if (last_wrapper && before.find(kWrapperClose, *last_wrapper) == std::string_view::npos) {
      // The shape lies inside an open wrapper: skip the wrapper whole.
      const ElementEnd wrapper_end = find_element_end(slide_xml, *last_wrapper, kWrapper);
      if (wrapper_end.closed) {
        cursor = wrapper_end.end;
        continue;
      }
    }
    const ElementEnd end = find_element_end(slide_xml, shape->position, shape->name);
    // A shape without an end stops the scan, and the blocks found so far are returned.
    if (!end.closed) break;
    blocks.push_back(slide_xml.substr(shape->position, end.end - shape->position));
    cursor = end.end;
  }
  return blocks;
}

// Only the first attribute whose local name is "id" counts. If its value fails to unescape or
// parse, the result is absent and later attributes are not tried.
std::optional<uint64_t> extract_shape_id_from_event(std::string_view local, AttributeRange attributes) {
  if (local != "cNvPr") return std::nullopt;
  for (const Attribute& attribute : attributes) {
    if (local_name(attribute.key) != "id") continue;
    const std::optional<std::string> value = unescape(attribute.value);
    return value ? parse_u64(*value) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace velmora::xml
