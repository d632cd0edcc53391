// steps.h - the edits a fill makes on one slide: tokens, tables, pictures.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shapes/lookup.h"
#include "text/cross_run_replace.h"

namespace velmora::fill {

/// A value of a token: one text, or a list of texts (a paragraph each).
struct TokenValue {
  bool list = false;
  std::vector<std::string> items;  ///< one item when not a list
};
using TokenValues = std::map<std::string, TokenValue, std::less<>>;

/// A token no value names, and the shape it stands in.
struct UnknownToken {
  std::string name;
  std::string shape;
};

struct TokenEdit {
  std::string xml;             ///< the part after the edit (the input when nothing changed)
  uint64_t replaced = 0;
  std::vector<UnknownToken> unknown;
};

/// The tokens of one part (a slide or its notes) replaced by `values`.
/// `where` names the part in messages ("slide 2"). Throws InvalidInput for a
/// split token or a list token that shares its paragraph.
/// `pairs_of_texts` are the text values as search pairs ("{{name}}", text),
/// checked by text::check_text_pairs.
TokenEdit fill_tokens(std::string_view xml, const TokenValues& values,
                      const std::vector<text::TextPair>& pairs_of_texts, std::string_view where);

/// The one shape among `elements` (a slide's shapes, groups' members
/// included) named `name`. InvalidInput when none or several are, `where`
/// naming the slide.
const shapes::ShapeElement& uniquely_named(const std::vector<shapes::ShapeElement>& elements, std::string_view name,
                                           std::string_view where);

/// A shape element's new text: the slide's bytes from `begin` to `end` give way to `text`.
struct ShapeEdit {
  size_t begin = 0;
  size_t end = 0;
  std::string text;
};

/// The layouts of the tables a fill has read (rows, pattern cells), by the frame's text: kept for one
/// fill, so the copies of a template slide read their table once.
class TableLayouts {
 public:
  TableLayouts();
  ~TableLayouts();
  TableLayouts(const TableLayouts&) = delete;
  TableLayouts& operator=(const TableLayouts&) = delete;

 private:
  friend ShapeEdit fill_table(std::string_view, const std::vector<shapes::ShapeElement>&, std::string_view,
                              const std::vector<std::vector<std::string>>&, std::string_view, TableLayouts*);
  struct Layouts;
  std::unique_ptr<Layouts> layouts_;
};

/// The table of the graphic frame named `shape` (among `elements`, the
/// slide's shapes) filled with `rows`: header kept, the last row the pattern
/// of each row written, the frame as tall as its rows. `layouts`, when
/// given, keeps what is read of each table frame for the next calls.
ShapeEdit fill_table(std::string_view slide_xml, const std::vector<shapes::ShapeElement>& elements,
                     std::string_view shape, const std::vector<std::vector<std::string>>& rows, std::string_view where,
                     TableLayouts* layouts = nullptr);

/// Where a picture's image comes from and how it fills the frame.
struct PictureImage {
  std::string relationship_id;  ///< of the slide's relationship to the image
  uint64_t width = 0;           ///< pixels; 0 when the format does not tell
  uint64_t height = 0;
  bool crop = false;
};

/// The picture named `shape` pointed at the image, its source rectangle set
/// to fit (letterbox) or crop the image into the frame.
ShapeEdit fill_picture(std::string_view slide_xml, const std::vector<shapes::ShapeElement>& elements,
                       std::string_view shape, const PictureImage& image, std::string_view where);

/// The pixel size of a PNG, JPEG, GIF or BMP image; {0, 0} for other formats.
std::pair<uint64_t, uint64_t> image_pixel_size(std::string_view bytes);

}  // namespace velmora::fill
