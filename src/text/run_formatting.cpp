// run_formatting.cpp - character formatting of text runs in their a:rPr.
#include "text/run_formatting.h"

#include <unordered_map>

#include "text/character_properties.h"
#include "text/values.h"
#include "text/xml_chars.h"
#include "xml/reader.h"

namespace velmora::text {

namespace {

/// What one targeted run gets: the change of its a:rPr and the count it adds.
struct RunEdit {
  PropertiesEdit properties;
  uint64_t count = 0;
};

/// Streams the slide, numbering the start tags with local name "r"; a run
/// for which `edit_for(number)` gives an edit has its a:rPr rewritten, or a
/// new one written first in the run. Everything else is written back.
template <class EditFor>
SlideXmlEdit edit_runs(std::string_view xml, EditFor edit_for) {
  xml::Reader reader(xml);
  SlideXmlEdit result;
  result.xml.reserve(xml.size() + xml.size() / 8 + 64);
  uint64_t run_number = 0;
  for (;;) {
    const xml::Event event = reader.next();
    if (event.kind == xml::EventKind::Eof) break;
    result.xml += event.raw;
    if (!event.is_start() || event.local_name() != "r") continue;
    const std::optional<RunEdit> edit = edit_for(run_number++);
    if (!edit) continue;
    edit_leading_child(
        reader, result.xml, "rPr",
        [&](const xml::Event& properties) { edit->properties.rewrite(properties, reader, result.xml); },
        [&] { edit->properties.write_new(result.xml, "a:rPr"); });
    result.count += edit->count;
  }
  return result;
}

template <class T>
void merge_member(Change<T>& into, const Change<T>& from) {
  if (from) into = from;
}

void merge(TextRunFormattingPatch& into, const TextRunFormattingPatch& from) {
  merge_member(into.bold, from.bold);
  merge_member(into.italic, from.italic);
  merge_member(into.underline, from.underline);
  merge_member(into.size, from.size);
  merge_member(into.name, from.name);
  merge_member(into.color, from.color);
}

uint64_t changed_members(const TextRunFormattingPatch& patch) {
  return changed(patch.bold) + changed(patch.italic) + changed(patch.underline) + changed(patch.size) +
         changed(patch.name) + changed(patch.color);
}

RunEdit run_edit(const TextRunFormattingPatch& patch) {
  RunEdit edit{character_properties_edit(), changed_members(patch)};
  add_character_attributes(edit.properties, patch.bold, patch.italic, patch.underline, patch.size);
  if (patch.color) {
    edit.properties.drop_fills = true;
    if (*patch.color) edit.properties.children.emplace_back("solidFill", colour_fill_xml(**patch.color));
  }
  add_typeface_change(edit.properties, patch.name);
  return edit;
}

}  // namespace

SlideXmlEdit set_text_run_optional_attribute_at_index_in_slide(std::string_view xml, uint64_t run_index,
                                                               std::string_view attribute,
                                                               std::optional<std::string_view> value) {
  if (value) check_writable_text(*value, attribute, /*allow_line_break=*/false);
  return edit_runs(xml, [&](uint64_t number) -> std::optional<RunEdit> {
    if (number != run_index) return std::nullopt;
    RunEdit edit{character_properties_edit(), 1};
    edit.properties.attributes.emplace_back(attribute, value ? std::optional<std::string>(*value) : std::nullopt);
    return edit;
  });
}

SlideXmlEdit set_text_run_font_name_at_index_in_slide(std::string_view xml, uint64_t run_index,
                                                      std::optional<std::string_view> name) {
  if (name) check_typeface(*name, "name");
  return edit_runs(xml, [&](uint64_t number) -> std::optional<RunEdit> {
    if (number != run_index) return std::nullopt;
    RunEdit edit{character_properties_edit(), 1};
    // An absent name clears the typeface (an engaged, empty change).
    Change<std::string> change{std::in_place};
    if (name) change->emplace(*name);
    add_typeface_change(edit.properties, change);
    return edit;
  });
}

SlideXmlEdit set_text_run_formatting_batch_in_slide(
    std::string_view xml, const std::vector<std::pair<uint64_t, TextRunFormattingPatch>>& entries) {
  std::unordered_map<uint64_t, TextRunFormattingPatch> patches;
  patches.reserve(entries.size());
  for (const auto& [run_index, patch] : entries) {
    check_patch(patch);
    merge(patches[run_index], patch);
  }
  return edit_runs(xml, [&](uint64_t number) -> std::optional<RunEdit> {
    const auto found = patches.find(number);
    // A patch that changes nothing leaves its run as it is.
    if (found == patches.end() || changed_members(found->second) == 0) return std::nullopt;
    return run_edit(found->second);
  });
}

}  // namespace velmora::text
