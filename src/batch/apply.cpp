// apply.cpp - edit batches: slide groups, one in-memory pass per slide, reorder, relationship clean-up, one write.
#include "batch/apply.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "batch/edit_values.h"
#include "batch/shape_edits.h"
#include "batch/shape_references.h"
#include "error.h"
#include "package/package.h"
#include "package/slide_list.h"
#include "slides/reorder.h"
#include "table/cell_text.h"
#include "table/structure.h"
#include "text/paragraph_edits.h"
#include "text/run_formatting.h"
#include "text/text_edits.h"
#include "text/values.h"
#include "work_sharing.h"
#include "xml/concat.h"
#include "xml/shape_tree.h"
#include "zip/deflate_ahead.h"

namespace velmora::batch {
namespace {

// The part holding the slide id list; it is read only when the batch carries a reorder, and
// replaced only when that reorder changes the order.
constexpr std::string_view kPresentationPart = "ppt/presentation.xml";

// Maps a tri-state flag to the attribute text: absent gives nullopt, which the run routines get in
// place of a value, true gives `on` and false gives `off`; for underline, true gives "sng" and
// false "none".
std::optional<std::string_view> flag_value(std::optional<bool> value, std::string_view on, std::string_view off) {
  if (!value) return std::nullopt;
  return *value ? on : off;
}

// Takes the four EMU members in the order x, y, cx, cy, so it serves any edit record that has
// them, here both SetShapeGeometry and SetGroupShapeChildGeometry.
ShapeGeometry geometry_of(const auto& edit) { return {edit.x_emu, edit.y_emu, edit.cx_emu, edit.cy_emu}; }

/// The routine of each slide edit type.
struct SlideEditRoutine {
  // The slide XML as the earlier passes left it; each call reads this view and returns new XML in
  // a SlideXmlEdit, so the string viewed must outlive the call.
  std::string_view xml;

