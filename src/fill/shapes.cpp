// shapes.cpp - the shapes a fill names: a table's rows written from data after its pattern row, a
// picture pointed at a new image and fitted or cropped into its frame.
#include <cmath>
#include <optional>
#include <unordered_map>

#include "error.h"
#include "fill/steps.h"
#include "shapes/lookup.h"
#include "text/runs.h"
#include "xml/attributes.h"
#include "xml/concat.h"
#include "xml/escape.h"
#include "xml/reader.h"

namespace velmora::fill {

// Embedded elements are skipped, and the name must match exactly; with exactly one match, found
// points at it.
const shapes::ShapeElement& uniquely_named(const std::vector<shapes::ShapeElement>& elements, std::string_view name,
                                           std::string_view where) {
  const shapes::ShapeElement* found = nullptr;
  size_t count = 0;
  for (const shapes::ShapeElement& element : elements) {
    if (element.embedded || element.name != name) continue;
    ++count;
    found = &element;
  }
  if (count == 0) throw_invalid_input(xml::concat({"no shape named \"", name, "\" on ", where}));
  if (count > 1) {
    throw_invalid_input(xml::concat({"the shape name \"", name, "\" names ", std::to_string(count), " shapes on ",
                                     where, "; give each a name of its own"}));
  }
  return *found;
}

namespace {

// A half-open byte range [begin, end) into some text, usually the text the reader was built on;
// of() slices that text.
struct Range {
  size_t begin = 0;
  size_t end = 0;
  std::string_view of(std::string_view text) const { return text.substr(begin, end - begin); }
};

// The range of the element whose start (or empty) tag `event` is, the reader just past that tag.
Range element_range(xml::Reader& reader, const xml::Event& event) {
  // For an empty tag the range is the tag alone; for a start tag the reader skips to the matching
  // end tag, and its position just past that tag becomes the end.
  Range range{event.offset, event.offset + event.raw.size()};
  if (event.is_start()) {
    xml::skip_current_element(reader);
    range.end = reader.position();
  }
  return range;
}

// The one shape of the slide named `name` (groups' members included), of kind `kind`.
const shapes::ShapeElement& named_shape(const std::vector<shapes::ShapeElement>& elements, std::string_view name,
                                        std::string_view kind, std::string_view what, std::string_view where) {
  const shapes::ShapeElement& found = uniquely_named(elements, name, where);
  // A graphicFrame passes only if it holds at least one table, so a chart or other frame with the
  // same kind is refused.
  if (found.kind != kind || (kind == "graphicFrame" && found.tables == 0)) {
    throw_invalid_input(xml::concat({"shape \"", name, "\" on ", where, " is not ", what}));
  }
  return found;
}

// "a:tc" gives "a:" and an unprefixed name gives an empty prefix; the colon is kept so the result
// can be put straight before a local name.
std::string_view prefix_of(std::string_view qualified) {
  const size_t colon = qualified.find(':');
  return colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon + 1);
}

// A cell of the pattern row as the cells written after it: the text goes
// between `head` and `tail` as the only paragraph, formatted as the cell's
// first paragraph and first run were; `empty` is the cell without text.
struct CellPattern {
  std::string head;
  std::string tail;
  std::string empty;
  std::string run;
  std::string text_name;
  std::string run_properties;
};

// Reads one cell: its first non-empty txBody that is a direct child, that body's first paragraph,
// and in it pPr, endParaRPr and the rPr of the first run, then builds the texts that wrap new cell
// content.
CellPattern cell_pattern(std::string_view tc) {
  xml::Reader reader(tc);
  xml::Event start = reader.next();
  while (start.kind != xml::EventKind::Eof && !start.is_tag()) start = reader.next();
  const std::string prefix(prefix_of(start.name()));
  const std::string run = prefix + "r";
  const std::string text_name = prefix + "t";
  std::string paragraph_properties;
  std::string run_properties;
  std::string end_properties;
  std::optional<Range> body;
  std::optional<size_t> first_paragraph;  // offset of the text body's first paragraph
  size_t body_depth = 0;
  size_t paragraph_depth = 0;
  if (start.is_start()) {
    for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
      const size_t depth = reader.depth();
      // An end event that leaves the body's depth is the body's end tag; its offset marks where
      // the body's content stops.
      if (event.is_end() && body_depth != 0 && depth < body_depth) {
        body->end = event.offset;  // the body's end tag
        body_depth = 0;
        paragraph_depth = 0;
        continue;
      }
      if (event.is_end() && paragraph_depth != 0 && depth < paragraph_depth) paragraph_depth = 0;
      if (!event.is_tag()) continue;
      const std::string_view name = event.local_name();
      // The reader's depth counts an open start tag, so a start tag's parent sits one level up,
      // while an empty tag's depth is already its parent's; level 1 is a direct child of the cell.
      const size_t level = depth - (event.is_start() ? 1 : 0);  // the depth of its parent
      if (body_depth == 0 && level == 1 && name == "txBody" && !body) {
        if (event.is_empty()) continue;
        body = Range{event.offset, 0};
        body_depth = depth;
      } else if (body_depth != 0 && level == body_depth && name == "p") {
        if (!first_paragraph) {
          first_paragraph = event.offset;
          paragraph_depth = event.is_start() ? depth : 0;
        } else if (event.is_start()) {
          xml::skip_current_element(reader);
        }
      } else if (paragraph_depth != 0 && level == paragraph_depth) {
        const Range range = element_range(reader, event);
        if (name == "pPr") paragraph_properties = range.of(tc);
        if (name == "endParaRPr") end_properties = range.of(tc);
        if (name == "r" && run_properties.empty() && event.is_start()) {
          xml::Reader inner(range.of(tc));
          inner.next();
          for (xml::Event child = inner.next(); child.kind != xml::EventKind::Eof; child = inner.next()) {
            // The inner reader starts at the run's start tag, so depth 1 inside it is the run's
            // content and rPr must be a direct child.
            if (child.is_tag() && inner.depth() == 1 + (child.is_start() ? 1 : 0) && child.local_name() == "rPr") {
              const Range props = element_range(inner, child);
              // props counts in the run's text, not the cell's, hence the slice of a slice.
              run_properties = props.of(range.of(tc));
              break;
            }
          }
        }
      }
    }
  }
  CellPattern pattern;
  pattern.run = run;
  pattern.text_name = text_name;
  pattern.run_properties = run_properties;
  const std::string paragraph_open = xml::concat({"<", prefix, "p>", paragraph_properties});
  const std::string paragraph_close = xml::concat({end_properties, "</", prefix, "p>"});
  const std::string new_body_open = xml::concat({"<", prefix, "txBody><", prefix, "bodyPr/><", prefix, "lstStyle/>"});
  const std::string new_body_close = xml::concat({"</", prefix, "txBody>"});
  std::string before;
  std::string after;
  const size_t past_start = start.offset + start.raw.size();
  // With paragraphs present, everything from the first paragraph to the body's end tag is dropped,
  // so the new text stands as the only paragraph.
  if (body && first_paragraph) {
    before = tc.substr(0, *first_paragraph);
    after = tc.substr(body->end);
  } else if (start.is_empty()) {
    before = xml::concat({xml::as_start_tag(start.raw), new_body_open});
    after = xml::concat({new_body_close, "</", start.name(), ">"});
  } else if (body) {  // a body without paragraphs: the paragraph goes before its end tag
    before = tc.substr(0, body->end);
    after = tc.substr(body->end);
  } else {
    // A cell without a body gets a new one right after its start tag.
    before = xml::concat({tc.substr(0, past_start), new_body_open});
    after = xml::concat({new_body_close, tc.substr(past_start)});
  }
  // With prefix "a:", head ends in "<a:p>" plus the kept pPr, then "<a:r>" plus the kept rPr, then
  // "<a:t>", and tail closes them in reverse before the text after the paragraph.
  pattern.head = xml::concat({before, paragraph_open, "<", run, ">", run_properties, "<", text_name, ">"});
  pattern.tail = xml::concat({"</", text_name, "></", run, ">", paragraph_close, after});
  pattern.empty = xml::concat({before, paragraph_open, paragraph_close, after});
  return pattern;
}

