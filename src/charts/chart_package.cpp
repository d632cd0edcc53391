// chart_package.cpp - the chart part a graphic frame shows, and the workbook embedded beside it.
#include "charts/chart_data.h"
#include "error.h"
#include "package/package.h"
#include "package/relationships.h"
#include "xml/attributes.h"
#include "xml/concat.h"
#include "xml/reader.h"

namespace velmora::charts {

// Walks the frame's XML tag by tag and returns the relationship id of the first element whose
// local name is chart and that carries one, whatever its prefix; a chart tag without an id is
// passed over, so a later one can still supply it.
std::optional<std::string> chart_relationship_id(std::string_view frame_xml) {
  xml::Reader reader(frame_xml);
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    if (!event.is_tag() || event.local_name() != "chart") continue;
    if (std::optional<std::string> id = xml::extract_rel_id_from_attributes(event)) return id;
  }
  return std::nullopt;
}

// Only the first relationship with the matching id is considered: if its type does not end in
// /chart or /chartEx, or it is External, the answer is absent and later relationships with the
// same id are not examined. A match's target is resolved relative to slide_part.
std::optional<std::string> chart_part_of(const std::vector<package::RelationshipSummary>& slide_relationships,
                                         std::string_view slide_part, std::string_view id) {
  for (const package::RelationshipSummary& r : slide_relationships) {
    if (r.id != id) continue;
    if (!(r.relationship_type.ends_with("/chart") || r.relationship_type.ends_with("/chartEx")) ||
        r.target_mode == "External") {
      return std::nullopt;
    }
    return package::resolve_target(slide_part, r.target);
  }
  return std::nullopt;
}

// Relationships are tried in their listed order. Non-/package and External ones are skipped, and
// so is a /package target that `exists` rejects. That way a later relationship can still name the
// workbook when an earlier one points at a part the package lacks.
std::optional<std::string> embedded_workbook_of(const std::vector<package::RelationshipSummary>& chart_relationships,
                                                std::string_view chart_part,
                                                const std::function<bool(const std::string&)>& exists) {
  for (const package::RelationshipSummary& r : chart_relationships) {
    if (!r.relationship_type.ends_with("/package") || r.target_mode == "External") continue;
    std::string part = package::resolve_target(chart_part, r.target);
    if (exists(part)) return part;
  }
  return std::nullopt;
}

// A part counts as present when the archive has an entry index for its name.
std::optional<std::string> embedded_workbook_part(const zip::Archive& package, std::string_view chart_part) {
  return embedded_workbook_of(package::read_relationships(package, chart_part), chart_part,
                              [&](const std::string& part) { return package.index_of(part).has_value(); });
}

ChartLocation locate_chart(const zip::Archive& package, std::string_view slide_part, std::string_view frame_xml,
                           std::string_view shape) {
  const std::optional<std::string> id = chart_relationship_id(frame_xml);
  if (!id) throw_invalid_input(xml::concat({"the shape with ", shape, " on slide ", slide_part, " shows no chart"}));
  std::optional<std::string> chart_part = chart_part_of(package::read_relationships(package, slide_part), slide_part, *id);
  // A relationship that resolves to a part the archive does not hold is reported exactly like a
  // missing relationship.
  if (!chart_part || !package.index_of(*chart_part)) {
    throw_invalid_input(xml::concat({"chart relationship ", *id, " of the shape with ", shape, " on slide ",
                                     slide_part, " is missing"}));
  }
  ChartLocation location;
  location.chart_part = std::move(*chart_part);
  // A missing workbook is not an error here: the location simply carries none.
  location.workbook_part = embedded_workbook_part(package, location.chart_part);
  return location;
}

ChartPartUpdate update_chart_part(const zip::Archive& package, std::string_view chart_part, const ChartData& data) {
  const std::optional<std::string> chart_xml = package::read_archive_text(package, chart_part);
  if (!chart_xml) throw_invalid_input("chart part " + std::string(chart_part) + " is missing");
  const std::optional<std::string> workbook_part = embedded_workbook_part(package, chart_part);
  std::optional<std::string> workbook_bytes;
  // workbook_bytes is set only when a workbook part was found, and update_chart receives it as a
  // view of this local, which outlives the call.
  if (workbook_part) workbook_bytes = package::read_archive_bytes(package, *workbook_part);
  // about_part attributes errors from the update to chart_part.
  ChartUpdate update = about_part(chart_part, [&] {
    return workbook_bytes ? update_chart(*chart_xml, *workbook_bytes, data) : update_chart(*chart_xml, std::nullopt, data);
  });
  ChartPartUpdate result{std::move(update.chart_xml), std::nullopt, std::nullopt, update.facts};
  // Without a usable layout, update_chart hands back an unchanged copy of the bytes with
  // workbook_updated false. In that case no workbook part is reported, so the caller does not
  // rewrite it.
  if (update.facts.workbook_updated && update.workbook) {
    result.workbook_part = workbook_part;
    result.workbook_bytes = std::move(update.workbook);
  }
  return result;
}

}  // namespace velmora::charts
