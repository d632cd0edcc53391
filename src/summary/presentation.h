// presentation.h - read-only summaries of a presentation package and of its slides.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package/relationships.h"
#include "summary/records.h"
#include "zip/reader.h"

namespace velmora::summary {

/// Every slide of the package at `path`, in presentation order, and whether
/// the package carries a VBA project. Only reads. Throws Io or Zip when the
/// package cannot be opened or an entry cannot be opened or read, and the
/// slide list's errors; malformed slide XML never fails. A slide whose groups
/// nest too deep throws InvalidInput (xml::check_group_nesting, where "the
/// slide", about the slide part).
PresentationSummary summarize_presentation(const std::string& path);

/// Takes over slides' summaries, the next ones in presentation order (see
/// summarize_presentation with a taker). They stand until the whole summary is made: a taker
/// may move them out, or read them where they are.
using SlideTaker = std::function<void(std::span<SlideSummary> slides)>;

/// summarize_presentation, the slides' summaries handed to `take` as soon as they and every
/// slide before them are made, rather than kept: the result's `slides` stays empty and
/// `slide_count` counts the slides taken. `take` runs on the calling thread only, slides in
/// presentation order: all at once where the slides are summarized one after another, or the
/// ones ready so far between the slides that thread summarizes itself while a second thread
/// (where the slides are worth one and a core is free) goes on with the next. A slide that
/// fails, or a `take` that throws, fails the whole with the first failure in presentation
/// order; the slides taken before it stay taken.
PresentationSummary summarize_presentation(const std::string& path, const SlideTaker& take);

/// The slide at zero-based `slide_index` in presentation order. An index
/// past the last slide throws InvalidInput "slide index {} was not found".
SlideSummary summarize_slide_at_index(const std::string& path, uint64_t slide_index);

/// The summary of slide part `slide_part` of an open package. A part
/// missing from the archive throws Zip "{slide_part}: specified file not found in archive";
/// groups nested too deep throw as in summarize_presentation.
SlideSummary summarize_slide(const zip::Archive& package, const std::string& slide_part);

/// The texts of the slide's notes: the first "/notesSlide" relationship in
/// list order, resolved against the slide part. Empty when there is none or
/// its part is missing or cannot be opened; failing to read it throws Io.
std::vector<std::string> read_notes(const zip::Archive& package, std::string_view slide_part,
                                    const std::vector<package::RelationshipSummary>& relationships);

}  // namespace velmora::summary
