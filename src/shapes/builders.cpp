// builders.cpp - XML text of new shapes: text boxes, auto shapes, connectors and freeforms.
#include "shapes/builders.h"

#include <algorithm>
#include <initializer_list>

#include "error.h"
#include "text/runs.h"
#include "shapes/presets.h"
#include "xml/escape.h"

namespace velmora::shapes {
namespace {

// Holes in order: id, the id-derived number in the name, x, y, cx, cy, then the paragraph XML. The
// body has wrap="none" with spAutoFit, so the box's size follows its text.
constexpr std::string_view kTextBoxTemplate =
    "<p:sp><p:nvSpPr><p:cNvPr id=\"{}\" name=\"TextBox {}\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr>"
    "<p:spPr><a:xfrm><a:off x=\"{}\" y=\"{}\"/><a:ext cx=\"{}\" cy=\"{}\"/></a:xfrm>"
    "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr>"
    "<p:txBody><a:bodyPr wrap=\"none\"><a:spAutoFit/></a:bodyPr><a:lstStyle/>{}</p:txBody></p:sp>";

// Ten holes in order: id, display name, display number, x, y, cx, cy, preset, adjustment guides
// inside avLst, then the paragraph XML.
constexpr std::string_view kAutoShapeTemplate =
    "<p:sp><p:nvSpPr><p:cNvPr id=\"{}\" name=\"{} {}\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>"
    "<p:spPr><a:xfrm><a:off x=\"{}\" y=\"{}\"/><a:ext cx=\"{}\" cy=\"{}\"/></a:xfrm>"
    "<a:prstGeom prst=\"{}\"><a:avLst>{}</a:avLst></a:prstGeom></p:spPr>"
    "<p:style><a:lnRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:lnRef>"
    "<a:fillRef idx=\"3\"><a:schemeClr val=\"accent1\"/></a:fillRef>"
    "<a:effectRef idx=\"2\"><a:schemeClr val=\"accent1\"/></a:effectRef>"
    "<a:fontRef idx=\"minor\"><a:schemeClr val=\"lt1\"/></a:fontRef></p:style>"
    "<p:txBody><a:bodyPr rtlCol=\"0\" anchor=\"ctr\"/><a:lstStyle/>{}</p:txBody></p:sp>";

// Holes in order: id, display number, x, y, cx, cy, path width and height, the path commands, then
// the paragraph XML.
constexpr std::string_view kFreeformTemplate =
    "<p:sp><p:nvSpPr><p:cNvPr id=\"{}\" name=\"Freeform {}\"/><p:cNvSpPr/><p:nvPr/></p:nvSpPr>"
    "<p:spPr><a:xfrm><a:off x=\"{}\" y=\"{}\"/><a:ext cx=\"{}\" cy=\"{}\"/></a:xfrm>"
    "<a:custGeom><a:avLst/><a:gdLst/><a:ahLst/><a:cxnLst/><a:rect l=\"l\" t=\"t\" r=\"r\" b=\"b\"/>"
    "<a:pathLst><a:path w=\"{}\" h=\"{}\">{}</a:path></a:pathLst></a:custGeom></p:spPr>"
    "<p:style><a:lnRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:lnRef>"
    "<a:fillRef idx=\"3\"><a:schemeClr val=\"accent1\"/></a:fillRef>"
    "<a:effectRef idx=\"2\"><a:schemeClr val=\"accent1\"/></a:effectRef>"
    "<a:fontRef idx=\"minor\"><a:schemeClr val=\"lt1\"/></a:fontRef></p:style>"
    "<p:txBody><a:bodyPr rtlCol=\"0\" anchor=\"ctr\"/><a:lstStyle/>{}</p:txBody></p:sp>";

// The fourth hole sits inside the a:xfrm start tag. So it must be empty or begin with a space, as
// the flip attributes built by connector_shape_xml do.
constexpr std::string_view kConnectorTemplate =
    "<p:cxnSp><p:nvCxnSpPr><p:cNvPr id=\"{}\" name=\"Connector {}\"/>{}<p:nvPr/></p:nvCxnSpPr>"
    "<p:spPr><a:xfrm{}><a:off x=\"{}\" y=\"{}\"/><a:ext cx=\"{}\" cy=\"{}\"/></a:xfrm>"
    "<a:prstGeom prst=\"{}\"><a:avLst/></a:prstGeom></p:spPr>"
    "<p:style><a:lnRef idx=\"2\"><a:schemeClr val=\"accent1\"/></a:lnRef>"
    "<a:fillRef idx=\"0\"><a:schemeClr val=\"accent1\"/></a:fillRef>"
    "<a:effectRef idx=\"1\"><a:schemeClr val=\"accent1\"/></a:effectRef>"
    "<a:fontRef idx=\"minor\"><a:schemeClr val=\"tx1\"/></a:fontRef></p:style></p:cxnSp>";

constexpr std::string_view kCentredEmptyParagraph = "<a:p><a:pPr algn=\"ctr\"/></a:p>";

/// `pattern` with each "{}" replaced by the next of `values`, in order.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  // Each hole takes the next value verbatim, with no escaping. The caller must supply at least as
  // many values as there are holes; extra values are ignored.
  std::string out;
  auto value = values.begin();
  // The search always restarts after the hole just filled, so a "{}" inside an inserted value is
  // never filled again. For example, "a{}b{}" with {"1", "2"} gives "a1b2".
  for (size_t hole; (hole = pattern.find("{}")) != std::string_view::npos;) {
    out += pattern.substr(0, hole);
    out += *value++;
    pattern.remove_prefix(hole + 2);
  }
  out += pattern;
  return out;
}

std::string decimal(uint64_t n) { return std::to_string(n); }
std::string decimal(int64_t n) { return std::to_string(n); }

// The shape's name carries its id minus one; for example, id 5 gives "TextBox 4". Id 0 gives 0
// rather than wrapping around.
std::string display_number(uint64_t id) { return decimal(id == 0 ? 0 : id - 1); }

// Only absent text uses the fallback paragraph. Present text, even an empty string, goes through
// replacement_paragraphs_xml.
std::string paragraphs_or(std::optional<std::string_view> text, std::string_view empty) {
  return text ? text::replacement_paragraphs_xml(*text) : std::string(empty);
}

std::string connection_properties_xml(const std::optional<ConnectionEnd>& start,
                                      const std::optional<ConnectionEnd>& end) {
  // With neither end glued, the element is written self-closing.
  if (!start && !end) return "<p:cNvCxnSpPr/>";
  std::string out = "<p:cNvCxnSpPr>";
  if (start) out += fill("<a:stCxn id=\"{}\" idx=\"{}\"/>", {decimal(start->shape_id), decimal(start->site_index)});
  if (end) out += fill("<a:endCxn id=\"{}\" idx=\"{}\"/>", {decimal(end->shape_id), decimal(end->site_index)});
  out += "</p:cNvCxnSpPr>";
  return out;
}

std::string path_commands_xml(std::span<const FreeformPathOperation> operations) {
  std::string out;
  // Operations come out in their given order, one element each. Close ignores the operation's x
  // and y.
  for (const FreeformPathOperation& op : operations) {
    switch (op.command) {
      case PathCommand::MoveTo:
        out += fill("<a:moveTo><a:pt x=\"{}\" y=\"{}\"/></a:moveTo>", {decimal(op.x), decimal(op.y)});
        break;
      case PathCommand::LineTo:
        out += fill("<a:lnTo><a:pt x=\"{}\" y=\"{}\"/></a:lnTo>", {decimal(op.x), decimal(op.y)});
        break;
      case PathCommand::Close:
        out += "<a:close/>";
        break;
    }
  }
  return out;
}

}  // namespace

