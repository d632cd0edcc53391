// addressed_edits.cpp - edits by slide index or part and shape id or name:
// read and checked up front with the batch's reader, resolved one by one
// against the slide as it stands, applied with the batch's routines.
#include "batch/addressed_edits.h"

#include <algorithm>
#include <map>
#include <set>
#include <type_traits>

#include "batch/apply.h"
#include "batch/edit_values.h"
#include "batch/edits_json.h"
#include "batch/shape_references.h"
#include "error.h"
#include "json/arguments.h"
#include "package/package.h"
#include "package/slide_list.h"
#include "shapes/lookup.h"
#include "slides/reorder.h"
#include "text/text_edits.h"
#include "xml/attributes.h"
#include "xml/concat.h"
#include "xml/reader.h"
#include "xml/shape_tree.h"

namespace velmora::batch {
namespace {

using nlohmann::json;

/// How an edit type takes its shape.
enum class Target { None, TextBody, Run, Table, Geometry, Delete };

// Classifies an edit by which index it must have filled in once its shape is resolved. The checks
// run in order, so a type with both table_index and run_index counts as Table. Any other type,
// with or without a paragraph index, falls through to TextBody.
Target target_of(const EditOperation& edit) {
  return std::visit(
      [](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ReorderSlides>) return Target::None;
        if constexpr (std::is_same_v<E, DeleteShape>) return Target::Delete;
        if constexpr (std::is_same_v<E, SetShapeGeometry>) return Target::Geometry;
        if constexpr (requires { e.table_index; }) return Target::Table;
        if constexpr (requires { e.run_index; }) return Target::Run;
        return Target::TextBody;
      },
      edit);
}

bool is_group_child_edit(const EditOperation& edit) {
  // These types address a group member by group and child index. read_edits refuses them, because
  // in this form the member itself is named as the shape.
  return std::holds_alternative<DeleteGroupShapeChild>(edit) || std::holds_alternative<SetGroupShapeChildText>(edit) ||
         std::holds_alternative<SetGroupShapeChildParagraphText>(edit) ||
         std::holds_alternative<SetGroupShapeChildRunText>(edit) ||
         std::holds_alternative<SetGroupShapeChildGeometry>(edit);
}

/// One edit as read: the batch's operation (its indices filled in once its
/// shape is resolved), its slide and shape, and the run's paragraph.
struct AddressedEdit {
  // Still holds the placeholder indices set in read_edits. operation_for copies it and writes the
  // resolved shape's indices into the copy.
  EditOperation operation;
  // Kept as the raw JSON slide index or part name and resolved only once the package is open. It
  // stays null for a reorder.
  json slide;
  shapes::ShapeReference shape;
  // Read only for Run edits. It counts runs within the named paragraph, and operation_for turns it
  // into the batch's run index.
  uint64_t paragraph_index = 0;
  uint64_t run_index = 0;
};

[[noreturn]] void refuse(size_t element, const std::string& message) {
  // Prefixes the message with the edit's position in the list, for example "edit 2: missing field
  // `shape`".
  throw_invalid_input("edit " + std::to_string(element) + ": " + message);
}

shapes::ShapeReference read_shape(const json& object, size_t element) {
  const auto found = object.find("shape");
  if (found == object.end()) refuse(element, "missing field `shape`");
  // The shape must be a one-member object, {"id": n} or {"name": s}. Anything else throws,
  // labelled with the edit's position.
  return shape_reference_of(*found, "edit " + std::to_string(element) + ": `shape`");
}

json read_slide(const json& object, size_t element) {
  const auto found = object.find("slide");
  if (found == object.end()) refuse(element, "missing field `slide`");
  // Only checks the form; the result is dropped. The raw JSON is returned so it can be resolved
  // against the package's slide list later.
  slide_reference_of(*found, "edit " + std::to_string(element) + ": `slide`");
  return *found;
}

uint64_t read_unsigned(const json& object, std::string_view name, size_t element) {
  const auto found = object.find(name);
  if (found == object.end()) refuse(element, "missing field `" + std::string(name) + "`");
  // A negative or fractional number fails this check, just as a string does.
  if (!found->is_number_unsigned()) refuse(element, "`" + std::string(name) + "` must be an unsigned integer");
  return found->get<uint64_t>();
}

/// Reads every edit and checks its values, before any file is opened: each
/// object goes through the batch's reader with its address members replaced
/// by placeholder indices.
std::vector<AddressedEdit> read_edits(const json& edits) {
  if (!edits.is_array()) throw_invalid_input("edits must be a list of edits");
  json catalogue = json::array();
  for (size_t i = 0; i < edits.size(); ++i) {
    const json& edit = edits[i];
    if (!edit.is_object()) refuse(i, "an edit is an object, found " + edit.dump());
    // The batch's reader expects the index members that the addressed form lacks. So slide and
    // shape are removed and each index member is set to 0, overwriting any value the caller gave.
    // The reader then checks only the remaining values.
    json plain = edit;
    plain.erase("slide");
    plain.erase("shape");
    for (const char* index : {"slide_index", "shape_index", "table_index", "group_index", "child_index"}) {
      plain[index] = uint64_t{0};
    }
    // Added only when absent, so a run edit's own run_index still reaches the reader. Its value is
    // read again from the original object further on.
    if (!plain.contains("run_index")) plain["run_index"] = uint64_t{0};  // the run edits' own check is below
    // A reorder carries its own slide list and no shape, so it goes to the reader exactly as
    // given.
    if (plain.contains("type") && plain["type"] == "reorder_slides") plain = edit;
    catalogue.push_back(std::move(plain));
  }
  EditOperations operations;
  try {
    // All edits are read in one call. A JSON argument error is rethrown as invalid input, so every
    // reading failure reaches the caller the same way.
    operations = read_edit_operations(catalogue);
  } catch (const velmora::json::JsonArgumentError& error) {
    throw_invalid_input(error.what());
  }
  std::vector<AddressedEdit> read;
  for (size_t i = 0; i < operations.size(); ++i) {
    // The edits array and operations line up one to one, because catalogue was filled in the same
    // order.
    const json& edit = edits[i];
    if (is_group_child_edit(operations[i])) {
      refuse(i, "edit type `" + edit["type"].get<std::string>() +
                    "` addresses group members by index; name the member itself as the shape");
    }
    check_edit_values(operations[i]);
    // The slide starts as JSON null. Only edits that target a shape read a slide and a shape, so a
    // reorder needs neither.
    AddressedEdit addressed{std::move(operations[i]), nullptr, {}, 0, 0};
    const Target target = target_of(addressed.operation);
    if (target != Target::None) {
      addressed.slide = read_slide(edit, i);
      addressed.shape = read_shape(edit, i);
    }
    if (target == Target::Run) {
      // Read from the original object, since the operation may hold the placeholder run_index
      // added above.
      addressed.paragraph_index = read_unsigned(edit, "paragraph_index", i);
      addressed.run_index = read_unsigned(edit, "run_index", i);
    }
    read.push_back(std::move(addressed));
  }
  return read;
}

std::string slide_part_of(const json& slide, const std::vector<std::string>& parts) {
  // Resolves a slide index or part name against the package's slide parts as they were listed at
  // open time.
  return shapes::slide_part_of(parts, slide_reference_of(slide));
}

std::string kind_phrase(const shapes::ShapeElement& element) {
  // Any kind other than sp, pic, grpSp and cxnSp is described as a graphic frame.
  return element.kind == "sp" ? "a shape" : element.kind == "pic" ? "a picture" : element.kind == "grpSp" ? "a group" :
         element.kind == "cxnSp" ? "a connector" : "a graphic frame";
}

[[noreturn]] void cannot_take(const AddressedEdit& edit, const shapes::ShapeElement& element, std::string_view slide,
                              std::string_view why) {
  throw_invalid_input(xml::concat({"the shape with ", edit.shape.describe(), " on slide ", slide, " is ",
                                   kind_phrase(element), ", ", why}));
}

/// The batch operation that carries `edit` out on `element`.
EditOperation operation_for(const AddressedEdit& edit, const shapes::ShapeElement& element,
                            const std::vector<shapes::ShapeElement>& elements, std::string_view slide) {
  // Works on a copy, so one AddressedEdit can be resolved against each copy of its shape in turn.
  EditOperation operation = edit.operation;
  switch (target_of(operation)) {
    case Target::TextBody: {
      if (!element.sp_index) cannot_take(edit, element, slide, "which holds no text body");
      // A shape without paragraph_runs counts as having no paragraphs, so every paragraph index is
      // refused for it.
      const size_t paragraphs = element.paragraph_runs ? element.paragraph_runs->size() : 0;
      std::visit(
          [&](const auto& e) {
            if constexpr (requires { e.paragraph_index; }) {
              // This check runs only for edit types that carry a paragraph index. Whole-body edits
              // skip it.
              if (e.paragraph_index >= paragraphs) {
                throw_invalid_input(xml::concat({"paragraph ", std::to_string(e.paragraph_index),
                                                 " of the shape with ", edit.shape.describe(), " on slide ", slide,
                                                 " was not found (it has ", std::to_string(paragraphs), ")"}));
              }
            }
          },
          operation);
      std::visit(
          [&](auto& e) {
            // Replaces the placeholder shape_index from read_edits with the element's sp_index.
            if constexpr (requires { e.shape_index; }) e.shape_index = *element.sp_index;
          },
          operation);
      return operation;
    }
    case Target::Run: {
      if (!element.sp_index) cannot_take(edit, element, slide, "which holds no text body");
      const std::vector<uint64_t> none;
      const std::vector<uint64_t>& runs = element.paragraph_runs ? *element.paragraph_runs : none;
      if (edit.paragraph_index >= runs.size()) {
        throw_invalid_input(xml::concat({"paragraph ", std::to_string(edit.paragraph_index), " of the shape with ",
                                         edit.shape.describe(), " on slide ", slide, " was not found (it has ",
                                         std::to_string(runs.size()), ")"}));
      }
      if (edit.run_index >= runs[edit.paragraph_index]) {
        throw_invalid_input(xml::concat({"run ", std::to_string(edit.run_index), " of paragraph ",
                                         std::to_string(edit.paragraph_index), " of the shape with ",
                                         edit.shape.describe(), " on slide ", slide, " was not found (it has ",
                                         std::to_string(runs[edit.paragraph_index]), ")"}));
      }
      // The batch's run index is run_base plus the runs of all earlier paragraphs plus the run
      // within the paragraph. For example, with run_base 10 and runs {2, 3, 1}, paragraph 2 run 0
      // gives 10 + 0 + 2 + 3 = 15.
      uint64_t global = element.run_base + edit.run_index;
      for (size_t p = 0; p < edit.paragraph_index; ++p) global += runs[p];
      std::visit(
          [&](auto& e) {
            if constexpr (requires { e.run_index; }) e.run_index = global;
          },
          operation);
      return operation;
    }
    case Target::Table:
      // Any element holding a table takes table_base, so a table edit always reaches the element's
      // first table.
      if (element.tables == 0) cannot_take(edit, element, slide, "which holds no table");
      std::visit(
          [&](auto& e) {
            if constexpr (requires { e.table_index; }) e.table_index = element.table_base;
          },
          operation);
      return operation;
    case Target::Geometry: {
      const auto& set = std::get<SetShapeGeometry>(operation);
      // A shape with a top-level geometry index keeps the SetShapeGeometry form, retargeted to
      // that index.
      if (element.geometry_index) {
        SetShapeGeometry top = set;
        top.shape_index = *element.geometry_index;
        return top;
      }
      const shapes::ShapeElement& parent = elements[*element.parent];
      if (!parent.group_index || !element.child_geometry_index) {
        cannot_take(edit, element, slide, "inside a shape that is not a group");
      }
      // Otherwise the edit becomes a group-child geometry edit. It is addressed by the parent's
      // group index and the element's child geometry index, and keeps the slide index and the four
      // values.
      return SetGroupShapeChildGeometry{set.slide_index, *parent.group_index, *element.child_geometry_index,
                                        set.x_emu,       set.y_emu,          set.cx_emu,
                                        set.cy_emu};
    }
    case Target::None:
    case Target::Delete:
      break;
  }
  // Delete passes through unchanged; edit_slide handles deletions itself before calling here. A
  // reorder is never grouped under a slide, so it never reaches here.
  return operation;
}

/// The cell (row, col) of the table `table_index` (tables counted by their
/// start tags) with its paragraphs replaced by those of `text`: for a cell
/// whose text body holds no text element yet, which the batch's cell routine
/// leaves alone. Count 1 when the cell has a text body.
text::SlideXmlEdit fill_cell(std::string_view slide_xml, uint64_t table_index, uint64_t row_index, uint64_t col_index,
                             std::string_view text) {
  text::SlideXmlEdit edit;
  xml::Reader reader(slide_xml);
  // Tables are numbered across the whole slide. Rows restart at each table and cells at each row,
  // so the flags mark only the addressed table, row and cell.
  uint64_t tables = 0, rows = 0, cells = 0;
  bool table = false, row = false, cell = false;
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    // Each event's raw text is copied, so the output matches the input except for the rewritten
    // text body.
    edit.xml.append(event.raw);
    const std::string_view local = event.local_name();
    if (event.is_start()) {
      if (local == "tbl") {
        // For example, with table_index 1 only the second tbl start tag sets table to true.
        table = tables++ == table_index;
        rows = 0;
      } else if (local == "tr" && table) {
        row = rows++ == row_index;
        cells = 0;
      } else if (local == "tc" && row) {
        cell = cells++ == col_index;
      } else if (local == "txBody" && cell && edit.count == 0) {
        // The routine is handed the reader and the output buffer, so it reads and writes the
        // body's content itself.
        text::rewrite_text_body_content(reader, edit.xml, text);
        edit.count = 1;
      }
    } else if (event.is_end()) {
      // An end tag clears its flag, so tags after the addressed element no longer match.
      if (local == "tbl") table = false;
      if (local == "tr") row = false;
      if (local == "tc") cell = false;
    }
  }
  return edit;
}