  text::SlideXmlEdit operator()(const SetShapeText& e) const {
    return text::set_shape_text_at_index_in_slide(xml, e.shape_index, e.replacement);
  }
  text::SlideXmlEdit operator()(const SetParagraphText& e) const {
    return text::set_shape_paragraph_text_at_index_in_slide(xml, e.shape_index, e.paragraph_index, e.replacement);
  }
  text::SlideXmlEdit operator()(const ReplaceTextRun& e) const {
    return text::replace_text_run_at_index_in_slide(xml, e.run_index, e.replacement);
  }
  text::SlideXmlEdit operator()(const SetTextRunBold& e) const {
    // Bold true writes b="1" and false writes b="0"; an absent value is passed on as nullopt.
    return text::set_text_run_optional_attribute_at_index_in_slide(xml, e.run_index, "b", flag_value(e.bold, "1", "0"));
  }
  text::SlideXmlEdit operator()(const SetTextRunItalic& e) const {
    return text::set_text_run_optional_attribute_at_index_in_slide(xml, e.run_index, "i",
                                                                   flag_value(e.italic, "1", "0"));
  }
  text::SlideXmlEdit operator()(const SetTextRunUnderline& e) const {
    return text::set_text_run_optional_attribute_at_index_in_slide(xml, e.run_index, "u",
                                                                   flag_value(e.underline, "sng", "none"));
  }
  text::SlideXmlEdit operator()(const SetTextRunFontSize& e) const {
    // An absent size is passed on as nullopt; a present one is first turned into the attribute's
    // text by font_size_value, which may throw.
    if (!e.size) return text::set_text_run_optional_attribute_at_index_in_slide(xml, e.run_index, "sz", std::nullopt);
    const std::string size = text::font_size_value(*e.size, "size");
    return text::set_text_run_optional_attribute_at_index_in_slide(xml, e.run_index, "sz", size);
  }
  text::SlideXmlEdit operator()(const SetTextRunFontName& e) const {
    // The optional string becomes an optional view of e.name's own string, which lives as long as
    // the edit record does.
    return text::set_text_run_font_name_at_index_in_slide(
        xml, e.run_index, e.name ? std::optional<std::string_view>(*e.name) : std::nullopt);
  }
  text::SlideXmlEdit operator()(const SetTextRunFormatting& e) const {
    // A lone formatting edit goes through the batch routine with one entry; apply_next normally
    // folds a run of them into one call and never reaches this arm.
    return text::set_text_run_formatting_batch_in_slide(xml, {{e.run_index, e.patch}});
  }
  text::SlideXmlEdit operator()(const AppendParagraphText& e) const {
    return text::append_shape_paragraph_text_in_slide(xml, e.shape_index, e.text);
  }
  text::SlideXmlEdit operator()(const AppendTextRun& e) const {
    return text::append_shape_text_run_in_slide(xml, e.shape_index, e.paragraph_index, e.text);
  }
  text::SlideXmlEdit operator()(const InsertParagraphLineBreak& e) const {
    return text::insert_shape_paragraph_line_break_in_slide(xml, e.shape_index, e.paragraph_index, e.run_slot);
  }
  text::SlideXmlEdit operator()(const SetParagraphProperties& e) const {
    return text::set_shape_paragraph_properties_in_slide(xml, e.shape_index, e.paragraph_index, e.patch);
  }
  text::SlideXmlEdit operator()(const SetParagraphFontProperties& e) const {
    return text::set_shape_paragraph_font_properties_in_slide(xml, e.shape_index, e.paragraph_index, e.patch);
  }
  text::SlideXmlEdit operator()(const SetTextFrameProperties& e) const {
    return text::set_text_frame_properties_in_slide(xml, e.shape_index, e.properties);
  }
  text::SlideXmlEdit operator()(const SetShapeGeometry& e) const {
    return set_shape_geometry_at_index_in_slide(xml, e.shape_index, geometry_of(e));
  }
  text::SlideXmlEdit operator()(const SetGroupShapeChildGeometry& e) const {
    return set_group_shape_child_geometry_in_slide(xml, e.group_index, e.child_index, geometry_of(e));
  }
  text::SlideXmlEdit operator()(const SetGroupShapeChildText& e) const {
    return set_group_shape_child_text_in_slide(xml, e.group_index, e.child_index, e.replacement);
  }
  text::SlideXmlEdit operator()(const SetGroupShapeChildParagraphText& e) const {
    return set_group_shape_child_paragraph_text_in_slide(xml, e.group_index, e.child_index, e.paragraph_index,
                                                         e.replacement);
  }
  text::SlideXmlEdit operator()(const SetGroupShapeChildRunText& e) const {
    return set_group_shape_child_run_text_in_slide(xml, e.group_index, e.child_index, e.paragraph_index,
                                                   e.run_index, e.replacement);
  }
  text::SlideXmlEdit operator()(const ReplaceTableCellText& e) const {
    return table::replace_table_cell_text_in_slide(xml, e.table_index, e.row_index, e.col_index, e.replacement);
  }
  text::SlideXmlEdit operator()(const SetTableCellMerge& e) const {
    return table::set_table_cell_merge_in_slide(xml, e.table_index, e.row_min, e.row_max, e.col_min, e.col_max,
                                                e.kind, e.paragraphs);
  }
  text::SlideXmlEdit operator()(const SetTableStyleFlags& e) const {
    return table::set_table_style_flags_in_slide(xml, e.table_index, e.flags);
  }
  text::SlideXmlEdit operator()(const InsertTableRow& e) const {
    return table::insert_table_row_in_slide(xml, e.table_index, e.row_index);
  }
  text::SlideXmlEdit operator()(const DeleteTableRow& e) const {
    return table::delete_table_row_in_slide(xml, e.table_index, e.row_index);
  }
  text::SlideXmlEdit operator()(const InsertTableColumn& e) const {
    return table::insert_table_column_in_slide(xml, e.table_index, e.col_index);
  }
  text::SlideXmlEdit operator()(const DeleteTableColumn& e) const {
    return table::delete_table_column_in_slide(xml, e.table_index, e.col_index);
  }
  // sort_edits pulls deletions out and rejects reorders before any visit, so these three arms only
  // keep the visitor complete over the variant and throw if reached.
  text::SlideXmlEdit operator()(const ReorderSlides&) const { return package_level(); }
  text::SlideXmlEdit operator()(const DeleteShape&) const { return package_level(); }
  text::SlideXmlEdit operator()(const DeleteGroupShapeChild&) const { return package_level(); }

