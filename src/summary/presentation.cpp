// presentation.cpp - read-only summaries of a presentation package and of its slides.
#include "summary/presentation.h"

#include <atomic>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>
#include <variant>

#include "error.h"
#include "package/package.h"
#include "package/slide_list.h"
#include "summary/shape_extract.h"
#include "summary/slide_text.h"
#include "work_sharing.h"
#include "xml/concat.h"
#include "xml/shape_tree.h"

namespace velmora::summary {
namespace {

// Opening every entry checks it as well as reading its name.
bool has_vba_project(const zip::Archive& package) {
  bool found = false;
  for (size_t index = 0; index < package.size(); ++index) {
    package.check_open(index);
    found = found || package::is_vba_name(package.entry(index).name);
  }
  return found;
}

// The slides' summaries handed to `take` in order, on the caller's thread. Where the slides are
// worth it and a core is free, the caller's thread and a second one share them, each taking the
// next slide, and the caller hands over what is made in order after each slide of its own;
// otherwise they are made one after another and handed over together. The first slide in order
// that fails fails the whole, with its own error, as it would one slide after another.
void summarize_slides(const zip::Archive& package, const std::vector<std::string>& parts, const SlideTaker& take) {
  const size_t count = parts.size();
  // The summaries stand until the end: those the second thread made are freed here, after it
  // is gone, not while it still allocates.
  std::vector<SlideSummary> made(count);
  uint64_t bytes = 0;
  for (const std::string& part : parts) {
    if (const std::optional<size_t> index = package.index_of(part)) bytes += package.entry(*index).uncompressed_size;
  }
  if (!worth_a_second_thread(count, bytes) || !a_core_is_free()) {
    for (size_t k = 0; k < count; ++k) made[k] = summarize_slide(package, parts[k]);
    if (count > 0) take(made);
    return;
  }
  std::vector<std::exception_ptr> failed(count);
  // Set, by the thread that made or failed slide k, once made[k] or failed[k] stands.
  const std::unique_ptr<std::atomic<bool>[]> done(new std::atomic<bool>[count]{});
  size_t taken = 0;
  std::exception_ptr take_failed;
  // Hands over the slides made in order since the last time, up to the first not done or failed.
  const auto take_done = [&] {
    size_t end = taken;
    while (end < count && done[end].load(std::memory_order_acquire) && !failed[end]) ++end;
    if (end == taken) return;
    take(std::span<SlideSummary>(made).subspan(taken, end - taken));
    taken = end;
  };
  const std::thread::id caller = std::this_thread::get_id();
  const package::PartTextReading reading = package::part_text_reading();  // the caller's, on both threads
  share_with_a_second_thread<std::monostate>(count, [&](size_t k, std::monostate&) {
    try {
      const package::PartTextReadingScope scope(reading);
      made[k] = summarize_slide(package, parts[k]);
    } catch (...) {
      failed[k] = std::current_exception();
      done[k].store(true, std::memory_order_release);
      return false;
    }
    done[k].store(true, std::memory_order_release);
    if (std::this_thread::get_id() != caller) return true;
    try {
      take_done();
    } catch (...) {
      take_failed = std::current_exception();  // before any slide that failed: those stop the taking
      return false;
    }
    return true;
  });
  if (take_failed) std::rethrow_exception(take_failed);
  // Slides are taken in order and each one taken is finished, so every slide before the
  // first failure is made.
  take_done();
  if (taken < count) {
    std::rethrow_exception(failed[taken] ? failed[taken]
                                         : std::make_exception_ptr(std::logic_error("a slide was left unmade")));
  }
}

}  // namespace

PresentationSummary summarize_presentation(const std::string& path, const SlideTaker& take) {
  const zip::Archive package = package::open_package_for_xml(path);
  const std::vector<std::string> parts = package::slide_parts(package);
  PresentationSummary summary;
  summary.path = path;
  summary.has_vba = has_vba_project(package);
  summarize_slides(package, parts, [&](std::span<SlideSummary> slides) {
    take(slides);
    summary.slide_count += slides.size();
  });
  return summary;
}

std::vector<std::string> read_notes(const zip::Archive& package, std::string_view slide_part,
                                    const std::vector<package::RelationshipSummary>& relationships) {
  const std::vector<package::RelationshipSummary> notes = package::relationships_by_type(relationships, {"/notesSlide"});
  if (notes.empty()) return {};
  const std::optional<size_t> index = package.index_of(package::resolve_target(slide_part, notes.front().target));
  if (!index) return {};
  try {
    package.check_open(*index);
  } catch (const VelmoraError&) {
    return {};  // notes that cannot be opened are left out
  }
  return extract_text_runs(package.read_all(*index));
}

SlideSummary summarize_slide(const zip::Archive& package, const std::string& slide_part) {
  const std::string slide = package::read_required_part(package, slide_part);
  // The summary's records nest as deep as the groups, and so does the JSON's
  // indentation: the nesting is checked before anything else is read.
  SlideContent content = extract_checked_slide_content(slide, slide_part);
  SlideSummary summary;
  summary.part = slide_part;
  summary.relationships = package::read_relationships(package, slide_part);
  summary.notes = read_notes(package, slide_part, summary.relationships);
  summary.image_relationships = package::relationships_by_type(summary.relationships, {"/image"});
  summary.chart_relationships = package::relationships_by_type(summary.relationships, {"/chart"});
  summary.comment_relationships = package::relationships_by_type(summary.relationships, {"/comments", "/comment"});
  summary.media_relationships = package::relationships_by_type(summary.relationships, {"/audio", "/media", "/video"});
  summary.ole_relationships = package::relationships_by_type(summary.relationships, {"/oleObject", "/package"});
  summary.texts = std::move(content.texts);
  summary.shapes = std::move(content.shapes);
  summary.tables = std::move(content.tables);
  summary.has_transition = content.has_transition;
  summary.has_timing = content.has_timing;
  return summary;
}

PresentationSummary summarize_presentation(const std::string& path) {
  std::vector<SlideSummary> slides;
  PresentationSummary summary = summarize_presentation(path, [&](std::span<SlideSummary> made) {
    slides.insert(slides.end(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
  });
  summary.slides = std::move(slides);
  return summary;
}

SlideSummary summarize_slide_at_index(const std::string& path, uint64_t slide_index) {
  const zip::Archive package = package::open_package_for_xml(path);
  const std::optional<std::string> part = package::slide_part_at_index(package, slide_index);
  if (!part) throw_invalid_input(xml::concat({"slide index ", std::to_string(slide_index), " was not found"}));
  return summarize_slide(package, *part);
}

}  // namespace velmora::summary
