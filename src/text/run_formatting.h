// run_formatting.h - character formatting of one text run: bold, italic,
// underline, size, typeface and fill colour, in the run's a:rPr.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "text/patches.h"
#include "text/slide_xml_edit.h"

namespace velmora::text {

/// Runs are numbered by their start tags with local name "r" over the whole
/// slide (empty-element runs are not numbered). One attribute of run
/// `run_index`'s a:rPr set to `value`, or removed when it is absent; count 1
/// when the run exists.
SlideXmlEdit set_text_run_optional_attribute_at_index_in_slide(std::string_view xml, uint64_t run_index,
                                                               std::string_view attribute,
                                                               std::optional<std::string_view> value);

/// The run's a:latin typeface set, or removed when `name` is absent; count 1.
SlideXmlEdit set_text_run_font_name_at_index_in_slide(std::string_view xml, uint64_t run_index,
                                                      std::optional<std::string_view> name);

/// Several runs' formatting in one pass; entries for one run merge in list
/// order. Count = changed members per run found.
SlideXmlEdit set_text_run_formatting_batch_in_slide(
    std::string_view xml, const std::vector<std::pair<uint64_t, TextRunFormattingPatch>>& entries);

}  // namespace velmora::text
