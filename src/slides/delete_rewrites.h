// delete_rewrites.h - the XML edits of a slide deletion: slide id list, custom shows, sections, relationships,
// content types and hyperlinks to deleted slides.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/relationships.h"
#include "slides/part_graph.h"

namespace velmora::slides {

/// The presentation XML without the deleted slides:
/// - in the slide id list (the `sldIdLst` child of the root element), the
///   `sldId` entries whose relationship id (`r:id`) is in `deleted` are
///   dropped; other events of the list keep their place and the kept entries
///   follow them, in document order or, when `ordered_survivors` is given,
///   in the order of those relationship ids (an id without an entry is
///   skipped, an entry whose id is not given is dropped);
/// - every `sld` element (a custom show's slide list) whose `r:id` is in
///   `deleted` is dropped;
/// - every other `sldId` element (the entries of `p14:sectionLst`) whose
///   `id` is the slide id of a dropped list entry is dropped.
/// Everything else is written back unchanged. Input ending inside a list
/// entry: XmlTextDecode "unexpected EOF while reading slide id"; malformed
/// XML throws Xml.
std::string rewrite_presentation_xml_for_slide_deletion(
    std::string_view presentation_xml, const package::RelationshipIdSet& deleted,
    const std::optional<std::vector<std::string>>& ordered_survivors);

/// The relationship part without the relationships whose id is in `deleted`.
std::string rewrite_relationships_for_slide_deletion(std::string_view relationships_xml,
                                                     const package::RelationshipIdSet& deleted);

/// The content types without the `Override` elements whose unescaped
/// `PartName` is in `removed_part_names`. Input ending inside a dropped
/// element: XmlTextDecode "unexpected EOF while removing content type
/// override"; malformed XML throws Xml.
std::string rewrite_content_types_for_slide_deletion(std::string_view content_types_xml,
                                                     const NameSet& removed_part_names);

/// The part's XML without the hyperlinks (`hlinkClick`, `hlinkMouseOver`,
/// `hlinkHover`) whose `r:id` is in `dropped`: a slide-jump link to a
/// deleted slide goes with the relationship that carried it.
std::string drop_hyperlinks_to_deleted_slides(std::string_view part_xml, const package::RelationshipIdSet& dropped);

}  // namespace velmora::slides
