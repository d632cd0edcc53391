// lookup.cpp - one pass over a slide finds every shape element with its id,
// name, numberings, paragraphs and tables; references resolve against that list.
#include "shapes/lookup.h"

#include <algorithm>
#include <map>

#include "error.h"
#include "xml/concat.h"
#include "xml/escape.h"
#include "xml/reader.h"
#include "xml/shape_tree.h"

namespace velmora::shapes {
namespace {

// What an open element is, for the walk below.
enum class Open { Other, Shape, AlternateContent, Branch, TextBody, Paragraph, Table, TableRow, Blip };

// One entry of the open-element stack. `shape` is meaningful only when `what` is Shape; every
// other entry is pushed with 0.
struct OpenElement {
  Open what = Open::Other;
  size_t shape = 0;  // Shape: its index in the element list
};

// State for one pass over the shape tree. `start` takes each start or empty tag and `end` takes
// each end tag, in document order. `open` holds one entry per open non-empty element, so its top
// is always the innermost open element.
struct Walk {
  std::vector<ShapeElement> elements;
  std::vector<OpenElement> open;
  // Slide-wide counters. `slide_shape_elements` seeds `run_count` and `table_count` before the
  // shape tree starts, so each element's `run_base` and `table_base` count from the top of the
  // slide.
  uint64_t sp_count = 0, geometry_count = 0, group_count = 0, run_count = 0, table_count = 0;
  // Direct shape children (geometry) and sp children (text) seen per open group.
  std::map<size_t, std::pair<uint64_t, uint64_t>> group_children;
  std::optional<size_t> alternate_begin;  // the outermost open mc:AlternateContent
  // Nesting count of open `mc:AlternateContent` elements. It lets only the outermost block set and
  // clear `alternate_begin`.
  size_t alternate_depth = 0;

  // Scans from the top of the stack down and returns the nearest open shape of any kind, group or
  // not.
  std::optional<size_t> innermost_shape() const {
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
      if (it->what == Open::Shape) return it->shape;
    }
    return std::nullopt;
  }

  // The shape whose own text body is open (a txBody directly inside an sp).
  std::optional<size_t> text_body_owner() const {
    for (size_t i = open.size(); i-- > 1;) {
      if (open[i].what == Open::TextBody) {
        return open[i - 1].what == Open::Shape && elements[open[i - 1].shape].kind == "sp"
                   ? std::optional<size_t>(open[i - 1].shape)
                   : std::nullopt;
      }
      if (open[i].what == Open::Shape) return std::nullopt;
    }
    return std::nullopt;
  }

  // Records a shape at its start tag. `end` is the tag's own end here; `end()` overwrites it when
  // a non-empty shape closes. `alternate->second` stays 0 until the enclosing block closes.
  void start_shape(const xml::Event& event, bool empty) {
    ShapeElement element;
    element.begin = event.offset;
    element.end = event.offset + event.raw.size();
    element.kind = std::string(event.local_name());
    element.parent = innermost_shape();
    element.run_base = run_count;
    element.table_base = table_count;
    if (alternate_begin) element.alternate = std::pair<size_t, size_t>{*alternate_begin, 0};
    element.branch_child = !open.empty() && open.back().what == Open::Branch;
    // Embedded when the parent is not a group, or the parent group is itself embedded. So
    // everything below a non-group shape is embedded at any depth. Example: for `grpSp >
    // graphicFrame > pic`, the `graphicFrame` is not embedded but the `pic` is.
    element.embedded = element.parent && (elements[*element.parent].kind != "grpSp" || elements[*element.parent].embedded);
    // Depth counts every open `grpSp`, including groups above a non-group parent.
    for (const OpenElement& o : open) {
      if (o.what == Open::Shape && elements[o.shape].kind == "grpSp") ++element.depth;
    }
    // `geometry_index` goes to every shape with no enclosing shape, empty ones included.
    // `sp_index` and `group_index` skip empty tags, so a top-level `<p:sp/>` gets a geometry index
    // but no sp index.
    if (!element.parent) element.geometry_index = geometry_count++;
    if (element.kind == "sp" && !empty) element.sp_index = sp_count++;
    if (element.kind == "grpSp" && !empty) element.group_index = group_count++;
    // Child indices only apply when the group is directly on top of the stack. A shape inside an
    // `AlternateContent` within a group gets none. Example: a group holding `pic`, `sp`, `sp`
    // gives `child_geometry_index` 0, 1, 2 and `child_text_index` none, 0, 1.
    if (!open.empty() && open.back().what == Open::Shape && elements[open.back().shape].kind == "grpSp") {
      auto& [shapes, sps] = group_children[open.back().shape];
      element.child_geometry_index = shapes++;
      if (element.kind == "sp") element.child_text_index = sps++;
    }
    elements.push_back(std::move(element));
    // Empty shapes are never pushed, since no end event will pop them; their end stays at the end
    // of their own tag.
    if (!empty) open.push_back({Open::Shape, elements.size() - 1});
  }

