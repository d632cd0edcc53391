// placeholders.cpp - XML text of placeholder shapes, new and copied from layouts.
#include "shapes/placeholders.h"

#include <algorithm>
#include <array>
#include <utility>

#include "package/package.h"
#include "package/relationships.h"
#include "package/slide_edit.h"
#include "xml/attributes.h"
#include "xml/concat.h"
#include "xml/escape.h"
#include "xml/splice.h"
#include "xml/text_search.h"

namespace velmora::shapes {
namespace {

// Matched as exact text by literal_shape_blocks, so a block starts only where the opening tag is
// written exactly like this.
constexpr std::string_view kShapeOpen = "<p:sp>";
constexpr std::string_view kShapeClose = "</p:sp>";
// Used both for a new shape and in place of the text body of a shape copied from a layout, so
// neither kind of shape carries any text.
constexpr std::string_view kEmptyTextBody = "<p:txBody><a:bodyPr/><a:lstStyle/><a:p/></p:txBody>";

// Maps a `type` value to the base of a shape's name. A type not listed here, or an absent type,
// falls back to "Content Placeholder" in placeholder_base_name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kBaseNames{{
    {"title", "Title"},
    {"ctrTitle", "Title"},
    {"subTitle", "Subtitle"},
    {"body", "Text Placeholder"},
    {"dt", "Date Placeholder"},
    {"ftr", "Footer Placeholder"},
    {"sldNum", "Slide Number Placeholder"},
    {"pic", "Picture Placeholder"},
    {"tbl", "Table Placeholder"},
    {"chart", "Chart Placeholder"},
    {"dgm", "SmartArt Placeholder"},
    {"media", "Media Placeholder"},
    {"clipArt", "ClipArt Placeholder"},
    {"sldImg", "Image Placeholder"},
}};

/// Date, footer and slide-number placeholders belong to the master's
/// furniture and are never copied onto a slide.
bool is_furniture_type(std::string_view type) { return type == "dt" || type == "ftr" || type == "sldNum"; }

/// " {name}=\"{value}\"" with the value escaped, or nothing for an absent,
/// empty or default value.
void append_attribute(std::string& out, std::string_view name, const std::optional<std::string>& value,
                      std::string_view schema_default) {
  // A value equal to the schema default writes nothing. For example, type "obj" or idx "0" leaves
  // the attribute out, and the p:ph tag reads the same as it would with the default.
  if (!value || value->empty() || *value == schema_default) return;
  // The value is escaped so that a quote or "&" in it cannot end or break the attribute.
  out += xml::concat({" ", name, "=\"", xml::xml_attr(*value), "\""});
}

/// The `name` values of the slide's "p:cNvPr" tags, read in every form XML allows.
std::vector<std::string> shape_names(std::string_view slide_xml) {
  std::vector<std::string> names;
  // Each new search starts one character past the previous tag start, so each p:cNvPr tag is
  // visited once.
  for (std::optional<size_t> at = xml::find_tag_start(slide_xml, 0, "p:cNvPr"); at;
       at = xml::find_tag_start(slide_xml, *at + 1, "p:cNvPr")) {
    const std::optional<size_t> end = xml::tag_end(slide_xml, *at);
    // A tag with no end stops the scan, and the names found so far are returned.
    if (!end) break;
    // Only the text of this tag is searched, so a `name` attribute that belongs to a later element
    // is never read here.
    if (std::optional<std::string> name = xml::tag_attribute(slide_xml.substr(*at, *end - *at), "name")) {
      names.push_back(std::move(*name));
    }
  }
  return names;
}

/// Every "<p:sp>" ... first following "</p:sp>" block of `xml`, in order.
std::vector<std::string_view> literal_shape_blocks(std::string_view xml) {
  std::vector<std::string_view> blocks;
  size_t from = 0;
  while (true) {
    // `from` moves past each close, so the blocks never overlap. An open with no close after it
    // ends the scan.
    const size_t open = xml.find(kShapeOpen, from);
    if (open == std::string_view::npos) break;
    const size_t close = xml.find(kShapeClose, open);
    if (close == std::string_view::npos) break;
    from = close + kShapeClose.size();
    blocks.push_back(xml.substr(open, from - open));
  }
  return blocks;
}

}  // namespace

std::string placeholder_attributes_xml(const PlaceholderShapeSpec& spec) {
  std::string out;
  // Each attribute has its own schema default: "obj", "horz", "full" and "0".
  append_attribute(out, "type", spec.placeholder_type, "obj");
  append_attribute(out, "orient", spec.placeholder_orient, "horz");
  append_attribute(out, "sz", spec.placeholder_size, "full");
  append_attribute(out, "idx", spec.placeholder_idx, "0");
  return out;
}

