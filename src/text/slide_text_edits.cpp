// slide_text_edits.cpp - the package operations that replace slide text, each a re-encoding rewrite with the slide edited while it is written.
#include "text/slide_text_edits.h"

#include <functional>
#include <utility>

#include "package/package.h"
#include "package/slide_edit.h"
#include "package/slide_list.h"
#include "text/text_edits.h"
#include "text/xml_chars.h"

namespace velmora::text {

namespace {

using SlideEdit = std::function<SlideXmlEdit(std::string_view xml)>;
using TargetTest = std::function<bool(std::string_view name)>;

/// The test for the entry of the slide at `slide_index`, or InvalidInput.
TargetTest indexed_slide(const zip::Archive& archive, uint64_t slide_index) {
  // The slide part is looked up once, before the package is written; the lookup fails for a
  // missing index. The name is captured by value, so the test compares each entry name with it.
  return [part = package::required_slide_part(archive, slide_index)](std::string_view name) { return name == part; };
}

/// Checks the replacement, prepares the output's parent, opens the input,
/// picks the target entries (`slide_index` absent: what `all_slides`
/// accepts) and rewrites the package with `edit` applied to them.
package::ReencodeOutcome rewrite_slides(const std::string& input, const std::string& output,
                                        std::optional<uint64_t> slide_index, std::string_view replacement,
                                        const TargetTest& all_slides, const SlideEdit& edit) {
  // Checking the replacement first means bad text fails before any directory is created or the
  // input is opened.
  check_writable_text(replacement, "replacement");
  package::prepare_output_parent(output);
  const zip::Archive archive = package::open_package(input);
  // When slide_index is engaged, all_slides is never used. That is why rewrite_slide can pass an
  // empty std::function.
  const TargetTest is_target = slide_index ? indexed_slide(archive, *slide_index) : all_slides;
  // Each target entry's bytes go through the slide edit. Its new XML is moved into the entry edit
  // together with the count of changed elements.
  return package::write_package_reencoding_with_edit(archive, output, is_target, [&](std::string_view bytes) {
    SlideXmlEdit edited = edit(bytes);
    return package::EntryEdit{std::move(edited.xml), edited.count};
  });
}

package::ReencodeOutcome rewrite_slide(const std::string& input, const std::string& output, uint64_t slide_index,
                                       std::string_view replacement, const SlideEdit& edit) {
  // slide_index is always engaged here, so the null all_slides test is never called.
  return rewrite_slides(input, output, slide_index, replacement, nullptr, edit);
}

}  // namespace

TextReplacementSummary replace_slide_text_inner(const std::string& input, const std::string& output,
                                                std::optional<uint64_t> slide_index, std::string_view search,
                                                std::string_view replacement) {
  // An empty search targets nothing: the package is rewritten unchanged.
  const TargetTest all_slides = [&](std::string_view name) { return !search.empty() && package::is_slide_part(name); };
  const package::ReencodeOutcome outcome =
      rewrite_slides(input, output, slide_index, replacement, all_slides,
                     [&](std::string_view xml) { return replace_text_nodes(xml, search, replacement); });
  // replacements is outcome.count; part_count and has_vba come from the package facts.
  return {output, outcome.count, outcome.facts.part_count, outcome.facts.has_vba};
}

ShapeTextSetSummary set_slide_shape_text_at_index(const std::string& input, const std::string& output,
                                                  uint64_t slide_index, uint64_t shape_index,
                                                  std::string_view replacement) {
  const package::ReencodeOutcome outcome =
      rewrite_slide(input, output, slide_index, replacement, [&](std::string_view xml) {
        // The edit counts paragraphs removed from the shape's text body; it counts 1 when the body
        // had none, and 0 when the shape or its text body is not found.
        return set_shape_text_at_index_in_slide(xml, shape_index, replacement);
      });
  return {output, slide_index, shape_index, outcome.count, outcome.facts.part_count, outcome.facts.has_vba};
}

ParagraphTextSetSummary set_slide_shape_paragraph_text_at_index(const std::string& input, const std::string& output,
                                                                uint64_t slide_index, uint64_t shape_index,
                                                                uint64_t paragraph_index,
                                                                std::string_view replacement) {
  const package::ReencodeOutcome outcome =
      rewrite_slide(input, output, slide_index, replacement, [&](std::string_view xml) {
        // The edit counts the character data segments it replaces or drops in the paragraph; a
        // paragraph without any gives 0.
        return set_shape_paragraph_text_at_index_in_slide(xml, shape_index, paragraph_index, replacement);
      });
  return {output,        slide_index,   shape_index, paragraph_index, outcome.count, outcome.facts.part_count,
          outcome.facts.has_vba};
}

TextRunReplacementSummary replace_slide_text_run_at_index(const std::string& input, const std::string& output,
                                                          uint64_t slide_index, uint64_t run_index,
                                                          std::string_view replacement) {
  const package::ReencodeOutcome outcome =
      rewrite_slide(input, output, slide_index, replacement, [&](std::string_view xml) {
        // The edit counts 1 when a start or empty-element tag with local name "r" has that index,
        // and 0 otherwise.
        return replace_text_run_at_index_in_slide(xml, run_index, replacement);
      });
  return {output, slide_index, run_index, outcome.count, outcome.facts.part_count, outcome.facts.has_vba};
}

}  // namespace velmora::text
