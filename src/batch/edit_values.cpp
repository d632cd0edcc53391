// edit_values.cpp - the values of an edit checked before a batch touches any file.
#include "batch/edit_values.h"

#include <string>
#include <string_view>

#include "error.h"
#include "text/values.h"
#include "text/xml_chars.h"

namespace velmora::batch {
namespace {

// Instantiated only from the WithGeometry branch, so the edit is expected to carry x_emu, y_emu,
// cx_emu and cy_emu; text::check_box gets all four in that order.
template <class Geometry>
void check_geometry(const Geometry& edit) {
  text::check_box(edit.x_emu, edit.y_emu, edit.cx_emu, edit.cy_emu);
}

// Detects a geometry edit by its cx_emu member alone.
template <class Edit>
concept WithGeometry = requires(const Edit& edit) { edit.cx_emu; };
// Satisfied when text::check_patch accepts the edit's `patch` member.
template <class Edit>
concept WithPatch = requires(const Edit& edit) { text::check_patch(edit.patch); };

template <class Edit>
concept WithReplacement = requires(const Edit& edit) { edit.replacement; };
template <class Edit>
concept WithText = requires(const Edit& edit) { edit.text; };

}  // namespace

void check_edit_values(const EditOperation& edit) {
  std::visit(
      [](const auto& e) {
        using Edit = std::decay_t<decltype(e)>;
        // The chain takes the first concept or type that matches, so an edit is checked by exactly
        // one branch; edits that match none pass unchecked.
        if constexpr (WithReplacement<Edit>) {
          text::check_writable_text(e.replacement, "replacement");
        } else if constexpr (WithText<Edit>) {
          text::check_writable_text(e.text, "text");
        } else if constexpr (std::is_same_v<Edit, SetTableCellMerge>) {
          // Each merged paragraph is checked; an empty list checks nothing.
          for (const std::string& paragraph : e.paragraphs) text::check_writable_text(paragraph, "paragraphs");
        } else if constexpr (WithGeometry<Edit>) {
          check_geometry(e);
        } else if constexpr (WithPatch<Edit>) {
          text::check_patch(e.patch);
        } else if constexpr (std::is_same_v<Edit, SetTextFrameProperties>) {
          text::check_patch(e.properties);
        } else if constexpr (std::is_same_v<Edit, SetTextRunFontSize>) {
          // A size or name left absent is not checked; the result of font_size_value is discarded,
          // so only its throw matters here.
          if (e.size) text::font_size_value(*e.size, "size");
        } else if constexpr (std::is_same_v<Edit, SetTextRunFontName>) {
          if (e.name) text::check_typeface(*e.name, "name");
        }
      },
      edit);
}

}  // namespace velmora::batch
