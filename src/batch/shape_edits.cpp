// shape_edits.cpp - shape and group-child deletion, geometry and group-child text edits on a slide's XML.
#include "batch/shape_edits.h"

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "error.h"
#include "text/runs.h"
#include "text/text_edits.h"
#include "xml/attributes.h"
#include "xml/concat.h"
#include "xml/reader.h"
#include "xml/shape_tree.h"

namespace velmora::batch {
namespace {

using xml::Event;
using xml::EventKind;

/// The nesting depth an element occupies: the reader's depth after its start
/// tag, which an empty-element tag does not raise.
size_t element_level(const Event& event, const xml::Reader& reader) {
  return event.is_start() ? reader.depth() : reader.depth() + 1;
}

/// The end of `event` in the input.
size_t end_of(const Event& event) { return event.offset + event.raw.size(); }

/// What the tags of an element read whole refer to.
struct ElementContent {
  package::RelationshipIdSet relationship_ids;
  std::set<uint64_t> shape_ids;
  std::optional<uint64_t> first_shape_id;

  void add(const Event& tag) {
    package::collect_relationship_ids(tag, relationship_ids);
    if (const std::optional<uint64_t> id = xml::extract_shape_id_from_event(tag)) {
      shape_ids.insert(*id);
      if (!first_shape_id) first_shape_id = id;
    }
  }
  void merge(ElementContent&& other) {
    relationship_ids.merge(other.relationship_ids);
    shape_ids.merge(other.shape_ids);
  }
};

/// Reads the element that `start` opens up to its end tag, noting its tags.
/// Returns the offset just after the element. The input ending first throws
/// XmlTextDecode `eof_message`.
size_t read_whole_element(xml::Reader& reader, const Event& start, ElementContent& content,
                          std::string_view eof_message) {
  content.add(start);
  if (start.is_empty()) return end_of(start);
  for (size_t depth = 1;;) {
    if (reader.at_end()) throw_xml_text_decode(std::string(eof_message));
    const Event event = reader.next();
    if (event.is_tag()) content.add(event);
    if (event.is_start()) ++depth;
    if (event.is_end() && --depth == 0) return end_of(event);
  }
}

/// `xml` without the byte ranges `dropped` (ascending, not overlapping).
std::string without_ranges(std::string_view xml, const std::vector<std::pair<size_t, size_t>>& dropped) {
  std::string out;
  out.reserve(xml.size());
  size_t from = 0;
  for (const auto& [begin, end] : dropped) {
    out.append(xml.substr(from, begin - from));
    from = end;
  }
  out.append(xml.substr(from));
  return out;
}

ShapeDeletion deletion_result(std::string_view xml, const std::vector<std::pair<size_t, size_t>>& dropped,
                              ElementContent&& content) {
  return {without_ranges(xml, dropped), std::move(content.relationship_ids), std::move(content.shape_ids)};
}

/// One open grpSp while the group-child deletion looks for its target: its
/// depth and whether its id is settled yet.
struct OpenGroup {
  size_t depth = 0;
  bool settled = false;
};

/// Follows a stream of slide events to the direct child `child_index` of the
/// group with group index `group_index`, children counted by `counts`.
class GroupChildCursor {
 public:
  enum class Place { Outside, ChildStart, InChild, ChildEnd };

  GroupChildCursor(uint64_t group_index, uint64_t child_index, bool (*counts)(std::string_view local_name))
      : group_index_(group_index), child_index_(child_index), counts_(counts) {}

  /// Where `event` stands; `reader` has just delivered it.
  Place step(const Event& event, const xml::Reader& reader) {
    if (child_depth_ != 0) {
      if (event.is_end() && reader.depth() + 1 == child_depth_) {
        child_depth_ = 0;
        return Place::ChildEnd;
      }
      return Place::InChild;
    }
    if (event.is_tag() && event.local_name() == "grpSp") {
      const bool is_target = groups_++ == group_index_;
      if (group_depth_ == 0 && is_target && event.is_start()) {
        group_depth_ = reader.depth();
        return Place::Outside;
      }
    }
    if (group_depth_ == 0) return Place::Outside;
    if (event.is_end() && reader.depth() + 1 == group_depth_) {
      group_depth_ = 0;
    } else if (event.is_tag() && element_level(event, reader) == group_depth_ + 1 && counts_(event.local_name()) &&
               children_++ == child_index_ && event.is_start()) {
      child_depth_ = reader.depth();
      return Place::ChildStart;
    }
    return Place::Outside;
  }