/// Carries out one resolved operation. Where the batch's routine finds no
/// text to replace (an empty paragraph, a cell without a text element), the
/// text goes in anyway: a caller naming an existing paragraph or cell means
/// it to hold the text.
text::SlideXmlEdit carry_out(std::string_view xml, const EditOperation& operation) {
  // The batch's routine runs first; the fallbacks are used only when it changed nothing.
  text::SlideXmlEdit done = apply_to_slide(xml, operation);
  if (done.count != 0) return done;
  if (const auto* paragraph = std::get_if<SetParagraphText>(&operation)) {
    // An empty paragraph has no run to replace, so a run carrying the replacement is appended to
    // it instead.
    return apply_to_slide(xml, AppendTextRun{paragraph->slide_index, paragraph->shape_index,
                                             paragraph->paragraph_index, paragraph->replacement});
  }
  if (const auto* cell = std::get_if<ReplaceTableCellText>(&operation)) {
    // The result's count is 1 only if the addressed cell had a text body, and 0 otherwise.
    return fill_cell(xml, cell->table_index, cell->row_index, cell->col_index, cell->replacement);
  }
  return done;
}

/// What the deletions of a slide removed.
struct Deleted {
  package::RelationshipIdSet relationship_ids;
  // Ids of every shape inside a removed range. They are used afterwards to clean up references
  // that point at removed shapes.
  std::set<uint64_t> shape_ids;
};