std::string text_box_shape_xml(uint64_t id, uint64_t x, uint64_t y, uint64_t cx, uint64_t cy,
                               std::optional<std::string_view> text) {
  // With no text, the body holds a single bare paragraph.
  return fill(kTextBoxTemplate, {decimal(id), display_number(id), decimal(x), decimal(y), decimal(cx), decimal(cy),
                                 paragraphs_or(text, "<a:p/>")});
}

std::string auto_shape_xml(uint64_t id, std::string_view preset, uint64_t x, uint64_t y, uint64_t cx, uint64_t cy,
                           std::optional<std::string_view> text, std::span<const AdjustmentGuide> guides) {
  // The name shown for the shape depends on its preset, not on its id.
  const std::string_view display_name = auto_shape_display_name(preset);
  return fill(kAutoShapeTemplate, {decimal(id), display_name, display_number(id), decimal(x), decimal(y),
                                   decimal(cx), decimal(cy), preset, adjustment_guides_xml(guides),
                                   paragraphs_or(text, kCentredEmptyParagraph)});
}

std::string adjustment_guides_xml(std::span<const AdjustmentGuide> guides) {
  std::string out;
  // The caller's guide names are escaped: markup in a name would otherwise
  // end the attribute and corrupt the shape.
  for (const auto& [name, value] : guides) {
    // Only the name needs escaping, since the value is written as a decimal number.
    out += fill("<a:gd name=\"{}\" fmla=\"val {}\"/>", {xml::xml_attr(name), decimal(value)});
  }
  return out;
}