  /// The caller has read the target child through its end tag itself.
  void child_consumed() noexcept { child_depth_ = 0; }

 private:
  uint64_t group_index_;
  uint64_t child_index_;
  bool (*counts_)(std::string_view);
  uint64_t groups_ = 0;
  uint64_t children_ = 0;
  size_t group_depth_ = 0;  // 0: outside the target group
  size_t child_depth_ = 0;  // 0: outside the target child
};

bool is_shape_child(std::string_view local_name) { return xml::is_shape_element_name(local_name); }
bool is_sp_child(std::string_view local_name) { return local_name == "sp"; }

/// The target shape's own level: the events inside it that are not inside
/// a shape nested in it.
class OwnLevel {
 public:
  /// Called for each event after the target's start tag; false once the
  /// event is the target's end tag (the target is then closed).
  bool step(const Event& event) {
    if (!xml::is_shape_element_name(event.local_name())) return true;
    if (event.is_start()) ++nested_;
    if (event.is_end()) {
      if (nested_ == 0) return false;
      --nested_;
    }
    return true;
  }
  bool at_own_level() const noexcept { return nested_ == 0; }

 private:
  uint64_t nested_ = 0;
};

/// Rewrites the first transform met at a shape's own level: its first off
/// and its first ext.
class TransformRewrite {
 public:
  explicit TransformRewrite(const ShapeGeometry& geometry)
      : x_(std::to_string(geometry.x)),
        y_(std::to_string(geometry.y)),
        cx_(std::to_string(geometry.cx)),
        cy_(std::to_string(geometry.cy)) {}

  /// Writes `event` (an event at the shape's own level, or inside its transform).
  void write(const Event& event, const xml::Reader& reader, std::string& out) {
    const std::string_view name = event.local_name();
    if (xfrm_depth_ == 0) {
      if (!done_ && event.is_start() && name == "xfrm") xfrm_depth_ = reader.depth();
    } else if (event.is_end() && reader.depth() + 1 == xfrm_depth_) {
      xfrm_depth_ = 0;
      done_ = true;
    } else if (event.is_tag() && name == "off" && !off_done_) {
      const std::array<xml::AttributeUpdate, 2> updates{{{"x", x_}, {"y", y_}}};
      out += xml::rewrite_event_attributes(event, updates);
      off_done_ = true;
      return;
    } else if (event.is_tag() && name == "ext" && !ext_done_) {
      const std::array<xml::AttributeUpdate, 2> updates{{{"cx", cx_}, {"cy", cy_}}};
      out += xml::rewrite_event_attributes(event, updates);
      ext_done_ = true;
      return;
    }
    out += event.raw;
  }
  bool inside() const noexcept { return xfrm_depth_ != 0; }
  uint64_t count() const noexcept { return off_done_ || ext_done_ ? 1 : 0; }

 private:
  std::string x_, y_, cx_, cy_;
  size_t xfrm_depth_ = 0;
  bool done_ = false;
  bool off_done_ = false;
  bool ext_done_ = false;
};

/// Writes the events of a target shape whose start tag has just been
/// written, through its end tag, with its transform rewritten.
uint64_t write_shape_with_geometry(xml::Reader& reader, std::string& out, const ShapeGeometry& geometry) {
  TransformRewrite transform(geometry);
  OwnLevel level;
  for (Event event = reader.next(); event.kind != EventKind::Eof; event = reader.next()) {
    const bool open = level.step(event);
    if (open && (level.at_own_level() || transform.inside())) {
      transform.write(event, reader, out);
    } else {
      out += event.raw;
    }
    if (!open) break;
  }
  return transform.count();
}

/// The run the group-child paragraph edit is inside, for a line break in
/// the replacement to leave and re-enter it.
struct OpenRun {
  size_t depth = 0;  // 0: not in a run
  std::string_view name;
  size_t properties_begin = 0;
  std::string_view properties;
};

/// The state of the group-child paragraph text edit inside its child shape.
class ParagraphTextWrite {
 public:
  ParagraphTextWrite(std::string_view xml, uint64_t paragraph_index, std::string_view replacement)
      : xml_(xml), paragraph_index_(paragraph_index), replacement_(replacement) {}