/// Removes the shape (all its copies; a branch's own shape takes the whole
/// alternate-content block with it) from `xml`.
void delete_resolved(std::string& xml, const std::vector<shapes::ShapeElement>& elements,
                     const shapes::ResolvedShape& shape, Deleted& deleted) {
  // A set sorts the ranges and drops duplicates, so copies that share one alternate-content block
  // cut it only once.
  std::set<std::pair<size_t, size_t>> ranges;
  for (const size_t copy : shape.copies) {
    const shapes::ShapeElement& element = elements[copy];
    // The alternate-content range is used only when it is non-empty. Otherwise the element's own
    // range is cut.
    if (element.alternate && element.branch_child && element.alternate->second > element.alternate->first) {
      ranges.insert(*element.alternate);
    } else {
      ranges.insert({element.begin, element.end});
    }
  }
  // Cutting from the last range back keeps the offsets of the earlier ranges valid after each
  // erase.
  for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
    const auto [begin, end] = *it;
    for (const shapes::ShapeElement& element : elements) {
      // Records every element with an id inside the range, including members nested in a deleted
      // group.
      if (element.begin >= begin && element.end <= end && element.id) deleted.shape_ids.insert(*element.id);
    }
    // Relationship ids used in the text are collected before it is erased.
    deleted.relationship_ids.merge(package::relationship_ids_in_xml(std::string_view(xml).substr(begin, end - begin)));
    xml.erase(begin, end - begin);
  }
}