  // It is declared to return SlideXmlEdit so the arms above can `return package_level()` and still
  // type-check.
  [[noreturn]] static text::SlideXmlEdit package_level() {
    throw_invalid_input("package-level edit reached the slide edit loop");
  }
};

/// A slide's edits sorted as they are applied.
struct SortedEdits {
  // Pointers into the span given to sort_edits, kept in batch order; they are valid only while
  // that span is.
  std::vector<const EditOperation*> others;
  // Pairs are compared whole by first_repeat, so the same child id under two different groups is
  // not a repeat.
  std::vector<std::pair<uint64_t, uint64_t>> group_children;  // (group id, child id)
  // Shape indices in batch order; delete_shapes sorts a copy in descending order before deleting.
  std::vector<uint64_t> shapes;                               // deletion indices
};

// Splits a slide's edits three ways in one pass; a reorder throws here, because group_by_slide
// should already have taken it out of every slide's list.
SortedEdits sort_edits(std::span<const EditOperation> edits) {
  SortedEdits sorted;
  for (const EditOperation& edit : edits) {
    if (std::holds_alternative<ReorderSlides>(edit)) throw_invalid_input("slide reorder reached the slide edit loop");
    if (const auto* shape = std::get_if<DeleteShape>(&edit)) {
      sorted.shapes.push_back(shape->shape_index);
    } else if (const auto* child = std::get_if<DeleteGroupShapeChild>(&edit)) {
      sorted.group_children.emplace_back(child->group_shape_id, child->child_shape_id);
    } else {
      sorted.others.push_back(&edit);
    }
  }
  return sorted;
}

/// Applies the edits of `others` from `begin` that fold into one pass (a run
/// of run-formatting edits, or of table cell texts), or else the one edit at
/// `begin`. Returns the index after the edits applied.
size_t apply_next(const std::vector<const EditOperation*>& others, size_t begin, SlideEditOutcome& slide) {
  // Example: others = [formatting r0, formatting r2, set text, formatting r1]; the first call
  // folds indices 0 and 1 and returns 2, the next applies the text edit and returns 3, and the
  // last folds index 3 alone and returns 4.
  size_t end = begin;
  text::SlideXmlEdit edit;
  if (std::holds_alternative<SetTextRunFormatting>(*others[begin])) {
    std::vector<std::pair<uint64_t, text::TextRunFormattingPatch>> entries;
    // The run stops at the first edit of another type, so edits are never reordered across a
    // different kind of edit.
    for (; end < others.size(); ++end) {
      const auto* formatting = std::get_if<SetTextRunFormatting>(others[end]);
      if (!formatting) break;
      entries.emplace_back(formatting->run_index, formatting->patch);
    }
    edit = text::set_text_run_formatting_batch_in_slide(slide.xml, entries);
  } else if (std::holds_alternative<ReplaceTableCellText>(*others[begin])) {
    // A cell named twice takes its texts in order, as one edit after the other would.
    table::CellTextEdits cells;
    for (; end < others.size(); ++end) {
      const auto* cell = std::get_if<ReplaceTableCellText>(others[end]);
      if (!cell) break;
      // Keyed by (table, row, column); a repeat appends to that cell's list instead of replacing
      // the earlier text.
      cells[{cell->table_index, cell->row_index, cell->col_index}].push_back(cell->replacement);
    }
    edit = table::replace_table_cell_texts_in_slide(slide.xml, cells);
  } else {
    // Every other type is applied on its own by its routine through apply_to_slide.
    edit = apply_to_slide(slide.xml, *others[begin]);
    end = begin + 1;
  }
  // Each pass's output becomes the next pass's input, and its count adds to the slide's total.
  slide.xml = std::move(edit.xml);
  slide.count += edit.count;
  return end;
}

/// The first value of `values` that occurs twice.
template <class T>
std::optional<T> first_repeat(const std::vector<T>& values) {
  // A failed insert marks a value already seen; for [3, 1, 3] the result is 3, and an empty list
  // gives nullopt.
  std::set<T> seen;
  for (const T& value : values) {
    if (!seen.insert(value).second) return value;
  }
  return std::nullopt;
}

/// What the deletions of a slide removed, gathered across their passes.
struct Removed {
  package::RelationshipIdSet relationship_ids;
  // Ids of the shapes the deletions took out; settle_deletions removes what still refers to them.
  std::set<uint64_t> shape_ids;

