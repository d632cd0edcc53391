// paragraph_edits.h - paragraph properties, paragraph font properties, text
// frame properties, appended paragraphs and runs, and line breaks.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/patches.h"
#include "text/slide_xml_edit.h"

namespace velmora::text {

// Shapes are the start tags with local name "sp" anywhere in the slide;
// paragraphs are counted within the target shape from 0.

SlideXmlEdit set_shape_paragraph_properties_in_slide(std::string_view xml, uint64_t shape_index,
                                                     uint64_t paragraph_index, const ParagraphPropertiesPatch& patch);

SlideXmlEdit set_shape_paragraph_font_properties_in_slide(std::string_view xml, uint64_t shape_index,
                                                          uint64_t paragraph_index, const ParagraphFontPatch& patch);

/// Throws InvalidInput for a margin key, word wrap, anchor or auto-fit value
/// outside the accepted sets, before the slide is read.
SlideXmlEdit set_text_frame_properties_in_slide(std::string_view xml, uint64_t shape_index,
                                                const TextFramePropertiesPatch& patch);

SlideXmlEdit append_shape_paragraph_text_in_slide(std::string_view xml, uint64_t shape_index, std::string_view text);

SlideXmlEdit append_shape_text_run_in_slide(std::string_view xml, uint64_t shape_index, uint64_t paragraph_index,
                                            std::string_view text);

/// Throws InvalidInput "run slot out of range" when `run_slot` exceeds the
/// paragraph's runs.
SlideXmlEdit insert_shape_paragraph_line_break_in_slide(std::string_view xml, uint64_t shape_index,
                                                        uint64_t paragraph_index, uint64_t run_slot);

}  // namespace velmora::text