/// True for an edit that names a paragraph of its shape.
bool names_paragraph(const AddressedEdit& edit) {
  if (target_of(edit.operation) == Target::Run) return true;
  // The requires expression is decided at compile time for each alternative, so this only asks
  // whether the type has a paragraph_index member.
  return std::visit([](const auto& e) { return requires { e.paragraph_index; }; }, edit.operation);
}

/// Writes the shape's empty-element paragraphs as start and end tags, so
/// that the paragraph edits, which number start tags, number them too.
/// Returns false when there were none.
bool open_empty_paragraphs(std::string& xml, const shapes::ShapeElement& element) {
  const auto& tags = element.empty_paragraph_tags;
  // Tags are (offset, length) pairs. They are replaced from the last one back so the earlier
  // offsets stay valid.
  for (auto it = tags.rbegin(); it != tags.rend(); ++it) {
    const std::string_view tag = std::string_view(xml).substr(it->first, it->second);
    std::string_view name = tag.substr(1);
    // The name ends at the first whitespace or slash, so "<a:p/>" yields "a:p" and its end tag
    // becomes "</a:p>".
    name = name.substr(0, name.find_first_of(" \t\r\n/"));
    const std::string opened = xml::as_start_tag(tag) + xml::concat({"</", name, ">"});
    xml.replace(it->first, it->second, opened);
  }
  // True means offsets and paragraph numbers moved, so the caller rescans.
  return !tags.empty();
}

