// character_properties.h - the changes that run properties (a:rPr) and
// default run properties (a:defRPr) share: flags, size, fill and typeface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/element_stream.h"
#include "text/slide_xml_edit.h"

namespace velmora::text {

/// "<a:solidFill><a:srgbClr val="{colour}"/></a:solidFill>".
std::string colour_fill_xml(std::string_view colour);

/// An empty properties edit with the order of text character properties.
PropertiesEdit character_properties_edit();

/// Appends the changes of `b` ("1"/"0"), `i` ("1"/"0"), `u` ("sng"/"none")
/// and `sz` (EMU / 127, truncated), in that order; a cleared member removes
/// its attribute, an unchanged one is left out.
void add_character_attributes(PropertiesEdit& edit, const Change<bool>& bold, const Change<bool>& italic,
                              const Change<bool>& underline, const Change<int64_t>& size);

/// The Latin typeface: every existing a:latin goes and, for a name, a new
/// "<a:latin typeface="{name}"/>" is placed. Unchanged: nothing happens.
void add_typeface_change(PropertiesEdit& edit, const Change<std::string>& name);

/// 1 when the member is changed (cleared or set), else 0.
template <class T>
uint64_t changed(const Change<T>& change) noexcept {
  return change ? 1 : 0;
}

}  // namespace velmora::text