std::string placeholder_base_name(std::optional<std::string_view> type, std::optional<std::string_view> orient) {
  std::string_view base = "Content Placeholder";
  if (type) {
    const auto* found =
        std::find_if(kBaseNames.begin(), kBaseNames.end(), [&](const auto& entry) { return entry.first == *type; });
    if (found != kBaseNames.end()) base = found->second;
  }
  // An absent orient never equals "vert". For example, type "body" with orient "vert" gives
  // "Vertical Text Placeholder", and type "foo" with no orient gives "Content Placeholder".
  return orient == "vert" ? xml::concat({"Vertical ", base}) : std::string(base);
}

std::string add_placeholder_shape_to_slide_xml(std::string_view slide_xml, uint64_t shape_id,
                                               const PlaceholderShapeSpec& spec) {
  package::require_shape_tree_end(slide_xml);
  const std::string base = placeholder_base_name(spec.placeholder_type, spec.placeholder_orient);
  const std::vector<std::string> taken = shape_names(slide_xml);
  // Numbering starts at the shape id minus 1 (0 for id 0) and counts up until no existing name
  // matches. For example, id 5 with base "Title" tries "Title 4"; if a shape already has that
  // name, the next try is "Title 5".
  uint64_t number = shape_id == 0 ? 0 : shape_id - 1;
  std::string name = base + " " + std::to_string(number);
  while (std::find(taken.begin(), taken.end(), name) != taken.end()) {
    name = base + " " + std::to_string(++number);
  }
  // The noGrp lock is set, and p:spPr is left empty, so the shape has no position or size of its
  // own.
  const std::string shape = xml::concat(
      {"<p:sp><p:nvSpPr><p:cNvPr id=\"", std::to_string(shape_id), "\" name=\"", xml::xml_attr(name),
       "\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr><p:ph", placeholder_attributes_xml(spec),
       "/></p:nvPr></p:nvSpPr><p:spPr/>", kEmptyTextBody, "</p:sp>"});
  // The tree end is checked at the top of the function, before any name or XML is built.
  return package::insert_into_shape_tree(slide_xml, shape);
}

std::vector<PlaceholderShapeSpec> placeholder_specs_from_layout_xml(std::string_view layout_xml) {
  std::vector<PlaceholderShapeSpec> specs;
  for (std::string_view block : literal_shape_blocks(layout_xml)) {
    // A block with no p:ph tag is not a placeholder and is skipped.
    const std::optional<size_t> ph = xml::find_tag_start(block, 0, "p:ph");
    if (!ph) continue;
    const std::optional<size_t> end = xml::tag_end(block, *ph);
    if (!end) continue;
    const std::string_view tag = block.substr(*ph, *end - *ph);
    // Attributes in every form XML allows (either quote, blanks around "="), unescaped.
    auto read = [&](std::string_view name) { return xml::tag_attribute(tag, name); };
    PlaceholderShapeSpec spec{read("type"), read("orient"), read("sz"), read("idx")};
    // Date, footer and slide-number placeholders are dropped. A spec with no type is kept.
    if (spec.placeholder_type && is_furniture_type(*spec.placeholder_type)) continue;
    specs.push_back(std::move(spec));
  }
  return specs;
}

std::vector<std::string> extract_placeholder_shape_blocks(std::string_view layout_xml) {
  std::vector<std::string> kept;
  for (std::string_view block : literal_shape_blocks(layout_xml)) {
    // Placeholders and furniture are recognised here by literal text in the block, not by reading
    // the attribute from the tag.
    if (block.find("<p:ph") == std::string_view::npos) continue;
    if (block.find("type=\"dt\"") != std::string_view::npos || block.find("type=\"ftr\"") != std::string_view::npos ||
        block.find("type=\"sldNum\"") != std::string_view::npos) {
      continue;
    }
    // The copy keeps the layout shape's non-visual part (id, name and p:ph) and loses its geometry
    // and its text.
    const std::string without_geometry = xml::replace_element(block, "p:spPr", "<p:spPr/>");
    kept.push_back(xml::replace_element(without_geometry, "p:txBody", kEmptyTextBody));
  }
  return kept;
}

std::string placeholder_shapes_from_layout(const zip::Archive& package, std::string_view slide_part,
                                           std::string_view layout_target) {
  // The layout target is relative to the slide part, so it is resolved against the slide part
  // first.
  const std::string layout_part = package::resolve_target(slide_part, layout_target);
  std::optional<std::string> layout_xml = package::read_archive_text(package, layout_part);
  // A missing or unreadable layout gives no shapes, and the slide is still made, empty.
  if (!layout_xml) return {};
  std::string shapes;
  for (const std::string& block : extract_placeholder_shape_blocks(*layout_xml)) shapes += block;
  return shapes;
}

}  // namespace velmora::shapes