/// True for an edit that leaves every numbering of the slide as it was
/// (attributes and properties only): the shapes found before it still hold,
/// but for their offsets.
bool keeps_numbering(const EditOperation& operation) {
  return std::visit(
      [](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        // Any type not listed here is treated as changing the numbering, so it forces a rescan
        // before the next edit.
        return std::is_same_v<E, SetTextRunBold> || std::is_same_v<E, SetTextRunItalic> ||
               std::is_same_v<E, SetTextRunUnderline> || std::is_same_v<E, SetTextRunFontSize> ||
               std::is_same_v<E, SetTextRunFontName> || std::is_same_v<E, SetTextRunFormatting> ||
               std::is_same_v<E, SetParagraphProperties> || std::is_same_v<E, SetParagraphFontProperties> ||
               std::is_same_v<E, SetTextFrameProperties> || std::is_same_v<E, SetShapeGeometry> ||
               std::is_same_v<E, SetGroupShapeChildGeometry> || std::is_same_v<E, SetTableStyleFlags>;
      },
      operation);
}

/// Applies one slide's edits in order; returns the count. The slide's shapes
/// are found again after an edit that may move their numberings (and before
/// a deletion, which cuts by offsets, after any edit).
uint64_t edit_slide(std::string& xml, std::string_view slide, const std::vector<const AddressedEdit*>& edits,
                    package::RelationshipIdSet& orphaned) {
  uint64_t count = 0;
  Deleted deleted;
  std::vector<shapes::ShapeElement> elements;
  // Both flags start true, so the first edit always scans the slide.
  bool numbering_stale = true, offsets_stale = true;
  const auto rescan = [&] {
    elements = shapes::slide_shape_elements(xml);
    numbering_stale = offsets_stale = false;
  };
  for (const AddressedEdit* edit : edits) {
    const bool deletion = std::holds_alternative<DeleteShape>(edit->operation);
    // Offsets that are stale on their own force a rescan only before a deletion, which cuts by
    // offsets.
    if (numbering_stale || (deletion && offsets_stale)) rescan();
    const shapes::ResolvedShape shape = shapes::resolve_shape(elements, edit->shape, slide);
    if (deletion) {
      delete_resolved(xml, elements, shape, deleted);
      ++count;
      // A cut moves everything after it and can remove numbered shapes, so both flags are set.
      numbering_stale = offsets_stale = true;
      continue;
    }
    // Later copies first: an edit never moves what comes before it, so the
    // numberings of the earlier copies still hold.
    const std::vector<size_t> copies = shape.copies;
    for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
      // Needed when an earlier copy's edit renumbered the slide.
      if (numbering_stale) rescan();
      if (names_paragraph(*edit) && open_empty_paragraphs(xml, elements[*it])) rescan();
      const EditOperation operation = operation_for(*edit, elements[*it], elements, slide);
      text::SlideXmlEdit done = carry_out(xml, operation);
      xml = std::move(done.xml);
      count += done.count;
      offsets_stale = true;
      // Offsets are marked stale after every edit, since any edit may change the text's length.
      if (!keeps_numbering(operation)) numbering_stale = true;
    }
  }
  // References are cleaned up only when something was deleted. Otherwise orphaned stays empty.
  if (!deleted.shape_ids.empty() || !deleted.relationship_ids.empty()) {
    ReferenceCleanup cleanup = remove_dangling_shape_references(xml, deleted.shape_ids);
    xml = std::move(cleanup.xml);
    deleted.relationship_ids.merge(cleanup.relationship_ids);
    const package::RelationshipIdSet still_used = package::relationship_ids_in_xml(xml);
    // Relationship ids still referenced anywhere in the slide are kept. Only the ones left over
    // are reported as orphaned.
    std::erase_if(deleted.relationship_ids, [&](const std::string& id) { return still_used.contains(id); });
    orphaned = std::move(deleted.relationship_ids);
  }
  return count;
}

}  // namespace