// Empty text writes the paragraph with no run, keeping only its paragraph and end properties;
// other text goes through text::append_run_text with the pattern's run and text names and run
// properties.
void append_cell(std::string& out, const CellPattern& pattern, std::string_view text) {
  if (text.empty()) {
    out += pattern.empty;
    return;
  }
  out += pattern.head;
  const text::RunSplit split{pattern.run, pattern.text_name, pattern.run_properties};
  text::append_run_text(out, text, &split);
  out += pattern.tail;
}

// What fill_table reads of a table frame before writing rows: the same for every copy of a template
// slide, so read once per distinct frame text.
struct TableLayout {
  // Every tr that is a direct child of the first tbl; the last one is the pattern row and the
  // first is kept as the header.
  std::vector<Range> template_rows;  // in the frame's text
  // Each row's h attribute, 0 when it is missing.
  std::vector<uint64_t> heights;
  uint64_t columns = 0;
  std::vector<Range> cells;  // in the pattern row's text
  std::vector<CellPattern> patterns;
};

// gridCol is counted at any depth inside the table, and the scan stops at the table's end tag; a
// table with no rows is refused before any cell is read.
TableLayout table_layout(std::string_view frame_xml, std::string_view shape, std::string_view where) {
  TableLayout layout;
  xml::Reader reader(frame_xml);
  size_t table_depth = 0;
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    if (table_depth == 0) {
      if (event.is_start() && event.local_name() == "tbl") table_depth = reader.depth();
      continue;
    }
    if (event.is_end() && reader.depth() < table_depth) break;
    if (!event.is_tag()) continue;
    if (event.local_name() == "gridCol") ++layout.columns;
    if (event.local_name() == "tr" && reader.depth() == table_depth + (event.is_start() ? 1 : 0)) {
      layout.heights.push_back(xml::extract_u64_attr(event, "h").value_or(0));
      layout.template_rows.push_back(element_range(reader, event));
    }
  }
  if (layout.template_rows.empty()) throw_invalid_input(xml::concat({"table \"", shape, "\" on ", where, " has no rows"}));
  const std::string_view pattern = layout.template_rows.back().of(frame_xml);
  xml::Reader cells_reader(pattern);
  cells_reader.next();
  for (xml::Event event = cells_reader.next(); event.kind != xml::EventKind::Eof; event = cells_reader.next()) {
    // Only tc elements that are direct children of the pattern row count as cells, each kept with
    // its range in the row's text.
    if (event.is_tag() && cells_reader.depth() == 1 + (event.is_start() ? 1 : 0) && event.local_name() == "tc") {
      layout.cells.push_back(element_range(cells_reader, event));
    }
  }
  for (const Range& cell : layout.cells) layout.patterns.push_back(cell_pattern(cell.of(pattern)));
  return layout;
}

}  // namespace