// Only these three presets are accepted; any other throws. The returned word is the same for all
// three.
std::string_view connector_preset_geometry(std::string_view preset) {
  if (preset != "line" && preset != "bentConnector3" && preset != "curvedConnector3") {
    throw_invalid_input("unsupported connector preset geometry: " + std::string(preset));
  }
  return "Connector";
}

std::string connector_shape_xml(uint64_t id, std::string_view preset, uint64_t begin_x, uint64_t begin_y,
                                uint64_t end_x, uint64_t end_y, std::optional<ConnectionEnd> start_connection,
                                std::optional<ConnectionEnd> end_connection) {
  // Called only for its check, so an unsupported preset throws before any XML is built.
  connector_preset_geometry(preset);
  // The box spans both points; the flips say which corner the line starts from.
  std::string flips;
  // For example, begin (100, 50) and end (40, 80) give flipH only, with x=40, y=50, cx=60 and
  // cy=30.
  if (end_x < begin_x) flips += " flipH=\"1\"";
  if (end_y < begin_y) flips += " flipV=\"1\"";
  const uint64_t x = std::min(begin_x, end_x);
  const uint64_t y = std::min(begin_y, end_y);
  // Subtracting the minimum from the maximum keeps the unsigned extents from going below zero.
  const uint64_t cx = std::max(begin_x, end_x) - x;
  const uint64_t cy = std::max(begin_y, end_y) - y;
  return fill(kConnectorTemplate, {decimal(id), display_number(id),
                                   connection_properties_xml(start_connection, end_connection), flips, decimal(x),
                                   decimal(y), decimal(cx), decimal(cy), preset});
}

std::string freeform_shape_xml(uint64_t id, int64_t x, int64_t y, int64_t cx, int64_t cy, int64_t path_w,
                               int64_t path_h, std::span<const FreeformPathOperation> operations,
                               std::optional<std::string_view> text) {
  // Only the operation count is checked. The coordinates are signed and are written as given,
  // negative values included.
  if (operations.empty()) throw_invalid_input("freeform shape requires at least one path operation");
  return fill(kFreeformTemplate, {decimal(id), display_number(id), decimal(x), decimal(y), decimal(cx), decimal(cy),
                                  decimal(path_w), decimal(path_h), path_commands_xml(operations),
                                  paragraphs_or(text, kCentredEmptyParagraph)});
}

}  // namespace velmora::shapes