shapes::SlideReference slide_reference_of(const nlohmann::json& slide, std::string_view what) {
  shapes::SlideReference reference;
  // An unsigned number is a slide index and a string is a part name. A negative number or any
  // other JSON type throws.
  if (slide.is_number_unsigned()) {
    reference.index = slide.get<uint64_t>();
  } else if (slide.is_string()) {
    reference.part = slide.get<std::string>();
  } else {
    throw_invalid_input(std::string(what) + " must be a slide index or a slide part name, found " + slide.dump());
  }
  return reference;
}

shapes::ShapeReference shape_reference_of(const nlohmann::json& shape, std::string_view what) {
  shapes::ShapeReference reference;
  // The object must hold exactly one member, so {"id": 3, "name": "x"} is refused as well.
  if (shape.is_object() && shape.size() == 1 && shape.contains("id") && shape["id"].is_number_unsigned()) {
    reference.id = shape["id"].get<uint64_t>();
  } else if (shape.is_object() && shape.size() == 1 && shape.contains("name") && shape["name"].is_string()) {
    reference.name = shape["name"].get<std::string>();
  } else {
    throw_invalid_input(std::string(what) + " must be {\"id\": unsigned} or {\"name\": string}, found " +
                        shape.dump());
  }
  return reference;
}

// Runs the whole read and check without opening any file, and reports the number of edits.
uint64_t check_addressed_edits(const nlohmann::json& edits) { return read_edits(edits).size(); }

