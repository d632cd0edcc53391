// patches.h - the formatting changes that run, paragraph and text frame edits apply.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "text/slide_xml_edit.h"

namespace velmora::text {

/// The changes wanted for one text run (bold, italic, underline, size in
/// EMU, Latin typeface, sRGB fill colour as six hex digits).
struct TextRunFormattingPatch {
  Change<bool> bold;
  Change<bool> italic;
  Change<bool> underline;
  Change<int64_t> size;
  Change<std::string> name;
  Change<std::string> color;
  bool operator==(const TextRunFormattingPatch&) const = default;
};

/// The changes wanted for a paragraph's default run properties.
struct ParagraphFontPatch {
  Change<bool> bold;
  Change<bool> italic;
  Change<bool> underline;
  Change<int64_t> size;
  Change<std::string> name;
  Change<std::string> color;
  Change<std::string> fill_type;    ///< "solid" or "background"
  Change<std::string> language_id;  ///< such as "en-US"
  bool operator==(const ParagraphFontPatch&) const = default;
};

/// One paragraph spacing: removed, absolute (EMU), or a multiple of the line height.
struct ParagraphSpacingValue {
  enum class Kind { Clear, Emu, Multiple };
  Kind kind = Kind::Clear;
  int64_t emu = 0;        ///< Kind::Emu
  double multiple = 0.0;  ///< Kind::Multiple
  bool operator==(const ParagraphSpacingValue&) const = default;
};

/// Absent members leave their spacing untouched.
struct ParagraphSpacingPatch {
  std::optional<ParagraphSpacingValue> line_spacing;
  std::optional<ParagraphSpacingValue> space_before;
  std::optional<ParagraphSpacingValue> space_after;
  bool operator==(const ParagraphSpacingPatch&) const = default;
};

/// Alignment, outline level and spacing of one paragraph.
struct ParagraphPropertiesPatch {
  Change<std::string> alignment;  ///< `algn`
  std::optional<uint64_t> level;  ///< `lvl`; 0 removes it; absent: unchanged
  ParagraphSpacingPatch spacing;
  bool operator==(const ParagraphPropertiesPatch&) const = default;
};

/// Margins (EMU by attribute name: "lIns", "rIns", "tIns", "bIns"), word
/// wrap, vertical anchor and auto-fit of a text frame.
struct TextFramePropertiesPatch {
  std::map<std::string, int64_t> margins;
  Change<std::string> word_wrap;
  Change<std::string> vertical_anchor;
  Change<std::string> auto_size;
  bool operator==(const TextFramePropertiesPatch&) const = default;
};

}  // namespace velmora::text
