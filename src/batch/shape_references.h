// shape_references.h - removing what still refers to deleted shapes: connector
// glue, animation effects and their conditions, and build entries.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "package/relationships.h"

namespace velmora::batch {

/// The slide after the clean-up, and the relationship ids that the removed
/// fragments referred to (such as the sound of a removed effect).
struct ReferenceCleanup {
  std::string xml;
  package::RelationshipIdSet relationship_ids;
};

/// Of `deleted_ids`, the ids that no cNvPr of the slide carries any more are
/// dangling; everything referring to one of them is removed:
/// - connector glue: a:stCxn and a:endCxn whose `id` is dangling;
/// - in p:timing, for a p:spTgt or p:inkTgt whose `spid` is dangling: the
///   condition (p:cond, p:endSync) holding it, else the effect (a p:par whose
///   p:cTn has a presetClass or an effect nodeType) holding it, else the
///   innermost time node holding it;
/// - build entries (p:bldP, p:bldDgm, p:bldOleChart, p:bldGraphic) whose
///   `spid` is dangling.
/// Containers left empty, which the schema does not allow, go too: time node
/// lists, condition lists and build lists; a p:par, p:seq or p:excl whose
/// time node list was emptied; and the whole p:timing when its p:tnLst went.
/// Other bytes are kept as read. Malformed XML throws Xml.
ReferenceCleanup remove_dangling_shape_references(std::string_view slide_xml, const std::set<uint64_t>& deleted_ids);

}  // namespace velmora::batch
