// text_edits.h - replacing text in slides: text nodes, a shape's text, a
// paragraph's text, a run's text; and the text body and run writers that the
// other text edits share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/slide_xml_edit.h"
#include "xml/event.h"
#include "xml/reader.h"

namespace velmora::text {

// Every event an edit does not change is written back byte for byte, so a
// slide whose target is missing comes back identical (count 0). Caller text
// goes through runs.h: escaped, and a U+000B written as a line break that
// ends the run and goes on in a new one with the same properties; in a text
// element that is not a run's direct child (a field's) a U+000B throws
// InvalidInput. Malformed XML throws Xml with the reader's message.

/// Every occurrence of `search` (byte-exact, non-overlapping, left to right)
/// inside the character data of elements with local name "t" replaced by
/// `replacement`; count = occurrences replaced. An empty search changes
/// nothing.
SlideXmlEdit replace_text_nodes(std::string_view xml, std::string_view search, std::string_view replacement);

/// Shapes are the start tags with local name "sp" anywhere in the slide.
/// All paragraphs of shape `shape_index`'s text body replaced by plain
/// paragraphs of `replacement` (one per line); count = paragraphs removed,
/// at least 1 when the shape has a text body.
SlideXmlEdit set_shape_text_at_index_in_slide(std::string_view xml, uint64_t shape_index,
                                              std::string_view replacement);

/// The text of paragraph `paragraph_index` of shape `shape_index`: the first
/// character data (text or CDATA) of its text elements receives
/// `replacement`, later ones are emptied and the entity and character
/// references among them dropped, so the paragraph holds exactly the
/// replacement; count = character-data segments met. A paragraph without
/// character data is left as it was (count 0).
SlideXmlEdit set_shape_paragraph_text_at_index_in_slide(std::string_view xml, uint64_t shape_index,
                                                        uint64_t paragraph_index, std::string_view replacement);

/// The text of run `run_index` (start or empty-element tags with local name
/// "r", over the whole slide); count 1 when the run exists.
SlideXmlEdit replace_text_run_at_index_in_slide(std::string_view xml, uint64_t run_index,
                                                std::string_view replacement);

/// Called right after a text body's start tag has been written to `out`:
/// drops its paragraphs, writes the other children back, writes the
/// replacement paragraphs and the end tag. Returns the number of paragraphs
/// removed, or 1 when there were none.
uint64_t rewrite_text_body_content(xml::Reader& reader, std::string& out, std::string_view replacement);

/// Called right after a run's start tag `run_start` has been read from
/// `reader` (which reads `input`) and written to `out`: writes the run's
/// content with the text of its first text element (a direct child) replaced,
/// up to and including the run's end tag. Other children, the run
/// properties included, are written as read; a run without a text element
/// gains one before its end tag. A U+000B in `replacement` ends the run and
/// goes on in a new one with the same properties after an `a:br`.
void write_replaced_run_body(xml::Reader& reader, std::string& out, std::string_view input,
                             const xml::Event& run_start, std::string_view replacement);

/// An empty-element run written as a run holding one text element with
/// `replacement` (named after the run: "a:t" for "a:r").
void write_text_only_run(std::string& out, const xml::Event& run_tag, std::string_view replacement);

}  // namespace velmora::text