AddressedEditsSummary apply_addressed_edits(const std::string& input, const std::string& output,
                                            const nlohmann::json& edits) {
  // Every edit is read and checked before the output's parent is prepared or the package opened.
  const std::vector<AddressedEdit> read = read_edits(edits);
  package::prepare_output_parent(output);
  const zip::Archive package = package::open_package(input);
  const std::vector<std::string> parts = package::slide_parts(package);

  // The std::map processes slides in part-name order, while each slide keeps its edits in list
  // order. Edits naming the same slide by index and by part name end up in one list.
  std::map<std::string, std::vector<const AddressedEdit*>> by_slide;
  std::optional<std::vector<uint64_t>> order;
  for (const AddressedEdit& edit : read) {
    if (const auto* reorder = std::get_if<ReorderSlides>(&edit.operation)) {
      // Only one reorder is allowed per batch.
      if (order) throw_invalid_input("edits hold more than one slide reorder");
      order = reorder->slide_indices;
      continue;
    }
    // Slide indices resolve against the order before any reorder, since parts is listed once here.
    by_slide[slide_part_of(edit.slide, parts)].push_back(&edit);
  }

  AddressedEditsSummary summary{output, read.size(), 0, {}, 0, false};
  package::RewritePlan plan;
  for (const auto& [part, slide_edits] : by_slide) {
    std::string xml = package::read_required_part(package, part);
    package::RelationshipIdSet orphaned;
    summary.changes += about_part(part, [&] {
      // Group nesting is checked before any edit is made to the slide.
      xml::check_group_nesting(xml, "the slide");
      return edit_slide(xml, part, slide_edits, orphaned);
    });
    // The slide is written back even when none of its edits changed anything.
    plan.replaced.insert_or_assign(part, std::move(xml));
    summary.slides.push_back(part);
    if (orphaned.empty()) continue;
    const std::string rels_part = package::relationship_part_name(part);
    // A slide without a relationships part has nothing to remove.
    if (const std::optional<std::string> rels = package::read_archive_bytes(package, rels_part)) {
      package::RelationshipRemoval removal = package::remove_relationships_by_id(*rels, orphaned);
      // Each removed relationship counts as one change.
      summary.changes += removal.removed;
      if (removal.removed != 0) plan.replaced.insert_or_assign(rels_part, std::move(removal.xml));
    }
  }
  if (order) {
    // The reorder runs after all slide edits and counts as one change, and only when the order
    // actually changed.
    constexpr std::string_view kPresentation = "ppt/presentation.xml";
    slides::ReorderedSlideIds reordered =
        slides::reorder_slide_ids(package::read_required_part(package, kPresentation), *order);
    if (reordered.changed) {
      ++summary.changes;
      plan.replaced.insert_or_assign(std::string(kPresentation), std::move(reordered.xml));
    }
  }
  // The output is the input package with the replaced parts swapped in.
  const package::PackageFacts facts = package::write_package_file(package, output, plan);
  summary.part_count = facts.part_count;
  summary.has_vba = facts.has_vba;
  return summary;
}

}  // namespace velmora::batch