  void write(const Event& event, const xml::Reader& reader, std::string& out) {
    const std::string_view name = event.local_name();
    if (event.is_start() && name == "p") {
      in_paragraph_ = paragraphs_++ == paragraph_index_;
      paragraph_depth_ = reader.depth();
      written_ = false;
    } else if (event.is_end() && name == "txBody" && paragraphs_ == paragraph_index_) {
      out += "<a:p>";
      text::append_text_run(out, replacement_);
      out += "</a:p>";
      ++count_;
      ++paragraphs_;
    } else if (in_paragraph_) {
      if (write_in_paragraph(event, reader, out)) return;
    }
    out += event.raw;
  }
  uint64_t count() const noexcept { return count_; }

 private:
  /// True when the event was written (or dropped) here.
  bool write_in_paragraph(const Event& event, const xml::Reader& reader, std::string& out) {
    const std::string_view name = event.local_name();
    if (event.is_end() && reader.depth() + 1 == paragraph_depth_) {
      in_paragraph_ = false;
      return false;
    }
    track_run(event, reader);
    if (text_depth_ != 0) return write_in_text(event, reader, out);
    if (event.is_tag() && name == "t") {
      text_name_ = event.name();
      text_is_run_child_ = run_.depth != 0 && element_level(event, reader) == run_.depth + 1;
      if (event.is_start()) {
        text_depth_ = reader.depth();
        text_has_data_ = false;
      } else if (!written_) {
        out += event.raw.substr(0, event.raw.size() - 2);
        out += '>';
        write_replacement(out);
        out += xml::concat({"</", text_name_, ">"});
        return true;
      }
    }
    return false;
  }

  bool write_in_text(const Event& event, const xml::Reader& reader, std::string& out) {
    if (event.kind == EventKind::Text || event.kind == EventKind::CData || event.kind == EventKind::Reference) {
      text_has_data_ = true;
      if (!written_) {
        write_replacement(out);
      } else if (event.kind != EventKind::Reference) {
        ++count_;  // the old text is dropped
      }
      return true;
    }
    if (event.is_end() && reader.depth() + 1 == text_depth_) {
      text_depth_ = 0;
      if (!text_has_data_ && !written_) write_replacement(out);
    }
    return false;
  }

  void write_replacement(std::string& out) {
    const text::RunSplit split{run_.name, text_name_, run_.properties};
    text::append_run_text(out, replacement_, text_is_run_child_ ? &split : nullptr);
    written_ = true;
    ++count_;
  }

  void track_run(const Event& event, const xml::Reader& reader) {
    const std::string_view name = event.local_name();
    if (run_.depth == 0) {
      if (event.is_start() && name == "r") run_ = {reader.depth(), event.name(), 0, {}};
      return;
    }
    if (event.is_end() && reader.depth() + 1 == run_.depth) {
      run_ = {};
    } else if (name == "rPr" && element_level(event, reader) == run_.depth + 1) {
      if (event.is_empty()) run_.properties = event.raw;
      if (event.is_start()) run_.properties_begin = event.offset;
      if (event.is_end()) run_.properties = xml_.substr(run_.properties_begin, end_of(event) - run_.properties_begin);
    }
  }

  std::string_view xml_;
  uint64_t paragraph_index_;
  std::string_view replacement_;
  uint64_t paragraphs_ = 0;
  uint64_t count_ = 0;
  bool in_paragraph_ = false;
  size_t paragraph_depth_ = 0;
  bool written_ = false;
  OpenRun run_;
  size_t text_depth_ = 0;
  std::string_view text_name_;
  bool text_is_run_child_ = false;
  bool text_has_data_ = false;
};

/// The state of the group-child run text edit inside its child shape.
class RunTextWrite {
 public:
  RunTextWrite(std::string_view xml, uint64_t paragraph_index, uint64_t run_index, std::string_view replacement)
      : xml_(xml), paragraph_index_(paragraph_index), run_index_(run_index), replacement_(replacement) {}

  void write(const Event& event, xml::Reader& reader, std::string& out) {
    const std::string_view name = event.local_name();
    if (event.is_start() && name == "p") {
      in_paragraph_ = paragraphs_++ == paragraph_index_;
      paragraph_depth_ = reader.depth();
      runs_ = 0;
    } else if (in_paragraph_ && event.is_end() && reader.depth() + 1 == paragraph_depth_) {
      append_missing_run(out);
      in_paragraph_ = false;
    } else if (in_paragraph_ && event.is_tag() && name == "endParaRPr" &&
               element_level(event, reader) == paragraph_depth_ + 1) {
      append_missing_run(out);
    } else if (in_paragraph_ && event.is_tag() && name == "r" && runs_++ == run_index_ && count_ == 0) {
      count_ = 1;
      if (event.is_empty()) {
        text::write_text_only_run(out, event, replacement_);
        return;
      }
      out += event.raw;
      text::write_replaced_run_body(reader, out, xml_, event, replacement_);
      return;
    }
    out += event.raw;
  }
  uint64_t count() const noexcept { return count_; }