  void start(const xml::Event& event) {
    const std::string_view local = event.local_name();
    const bool empty = event.is_empty();
    // Taken before this element is pushed, so `cNvPr`, tables and `blip` are credited to the
    // enclosing shape.
    const std::optional<size_t> shape = innermost_shape();
    if (xml::is_shape_element_name(local)) {
      start_shape(event, empty);
      return;
    }
    Open what = Open::Other;
    if (local == "AlternateContent") {
      what = Open::AlternateContent;
      // Post-increment: the begin offset is recorded only when the depth goes from 0 to 1. An
      // empty block undoes its own increment on the next line, because it is never pushed and so
      // never reaches `end()`.
      if (alternate_depth++ == 0) alternate_begin = event.offset;
      if (empty && --alternate_depth == 0) alternate_begin.reset();
    } else if ((local == "Choice" || local == "Fallback") && !open.empty() &&
               open.back().what == Open::AlternateContent) {
      // A branch counts only directly under an `AlternateContent` element. This is what sets
      // `branch_child` on shapes started directly inside it.
      what = Open::Branch;
    } else if (local == "cNvPr" && shape) {
      ShapeElement& owner = elements[*shape];
      // The first `cNvPr` met while this shape is innermost wins. Later ones leave `id` and `name`
      // unchanged.
      if (!owner.id && !owner.name) {
        owner.id = xml::extract_shape_id_from_event(event);
        for (const xml::Attribute& attribute : event.attributes()) {
          if (xml::local_name(attribute.key) == "name") owner.name = xml::unescape(attribute.value);
        }
      }
    } else if (local == "txBody") {
      what = Open::TextBody;
    } else if (local == "p" && !open.empty() && open.back().what == Open::TextBody) {
      what = Open::Paragraph;
      if (const std::optional<size_t> owner = text_body_owner_of_paragraph()) {
        auto& runs = elements[*owner].paragraph_runs;
        // `paragraph_runs` is created by the first owned paragraph, so it stays absent for a shape
        // with none. An empty `<a:p/>` still adds a 0 entry and is also listed in
        // `empty_paragraph_tags`.
        if (!runs) runs.emplace();
        runs->push_back(0);
        if (empty) elements[*owner].empty_paragraph_tags.emplace_back(event.offset, event.raw.size());
      }
    } else if (local == "r") {
      if (!empty) {
        // Every non-empty run anywhere, table cells included, advances the slide-wide count. Empty
        // `<a:r/>` tags count nowhere.
        ++run_count;
        if (!open.empty() && open.back().what == Open::Paragraph) {
          if (const std::optional<size_t> owner = text_body_owner_of_paragraph_open()) {
            // `back()` exists here: the paragraph below the run passed the same stack test when it
            // started and pushed an entry for this owner.
            ++elements[*owner].paragraph_runs->back();
          }
        }
      }
    } else if (local == "tbl") {
      if (!empty) {
        ++table_count;
        for (const OpenElement& o : open) {
          // Each open shape, enclosing groups included, counts the table.
          if (o.what == Open::Shape) ++elements[o.shape].tables;
        }
        what = Open::Table;
      }
    } else if (local == "tr" && !open.empty() && open.back().what == Open::Table) {
      what = Open::TableRow;
      // Rows are counted only while the innermost shape's first table is the latest one seen.
      // Columns are the cells of its first row. Example: a 2×3 table gives 3 columns while
      // `table_rows` is 1, then 2 rows.
      if (shape && elements[*shape].tables == 1) ++elements[*shape].table_rows;
    } else if (local == "tc" && !open.empty() && open.back().what == Open::TableRow) {
      if (shape && elements[*shape].tables == 1 && elements[*shape].table_rows == 1) {
        ++elements[*shape].table_columns;
      }
    } else if (local == "blip" && shape && !elements[*shape].image_relationship_id) {
      for (const xml::Attribute& attribute : event.attributes()) {
        if (xml::local_name(attribute.key) == "embed") elements[*shape].image_relationship_id = xml::unescape(attribute.value);
      }
    }
    // Every non-empty element is pushed, Other included, so the next end tag pops exactly this
    // entry.
    if (!empty) open.push_back({what, 0});
  }

