// add_placeholders.cpp - placeholder shapes added to a slide, the package rewritten and inspected.
#include "shapes/add_placeholders.h"

#include <utility>

#include "error.h"
#include "package/inspect.h"
#include "package/package.h"
#include "package/relationships.h"
#include "package/slide_edit.h"
#include "package/slide_list.h"
#include "shapes/placeholders.h"
#include "shapes/placement.h"
#include "text/values.h"
#include "xml/concat.h"
#include "xml/shape_tree.h"

namespace velmora::shapes {
namespace {

/// The slide text with every spec added in order, and the ids given.
struct AddedPlaceholders {
  // The slide text after every spec has been added; each added shape's XML is in it.
  std::string slide_xml;
  // One id per spec, in spec order, matching the order the shapes went into `slide_xml`.
  std::vector<uint64_t> shape_ids;
};

// Adds each spec to the text left by the spec before it, so later placeholders see the earlier
// ones when names are set apart. An empty `specs` returns the text unchanged with no ids.
AddedPlaceholders add_placeholders(std::string slide_xml, const std::vector<PlaceholderShapeSpec>& specs) {
  AddedPlaceholders added{std::move(slide_xml), {}};
  // The slide is scanned once for its largest `p:cNvPr` id. Later ids are chained through
  // next_shape_id rather than rescanned, giving the header's consecutive ids (largest 7, two
  // specs: 8 and 9).
  uint64_t shape_id = xml::max_cnvpr_id(added.slide_xml);
  for (const PlaceholderShapeSpec& spec : specs) {
    shape_id = next_shape_id(shape_id);
    added.slide_xml = add_placeholder_shape_to_slide_xml(added.slide_xml, shape_id, spec);
    added.shape_ids.push_back(shape_id);
  }
  return added;
}

/// Writes the package with every entry re-encoded and the slide replaced,
/// then reads the package facts back from the written file.
package::PackageFacts write_and_inspect(const zip::Archive& input_package, const std::string& output,
                                        const std::string& slide_part, std::string slide_xml) {
  package::RewritePlan plan;
  // ReEncode rewrites every entry, not only the replaced slide.
  plan.mode = package::RewriteMode::ReEncode;
  // The replacement is keyed by part name, so only this slide part gets new text.
  plan.replaced.emplace(slide_part, std::move(slide_xml));
  package::write_package_file(input_package, output, plan);
  // The written file is inspected, so `part_count` and `has_vba` describe the output rather than
  // the input.
  const package::PackageManifest manifest = package::inspect_package(output);
  return {manifest.parts.size(), manifest.has_vba()};
}

/// The text of `slide_part`, or InvalidInput.
std::string require_slide_xml(const zip::Archive& input_package, const std::string& slide_part) {
  // Absent here is turned into InvalidInput naming the part.
  std::optional<std::string> xml = package::read_archive_text(input_package, slide_part);
  if (!xml) throw_invalid_input("slide part " + slide_part + " was not found");
  return std::move(*xml);
}

// Shared tail of the batch and layout paths: adds the shapes, writes and inspects the output, then
// fills the summary with the ids in added order.
PlaceholderShapeBatchAddSummary add_to_slide(const zip::Archive& input_package, const std::string& output,
                                             uint64_t slide_index, std::string slide_part, std::string slide_xml,
                                             const std::vector<PlaceholderShapeSpec>& specs) {
  AddedPlaceholders added = add_placeholders(std::move(slide_xml), specs);
  // The slide text is moved into the write, so `added.slide_xml` is not read after this line.
  const package::PackageFacts facts = write_and_inspect(input_package, output, slide_part, std::move(added.slide_xml));
  return {output, slide_index, std::move(slide_part), std::move(added.shape_ids), facts.part_count, facts.has_vba};
}

/// The values of a spec checked against the types of the attributes they
/// fill; the members are named "{prefix}placeholder_type" and so on.
void check_spec(const PlaceholderShapeSpec& spec, std::string_view prefix) {
  // Builds member names from the prefix. An empty prefix gives "placeholder_idx"; the batch prefix
  // gives names like "placeholders_json[2].placeholder_idx".
  const auto member = [&](std::string_view name) { return xml::concat({prefix, name}); };
  // Only values that are present are checked; an absent attribute passes.
  if (spec.placeholder_type) text::check_placeholder_type(*spec.placeholder_type, member("placeholder_type"));
  if (spec.placeholder_orient) text::check_placeholder_orient(*spec.placeholder_orient, member("placeholder_orient"));
  if (spec.placeholder_size) text::check_placeholder_size(*spec.placeholder_size, member("placeholder_size"));
  if (spec.placeholder_idx) text::check_placeholder_idx(*spec.placeholder_idx, member("placeholder_idx"));
}

}  // namespace

PlaceholderShapeAddSummary add_slide_placeholder_shape(const std::string& input, const std::string& output,
                                                       uint64_t slide_index, const PlaceholderShapeSpec& spec) {
  // Checking with an empty prefix first makes a bad value name the plain member. The batch call
  // then checks again with the "placeholders_json[0]." prefix, which can no longer fail.
  check_spec(spec, "");
  PlaceholderShapeBatchAddSummary batch = add_slide_placeholder_shapes(input, output, slide_index, {spec});
  // `front()` has an element because the batch got exactly one spec and adds one id per spec. Type
  // and idx are echoed from the argument.
  return {std::move(batch.path), slide_index, std::move(batch.slide_part), spec.placeholder_type,
          spec.placeholder_idx, batch.shape_ids.front(), batch.part_count, batch.has_vba};
}

PlaceholderShapeBatchAddSummary add_slide_placeholder_shapes(const std::string& input, const std::string& output,
                                                             uint64_t slide_index,
                                                             const std::vector<PlaceholderShapeSpec>& specs) {
  // Refused before any spec check or file access.
  if (specs.empty()) throw_invalid_input("at least one placeholder shape is required");
  // Every spec is checked before the output's parent is prepared, so a bad value at any index
  // leaves the file system untouched.
  for (size_t i = 0; i < specs.size(); ++i) check_spec(specs[i], xml::concat({"placeholders_json[", std::to_string(i), "]."}));
  package::prepare_output_parent(output);
  const zip::Archive input_package = package::open_package(input);
  // Slide index to part name, in presentation order; an index past the last slide throws here.
  std::string slide_part = package::required_slide_part(input_package, slide_index);
  std::string slide_xml = require_slide_xml(input_package, slide_part);
  return add_to_slide(input_package, output, slide_index, std::move(slide_part), std::move(slide_xml), specs);
}

PlaceholderShapeBatchAddSummary add_slide_layout_placeholders(const std::string& input, const std::string& output,
                                                              uint64_t slide_index, uint64_t layout_index) {
  package::prepare_output_parent(output);
  const zip::Archive input_package = package::open_package(input);
  std::string slide_part = package::required_slide_part(input_package, slide_index);
  // The layout is chosen by index among all layout parts, not from the slide's own relationship.
  // Its slide-relative target ("../slideLayouts/…") is resolved against the slide part to get a
  // package name.
  const std::string layout_part = package::resolve_target(
      slide_part, package::slide_layout_target_at_index(input_package, layout_index));
  const std::optional<std::string> layout_xml = package::read_archive_text(input_package, layout_part);
  if (!layout_xml) throw_invalid_input("slide layout part " + layout_part + " was not found");
  // The specs may be empty; add_to_slide then adds nothing and still writes the package.
  const std::vector<PlaceholderShapeSpec> specs = placeholder_specs_from_layout_xml(*layout_xml);
  // The slide is read after the layout, so layout failures are reported first.
  std::string slide_xml = require_slide_xml(input_package, slide_part);
  return add_to_slide(input_package, output, slide_index, std::move(slide_part), std::move(slide_xml), specs);
}

}  // namespace velmora::shapes