  // Each deletion counts as one change; its XML replaces the slide's, and its ids join those
  // gathered so far.
  void add(ShapeDeletion&& deletion, SlideEditOutcome& slide) {
    slide.xml = std::move(deletion.xml);
    ++slide.count;
    relationship_ids.merge(deletion.relationship_ids);
    shape_ids.merge(deletion.shape_ids);
  }
};

// Repeats are checked before anything is deleted, so a repeated pair throws with the slide
// untouched.
void delete_group_children(const SortedEdits& sorted, SlideEditOutcome& slide, Removed& removed) {
  if (const auto repeat = first_repeat(sorted.group_children)) {
    throw_invalid_input(xml::concat({"group child shape id ", std::to_string(repeat->second), " in group ",
                                     std::to_string(repeat->first), " is deleted more than once"}));
  }
  for (const auto& [group_id, child_id] : sorted.group_children) {
    // Group children go before top-level shapes, so the shape indices still count the slide as it
    // stood before any deletion.
    removed.add(delete_group_shape_child_in_slide(slide.xml, group_id, child_id), slide);
  }
}

void delete_shapes(const SortedEdits& sorted, SlideEditOutcome& slide, Removed& removed) {
  if (const auto repeat = first_repeat(sorted.shapes)) {
    throw_invalid_input("shape index " + std::to_string(*repeat) + " is deleted more than once");
  }
  // Deleting from the highest index down keeps the lower indices valid: with [1, 4], shape 4 goes
  // first, whereas deleting 1 first would make index 4 name the shape that had been at 5.
  std::vector<uint64_t> descending = sorted.shapes;
  std::ranges::sort(descending, std::greater<>());
  for (const uint64_t index : descending) removed.add(delete_shape_at_index_in_slide(slide.xml, index), slide);
}

/// Drops what still refers to the deleted shapes, and keeps the relationship
/// ids that nothing in the slide refers to any more.
void settle_deletions(Removed&& removed, SlideEditOutcome& slide) {
  // With no deletions there is nothing to settle, and relationship_ids stays empty.
  if (removed.shape_ids.empty() && removed.relationship_ids.empty()) return;
  // Removing references to the deleted shapes can free more relationship ids; they join those the
  // deletions reported.
  ReferenceCleanup cleanup = remove_dangling_shape_references(slide.xml, removed.shape_ids);
  slide.xml = std::move(cleanup.xml);
  removed.relationship_ids.merge(cleanup.relationship_ids);
  const package::RelationshipIdSet still_used = package::relationship_ids_in_xml(slide.xml);
  // An id another element of the slide still uses is kept, so only relationships nothing refers to
  // are reported for removal.
  std::erase_if(removed.relationship_ids, [&](const std::string& id) { return still_used.contains(id); });
  slide.relationship_ids = std::move(removed.relationship_ids);
}

/// The batch's edits by slide part (names in byte order), and its slide order.
struct SlideGroups {
  // Keyed by part name in byte order, so slides are edited in name order, not index order; within
  // a slide, the edits keep batch order.
  std::map<std::string, std::vector<EditOperation>> slides;
  // Set by the single reorder the batch may hold; a second reorder throws.
  std::optional<std::vector<uint64_t>> order;
};

SlideGroups group_by_slide(const EditOperations& edits, const std::vector<std::string>& slide_parts) {
  SlideGroups groups;
  for (const EditOperation& edit : edits) {
    if (const auto* reorder = std::get_if<ReorderSlides>(&edit)) {
      if (groups.order) throw_invalid_input("edit batch contains more than one slide reorder");
      groups.order = reorder->slide_indices;
      continue;
    }
    // Reorders were skipped just above, so every edit that gets here has a slide index to
    // dereference.
    const uint64_t index = *slide_index_of(edit);
    // The index counts the package's slide part list, so an index at or beyond its size throws
    // before any slide is read.
    if (index >= slide_parts.size()) throw_invalid_input("slide index " + std::to_string(index) + " was not found");
    groups.slides[slide_parts[index]].push_back(edit);
  }
  return groups;
}

/// True when the slides the batch rewrites are worth deflating on a second thread.
bool worth_deflating_ahead(const zip::Archive& package, const SlideGroups& groups) {
  // Sums the uncompressed sizes of the slides to be rewritten; a part absent from the archive adds
  // nothing.
  uint64_t bytes = 0;
  for (const auto& [part, edits] : groups.slides) {
    if (const std::optional<size_t> index = package.index_of(part)) bytes += package.entry(*index).uncompressed_size;
  }
  return worth_a_second_thread(groups.slides.size(), bytes);
}

/// True when the package's entry `name` is DEFLATE-compressed, as its replacement will be.
bool deflated_entry(const zip::Archive& package, std::string_view name) {
  const std::optional<size_t> index = package.index_of(name);
  // Stored entries are left out, because only a replacement written compressed is worth deflating
  // ahead.
  return index && package.entry(*index).method != static_cast<uint16_t>(zip::Method::Stored);
}

}  // namespace

text::SlideXmlEdit apply_to_slide(std::string_view slide_xml, const EditOperation& edit) {
  // The routine's view is the slide XML passed in, so the edit reads it without a copy.
  return std::visit(SlideEditRoutine{slide_xml}, edit);
}

SlideEditOutcome apply_slide_edit_operations(std::string_view slide_xml, std::span<const EditOperation> edits) {
  const SortedEdits sorted = sort_edits(edits);
  // The outcome starts as a copy of the input with a count of 0 and no relationship ids.
  SlideEditOutcome slide{std::string(slide_xml), 0, {}};
  // apply_next returns the index after the edits it applied, so the loop advances by one or by a
  // whole folded run.
  for (size_t next = 0; next < sorted.others.size();) next = apply_next(sorted.others, next, slide);
  Removed removed;
  delete_group_children(sorted, slide, removed);
  delete_shapes(sorted, slide, removed);
  settle_deletions(std::move(removed), slide);
  return slide;
}

EditBatchSummary apply_edit_batch(const std::string& input, const std::string& output, const EditOperations& edits) {
  // Every edit's values are checked before the output's directory is prepared or the input is
  // opened, so a bad value touches no file.
  for (const EditOperation& edit : edits) check_edit_values(edit);
  package::prepare_output_parent(output);
  const zip::Archive package = package::open_package(input);
  const SlideGroups groups = group_by_slide(edits, package::slide_parts(package));

  EditBatchSummary summary{output, edits.size(), 0, 0, false};
  package::RewritePlan plan;
  // With several slides of some size to rewrite, each slide done is deflated on a second
  // thread while the next ones are edited; the writer takes the streams as it reaches them.
  zip::DeflateAhead deflate_ahead;
  // The plan holds a pointer to this local deflater only when that is worth it; the deflater
  // outlives write_package_file because both are in this scope.
  if (worth_deflating_ahead(package, groups)) plan.deflate_ahead = &deflate_ahead;
  // Relationship ids to remove, keyed by relationship part, so ids from the same part merge into
  // one removal.
  std::map<std::string, package::RelationshipIdSet> removals;
  for (const auto& [part, slide_edits] : groups.slides) {
    const std::string slide_xml = package::read_required_part(package, part);
    // No edit of a batch nests groups deeper, but a slide nested beyond the limit is
    // refused here as the summaries and the group operations refuse it.
    SlideEditOutcome slide = about_part(part, [&] {
      // Both the nesting check and the edits run inside about_part, so their errors are reported
      // about this slide part.
      xml::check_group_nesting(slide_xml, "the slide");
      return apply_slide_edit_operations(slide_xml, slide_edits);
    });
    summary.replacements += slide.count;
    // A slide whose XML came out unchanged stays out of the plan and is copied raw.
    if (slide.xml != slide_xml) {
      const std::string& written = plan.replaced.insert_or_assign(part, std::move(slide.xml)).first->second;
      // The deflater is given the XML as stored in the plan after the move, not the moved-from
      // local.
      if (plan.deflate_ahead != nullptr && deflated_entry(package, part)) deflate_ahead.add(written);
    }
    // The ids are filed under the slide's own relationship part, derived from its name.
    if (!slide.relationship_ids.empty()) removals[package::relationship_part_name(part)].merge(slide.relationship_ids);
  }
  // The reorder runs after every slide edit and reads the presentation part from the input
  // archive.
  if (groups.order) {
    slides::ReorderedSlideIds reordered =
        slides::reorder_slide_ids(package::read_required_part(package, kPresentationPart), *groups.order);
    if (reordered.changed) {
      // A reorder counts as one replacement only when it changed the order.
      ++summary.replacements;
      plan.replaced.insert_or_assign(std::string(kPresentationPart), std::move(reordered.xml));
    }
  }
  for (const auto& [rels_part, ids] : removals) {
    const std::optional<std::string> rels = package::read_archive_bytes(package, rels_part);
    if (!rels) continue;  // a slide without a relationship part has nothing to remove
    package::RelationshipRemoval removal = package::remove_relationships_by_id(*rels, ids);
    summary.replacements += removal.removed;
    // The relationship part is rewritten only when something was removed; otherwise it is copied
    // raw.
    if (removal.removed != 0) plan.replaced.insert_or_assign(rels_part, std::move(removal.xml));
  }
  // The package is written once, after every edit has succeeded, so a failure above leaves no
  // output.
  const package::PackageFacts facts = package::write_package_file(package, output, plan);
  summary.part_count = facts.part_count;
  summary.has_vba = facts.has_vba;
  return summary;
}

}  // namespace velmora::batch
