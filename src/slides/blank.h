// blank.h - appending a slide that carries only the placeholders of its layout.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "slides/add_slide.h"
#include "zip/reader.h"

namespace velmora::slides {

/// The XML of a slide whose shape tree holds `shapes_xml` (inserted as is)
/// after the tree's own properties (id 1, empty name), with the master's
/// colour mapping.
std::string blank_slide_xml(std::string_view shapes_xml);

/// The relationship part of a new slide: one relationship "rId1" of type
/// slideLayout to `layout_target`, escaped for the attribute.
std::string slide_layout_rels_xml(std::string_view layout_target);

/// The target of the first "/slideLayout" relationship of the first slide
/// in `slide_parts` that has one, as written there. A slide without a
/// relationship part has none. Throws Io for a relationship part that
/// cannot be read or is not UTF-8, XmlTextDecode "no slide layout
/// relationship found" when no slide has one.
std::string first_slide_layout_target(const zip::Archive& package, const std::vector<std::string>& slide_parts);

/// Appends a slide as the last slide, bound to the layout at `layout_index`
/// among the slide layout parts in natural order or, without an index, to
/// the layout of the first slide that has one, and carrying that layout's
/// placeholders emptied of text and geometry. Rewrites the presentation, its
/// relationship part and the content types; appends the slide and its
/// relationship part; copies every other entry raw; the output appears
/// atomically. Checked in this order before anything is written: the layout
/// (XmlTextDecode "slide layout index {} was not found" or "no slide layout
/// relationship found", Io for an unreadable slide relationship part), the
/// slide number, the presentation parts (see `read_presentation_parts`), the
/// registration (see `register_slide`), the layout part (Io when it is not
/// UTF-8).
SlideAddSummary add_blank_slide(const std::string& input, const std::string& output,
                                std::optional<uint64_t> layout_index);

}  // namespace velmora::slides
