// paragraph_edits.cpp - paragraph properties, paragraph font properties, text frame properties,
// appended paragraphs and runs, and line breaks.
#include "text/paragraph_edits.h"

#include <functional>

#include "error.h"
#include "text/character_properties.h"
#include "text/runs.h"
#include "text/values.h"
#include "text/xml_chars.h"
#include "xml/concat.h"
#include "xml/reader.h"

namespace velmora::text {

namespace {

// The element that insert_shape_paragraph_line_break_in_slide places.
constexpr std::string_view kLineBreak = "<a:br/>";

/// Gets each event inside the target shape (between its start and end
/// tags) and writes it, consuming more events when it needs to.
using InsideShape = std::function<void(const xml::Event& event, xml::Reader& reader, SlideXmlEdit& result)>;

/// Streams the slide; shape `shape_index` is the shape-index-th start tag
/// with local name "sp", and ends at the next end tag with that local name.
SlideXmlEdit edit_shape(std::string_view xml, uint64_t shape_index, const InsideShape& inside) {
  xml::Reader reader(xml);
  SlideXmlEdit result;
  result.xml.reserve(xml.size() + 256);
  // Every "sp" start tag in the slide counts, wherever it sits. If `shape_index` is past the last
  // one, nothing is targeted and the slide is copied unchanged.
  uint64_t shapes = 0;
  bool in_target = false;
  for (;;) {
    const xml::Event event = reader.next();
    if (event.kind == xml::EventKind::Eof) break;
    // The first end tag named "sp" after the target's start closes the target and is written here,
    // not passed to `inside`.
    if (in_target && !(event.is_end() && event.local_name() == "sp")) {
      inside(event, reader, result);
      continue;
    }
    in_target = false;
    result.xml += event.raw;
    // Post-increment compares the count before this shape, so index 0 picks the first "sp" start
    // tag.
    if (event.is_start() && event.local_name() == "sp" && shapes++ == shape_index) in_target = true;
  }
  return result;
}

/// Writes the target paragraph, from its start (or empty-element) tag on,
/// consuming it; returns the count it adds.
using ParagraphEdit = std::function<uint64_t(const xml::Event& paragraph, xml::Reader& reader, std::string& out)>;

/// Paragraphs (local name "p") are numbered within the target shape by
/// their start tags, and by their empty-element tags too when `number_empty`.
SlideXmlEdit edit_paragraph(std::string_view xml, uint64_t shape_index, uint64_t paragraph_index, bool number_empty,
                            const ParagraphEdit& edit) {
  // Captured by reference, the counter persists across the per-event lambda calls while edit_shape
  // streams.
  uint64_t paragraphs = 0;
  return edit_shape(xml, shape_index, [&](const xml::Event& event, xml::Reader& reader, SlideXmlEdit& result) {
    // An empty `<a:p/>` counts only when `number_empty` is set. Otherwise it is copied and does
    // not shift later indexes.
    const bool numbered = (event.is_start() || (number_empty && event.is_empty())) && event.local_name() == "p";
    if (numbered && paragraphs++ == paragraph_index) {
      // `edit` consumes the paragraph through its end. When no paragraph has the index, nothing is
      // edited and nothing is added.
      result.count += edit(event, reader, result.xml);
    } else {
      result.xml += event.raw;
    }
  });
}

/// Writes the paragraph's start tag, then its a:pPr rewritten by `existing`
/// or a new one by `absent` before its first child, then the rest.
SlideXmlEdit edit_paragraph_properties(std::string_view xml, uint64_t shape_index, uint64_t paragraph_index,
                                       uint64_t count,
                                       const std::function<void(const xml::Event&, xml::Reader&, std::string&)>& existing,
                                       const std::function<void(std::string&)>& absent) {
  if (count == 0) return {std::string(xml), 0};  // a patch that changes nothing leaves the slide as it is
  return edit_paragraph(xml, shape_index, paragraph_index, false,
                        [&](const xml::Event& paragraph, xml::Reader& reader, std::string& out) {
                          // number_empty is false, so `paragraph` is always a start tag, and a
                          // first child or an end tag follows.
                          out += paragraph.raw;
                          edit_leading_child(
                              reader, out, "pPr", [&](const xml::Event& properties) { existing(properties, reader, out); },
                              [&] { absent(out); });
                          // The count is the number of patch members set, whatever the paragraph
                          // held before.
                          return count;
                        });
}

template <class T>
void add_change(AttributeChanges& changes, std::string_view key, const Change<T>& change,
                const std::function<std::string(const T&)>& text) {
  // An outer empty Change leaves the attribute untouched. An inner empty one adds a removal
  // (nullopt). A value becomes its text form, which sets the attribute.
  if (!change) return;
  changes.emplace_back(key, *change ? std::optional<std::string>(text(**change)) : std::nullopt);
}

// ---------------------------------------------------------------- paragraph properties

struct SpacingMember {
  std::string_view local_name;
  // Refers into the patch, so the array must not outlive it. It is used only inside
  // paragraph_properties_edit.
  const std::optional<ParagraphSpacingValue>& value;
  std::string_view member;
};

/// "<a:{name}><a:spcPts val=".."/></a:{name}>" or with a:spcPct; nothing for a clear.
std::string spacing_xml(std::string_view name, const ParagraphSpacingValue& value, std::string_view member) {
  // A clear gives no child. The caller still drops the existing one, so clearing removes that
  // spacing.
  if (value.kind == ParagraphSpacingValue::Kind::Clear) return {};
  // Emu writes a:spcPts and Multiple writes a:spcPct. For "spcBef" in points this gives
  // `<a:spcBef><a:spcPts val="…"/></a:spcBef>`.
  const bool points = value.kind == ParagraphSpacingValue::Kind::Emu;
  const std::string val =
      points ? point_spacing_value(value.emu, member) : percent_spacing_value(value.multiple, member);
  return xml::concat({"<a:", name, "><a:", points ? "spcPts" : "spcPct", " val=\"", val, "\"/></a:", name, ">"});
}

PropertiesEdit paragraph_properties_edit(const ParagraphPropertiesPatch& patch) {
  PropertiesEdit edit;
  // Must be set: rewrite dereferences `order` when it streams a start tag's children.
  edit.order = &paragraph_properties_order();
  add_change<std::string>(edit.attributes, "algn", patch.alignment, [](const std::string& value) { return value; });
  if (patch.level) {
    // Level 0 removes `lvl`, and level 2 sets lvl="2".
    edit.attributes.emplace_back("lvl", *patch.level == 0 ? std::nullopt : std::optional(std::to_string(*patch.level)));
  }
  const SpacingMember members[] = {{"lnSpc", patch.spacing.line_spacing, "line_spacing"},
                                   {"spcBef", patch.spacing.space_before, "space_before"},
                                   {"spcAft", patch.spacing.space_after, "space_after"}};
  for (const SpacingMember& spacing : members) {
    if (!spacing.value) continue;
    // An empty `<a:pPr/>` is opened even when every spacing is a clear, so the result is an open
    // and close tag pair.
    edit.open_when_empty = true;
    // The old child of that name always goes, so a new value replaces it rather than adding a
    // second one.
    edit.dropped.push_back(spacing.local_name);
    std::string child = spacing_xml(spacing.local_name, *spacing.value, spacing.member);
    if (!child.empty()) edit.children.emplace_back(spacing.local_name, std::move(child));
  }
  return edit;
}

uint64_t paragraph_properties_count(const ParagraphPropertiesPatch& patch) {
  const ParagraphSpacingPatch& spacing = patch.spacing;
  // For example, alignment plus space_after gives 2. This count also decides the early return in
  // edit_paragraph_properties.
  return (patch.alignment ? 1 : 0) + (patch.level ? 1 : 0) + (spacing.line_spacing ? 1 : 0) +
         (spacing.space_before ? 1 : 0) + (spacing.space_after ? 1 : 0);
}

// ---------------------------------------------------------------- paragraph font properties

uint64_t font_count(const ParagraphFontPatch& patch) {
  // The sum is both the reported count and the zero guard in edit_paragraph_properties.
  return changed(patch.bold) + changed(patch.italic) + changed(patch.underline) + changed(patch.size) +
         changed(patch.name) + changed(patch.color) + changed(patch.fill_type) + changed(patch.language_id);
}

/// The new fill of default run properties: the colour, else the fill type's element.
void add_default_fill(PropertiesEdit& edit, const ParagraphFontPatch& patch) {
  // With neither colour nor fill type in the patch, existing fills stay. Otherwise every existing
  // fill goes.
  if (!patch.color && !patch.fill_type) return;
  edit.drop_fills = true;
  // A colour with a value wins over the fill type. If the colour is cleared and fill_type is
  // "solid", the first test fails and `<a:solidFill/>` is added. If both are cleared, fills are
  // only removed.
  if (patch.color && *patch.color) {
    edit.children.emplace_back("solidFill", colour_fill_xml(**patch.color));
  } else if (patch.fill_type && *patch.fill_type) {
    const bool solid = **patch.fill_type == "solid";  // checked: "solid" or "background"
    edit.children.emplace_back(solid ? "solidFill" : "noFill", solid ? "<a:solidFill/>" : "<a:noFill/>");
  }
}

PropertiesEdit default_run_properties_edit(const ParagraphFontPatch& patch) {
  // Attributes are written in the order appended below. Children must follow the schema order, so
  // the fill is added before the typeface change.
  PropertiesEdit edit = character_properties_edit();
  add_character_attributes(edit, patch.bold, patch.italic, patch.underline, patch.size);
  add_change<std::string>(edit.attributes, "lang", patch.language_id, [](const std::string& value) { return value; });
  add_default_fill(edit, patch);
  add_typeface_change(edit, patch.name);
  return edit;
}

/// An existing a:pPr start tag: its a:defRPr rewritten, or the new one placed
/// among its children when it has none.
void rewrite_paragraph_properties_font(const xml::Event& properties, xml::Reader& reader, std::string& out,
                                       const PropertiesEdit& defaults, const std::string& new_defaults) {
  // The a:pPr start tag is kept as is; only its a:defRPr changes.
  out += properties.raw;
  PendingChildren pending(paragraph_properties_order());
  // Queued for placement by schema order, or before the a:pPr end tag when nothing later follows.
  pending.add("defRPr", new_defaults);
  stream_children(reader, out, pending, [&](const xml::Event& child, xml::Reader& in, std::string& written) {
    if (child.local_name() != "defRPr") return ChildFate::Keep;
    // Emptying the queue keeps the final flush from also writing the new a:defRPr next to the
    // rewritten one.
    pending = PendingChildren(paragraph_properties_order());  // the existing one is rewritten instead
    defaults.rewrite(child, in, written);
    return ChildFate::Written;
  });
}

// ---------------------------------------------------------------- text frame properties

constexpr std::string_view kAutoFitNames[] = {"noAutofit", "normAutofit", "spAutoFit"};

uint64_t text_frame_count(const TextFramePropertiesPatch& patch) {
  // Each margin counts once, so two margins plus word wrap give 3.
  return patch.margins.size() + (patch.word_wrap ? 1 : 0) + (patch.vertical_anchor ? 1 : 0) +
         (patch.auto_size ? 1 : 0);
}

PropertiesEdit body_properties_edit(const TextFramePropertiesPatch& patch) {
  PropertiesEdit edit;
  edit.order = &body_properties_order();
  // Margins are written as decimal text and always set, never removed.
  for (const auto& [key, value] : patch.margins) edit.attributes.emplace_back(key, std::to_string(value));
  const auto same = [](const std::string& value) { return value; };
  add_change<std::string>(edit.attributes, "wrap", patch.word_wrap, same);
  add_change<std::string>(edit.attributes, "anchor", patch.vertical_anchor, same);
  if (patch.auto_size) {
    // Any auto-fit change removes all three existing auto-fit children. A value adds one new
    // child, and a clear adds none.
    edit.dropped.assign(std::begin(kAutoFitNames), std::end(kAutoFitNames));
    if (*patch.auto_size) {
      // The name is one of kAutoFitNames (checked), so the view into the patch stays valid.
      edit.children.emplace_back(**patch.auto_size, xml::concat({"<a:", **patch.auto_size, "/>"}));
    }
  }
  return edit;
}

}  // namespace

SlideXmlEdit set_shape_paragraph_properties_in_slide(std::string_view xml, uint64_t shape_index,
                                                     uint64_t paragraph_index, const ParagraphPropertiesPatch& patch) {
  // Invalid values throw here, before the slide is read.
  check_patch(patch);
  // Built once and shared by both callbacks. The new element is always named "a:pPr".
  const PropertiesEdit edit = paragraph_properties_edit(patch);
  return edit_paragraph_properties(
      xml, shape_index, paragraph_index, paragraph_properties_count(patch),
      [&](const xml::Event& properties, xml::Reader& reader, std::string& out) {
        edit.rewrite(properties, reader, out);
      },
      [&](std::string& out) { edit.write_new(out, "a:pPr"); });
}

SlideXmlEdit set_shape_paragraph_font_properties_in_slide(std::string_view xml, uint64_t shape_index,
                                                          uint64_t paragraph_index, const ParagraphFontPatch& patch) {
  check_patch(patch);
  const PropertiesEdit defaults = default_run_properties_edit(patch);
  std::string new_defaults;
  // Rendered once. It is used when a:pPr lacks a:defRPr, when a:pPr is empty and when a:pPr is
  // missing.
  defaults.write_new(new_defaults, "a:defRPr");
  return edit_paragraph_properties(
      xml, shape_index, paragraph_index, font_count(patch),
      [&](const xml::Event& properties, xml::Reader& reader, std::string& out) {
        if (properties.is_start()) {
          rewrite_paragraph_properties_font(properties, reader, out, defaults, new_defaults);
          return;
        }
        // An empty `<a:pPr .../>` keeps its attributes, is opened, gets the new defaults and is
        // closed with its own qualified name.
        out += without_empty_mark(properties.raw);
        out += '>';
        out += new_defaults;
        out += xml::concat({"</", properties.name(), ">"});
      },
      [&](std::string& out) { out += xml::concat({"<a:pPr>", new_defaults, "</a:pPr>"}); });
}

SlideXmlEdit set_text_frame_properties_in_slide(std::string_view xml, uint64_t shape_index,
                                                const TextFramePropertiesPatch& patch) {
  check_patch(patch);
  const uint64_t count = text_frame_count(patch);
  // A patch that changes nothing leaves the slide as it is.
  if (count == 0) return {std::string(xml), 0};
  const PropertiesEdit edit = body_properties_edit(patch);
  // Only the first txBody start tag in the target shape is edited.
  bool done = false;
  return edit_shape(xml, shape_index, [&](const xml::Event& event, xml::Reader& reader, SlideXmlEdit& result) {
    result.xml += event.raw;
    if (done || !event.is_start() || event.local_name() != "txBody") return;
    done = true;
    // edit_leading_child consumes through the txBody end tag, so the later events seen are outside
    // it.
    edit_leading_child(
        reader, result.xml, "bodyPr",
        [&](const xml::Event& properties) { edit.rewrite(properties, reader, result.xml); },
        [&] { edit.write_new(result.xml, "a:bodyPr"); });
    // The count is added only when a txBody start tag was found.
    result.count += count;
  });
}

SlideXmlEdit append_shape_paragraph_text_in_slide(std::string_view xml, uint64_t shape_index, std::string_view text) {
  check_writable_text(text, "text");
  bool done = false;
  return edit_shape(xml, shape_index, [&](const xml::Event& event, xml::Reader&, SlideXmlEdit& result) {
    // The new paragraph goes just before the first txBody end tag, so it becomes the last
    // paragraph. If no such end tag is met, nothing is added.
    if (!done && event.is_end() && event.local_name() == "txBody") {
      done = true;
      result.xml += "<a:p>";
      append_text_run(result.xml, text);  // one run: line feeds stay in it
      result.xml += "</a:p>";
      // Set, not added: at most one paragraph is appended.
      result.count = 1;
    }
    result.xml += event.raw;
  });
}

SlideXmlEdit append_shape_text_run_in_slide(std::string_view xml, uint64_t shape_index, uint64_t paragraph_index,
                                            std::string_view text) {
  check_writable_text(text, "text");
  // The run is rendered once, before the slide is streamed.
  std::string run;
  append_text_run(run, text);
  // Empty paragraphs are not counted, so `paragraph_index` numbers only paragraphs with a start
  // tag.
  return edit_paragraph(xml, shape_index, paragraph_index, false,
                        [&](const xml::Event& paragraph, xml::Reader& reader, std::string& out) {
                          out += paragraph.raw;
                          PendingChildren pending(paragraph_order());
                          pending.add("r", run);  // before a:endParaRPr, else before the end tag
                          // With no hook, every existing child is kept.
                          stream_children(reader, out, pending, nullptr);
                          return uint64_t{1};
                        });
}

SlideXmlEdit insert_shape_paragraph_line_break_in_slide(std::string_view xml, uint64_t shape_index,
                                                        uint64_t paragraph_index, uint64_t run_slot) {
  // Empty paragraphs are counted here, so they can receive a break.
  return edit_paragraph(xml, shape_index, paragraph_index, true,
                        [&](const xml::Event& paragraph, xml::Reader& reader, std::string& out) {
                          if (paragraph.is_empty()) {
                            // An empty paragraph has no runs, so only slot 0 is valid. `<a:p/>`
                            // becomes `<a:p><a:br/></a:p>`.
                            if (run_slot != 0) throw_invalid_input("run slot out of range");
                            out += xml::concat({without_empty_mark(paragraph.raw), ">", kLineBreak, "</",
                                                paragraph.name(), ">"});
                            return uint64_t{1};
                          }
                          out += paragraph.raw;
                          // `runs` counts the "r" children passed so far. The break goes before
                          // the 0-based run `run_slot`, or before a:endParaRPr if that comes
                          // first.
                          uint64_t runs = 0;
                          bool written = false;
                          for (;;) {
                            const xml::Event child = next_child_or_end(reader, out);
                            if (!child.is_tag()) {  // the paragraph's end tag
                              // For example, slot 3 with two runs throws. Slot 2 with two runs and
                              // no a:endParaRPr puts the break before the end tag.
                              if (!written && runs != run_slot) throw_invalid_input("run slot out of range");
                              if (!written) out += kLineBreak;
                              out += child.raw;
                              return uint64_t{1};
                            }
                            const bool is_run = child.local_name() == "r";
                            // With runs r, r, endParaRPr and slot 2, the break lands before
                            // a:endParaRPr. `written` keeps it to one break.
                            if (!written && runs == run_slot && (is_run || child.local_name() == "endParaRPr")) {
                              out += kLineBreak;
                              written = true;
                            }
                            if (is_run) ++runs;
                            out += child.raw;
                            // Each child is copied whole, so the next event read is a sibling or
                            // the end tag.
                            if (child.is_start()) copy_to_end(reader, out);
                          }
                        });
}

}  // namespace velmora::text
