// character_properties.cpp - the changes that run properties and default run properties share.
#include "text/character_properties.h"

#include "text/values.h"
#include "xml/concat.h"
#include "xml/escape.h"

namespace velmora::text {

namespace {

// Shared by the three flags. An unchanged member adds nothing. A cleared one adds the key with no
// value, so the attribute is removed. A set one adds `on` or `off`; for example, italic set to
// false gives ("i", "0").
void add_flag(AttributeChanges& changes, std::string_view key, const Change<bool>& change, std::string_view on,
              std::string_view off) {
  if (!change) return;
  std::optional<std::string> value;
  if (*change) value = std::string(**change ? on : off);
  changes.emplace_back(key, std::move(value));
}

}  // namespace

std::string colour_fill_xml(std::string_view colour) {
  // The colour is escaped so that it can sit inside the attribute's quotes.
  return xml::concat({"<a:solidFill><a:srgbClr val=\"", xml::xml_escape_attribute(colour), "\"/></a:solidFill>"});
}

PropertiesEdit character_properties_edit() {
  PropertiesEdit edit;
  edit.order = &run_properties_order();
  return edit;
}

void add_character_attributes(PropertiesEdit& edit, const Change<bool>& bold, const Change<bool>& italic,
                              const Change<bool>& underline, const Change<int64_t>& size) {
  add_flag(edit.attributes, "b", bold, "1", "0");
  add_flag(edit.attributes, "i", italic, "1", "0");
  add_flag(edit.attributes, "u", underline, "sng", "none");
  if (!size) return;
  std::optional<std::string> value;
  // Size follows the same three cases as the flags, with its value built by font_size_value, which
  // is passed the label "size".
  if (*size) value = font_size_value(**size, "size");
  edit.attributes.emplace_back("sz", std::move(value));
}

void add_typeface_change(PropertiesEdit& edit, const Change<std::string>& name) {
  if (!name) return;
  // The old a:latin is dropped whether the name is cleared or set, so a set name replaces it
  // rather than adding a second one.
  edit.dropped.push_back("latin");
  if (*name) edit.children.emplace_back("latin", xml::concat({"<a:latin typeface=\"", xml::xml_escape_attribute(**name), "\"/>"}));
}

}  // namespace velmora::text