struct TableLayouts::Layouts {
  // Keyed by the frame's whole text, so only frames identical byte for byte share a layout.
  std::unordered_map<std::string, TableLayout> by_frame;
};

TableLayouts::TableLayouts() : layouts_(std::make_unique<Layouts>()) {}
TableLayouts::~TableLayouts() = default;

ShapeEdit fill_table(std::string_view slide, const std::vector<shapes::ShapeElement>& elements, std::string_view shape,
                     const std::vector<std::vector<std::string>>& rows, std::string_view where,
                     TableLayouts* layouts) {
  const shapes::ShapeElement& found = named_shape(elements, shape, "graphicFrame", "a table", where);
  // Offsets below count in the frame's own text.
  const std::string_view frame_xml = slide.substr(found.begin, found.end - found.begin);
  // A report fills the same few template tables again and again: their layouts are kept, a bounded number.
  constexpr size_t kKeptLayouts = 64;
  // Holds the layout when no cache is given or the cache is full; beyond 64 frames each call reads
  // its table again.
  std::optional<TableLayout> own;
  const TableLayout* layout = nullptr;
  if (layouts != nullptr) {
    auto& kept = layouts->layouts_->by_frame;
    if (const auto hit = kept.find(std::string(frame_xml)); hit != kept.end()) {
      layout = &hit->second;
    } else if (kept.size() < kKeptLayouts) {
      // An unordered_map keeps references to its elements valid across inserts, so the pointer
      // stays good while the cache lives.
      layout = &kept.emplace(std::string(frame_xml), table_layout(frame_xml, shape, where)).first->second;
    }
  }
  if (layout == nullptr) layout = &own.emplace(table_layout(frame_xml, shape, where));
  const std::vector<Range>& template_rows = layout->template_rows;
  const std::vector<uint64_t>& heights = layout->heights;
  const std::vector<Range>& cells = layout->cells;
  const std::vector<CellPattern>& patterns = layout->patterns;
  const std::string_view pattern = template_rows.back().of(frame_xml);
  // A data row may be as wide as the grid or the pattern row, whichever is larger; shorter rows
  // get empty cells for the pattern cells they lack.
  const uint64_t width = std::max<uint64_t>(layout->columns, cells.size());
  std::string written;
  written.reserve(pattern.size() * rows.size() + 64 * rows.size());
  for (size_t k = 0; k < rows.size(); ++k) {
    if (rows[k].size() > width) {
      throw_invalid_input(xml::concat({"table \"", shape, "\" on ", where, ": row ", std::to_string(k), " has ",
                                       std::to_string(rows[k].size()), " cells, the table has ",
                                       std::to_string(width), " columns"}));
    }
    size_t at = 0;
    for (size_t c = 0; c < cells.size(); ++c) {
      // The pattern row's text between cells is copied unchanged, so row properties and anything
      // outside the cells are repeated in each new row.
      written.append(pattern.substr(at, cells[c].begin - at));
      append_cell(written, patterns[c], c < rows[k].size() ? std::string_view(rows[k][c]) : "");
      at = cells[c].end;
    }
    written.append(pattern.substr(at));
  }
  // Header height plus the pattern row's height per data row: with 370840 for both and 3 rows,
  // 370840 + 3 × 370840 = 1483360.
  const uint64_t height = heights.front() + heights.back() * rows.size();
  // The first row is kept, every template row after it is replaced by the written rows, and the
  // rest of the frame follows; with a single template row it serves as both header and pattern.
  std::string out = xml::concat({frame_xml.substr(0, template_rows.front().end), written,
                                 frame_xml.substr(template_rows.back().end)});
  // The frame's height follows its rows, as PowerPoint lays it out.
  const std::string_view head = std::string_view(out).substr(0, template_rows.front().begin);
  // Only the text before the first row is searched, so the ext found belongs to the frame's
  // transform and not to anything inside the table.
  const size_t transform = head.find("xfrm");
  const size_t extent = transform == std::string_view::npos ? transform : head.find("ext ", transform);
  // When every row height is missing or 0, the frame keeps its old cy.
  if (extent != std::string_view::npos && height > 0) {
    const size_t tag_start = head.rfind('<', extent);
    const std::optional<size_t> tag_end = xml::tag_end(out, tag_start);
    if (tag_end) {
      const std::string_view tag = std::string_view(out).substr(tag_start, *tag_end - tag_start);
      xml::Reader tag_reader(tag);
      const xml::Event event = tag_reader.next();
      for (const xml::Attribute& attribute : event.attributes()) {
        if (attribute.key != "cy") continue;
        // The attribute value points into out, so its distance from the tag's start gives its
        // offset in out for the in-place replace.
        const size_t value_at = tag_start + static_cast<size_t>(attribute.value.data() - tag.data());
        out.replace(value_at, attribute.value.size(), std::to_string(height));
        break;
      }
    }
  }
  // The edit replaces the frame's bytes in the slide, from found.begin to found.end.
  return {found.begin, found.end, std::move(out)};
}