  // A paragraph just starting: the text body is on top of the stack.
  std::optional<size_t> text_body_owner_of_paragraph() const {
    if (open.size() < 2 || open.back().what != Open::TextBody) return std::nullopt;
    const OpenElement& holder = open[open.size() - 2];
    if (holder.what == Open::Shape && elements[holder.shape].kind == "sp") return holder.shape;
    return std::nullopt;
  }
  // A run starting directly inside a paragraph: paragraph on top, body below it.
  std::optional<size_t> text_body_owner_of_paragraph_open() const {
    // The caller has already checked that a paragraph is on top; this only checks the body and
    // holder below it.
    if (open.size() < 3 || open[open.size() - 2].what != Open::TextBody) return std::nullopt;
    const OpenElement& holder = open[open.size() - 3];
    if (holder.what == Open::Shape && elements[holder.shape].kind == "sp") return holder.shape;
    return std::nullopt;
  }

  void end(const xml::Event& event) {
    // An end tag with nothing open is ignored rather than popping an empty stack.
    if (open.empty()) return;
    const OpenElement closed = open.back();
    open.pop_back();
    const size_t past = event.offset + event.raw.size();
    if (closed.what == Open::Shape) {
      elements[closed.shape].end = past;
      group_children.erase(closed.shape);
    } else if (closed.what == Open::AlternateContent && --alternate_depth == 0) {
      for (ShapeElement& element : elements) {
        if (element.alternate && element.alternate->first == *alternate_begin) element.alternate->second = past;
      }
      alternate_begin.reset();
    }
  }
};

}  // namespace

std::vector<ShapeElement> slide_shape_elements(std::string_view slide_xml) {
  Walk walk;
  xml::Reader reader(slide_xml);
  bool in_tree = false;
  size_t tree_depth = 0;
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    if (!in_tree) {
      // Runs and tables before the shape tree (none in practice) still count.
      if (event.is_tag() && event.local_name() == "r" && event.is_start()) ++walk.run_count;
      if (event.is_tag() && event.local_name() == "tbl" && event.is_start()) ++walk.table_count;
      if (event.is_start() && event.local_name() == "spTree") {
        in_tree = true;
        tree_depth = reader.depth();
      }
      continue;
    }
    // Stops at the first end event that takes the reader's depth below the one recorded just after
    // the `spTree` start tag.
    if (event.is_end() && reader.depth() < tree_depth) break;
    if (event.is_tag()) {
      walk.start(event);
    } else if (event.is_end()) {
      walk.end(event);
    }
  }
  return std::move(walk.elements);
}

std::string slide_part_of(const std::vector<std::string>& slide_parts, const SlideReference& slide) {
  // A part name takes precedence over an index. When neither is given, index 0 is used.
  if (slide.part) {
    if (std::find(slide_parts.begin(), slide_parts.end(), *slide.part) == slide_parts.end()) {
      throw_invalid_input("slide part " + *slide.part + " was not found");
    }
    return *slide.part;
  }
  const uint64_t index = slide.index.value_or(0);
  // Example: with 3 slide parts, index 3 throws.
  if (index >= slide_parts.size()) throw_invalid_input("slide index " + std::to_string(index) + " was not found");
  return slide_parts[index];
}

