// fill.cpp - the fill's one pass: the plan read from the data, the template's slides chosen, deleted
// and copied in memory, every slide edited, the slide order set, the package written once.
#include "fill/fill.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "charts/chart_data.h"
#include "error.h"
#include "fill/part_stream.h"
#include "fill/steps.h"
#include "media/media_parts.h"
#include "media/pictures.h"
#include "package/content_types.h"
#include "package/package.h"
#include "package/relationships.h"
#include "package/sha256.h"
#include "package/slide_list.h"
#include "shapes/lookup.h"
#include "slides/add_slide.h"
#include "slides/deep_duplicate.h"
#include "slides/delete.h"
#include "slides/duplicate.h"
#include "slides/reorder.h"
#include "text/xml_chars.h"
#include "xml/attributes.h"
#include "xml/concat.h"
#include "xml/escape.h"
#include "xml/reader.h"
#include "zip/reader.h"
#include "zip/sink.h"
#include "zip/writer.h"

namespace velmora::fill {

namespace {

using Json = nlohmann::json;

// The relationship type of each link this fill adds from a slide to a picture part.
constexpr std::string_view kImageType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

// One picture the data asks for: `path` is already joined to the base directory, and `crop` is set
// only by mode "crop" (the default is fit).
struct PictureRequest {
  std::string path;
  bool crop = false;
};

using Rows = std::vector<std::vector<std::string>>;

// One slide entry of the data. `index` is set when the template was given as a number, `name`
// otherwise. `values` holds the shared values overlaid with the entry's own.
struct Entry {
  std::optional<uint64_t> index;
  std::string name;
  TokenValues values;
  std::vector<text::TextPair> text_pairs;  // the text values as ("{{name}}", text)
  // Each table shape's name with its rows, in the data's order; pictures and charts below are kept
  // the same way.
  std::vector<std::pair<std::string, Rows>> tables;
  std::vector<std::pair<std::string, PictureRequest>> pictures;
  std::vector<std::pair<std::string, charts::ChartData>> charts;
};

// Compact JSON text for error messages; invalid UTF-8 is replaced, so building a message never
// throws itself.
std::string shown(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A missing or null member yields a shared empty object; it is static so the returned reference
// outlives the call.
const Json& member_object(const Json& owner, std::string_view key, std::string_view where) {
  static const Json kEmpty = Json::object();
  const auto found = owner.find(key);
  if (found == owner.end() || found->is_null()) return kEmpty;
  if (!found->is_object()) throw_invalid_input(xml::concat({where, ".", key, " must be an object"}));
  return *found;
}

std::string text_of(const Json& value, std::string_view where) {
  if (!value.is_string()) throw_invalid_input(xml::concat({where, " must be a string, not ", shown(value)}));
  std::string text = value.get<std::string>();
  text::check_writable_text(text, where);
  return text;
}

// Each value becomes a one-item token, and each array becomes a list token. insert_or_assign lets
// later values win, so a shared "title": "A" overlaid by a slide's "title": "B" gives "B".
void read_values(const Json& object, std::string_view where, TokenValues& into) {
  for (const auto& [name, value] : object.items()) {
    const std::string at = xml::concat({where, ".values.", name});
    if (name.empty() || name.find_first_of("{}") != std::string::npos) {
      throw_invalid_input(xml::concat({"a token name must be non-empty and hold no braces: ", shown(Json(name))}));
    }
    text::check_writable_text(name, xml::concat({"the token name ", shown(Json(name))}), false);
    TokenValue token;
    if (value.is_array()) {
      token.list = true;
      for (const Json& item : value) token.items.push_back(text_of(item, at));
    } else {
      token.items.push_back(text_of(value, at));
    }
    into.insert_or_assign(name, std::move(token));
  }
}

std::vector<Entry> read_plan(const Json& data, const std::string& base) {
  // Only "values" and "slides" are accepted at the top level; any other key fails before anything
  // is read.
  if (!data.is_object()) throw_invalid_input("fill data must be an object with \"slides\"");
  for (const auto& [key, value] : data.items()) {
    if (key != "values" && key != "slides") throw_invalid_input(xml::concat({"unknown fill data member: ", key}));
  }
  TokenValues common;
  read_values(member_object(data, "values", "data"), "data", common);
  const auto slides = data.find("slides");
  // A missing, non-array or empty "slides" member is refused, so every fill has at least one
  // entry.
  if (slides == data.end() || !slides->is_array() || slides->empty()) {
    throw_invalid_input("fill data needs \"slides\": a non-empty list of slide entries");
  }
  std::vector<Entry> entries;
  for (size_t k = 0; k < slides->size(); ++k) {
    const Json& item = (*slides)[k];
    const std::string where = xml::concat({"slides[", std::to_string(k), "]"});
    if (!item.is_object()) throw_invalid_input(xml::concat({where, " must be an object"}));
    for (const auto& [key, value] : item.items()) {
      if (key != "template" && key != "values" && key != "tables" && key != "pictures" && key != "charts") {
        throw_invalid_input(xml::concat({"unknown member of ", where, ": ", key}));
      }
    }
    Entry entry;
    const auto choice = item.find("template");
    if (choice == item.end()) throw_invalid_input(xml::concat({where, " has no \"template\""}));
    // A non-negative integer picks a slide by index and a string picks it by name. Anything else,
    // -1 included, is refused.
    if (choice->is_number_unsigned() || (choice->is_number_integer() && choice->get<int64_t>() >= 0)) {
      entry.index = choice->get<uint64_t>();
    } else if (choice->is_string()) {
      entry.name = choice->get<std::string>();
    } else {
      throw_invalid_input(xml::concat({where, ".template must be a slide index (int >= 0) or a slide name, not ",
                                       shown(*choice)}));
    }
    // The entry starts from the shared values; its own values, read next, replace any with the
    // same name.
    entry.values = common;
    read_values(member_object(item, "values", where), where, entry.values);
    // Only single-value tokens become plain text replacements, keyed "{{name}}" with their one
    // item; list tokens are left to fill_tokens.
    for (const auto& [name, value] : entry.values) {
      if (!value.list) entry.text_pairs.push_back({xml::concat({"{{", name, "}}"}), value.items.front()});
    }
    for (const auto& [shape, rows] : member_object(item, "tables", where).items()) {
      const std::string at = xml::concat({where, ".tables.", shape});
      if (!rows.is_array()) throw_invalid_input(xml::concat({at, " must be a list of rows"}));
      Rows table;
      // Every row must be an array and every cell a writable string. Rows may differ in length
      // here.
      for (const Json& row : rows) {
        if (!row.is_array()) throw_invalid_input(xml::concat({at, ": a row must be a list of cell texts"}));
        std::vector<std::string> cells;
        for (const Json& cell : row) cells.push_back(text_of(cell, at));
        table.push_back(std::move(cells));
      }
      entry.tables.emplace_back(shape, std::move(table));
    }
    for (const auto& [shape, picture] : member_object(item, "pictures", where).items()) {
      const std::string at = xml::concat({where, ".pictures.", shape});
      PictureRequest request;
      // A picture is either a bare path string or an object whose "path" is required and whose
      // "mode" is optional.
      const Json* path = &picture;
      if (picture.is_object()) {
        path = picture.contains("path") ? &picture["path"] : nullptr;
        if (const auto mode = picture.find("mode"); mode != picture.end()) {
          if (*mode != "fit" && *mode != "crop") throw_invalid_input(xml::concat({at, ".mode must be \"fit\" or \"crop\""}));
          request.crop = *mode == "crop";
        }
      }
      if (path == nullptr || !path->is_string() || path->get<std::string>().empty()) {
        throw_invalid_input(xml::concat({at, " must be an image path or {\"path\": ..., \"mode\": \"fit\" | \"crop\"}"}));
      }
      request.path = path->get<std::string>();
      // Relative paths are joined to the base; a path starting with '/' or an empty base leaves it
      // unchanged. For example, base "data" and "logo.png" give "data/logo.png".
      if (!request.path.starts_with('/') && !base.empty()) request.path = xml::concat({base, "/", request.path});
      entry.pictures.emplace_back(shape, std::move(request));
    }
    for (const auto& [shape, chart] : member_object(item, "charts", where).items()) {
      try {
        entry.charts.emplace_back(shape, charts::chart_data_from_json(chart));
      } catch (const VelmoraError& error) {
        // Only invalid-input errors are re-worded with the entry and shape they concern; other
        // kinds pass through unchanged.
        if (error.kind() != ErrorKind::InvalidInput) throw;
        throw_invalid_input(xml::concat({where, ".charts.", shape, ": ", error.detail()}));
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The text of the slide's title placeholder (its paragraphs joined by line
// feeds); absent when it has none.
std::optional<std::string> title_text(std::string_view slide_xml) {
  // The first shape that is not embedded and carries a title or ctrTitle placeholder decides;
  // group contents are skipped.
  for (const shapes::ShapeElement& element : shapes::slide_shape_elements(slide_xml)) {
    if (element.kind != "sp" || element.embedded) continue;
    const std::string_view shape = slide_xml.substr(element.begin, element.end - element.begin);
    xml::Reader reader(shape);
    bool title = false;
    bool in_text = false;
    bool first_paragraph = true;
    std::string text;
    for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
      const std::string_view name = event.local_name();
      if (event.is_tag() && name == "ph") {
        const std::string type = xml::drawingml_attribute(event, "type").value_or("");
        // A placeholder of another type ends the reading of this shape, which then counts as no
        // title.
        if (type != "title" && type != "ctrTitle") break;
        title = true;
      } else if (event.is_tag() && name == "p") {
        // Paragraphs are joined by line feeds, so paragraphs "Q1" and "Results" give
        // "Q1\nResults".
        if (!first_paragraph) text += '\n';
        first_paragraph = false;
      } else if (event.is_tag() && name == "t") {
        in_text = event.is_start();
      } else if (event.is_end() && name == "t") {
        in_text = false;
      } else if (in_text && event.kind == xml::EventKind::Text) {
        // Text and character references inside a:t are decoded; text that fails to decode adds
        // nothing.
        text += xml::xml_text_content(event).value_or("");
      } else if (in_text && event.kind == xml::EventKind::Reference) {
        text += xml::xml_reference_content(event).value_or("");
      }
    }
    if (title) return text;
  }
  return std::nullopt;
}

// The values of the tags named "name" in the slide's tags parts.
std::vector<std::string> name_tags(const zip::Archive& package, const std::string& slide) {
  std::vector<std::string> names;
  // Tags are read from the input archive, not the store, so they describe the template slides as
  // given.
  const std::optional<std::string> rels = package::read_archive_text(package, package::relationship_part_name(slide));
  if (!rels) return names;
  for (const package::RelationshipSummary& link : package::parse_relationships(*rels)) {
    if (!link.relationship_type.ends_with("/tags") || slides::is_external(link)) continue;
    const std::optional<std::string> tags = package::read_archive_text(package, package::resolve_target(slide, link.target));
    if (!tags) continue;
    xml::Reader reader(*tags);
    for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
      if (!event.is_tag() || event.local_name() != "tag") continue;
      // Only tag elements whose unescaped name is exactly "name" count; their unescaped value is
      // kept, or empty when it fails to decode.
      const std::optional<std::string> key = xml::unescape(xml::drawingml_attribute(event, "name").value_or(""));
      if (key && *key == "name") {
        names.push_back(xml::unescape(xml::drawingml_attribute(event, "val").value_or("")).value_or(""));
      }
    }
  }
  return names;
}

// The template slide each entry names.
std::vector<std::string> resolve_templates(const zip::Archive& package, const std::vector<std::string>& slides,
                                           const std::vector<Entry>& entries) {
  // Names are read only when some entry chooses its template by name, and then once for all
  // slides.
  std::optional<std::vector<std::vector<std::string>>> names;  // per slide, read on the first name asked
  std::vector<std::string> chosen;
  for (size_t k = 0; k < entries.size(); ++k) {
    const Entry& entry = entries[k];
    if (entry.index) {
      // Indexes count from 0 and must fall inside the template's slide list.
      if (*entry.index >= slides.size()) {
        throw_invalid_input(xml::concat({"slides[", std::to_string(k), "]: the template has no slide ",
                                         std::to_string(*entry.index), " (it has ", std::to_string(slides.size()),
                                         " slides, counted from 0)"}));
      }
      chosen.push_back(slides[*entry.index]);
      continue;
    }
    if (!names) {
      names.emplace();
      for (const std::string& slide : slides) {
        std::vector<std::string> own = name_tags(package, slide);
        const std::string xml = package::read_required_text(package, slide);
        // The title is added after the tags, so a slide can be found by either.
        if (std::optional<std::string> title = about_part(slide, [&] { return title_text(xml); })) {
          own.push_back(std::move(*title));
        }
        names->push_back(std::move(own));
      }
    }
    std::vector<size_t> matches;
    for (size_t s = 0; s < slides.size(); ++s) {
      // A slide matches when any of its names equals the entry's name exactly.
      if (std::ranges::find((*names)[s], entry.name) != (*names)[s].end()) matches.push_back(s);
    }
    if (matches.empty()) {
      throw_invalid_input(xml::concat({"slides[", std::to_string(k), "]: no template slide is named \"", entry.name,
                                       "\" (by its title or a tag \"name\")"}));
    }
    // An ambiguous name fails and lists every matching index, for example "0, 3", rather than
    // picking one.
    if (matches.size() > 1) {
      std::string list;
      for (const size_t s : matches) list += xml::concat({list.empty() ? "" : ", ", std::to_string(s)});
      throw_invalid_input(xml::concat({"slides[", std::to_string(k), "]: the template slide name \"", entry.name,
                                       "\" names several slides (", list, "); name them apart with a tag \"name\""}));
    }
    chosen.push_back(slides[matches.front()]);
  }
  return chosen;
}

// The parts of the package being made: the input's, those changed, those added. The input's parts the
// fill may change (`changeable`) are written last; the others are written first, so changing one of them
// is a fault of the fill. Added parts are handed over to be written as soon as their slide is done, and
// are gone from the store from then on.
class Store {
 public:
  // The store keeps references only: the archive and the changeable set must outlive it.
  Store(const zip::Archive& package, const std::set<std::string, std::less<>>& changeable)
      : package_(package), changeable_(changeable) {}

  // Lookups go from added parts to changed parts to the input archive, so the newest content wins.
  std::string text(const std::string& name) const {
    if (const auto added = added_index_.find(name); added != added_index_.end()) return added_[added->second].second;
    if (const auto changed = changed_.find(name); changed != changed_.end()) return changed->second;
    check_not_written(name);
    return package::read_required_text(package_, name);
  }
  std::optional<std::string> optional_text(const std::string& name) const {
    if (added_index_.contains(name) || changed_.contains(name)) return text(name);
    check_not_written(name);
    return package::read_archive_text(package_, name);
  }
  /// A part's bytes as the output will hold them; absent when there is no such part.
  std::optional<std::string> optional_bytes(const std::string& name) const {
    if (added_index_.contains(name) || changed_.contains(name)) return text(name);
    check_not_written(name);
    return package::read_archive_bytes(package_, name);
  }
  // Putting into an added part replaces it, and putting into an input part records a change. Any
  // other name becomes a new added part. An input part outside `changeable_` was already written,
  // so changing it is a logic error.
  void put(const std::string& name, std::string text) {
    check_not_written(name);
    if (const auto added = added_index_.find(name); added != added_index_.end()) {
      added_[added->second].second = std::move(text);
    } else if (package_.index_of(name)) {
      if (!changeable_.contains(name)) throw std::logic_error("the fill changed " + name + " after writing it");
      changed_.insert_or_assign(name, std::move(text));
    } else {
      added_index_.emplace(name, added_.size());
      added_.emplace_back(name, std::move(text));
    }
  }
  void add_all(slides::AppendedParts parts) {
    for (auto& [name, text] : parts) put(name, std::move(text));
  }
  /// The parts added since the last hand-over, in the order they were first put.
  slides::AppendedParts take_added() {
    // Handed-over names are remembered, so any later read or put of them throws instead of giving
    // stale or lost content.
    for (const auto& [name, text] : added_) handed_over_.insert(name);
    added_index_.clear();
    // `added_` is left empty and its index cleared, so the next slide's parts start a fresh batch.
    return std::exchange(added_, {});
  }
  /// The new content of the input part `name`, if the fill changed it.
  const std::string* changed(std::string_view name) const {
    // Only changed input parts are reported; added parts are written through take_added.
    const auto found = changed_.find(name);
    return found == changed_.end() ? nullptr : &found->second;
  }

 private:
  void check_not_written(const std::string& name) const {
    if (handed_over_.contains(name)) throw std::logic_error("the fill used " + name + " after writing it");
  }

  const zip::Archive& package_;
  const std::set<std::string, std::less<>>& changeable_;
  std::map<std::string, std::string, std::less<>> changed_;
  std::map<std::string, size_t, std::less<>> added_index_;
  slides::AppendedParts added_;
  // Hashed rather than ordered, as the existing note says: it is only ever probed by name.
  std::unordered_set<std::string> handed_over_;  // a report hands over thousands of parts: hashed, not ordered
};

// The input parts a fill of the template slides `used` may change: the presentation part, its
// relationships, the content types, and every used slide with the parts it owns (those a slide copy
// copies: notes, charts and their workbooks...), each with its relationship part.
std::set<std::string, std::less<>> changeable_parts(const zip::Archive& package, const std::vector<std::string>& used) {
  // The presentation part, its relationships and the content types are always changeable: slide
  // lists and new media change them.
  std::set<std::string, std::less<>> parts{"ppt/presentation.xml", "ppt/_rels/presentation.xml.rels",
                                           "[Content_Types].xml"};
  std::vector<std::string> pending = used;
  while (!pending.empty()) {
    const std::string part = std::move(pending.back());
    pending.pop_back();
    // The visited check stops cycles among relationships and repeated shared targets.
    if (!parts.insert(part).second) continue;
    const std::string rels_name = package::relationship_part_name(part);
    parts.insert(rels_name);
    const std::optional<std::string> rels = package::read_archive_text(package, rels_name);
    if (!rels) continue;
    for (const package::RelationshipSummary& link : package::parse_relationships(*rels)) {
      // Only internal links whose policy is Copied are followed. Targets reached by other links
      // stay unchangeable and are written first, as they are.
      if (slides::is_external(link) || slides::link_policy(link) != slides::LinkPolicy::Copied) continue;
      pending.push_back(package::resolve_target(part, link.target));
    }
  }
  return parts;
}

zip::Method method_of(const zip::Entry& entry) {
  // Stored entries stay stored; any other method is written as Deflate.
  return entry.method == static_cast<uint16_t>(zip::Method::Stored) ? zip::Method::Stored : zip::Method::Deflate;
}

// Writes the input entry `index` as the fill's output holds it: its new content if the fill changed it,
// a directory entry anew, else its stored bytes copied.
void write_input_entry(const zip::Archive& package, size_t index, const Store& store, zip::Writer& writer,
                       package::PackageFacts& facts) {
  const zip::Entry& entry = package.entry(index);
  package.check_open(index);
  package::update_package_facts(entry.name, facts);
  // A changed entry keeps its compression method. An unchanged file is copied raw, without being
  // recompressed.
  if (const std::string* content = store.changed(entry.name)) {
    writer.add_file(entry.name, *content, method_of(entry));
  } else if (entry.is_dir()) {
    writer.add_directory(entry.name);
  } else {
    writer.copy_raw(package, index);
  }
}

// The chart of the graphic frame named `shape` on `slide` (the slide's text
// `slide_xml`, its shapes `elements`) given `data`: the chart part and its
// embedded workbook are rewritten in the store. The slide's own copy of the
// chart is used, so each filled slide shows its own data.
void fill_chart(Store& store, const std::string& slide, std::string_view slide_xml,
                const std::vector<shapes::ShapeElement>& elements, const std::string& shape,
                const charts::ChartData& data, std::string_view where) {
  // The shape must be a graphic frame whose content links a chart through a relationship id.
  const shapes::ShapeElement* frame = &uniquely_named(elements, shape, where);
  const std::optional<std::string> id =
      frame->kind == "graphicFrame"
          ? charts::chart_relationship_id(slide_xml.substr(frame->begin, frame->end - frame->begin))
          : std::nullopt;
  if (!id) throw_invalid_input(xml::concat({"shape \"", shape, "\" on ", where, " is not a chart"}));
  const std::optional<std::string> slide_rels = store.optional_text(package::relationship_part_name(slide));
  // The slide's relationships come from the store, so a copied slide finds its own copied chart
  // rather than the template's.
  const std::optional<std::string> chart_part =
      charts::chart_part_of(package::parse_relationships(slide_rels.value_or("")), slide, *id);
  const std::optional<std::string> chart_xml = chart_part ? store.optional_text(*chart_part) : std::nullopt;
  if (!chart_xml) {
    throw_invalid_input(xml::concat({"the chart of shape \"", shape, "\" on ", where, " is missing"}));
  }
  std::optional<std::string> workbook;
  const std::optional<std::string> chart_rels = store.optional_text(package::relationship_part_name(*chart_part));
  const std::optional<std::string> workbook_part = charts::embedded_workbook_of(
      package::parse_relationships(chart_rels.value_or("")), *chart_part,
      [&](const std::string& part) { return (workbook = store.optional_bytes(part)).has_value(); });
  charts::ChartUpdate update = about_part(*chart_part, [&] {
    // update_chart receives the workbook only when one was found; its errors are reported against
    // the chart part.
    return charts::update_chart(*chart_xml, workbook ? std::optional<std::string_view>(*workbook) : std::nullopt, data);
  });
  store.put(*chart_part, std::move(update.chart_xml));
  // The workbook is stored only when the chart has one and the update produced new bytes for it.
  if (workbook_part && update.workbook) store.put(*workbook_part, std::move(*update.workbook));
}

// One image file the data names: read and checked once, stored once per content.
struct ImageFile {
  // `digest` is the SHA-256 of the bytes, used to share one media part among identical images read
  // from different paths.
  std::string bytes;
  std::string digest;
  media::ImageType type;
  uint64_t width = 0;
  uint64_t height = 0;
};

std::optional<std::string> notes_of(const Store& store, const std::string& slide) {
  // The rels are read through the store, so a copy's own notes part is found.
  const std::optional<std::string> rels = store.optional_text(package::relationship_part_name(slide));
  if (!rels) return std::nullopt;
  for (const package::RelationshipSummary& link : package::parse_relationships(*rels)) {
    if (link.relationship_type.ends_with("/notesSlide") && !slides::is_external(link)) {
      return package::resolve_target(slide, link.target);
    }
  }
  return std::nullopt;
}

}  // namespace

FillSummary fill_deck(const std::string& input, const std::string& output, const Json& data,
                      const FillOptions& options) {
  package::prepare_output_parent(output);
  // The whole plan is read and checked before any image or the template is opened, so data errors
  // fail early.
  const std::vector<Entry> entries = read_plan(data, options.base);

  // Every image is read and checked before the template is opened.
  std::map<std::string, ImageFile, std::less<>> images;
  for (const Entry& entry : entries) {
    for (const auto& [shape, picture] : entry.pictures) {
      // Each distinct path is read once, however many shapes use it.
      if (images.contains(picture.path)) continue;
      const std::string bytes = media::read_input_file(picture.path);
      const std::optional<media::ImageType> type = media::sniff_image_type(bytes);
      if (!type) {
        throw_invalid_input(xml::concat({"picture \"", shape, "\": ", picture.path,
                                         " is not an image (PNG, JPEG, GIF, BMP, TIFF, WebP, EMF, WMF or SVG)"}));
      }
      const auto [width, height] = image_pixel_size(bytes);
      std::string digest = package::sha256_hex(bytes);
      images.emplace(picture.path, ImageFile{bytes, std::move(digest), *type, width, height});
    }
  }

  const zip::Archive input_package = package::open_package(input);
  const std::vector<std::string> template_slides = package::slide_parts(input_package);
  // sources[k] is the template slide part that entry k fills.
  const std::vector<std::string> sources = resolve_templates(input_package, template_slides, entries);

  // Template slides no entry names go first, with what only they use; the
  // package without them is kept in memory.
  std::vector<std::string> used;
  // Distinct template slides in the order their entries first name them.
  for (const std::string& source : sources) {
    if (std::ranges::find(used, source) == used.end()) used.push_back(source);
  }
  std::vector<std::string> unused;
  std::ranges::copy_if(template_slides, std::back_inserter(unused),
                       [&](const std::string& slide) { return std::ranges::find(used, slide) == used.end(); });
  std::string trimmed_bytes;
  std::optional<zip::Archive> trimmed;
  // Slides no entry names are deleted into an in-memory package, which the rest of the fill reads
  // instead of the input.
  if (!unused.empty()) {
    zip::MemorySink sink;
    slides::delete_slides_into(input_package, sink, unused, std::nullopt);
    trimmed_bytes = sink.take();
    trimmed = zip::Archive::open_memory(trimmed_bytes);
  }
  const zip::Archive& package = trimmed ? *trimmed : input_package;

  // The output is written while the slides are made: first the input's parts no slide can change, then
  // each filled slide's new parts as soon as it is done (deflated on a second thread), then the input's
  // parts the fill changed and the new media. The archive goes to a temporary file that only a complete
  // fill renames into place; a failure on the way removes it.
  slides::PresentationParts parts = slides::read_presentation_parts(package);
  // The package's slide list; each copy is appended as it is made, and the final order is derived
  // from it.
  std::vector<std::string> listed = package::slide_parts(package);
  const std::set<std::string, std::less<>> changeable = changeable_parts(package, used);
  Store store(package, changeable);
  zip::AtomicFileSink sink(output);
  zip::Writer writer(sink);
  package::PackageFacts facts;
  for (size_t i = 0; i < package.size(); ++i) {
    // First pass: every part the fill cannot change is written now, as the input holds it.
    if (!changeable.contains(package.entry(i).name)) write_input_entry(package, i, store, writer, facts);
  }
  // The first entry naming a slide takes it; later ones take copies.
  slides::SlideCopier copier(package, parts);
  std::set<std::string, std::less<>> taken;
  std::vector<std::string> output_slides;
  // Added parts go through this stream, which deflates them on a second thread, as the note above
  // says.
  PartStream stream(writer, zip::new_content_level());

  // Media: one part per distinct image.
  slides::PartNameSet names = slides::entry_names(package);
  slides::NumberHints hints;
  std::map<std::string, std::string, std::less<>> media_of_digest;
  std::vector<std::pair<std::string, const ImageFile*>> new_media;  // parts to add, with their image

  TableLayouts table_layouts;
  FillSummary summary;
  summary.path = output;
  std::vector<TokenPlace> unknown;
  for (size_t k = 0; k < entries.size(); ++k) {
    const Entry& entry = entries[k];
    // The first entry that uses a template slide fills that slide itself. For example, three
    // entries using slide 2 fill slide 2 and then two copies of it.
    if (taken.insert(sources[k]).second) {
      output_slides.push_back(sources[k]);
    } else {
      output_slides.push_back(copier.copy(sources[k]));
      listed.push_back(output_slides.back());
      // A copy's parts enter the store as added parts, to be handed over once this slide is done.
      store.add_all(copier.take_parts());
    }
    const std::string& slide = output_slides[k];
    names.insert(slide);
    names.insert(package::relationship_part_name(slide));
    const std::string where = xml::concat({"slide ", std::to_string(k), " (template slide ", sources[k], ")"});
    FilledSlide filled{k, sources[k], slide, 0, 0, 0, 0};
    std::string xml = store.text(slide);
    about_part(slide, [&] {
      // Tokens first: the rows a table receives hold data, written as given.
      TokenEdit tokens = fill_tokens(xml, entry.values, entry.text_pairs, where);
      filled.tokens += tokens.replaced;
      for (UnknownToken& token : tokens.unknown) unknown.push_back({std::move(token.name), k, slide, std::move(token.shape)});
      xml = std::move(tokens.xml);
      // The named shapes are found in one reading of the slide and edited from the last to the first,
      // so that each edit leaves the places of those before it as they were.
      std::vector<ShapeEdit> edits;
      // Shape positions are read once, from the token-filled XML, and only when some table,
      // picture or chart is named. Charts change other parts, not this XML.
      const std::vector<shapes::ShapeElement> elements =
          entry.tables.empty() && entry.pictures.empty() && entry.charts.empty()
              ? std::vector<shapes::ShapeElement>()
              : shapes::slide_shape_elements(xml);
      for (const auto& [shape, chart] : entry.charts) {
        fill_chart(store, slide, xml, elements, shape, chart, where);
        ++filled.charts;
      }
      for (const auto& [shape, rows] : entry.tables) {
        // Table layouts are shared across slides through `table_layouts`, and each edit holds
        // positions in `xml`.
        edits.push_back(fill_table(xml, elements, shape, rows, where, &table_layouts));
        filled.table_rows += rows.size();
      }
      if (!entry.pictures.empty()) {
        const std::string rels_name = package::relationship_part_name(slide);
        // A slide without relationships starts from an empty relationships part.
        std::string rels = store.optional_text(rels_name).value_or(package::empty_relationships_xml());
        for (const auto& [shape, picture] : entry.pictures) {
          const ImageFile& image = images.at(picture.path);
          auto media = media_of_digest.find(image.digest);
          // The first use of a given image content chooses its part. A template image with the
          // same bytes is reused; otherwise a new numbered name under ppt/media is taken and the
          // bytes are queued for the end.
          if (media == media_of_digest.end()) {
            // An image the template already holds is shown from its part.
            std::optional<std::string> part = media::find_reusable_image_part(package, image.type.extension, image.bytes);
            if (!part) {
              part = slides::next_free_numbered_part(names, xml::concat({"ppt/media/image.", image.type.extension}), hints);
              new_media.emplace_back(*part, &image);
            }
            media = media_of_digest.emplace(image.digest, *part).first;
            // The extension's default content type is made sure of once per new content, in the
            // presentation parts written at the end.
            parts.content_types =
                package::ensure_default_content_type(parts.content_types, image.type.extension, image.type.content_type);
          }
          const std::string target = package::make_relative_target(slide, media->second);
          // An existing link to the same target is reused, so the same picture twice on a slide
          // shares one relationship id.
          std::optional<std::string> id = media::existing_image_relationship_id(rels, target);
          if (!id) {
            id = package::next_relationship_id(rels);
            rels = package::add_relationship(rels, *id, kImageType, target);
          }
          edits.push_back(
              fill_picture(xml, elements, shape, PictureImage{*id, image.width, image.height, picture.crop}, where));
          ++filled.pictures;
        }
        // The rels are stored once, after every picture of the slide has been linked.
        store.put(rels_name, std::move(rels));
      }
      // Sorted by start, descending. Since each edit starts no later than the one before it, an
      // end past that start means the two overlap.
      std::ranges::sort(edits, std::greater<>(), &ShapeEdit::begin);
      for (size_t e = 1; e < edits.size(); ++e) {
        // For example, edits at 150 to 300 and 100 to 200 sort as 150 then 100. Since 200 is past
        // 150, the fill fails.
        if (edits[e].end > edits[e - 1].begin) {
          throw_invalid_input(xml::concat({"on ", where, ", a table or picture the data names lies inside another"}));
        }
      }
      // Applying from the last position to the first keeps the earlier offsets valid.
      for (const ShapeEdit& edit : edits) xml.replace(edit.begin, edit.end - edit.begin, edit.text);
      // The slide is stored only when its XML changed; charts alone leave it as read.
      if (tokens.replaced > 0 || !entry.tables.empty() || !entry.pictures.empty()) store.put(slide, std::move(xml));
    });
    // Tokens are filled in the slide's notes too, with the same values; unknown ones there are
    // recorded against the notes part.
    if (const std::optional<std::string> notes = notes_of(store, slide)) {
      about_part(*notes, [&] {
        const std::string notes_xml = store.text(*notes);
        TokenEdit tokens = fill_tokens(notes_xml, entry.values, entry.text_pairs, xml::concat({"the notes of ", where}));
        filled.tokens += tokens.replaced;
        for (UnknownToken& token : tokens.unknown) {
          unknown.push_back({std::move(token.name), k, *notes, std::move(token.shape)});
        }
        if (tokens.replaced > 0) store.put(*notes, std::move(tokens.xml));
      });
    }
    summary.slides.push_back(std::move(filled));
    // After each slide its new parts are written at once; the store refuses them from then on.
    for (auto& [name, text] : store.take_added()) {
      package::update_package_facts(name, facts);
      stream.add(std::move(name), std::move(text));
    }
  }
  // The stream is finished before the late writes below use the same writer.
  stream.finish();
  // Missing tokens fail the fill unless keep_unknown is set. Each one is listed with its slide
  // index, "(notes)" when its part name contains "notes", and its shape when known.
  if (!unknown.empty() && !options.keep_unknown) {
    std::string list;
    for (const TokenPlace& place : unknown) {
      list += xml::concat({list.empty() ? "" : "; ", place.token, " on slide ", std::to_string(place.slide_index),
                           place.part.find("notes") != std::string::npos ? " (notes)" : "",
                           place.shape.empty() ? "" : xml::concat({" in shape \"", place.shape, "\""})});
    }
    throw_invalid_input(xml::concat({"no value for ", std::to_string(unknown.size()), " token",
                                     unknown.size() == 1 ? "" : "s", ": ", list}));
  }

  // The copies' slide list entries, relationships and content types go in now, in one pass each.
  store.add_all(copier.finish());
  // The slide id list in the entries' order: `listed` is its order now.
  std::map<std::string, uint64_t, std::less<>> position;
  // Each slide's position in `listed`. For example, listed [s1, s3, c4] and output [s3, c4, s1]
  // give order [1, 2, 0].
  for (size_t k = 0; k < listed.size(); ++k) position.emplace(listed[k], k);
  std::vector<uint64_t> order;
  for (const std::string& slide : output_slides) order.push_back(position.at(slide));
  about_part("ppt/presentation.xml", [&] {
    slides::ReorderedSlideIds reordered = slides::reorder_slide_ids(parts.presentation, order);
    if (reordered.changed) parts.presentation = std::move(reordered.xml);
  });

  // These three parts are always in `changeable`, so putting them cannot throw.
  store.put("ppt/presentation.xml", std::move(parts.presentation));
  store.put("ppt/_rels/presentation.xml.rels", std::move(parts.relationships));
  store.put("[Content_Types].xml", std::move(parts.content_types));
  // Second pass: the changeable input parts, written as the store now holds them.
  for (size_t i = 0; i < package.size(); ++i) {
    if (changeable.contains(package.entry(i).name)) write_input_entry(package, i, store, writer, facts);
  }
  // What remains is any part added after the last hand-over, then the new media bytes, each
  // deflated.
  slides::AppendedParts late = store.take_added();
  for (const auto& [part, image] : new_media) late.emplace_back(part, image->bytes);
  for (const auto& [name, content] : late) {
    package::update_package_facts(name, facts);
    writer.add_file(name, content, zip::Method::Deflate);
  }
  writer.finish();
  // The output is committed only after the archive is complete.
  sink.commit();
  summary.slide_count = output_slides.size();
  // Counts distinct image contents, reused template parts included.
  summary.media_parts = media_of_digest.size();
  summary.unknown_tokens = std::move(unknown);
  summary.part_count = facts.part_count;
  summary.has_vba = facts.has_vba;
  return summary;
}

}  // namespace velmora::fill