ShapeEdit fill_picture(std::string_view slide_xml, const std::vector<shapes::ShapeElement>& elements,
                       std::string_view shape, const PictureImage& image, std::string_view where) {
  const shapes::ShapeElement& picture = named_shape(elements, shape, "pic", "a picture", where);
  const std::string_view text = slide_xml.substr(picture.begin, picture.end - picture.begin);
  xml::Reader reader(text);
  std::optional<Range> blip;
  std::optional<Range> embed;  // the r:embed value
  std::optional<Range> source_rect;
  uint64_t cx = 0;
  uint64_t cy = 0;
  bool in_fill = false;
  bool in_shape_properties = false;
  // The first blip inside blipFill and the first nonzero ext inside spPr are used; a srcRect in
  // blipFill is noted so it can be removed.
  for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
    const std::string_view name = event.local_name();
    if (event.is_end()) {
      if (name == "blipFill") in_fill = false;
      if (name == "spPr") in_shape_properties = false;
      continue;
    }
    if (!event.is_tag()) continue;
    if (name == "blipFill" && event.is_start()) {
      in_fill = true;
    } else if (name == "spPr" && event.is_start()) {
      in_shape_properties = true;
    } else if (in_fill && name == "blip" && !blip) {
      for (const xml::Attribute& attribute : event.attributes()) {
        if (xml::local_name(attribute.key) == "embed") {
          // The value's offset inside the picture's text, taken from where its view points, so it
          // can be replaced without rewriting the tag.
          const size_t at = static_cast<size_t>(attribute.value.data() - text.data());
          embed = Range{at, at + attribute.value.size()};
        }
      }
      blip = element_range(reader, event);
    } else if (in_fill && name == "srcRect") {
      source_rect = element_range(reader, event);
    } else if (in_shape_properties && name == "ext" && cx == 0) {
      cx = xml::extract_u64_attr(event, "cx").value_or(0);
      cy = xml::extract_u64_attr(event, "cy").value_or(0);
    }
  }
  if (!blip || !embed) throw_invalid_input(xml::concat({"picture \"", shape, "\" on ", where, " shows no image"}));
  // The source rectangle, in thousandths of a percent of the image: negative
  // margins letterbox the image inside the frame, positive ones crop it.
  std::string rect;
  // When any size is 0, no rectangle is written, though a srcRect after the blip is still removed
  // below.
  if (image.width > 0 && image.height > 0 && cx > 0 && cy > 0) {
    const double image_ratio = static_cast<double>(image.width) / static_cast<double>(image.height);
    const double frame_ratio = static_cast<double>(cx) / static_cast<double>(cy);
    const bool wider = image_ratio > frame_ratio;
    double margin = 0;
    // For a 1600x900 image in a 4:3 frame, the image is wider: cropping gives (1 - 0.75) / 2 =
    // 12500 on left and right, while fitting gives -(1.333 - 1) / 2 = -16667 on top and bottom.
    if (image.crop) {
      margin = wider ? (1 - frame_ratio / image_ratio) / 2 : (1 - image_ratio / frame_ratio) / 2;
    } else {
      margin = wider ? -(image_ratio / frame_ratio - 1) / 2 : -(frame_ratio / image_ratio - 1) / 2;
    }
    const long long value = std::llround(margin * 100000);
    // A margin that letterboxes across the width is a crop of the height, and the other way round.
    const bool sides = image.crop == wider;
    if (value != 0) {
      const std::string number = std::to_string(value);
      // The new srcRect takes the prefix of the blip's tag, so it stands in the same namespace.
      const std::string prefix(prefix_of(xml::Reader(blip->of(text)).next().name()));
      rect = sides ? xml::concat({"<", prefix, "srcRect l=\"", number, "\" r=\"", number, "\"/>"})
                   : xml::concat({"<", prefix, "srcRect t=\"", number, "\" b=\"", number, "\"/>"});
    }
  }
  // The picture is rebuilt as: text up to the embed value, the new relationship id, the rest
  // through the blip's end, then the new rectangle.
  std::string out(text.substr(0, embed->begin));
  out += xml::xml_attr(image.relationship_id);
  out.append(text.substr(embed->end, blip->end - embed->end));
  out += rect;
  // Only a srcRect after the blip is dropped; one before it, or none, leaves the rest copied
  // whole.
  if (source_rect && source_rect->begin >= blip->end) {
    out.append(text.substr(blip->end, source_rect->begin - blip->end));
    out.append(text.substr(source_rect->end));
  } else {
    out.append(text.substr(blip->end));
  }
  return {picture.begin, picture.end, std::move(out)};
}