 private:
  /// A plain run after the paragraph's last one, when the index names the
  /// place just after it.
  void append_missing_run(std::string& out) {
    if (count_ != 0 || runs_ != run_index_) return;
    text::append_text_run(out, replacement_);
    count_ = 1;
  }

  std::string_view xml_;
  uint64_t paragraph_index_;
  uint64_t run_index_;
  std::string_view replacement_;
  uint64_t paragraphs_ = 0;
  uint64_t runs_ = 0;
  uint64_t count_ = 0;
  bool in_paragraph_ = false;
  size_t paragraph_depth_ = 0;
};

/// Streams the slide and hands every event inside the addressed group child
/// (sp children only) to `write_in_child`; the rest is written back.
template <class WriteInChild>
text::SlideXmlEdit edit_group_sp_child(std::string_view slide_xml, uint64_t group_index, uint64_t child_index,
                                       WriteInChild write_in_child) {
  text::SlideXmlEdit result;
  result.xml.reserve(slide_xml.size());
  xml::Reader reader(slide_xml);
  GroupChildCursor cursor(group_index, child_index, is_sp_child);
  for (Event event = reader.next(); event.kind != EventKind::Eof; event = reader.next()) {
    if (cursor.step(event, reader) == GroupChildCursor::Place::InChild) {
      write_in_child(event, reader, result.xml);
    } else {
      result.xml += event.raw;
    }
  }
  return result;
}

}  // namespace

ShapeDeletion delete_shape_at_index_in_slide(std::string_view slide_xml, uint64_t shape_index) {
  xml::Reader reader(slide_xml);
  size_t tree_depth = 0;  // 0: the shape tree is not open
  bool tree_seen = false;
  uint64_t shapes = 0;
  std::vector<std::pair<size_t, size_t>> dropped;
  ElementContent content;
  for (Event event = reader.next(); event.kind != EventKind::Eof; event = reader.next()) {
    if (!tree_seen && event.is_start() && event.local_name() == "spTree") {
      tree_seen = true;
      tree_depth = reader.depth();
    } else if (tree_depth != 0 && event.is_end() && reader.depth() + 1 == tree_depth) {
      tree_depth = 0;
    } else if (tree_depth != 0 && event.is_tag() && element_level(event, reader) == tree_depth + 1 &&
               xml::is_shape_element_name(event.local_name()) && shapes++ == shape_index) {
      const size_t end = read_whole_element(reader, event, content, "unexpected EOF while deleting shape");
      dropped.emplace_back(event.offset, end);
    }
  }
  if (dropped.empty()) throw_invalid_input("shape index " + std::to_string(shape_index) + " was not found");
  return deletion_result(slide_xml, dropped, std::move(content));
}

ShapeDeletion delete_group_shape_child_in_slide(std::string_view slide_xml, uint64_t group_shape_id,
                                                uint64_t child_shape_id) {
  xml::Reader reader(slide_xml);
  std::vector<OpenGroup> groups;
  size_t target_depth = 0;  // 0: outside the target group
  bool group_found = false;
  std::vector<std::pair<size_t, size_t>> dropped;
  ElementContent content;
  for (Event event = reader.next(); event.kind != EventKind::Eof; event = reader.next()) {
    const std::string_view name = event.local_name();
    if (target_depth != 0 && event.is_tag() && element_level(event, reader) == target_depth + 1 &&
        xml::is_shape_element_name(name)) {
      ElementContent child;
      const size_t end = read_whole_element(reader, event, child, "unexpected EOF while reading group child shape");
      if (child.first_shape_id == child_shape_id) {
        dropped.emplace_back(event.offset, end);
        content.merge(std::move(child));
      }
      continue;
    }
    const bool unsettled = !groups.empty() && !groups.back().settled;
    if (unsettled && event.is_tag() && name == "cNvPr") {
      groups.back().settled = true;
      if (target_depth == 0 && xml::extract_shape_id_from_event(event) == group_shape_id) {
        target_depth = groups.back().depth;
        group_found = true;
      }
    } else if (unsettled && event.is_tag() && (name == "grpSpPr" || xml::is_shape_element_name(name))) {
      groups.back().settled = true;  // a group without an id of its own
    }
    if (event.is_start() && name == "grpSp") groups.push_back({reader.depth(), false});
    if (event.is_end() && !groups.empty() && reader.depth() + 1 == groups.back().depth) {
      if (groups.back().depth == target_depth) target_depth = 0;
      groups.pop_back();
    }
  }
  const std::string group = std::to_string(group_shape_id);
  if (!group_found) throw_invalid_input(xml::concat({"group shape id ", group, " was not found"}));
  if (dropped.empty()) {
    throw_invalid_input(
        xml::concat({"group child shape id ", std::to_string(child_shape_id), " was not found in group ", group}));
  }
  return deletion_result(slide_xml, dropped, std::move(content));
}

text::SlideXmlEdit set_shape_geometry_at_index_in_slide(std::string_view slide_xml, uint64_t shape_index,
                                                        const ShapeGeometry& geometry) {
  text::SlideXmlEdit result;
  result.xml.reserve(slide_xml.size());
  xml::Reader reader(slide_xml);
  uint64_t shapes = 0;
  uint64_t open_shapes = 0;
  for (Event event = reader.next(); event.kind != EventKind::Eof; event = reader.next()) {
    result.xml += event.raw;
    if (!xml::is_shape_element_name(event.local_name())) continue;
    if (event.is_end()) {
      --open_shapes;
    } else if (open_shapes == 0 && shapes++ == shape_index && event.is_start()) {
      result.count = write_shape_with_geometry(reader, result.xml, geometry);  // through its end tag
    } else if (event.is_start()) {
      ++open_shapes;
    }
  }
  return result;
}

text::SlideXmlEdit set_group_shape_child_geometry_in_slide(std::string_view slide_xml, uint64_t group_index,
                                                           uint64_t child_index, const ShapeGeometry& geometry) {
  text::SlideXmlEdit result;
  result.xml.reserve(slide_xml.size());
  xml::Reader reader(slide_xml);
  GroupChildCursor cursor(group_index, child_index, is_shape_child);
  for (Event event = reader.next(); event.kind != EventKind::Eof; event = reader.next()) {
    result.xml += event.raw;
    if (cursor.step(event, reader) == GroupChildCursor::Place::ChildStart) {
      // The child's events are written here, so the cursor sees its end next
      // as an event outside the group's children.
      result.count = write_shape_with_geometry(reader, result.xml, geometry);
      cursor.child_consumed();
    }
  }
  return result;
}

text::SlideXmlEdit set_group_shape_child_text_in_slide(std::string_view slide_xml, uint64_t group_index,
                                                       uint64_t child_index, std::string_view replacement) {
  uint64_t count = 0;
  text::SlideXmlEdit result =
      edit_group_sp_child(slide_xml, group_index, child_index, [&](const Event& event, xml::Reader& reader,
                                                                   std::string& out) {
        out += event.raw;
        if (event.is_start() && event.local_name() == "txBody") {
          count += text::rewrite_text_body_content(reader, out, replacement);
        }
      });
  result.count = count;
  return result;
}

text::SlideXmlEdit set_group_shape_child_paragraph_text_in_slide(std::string_view slide_xml, uint64_t group_index,
                                                                 uint64_t child_index, uint64_t paragraph_index,
                                                                 std::string_view replacement) {
  ParagraphTextWrite paragraph(slide_xml, paragraph_index, replacement);
  text::SlideXmlEdit result =
      edit_group_sp_child(slide_xml, group_index, child_index,
                          [&](const Event& event, xml::Reader& reader, std::string& out) {
                            paragraph.write(event, reader, out);
                          });
  result.count = paragraph.count();
  return result;
}

text::SlideXmlEdit set_group_shape_child_run_text_in_slide(std::string_view slide_xml, uint64_t group_index,
                                                           uint64_t child_index, uint64_t paragraph_index,
                                                           uint64_t run_index, std::string_view replacement) {
  RunTextWrite run(slide_xml, paragraph_index, run_index, replacement);
  text::SlideXmlEdit result = edit_group_sp_child(
      slide_xml, group_index, child_index,
      [&](const Event& event, xml::Reader& reader, std::string& out) { run.write(event, reader, out); });
  result.count = run.count();
  return result;
}

}  // namespace velmora::batch