std::string ShapeReference::describe() const {
  if (id) return "id " + std::to_string(*id);
  return xml::concat({"name \"", name.value_or(""), "\""});
}

ResolvedShape resolve_shape(const std::vector<ShapeElement>& elements, const ShapeReference& reference,
                            std::string_view slide) {
  // Exactly one of `id` or `name` must be set; both or neither throws.
  if (reference.id.has_value() == reference.name.has_value()) {
    throw_invalid_input("a shape is named by exactly one of id and name");
  }
  // Matches grouped by shape: those in one alternate-content block are copies of one shape.
  std::vector<ResolvedShape> shapes;
  std::vector<std::optional<size_t>> blocks;
  for (size_t i = 0; i < elements.size(); ++i) {
    const ShapeElement& element = elements[i];
    if (element.embedded) continue;
    // Comparison is between optionals, so an element lacking the requested field never matches.
    // Names compare exactly, after unescaping.
    const bool match = reference.id ? element.id == reference.id : element.name == reference.name;
    if (!match) continue;
    const std::optional<size_t> block =
        element.alternate ? std::optional<size_t>(element.alternate->first) : std::nullopt;
    bool joined = false;
    // Only matches in the same outermost block merge. Example: id 5 in both the `Choice` and
    // `Fallback` of one block gives one shape with two copies; another id 5 at the top level makes
    // two shapes and throws.
    if (block) {
      for (size_t s = 0; s < shapes.size(); ++s) {
        if (blocks[s] == block) {
          shapes[s].copies.push_back(i);
          joined = true;
        }
      }
    }
    if (!joined) {
      shapes.push_back({{i}});
      blocks.push_back(block);
    }
  }
  if (shapes.empty()) throw_invalid_input(xml::concat({"no shape with ", reference.describe(), " on slide ", slide}));
  if (shapes.size() > 1) {
    throw_invalid_input(xml::concat({reference.describe(), " matches ", std::to_string(shapes.size()),
                                     " shapes on slide ", slide, ": name one by id"}));
  }
  return std::move(shapes.front());
}

SlideOutline outline_slide(std::string part, std::string_view slide_xml) {
  const std::vector<ShapeElement> elements = slide_shape_elements(slide_xml);
  SlideOutline outline{std::move(part), {}};
  // A shape in a later branch of an alternate-content block that an earlier
  // branch already showed (same id and name) is a copy, not a shape of its own.
  std::vector<std::tuple<size_t, std::optional<uint64_t>, std::optional<std::string>>> shown;
  for (const ShapeElement& element : elements) {
    if (element.embedded) continue;
    if (element.alternate) {
      const auto key = std::tuple{element.alternate->first, element.id, element.name};
      bool copy = false;
      for (const auto& seen : shown) copy = copy || seen == key;
      if (copy) continue;
      shown.push_back(key);
    }
    ShapeOutline shape;
    shape.id = element.id;
    shape.name = element.name;
    shape.kind = element.kind;
    // A non-embedded element's parent is a non-embedded group, so `parent_id` is that group's id,
    // or absent if the group has none.
    if (element.parent) shape.parent_id = elements[*element.parent].id;
    shape.depth = element.depth;
    shape.alternate_content = element.alternate.has_value();
    shape.paragraph_runs = element.paragraph_runs;
    // An `sp` with no owned paragraphs shows an empty list; other kinds keep `paragraph_runs`
    // absent.
    if (element.kind == "sp" && !shape.paragraph_runs) shape.paragraph_runs.emplace();
    shape.table_rows = element.table_rows;
    shape.table_columns = element.table_columns;
    shape.has_image = element.image_relationship_id.has_value();
    outline.shapes.push_back(std::move(shape));
  }
  return outline;
}

}  // namespace velmora::shapes