std::pair<uint64_t, uint64_t> image_pixel_size(std::string_view bytes) {
  const auto byte = [&](size_t at) -> uint64_t { return static_cast<unsigned char>(bytes[at]); };
  const auto big16 = [&](size_t at) { return byte(at) << 8 | byte(at + 1); };
  const auto big32 = [&](size_t at) { return big16(at) << 16 | big16(at + 2); };
  const auto little16 = [&](size_t at) { return byte(at) | byte(at + 1) << 8; };
  // PNG: big-endian 32-bit width and height at bytes 16 and 20; GIF: little-endian 16-bit width
  // and height at bytes 6 and 8.
  if (bytes.size() >= 24 && bytes.starts_with("\x89PNG")) return {big32(16), big32(20)};
  if (bytes.size() >= 10 && bytes.starts_with("GIF8")) return {little16(6), little16(8)};
  if (bytes.size() >= 26 && bytes.starts_with("BM")) {
    // The BMP height is signed and is negative for images stored top to bottom, so its magnitude
    // is returned.
    const auto height = static_cast<int32_t>(little16(22) | little16(24) << 16);
    return {little16(18) | little16(20) << 16, static_cast<uint64_t>(height < 0 ? -static_cast<int64_t>(height) : height)};
  }
  if (bytes.size() >= 4 && byte(0) == 0xFF && byte(1) == 0xD8) {
    size_t at = 2;
    // Each JPEG segment is 0xFF, a marker byte and a big-endian length that counts itself; the
    // bound keeps the size fields at offsets 5 to 8 readable.
    while (at + 9 < bytes.size()) {
      // A byte other than 0xFF where a marker should start ends the walk with {0, 0}.
      if (byte(at) != 0xFF) return {0, 0};
      const uint64_t marker = byte(at + 1);
      if (marker == 0xFF) {
        ++at;
        continue;
      }
      // The start-of-frame markers store height before width, hence the swapped offsets in the
      // result.
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        return {big16(at + 7), big16(at + 5)};
      }
      at += 2 + big16(at + 2);
    }
  }
  return {0, 0};
}

}  // namespace velmora::fill
