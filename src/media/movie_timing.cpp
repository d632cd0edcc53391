// movie_timing.cpp - the video node that lets a slide play a movie, added to the slide's timing tree or to a new one.
#include "media/movie_timing.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "error.h"
#include "xml/attributes.h"
#include "xml/concat.h"
#include "xml/number.h"
#include "xml/reader.h"
#include "xml/text_search.h"

namespace velmora::media {

namespace {

constexpr std::string_view kChildTnLstClose = "</p:childTnLst>";
constexpr std::string_view kSlideClose = "</p:sld>";

/// Where a new timing tree goes among the slide's children: before the
/// root's own `p:extLst` (the schema puts timing before it), else before the
/// last "</p:sld>". Malformed XML falls back to the end tag.
size_t new_timing_position(std::string_view slide_xml, size_t slide_close) {
  xml::Reader reader(slide_xml);
  try {
    for (;;) {
      const size_t depth = reader.depth();
      const xml::Event event = reader.next();
      if (event.kind == xml::EventKind::Eof) break;
      if (depth == 1 && event.is_tag() && event.local_name() == "extLst" && event.offset < slide_close) {
        return event.offset;
      }
    }
  } catch (const VelmoraError&) {
    // The end tag is a safe place for a slide the reader cannot follow.
  }
  return slide_close;
}

std::string new_timing_xml(uint64_t shape_id) {
  return xml::concat({"<p:timing><p:tnLst><p:par><p:cTn id=\"1\" dur=\"indefinite\" restart=\"never\" "
                      "nodeType=\"tmRoot\"><p:childTnLst>",
                      video_node_xml(2, shape_id), "</p:childTnLst></p:cTn></p:par></p:tnLst></p:timing>"});
}

std::string spliced(std::string_view xml_text, size_t at, std::string_view insertion) {
  return xml::concat({xml_text.substr(0, at), insertion, xml_text.substr(at)});
}

}  // namespace

std::string video_node_xml(uint64_t time_node_id, uint64_t shape_id) {
  return xml::concat({"<p:video><p:cMediaNode vol=\"80000\"><p:cTn id=\"", std::to_string(time_node_id),
                      "\" fill=\"hold\" display=\"0\"><p:stCondLst><p:cond delay=\"indefinite\"/></p:stCondLst>"
                      "</p:cTn><p:tgtEl><p:spTgt spid=\"",
                      std::to_string(shape_id), "\"/></p:tgtEl></p:cMediaNode></p:video>"});
}

uint64_t max_time_node_id(std::string_view slide_xml) { return xml::max_attribute_u64(slide_xml, "p:cTn", "id"); }

std::string add_video_to_timing(std::string_view slide_xml, uint64_t shape_id) {
  if (const std::optional<size_t> timing = xml::find_tag_start(slide_xml, 0, "p:timing")) {
    const size_t list_close = slide_xml.find(kChildTnLstClose, *timing);
    if (list_close == std::string_view::npos) return std::string(slide_xml);
    const uint64_t largest = max_time_node_id(slide_xml);
    // Time node ids are 32-bit in the schema; a larger one would not open.
    if (largest >= std::numeric_limits<uint32_t>::max()) {
      throw_invalid_input("no time node id is left after " + std::to_string(largest));
    }
    return spliced(slide_xml, list_close, video_node_xml(largest + 1, shape_id));
  }
  const size_t slide_close = slide_xml.rfind(kSlideClose);
  if (slide_close == std::string_view::npos) throw_invalid_input("slide XML is missing </p:sld>");
  return spliced(slide_xml, new_timing_position(slide_xml, slide_close), new_timing_xml(shape_id));
}

}  // namespace velmora::media
