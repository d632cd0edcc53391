// cross_run_replace.cpp - replacing texts across the runs of each paragraph, and the package operation around it.
#include "text/cross_run_replace.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "error.h"
#include "package/package.h"
#include "package/relationships.h"
#include "package/slide_list.h"
#include "text/runs.h"
#include "text/xml_chars.h"
#include "xml/attributes.h"
#include "xml/escape.h"
#include "xml/reader.h"
#include "xml/utf8.h"

namespace velmora::text {

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

/// One run of a paragraph, as far as its text goes.
struct Run {
  size_t begin = 0;  ///< offset of the run's start tag
  size_t end = 0;    ///< offset just after its end tag
  // The content of its text element: between the start and end tags, or the
  // span of an empty-element text tag.
  size_t text_begin = kNone;
  size_t text_end = kNone;
  bool text_tag_empty = false;
  std::string_view run_name;
  std::string_view text_name;
  std::string_view properties;  ///< the run's rPr as read ("" when it has none)
  size_t from = 0;              ///< its text in the paragraph's text
  size_t to = 0;
};

struct Match {
  size_t from = 0;
  size_t to = 0;
  size_t pair = 0;
};

/// A paragraph's runs grouped into segments: runs with nothing but
/// white space, comments or processing instructions between them.
struct Paragraph {
  std::string text;  ///< the decoded text of every segment, end to end
  std::vector<Run> runs;
  std::vector<std::pair<size_t, size_t>> segments;  ///< [first run, last run + 1)

  void clear() {
    text.clear();
    runs.clear();
    segments.clear();
  }
};

bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

/// Per-pair counts of the content being read, with alternate content
/// counted once per block (the branch with the most matches, pair by pair).
class Tally {
 public:
  explicit Tally(size_t pairs) : frames_{{Frame{false, 0, std::vector<uint64_t>(pairs, 0)}}} {}

  /// Called with every tag right after it is read; `depth` is the reader's depth then.
  void observe(const xml::Event& e, size_t depth) {
    if (e.is_start()) {
      const std::string_view local = e.local_name();
      if (local == "AlternateContent") {
        frames_.push_back({true, depth, zeros()});
      } else if ((local == "Choice" || local == "Fallback") && frames_.back().alternate &&
                 frames_.back().depth + 1 == depth) {
        frames_.push_back({false, depth, zeros()});
      }
    } else if (e.is_end() && frames_.size() > 1 && depth < frames_.back().depth) {
      Frame done = std::move(frames_.back());
      frames_.pop_back();
      std::vector<uint64_t>& into = frames_.back().counts;
      for (size_t k = 0; k < into.size(); ++k) {
        into[k] = frames_.back().alternate ? std::max(into[k], done.counts[k]) : into[k] + done.counts[k];
      }
    }
  }

  void add(size_t pair) { ++frames_.back().counts[pair]; }

  /// The totals, once the whole part has been read.
  const std::vector<uint64_t>& totals() const { return frames_.front().counts; }

 private:
  struct Frame {
    bool alternate;  ///< an mc:AlternateContent block: its counts are the largest of its branches
    size_t depth;    ///< the reader's depth inside the element
    std::vector<uint64_t> counts;
  };
  std::vector<uint64_t> zeros() const { return std::vector<uint64_t>(frames_.front().counts.size(), 0); }

  std::vector<Frame> frames_;
};

class PartEditor {
 public:
  PartEditor(std::string_view xml, const std::vector<TextPair>& pairs)
      : xml_(xml), pairs_(pairs), reader_(xml), tally_(pairs.size()), next_(pairs.size()) {}

  CrossRunEdit run() {
    for (xml::Event e = reader_.next(); e.kind != xml::EventKind::Eof; e = reader_.next()) {
      tally_.observe(e, reader_.depth());
      if (e.is_start() && e.local_name() == "p") paragraph(e);
    }
    CrossRunEdit edit;
    edit.matches = tally_.totals();
    edit.runs_removed = runs_removed_;
    if (changed_) {
      edit.changed = true;
      out_.append(xml_, copied_);
      edit.xml = std::move(out_);
    }
    return edit;
  }

 private:
  // --- reading a paragraph -------------------------------------------------

  /// Reads the paragraph that `start` opens, up to its end tag, then replaces in it.
  void paragraph(const xml::Event&) {
    const size_t depth = reader_.depth();  // inside the paragraph
    paragraph_.clear();
    size_t segment_first = 0;
    auto close_segment = [&] {
      if (segment_first < paragraph_.runs.size()) paragraph_.segments.emplace_back(segment_first, paragraph_.runs.size());
      segment_first = paragraph_.runs.size();
    };
    for (xml::Event e = reader_.next();; e = reader_.next()) {
      if (e.kind == xml::EventKind::Eof) return;  // the reader has reported what is left open
      if (e.is_end() && reader_.depth() < depth) break;
      tally_.observe(e, reader_.depth());
      if (e.is_start() && e.local_name() == "r") {
        if (!read_run(e)) close_segment();
      } else if (e.is_start()) {
        close_segment();
        skip_element();
      } else if (e.is_empty() && e.local_name() != "r") {
        close_segment();
      } else if (e.kind == xml::EventKind::Text && !is_blank(e.raw)) {
        close_segment();  // mixed content, which no paragraph should hold
      } else if (e.kind == xml::EventKind::CData || e.kind == xml::EventKind::Reference) {
        close_segment();
      }
      // An empty-element run, white space, comments and processing
      // instructions stand between runs without cutting the text.
    }
    close_segment();
    replace_in_paragraph();
  }

  /// Skips the element whose start tag was just read.
  void skip_element() {
    const size_t depth = reader_.depth();
    for (xml::Event e = reader_.next(); e.kind != xml::EventKind::Eof; e = reader_.next()) {
      tally_.observe(e, reader_.depth());
      if (e.is_end() && reader_.depth() < depth) return;
    }
  }

  /// Reads a run whose start tag was just read. Returns false when its text
  /// cannot take part in matching (more than one text element, markup or an
  /// unknown reference inside it, bytes that are not UTF-8): it then cuts the
  /// paragraph's text like any element that is not a run.
  bool read_run(const xml::Event& start) {
    const size_t depth = reader_.depth();
    Run r;
    r.begin = start.offset;
    r.run_name = start.name();
    r.from = paragraph_.text.size();
    bool usable = true;
    size_t properties_begin = kNone;
    for (xml::Event e = reader_.next(); e.kind != xml::EventKind::Eof; e = reader_.next()) {
      const size_t now = reader_.depth();
      if (e.is_end() && now < depth) {
        r.end = e.offset + e.raw.size();
        break;
      }
      if (e.is_end() && now == depth && properties_begin != kNone) {
        r.properties = xml_.substr(properties_begin, e.offset + e.raw.size() - properties_begin);
        properties_begin = kNone;
      }
      const bool child = (e.is_start() && now == depth + 1) || (e.is_empty() && now == depth);
      if (!child) continue;
      const std::string_view local = e.local_name();
      if (local == "rPr") {
        if (e.is_empty()) r.properties = e.raw;
        else properties_begin = e.offset;
      } else if (local == "t") {
        if (r.text_begin != kNone) usable = false;  // a second text element
        r.text_name = e.name();
        if (e.is_empty()) {
          r.text_begin = e.offset;
          r.text_end = e.offset + e.raw.size();
          r.text_tag_empty = true;
        } else {
          r.text_begin = e.offset + e.raw.size();
          usable = read_text_element() && usable;
          r.text_end = text_end_;
        }
      }
    }
    if (!usable || !xml::is_valid_utf8(std::string_view(paragraph_.text).substr(r.from))) {
      paragraph_.text.resize(r.from);
      return false;
    }
    if (r.text_begin == kNone) return true;  // no text: stands between runs without cutting
    r.to = paragraph_.text.size();
    paragraph_.runs.push_back(r);
    return true;
  }

  /// Reads a text element's content after its start tag, appending the text
  /// to the paragraph's; sets text_end_ to its end tag's offset. Returns
  /// false for content that is not plain text.
  bool read_text_element() {
    const size_t depth = reader_.depth();
    bool plain = true;
    for (xml::Event e = reader_.next(); e.kind != xml::EventKind::Eof; e = reader_.next()) {
      if (e.is_end() && reader_.depth() < depth) {
        text_end_ = e.offset;
        return plain;
      }
      switch (e.kind) {
        case xml::EventKind::Text:
          if (e.raw.find('\r') == std::string_view::npos) paragraph_.text += e.raw;
          else paragraph_.text += xml::normalize_line_ends(e.raw);
          break;
        case xml::EventKind::CData: paragraph_.text += e.content(); break;
        case xml::EventKind::Reference: {
          const std::string_view name = e.name();
          const bool known = name.starts_with('#') ? xml::decode_char_ref(name).has_value()
                                                   : (name == "amp" || name == "lt" || name == "gt" ||
                                                      name == "quot" || name == "apos");
          const std::optional<std::string> content = known ? xml::xml_reference_content(e) : std::nullopt;
          if (content) paragraph_.text += *content;
          else plain = false;
          break;
        }
        case xml::EventKind::Comment:
        case xml::EventKind::PI: break;
        default: plain = false;  // markup inside text
      }
    }
    text_end_ = reader_.position();
    return false;
  }

  // --- matching and rewriting ----------------------------------------------

  /// The matches of one segment [from, to) of the paragraph's text,
  /// leftmost then longest, appended to `found`.
  void match_segment(size_t from, size_t to, std::vector<Match>& found) {
    const std::string_view text = std::string_view(paragraph_.text).substr(0, to);
    bool any = false;
    for (size_t k = 0; k < pairs_.size(); ++k) {
      next_[k] = text.find(pairs_[k].search, from);
      any = any || next_[k] != std::string_view::npos;
    }
    if (!any) return;
    for (;;) {
      size_t best = kNone;
      for (size_t k = 0; k < pairs_.size(); ++k) {
        if (next_[k] == std::string_view::npos) continue;
        if (best == kNone || next_[k] < next_[best] ||
            (next_[k] == next_[best] && pairs_[k].search.size() > pairs_[best].search.size())) {
          best = k;
        }
      }
      if (best == kNone) return;
      const size_t at = next_[best];
      const size_t end = at + pairs_[best].search.size();
      found.push_back({at, end, best});
      for (size_t k = 0; k < pairs_.size(); ++k) {
        if (next_[k] != std::string_view::npos && next_[k] < end) next_[k] = text.find(pairs_[k].search, end);
      }
    }
  }

  void replace_in_paragraph() {
    matches_.clear();
    for (const auto& [first, last] : paragraph_.segments) {
      match_segment(paragraph_.runs[first].from, paragraph_.runs[last - 1].to, matches_);
    }
    if (matches_.empty()) return;
    for (const Match& m : matches_) tally_.add(m.pair);
    if (!changed_) {
      changed_ = true;
      out_.reserve(xml_.size() + xml_.size() / 8);
    }
    // Matches and runs are both in text order: walk them together.
    size_t first_open = 0;  // the first match that may still reach the current run
    for (const Run& r : paragraph_.runs) {
      if (r.from == r.to) continue;  // no text: no match can start or end in it
      while (first_open < matches_.size() && matches_[first_open].to <= r.from) ++first_open;
      std::string text;
      bool touched = false;
      size_t kept = r.from;
      for (size_t k = first_open; k < matches_.size() && matches_[k].from < r.to; ++k) {
        const Match& m = matches_[k];
        touched = true;
        if (m.from >= r.from) {
          text.append(paragraph_.text, kept, m.from - kept);
          text += pairs_[m.pair].replacement;
        }
        kept = std::min(m.to, r.to);
      }
      if (!touched) continue;
      text.append(paragraph_.text, kept, r.to - kept);
      if (text.empty()) {
        splice(r.begin, r.end, {});
        ++runs_removed_;
      } else {
        rewrite_text(r, text);
      }
    }
  }

  /// Writes the input up to `from`, then `with` in place of [from, to).
  void splice(size_t from, size_t to, std::string_view with) {
    out_.append(xml_, copied_, from - copied_);
    out_ += with;
    copied_ = to;
  }

  void rewrite_text(const Run& r, std::string_view text) {
    const RunSplit split{r.run_name, r.text_name, r.properties};
    out_.append(xml_, copied_, r.text_begin - copied_);
    if (r.text_tag_empty) {
      out_ += xml::as_start_tag(xml_.substr(r.text_begin, r.text_end - r.text_begin));
      append_run_text(out_, text, &split);
      out_ += "</";
      out_ += r.text_name;
      out_ += '>';
    } else {
      append_run_text(out_, text, &split);
    }
    copied_ = r.text_end;
  }

  std::string_view xml_;
  const std::vector<TextPair>& pairs_;
  xml::Reader reader_;
  Tally tally_;
  Paragraph paragraph_;
  std::vector<Match> matches_;
  std::vector<size_t> next_;  // per pair: where it next occurs in the segment
  size_t text_end_ = 0;
  bool changed_ = false;
  std::string out_;
  size_t copied_ = 0;  // input bytes written to out_ so far
  uint64_t runs_removed_ = 0;
};

// --- the package operation ---------------------------------------------------

/// A part to search: a slide or the notes of one.
struct Target {
  std::string part;
  bool notes = false;
  std::optional<uint64_t> slide_index;
};

/// The notes slide of `slide_part`, when its relationships name one present in the package.
std::optional<std::string> notes_part_of(const zip::Archive& archive, const std::string& slide_part) {
  for (const package::RelationshipSummary& relationship :
       package::relationships_by_type(package::read_relationships(archive, slide_part), {"/notesSlide"})) {
    if (relationship.target_mode && *relationship.target_mode == "External") continue;
    std::string part = package::resolve_target(slide_part, relationship.target);
    if (archive.index_of(part)) return part;
  }
  return std::nullopt;
}

std::vector<Target> targets_of(const zip::Archive& archive, const CrossRunScope& scope) {
  const std::vector<std::string> listed = package::slide_parts(archive);
  std::vector<Target> slides;
  if (!scope.slides) {
    std::set<std::string, std::less<>> seen(listed.begin(), listed.end());
    for (size_t i = 0; i < listed.size(); ++i) slides.push_back({listed[i], false, i});
    for (size_t i = 0; i < archive.size(); ++i) {
      const std::string& name = archive.entry(i).name;
      if (package::is_slide_part(name) && seen.insert(name).second) slides.push_back({name, false, std::nullopt});
    }
  } else {
    std::set<std::string, std::less<>> seen;
    std::vector<Target> chosen;
    for (const SlideChoice& choice : *scope.slides) {
      Target target;
      if (const uint64_t* index = std::get_if<uint64_t>(&choice)) {
        if (*index >= listed.size()) throw_invalid_input("slide index " + std::to_string(*index) + " was not found");
        target = {listed[*index], false, *index};
      } else {
        const std::string& part = std::get<std::string>(choice);
        const auto at = std::find(listed.begin(), listed.end(), part);
        if (at != listed.end()) {
          target = {part, false, static_cast<uint64_t>(at - listed.begin())};
        } else if (package::is_slide_part(part) && archive.index_of(part)) {
          target = {part, false, std::nullopt};
        } else {
          throw_invalid_input("slide part " + part + " was not found");
        }
      }
      if (seen.insert(target.part).second) chosen.push_back(std::move(target));
    }
    // Presentation order, whatever the order of the choices.
    std::stable_sort(chosen.begin(), chosen.end(), [](const Target& a, const Target& b) {
      return a.slide_index.value_or(UINT64_MAX) < b.slide_index.value_or(UINT64_MAX);
    });
    slides = std::move(chosen);
  }
  if (!scope.notes) return slides;
  std::vector<Target> all;
  std::set<std::string, std::less<>> notes_seen;
  for (Target& slide : slides) {
    std::optional<std::string> notes = notes_part_of(archive, slide.part);
    const std::optional<uint64_t> index = slide.slide_index;
    all.push_back(std::move(slide));
    if (notes && notes_seen.insert(*notes).second) all.push_back({std::move(*notes), true, index});
  }
  return all;
}

}  // namespace

void check_text_pairs(const std::vector<TextPair>& pairs) {
  std::set<std::string_view> seen;
  for (const TextPair& pair : pairs) {
    if (pair.search.empty()) throw_invalid_input("a search text is empty");
    if (pair.search.find('\v') != std::string::npos) {
      throw_invalid_input("search text " + pair.search + " holds a line break (U+000B); matches never cross one");
    }
    check_writable_text(pair.search, "search", false);
    check_writable_text(pair.replacement, "replacement");
    if (!seen.insert(pair.search).second) throw_invalid_input("search text " + pair.search + " is given twice");
  }
}

CrossRunEdit replace_across_runs(std::string_view xml, const std::vector<TextPair>& pairs) {
  if (pairs.empty()) return {};
  return PartEditor(xml, pairs).run();
}

CrossRunReplacementSummary replace_text_across_runs(const std::string& input, const std::string& output,
                                                    const std::vector<TextPair>& pairs, const CrossRunScope& scope) {
  check_text_pairs(pairs);
  package::prepare_output_parent(output);
  const zip::Archive archive = package::open_package(input);
  CrossRunReplacementSummary summary;
  summary.path = output;
  for (const TextPair& pair : pairs) summary.pairs.push_back({pair.search, pair.replacement, 0});
  package::RewritePlan plan;
  package::about_package(archive, [&] {
    for (Target& target : targets_of(archive, scope)) {
      PartReplacementCount count;
      CrossRunEdit edit = about_part(target.part, [&] {
        return replace_across_runs(package::read_required_text(archive, target.part), pairs);
      });
      count.part = std::move(target.part);
      count.kind = target.notes ? "notes" : "slide";
      count.slide_index = target.slide_index;
      count.pair_matches = edit.matches.empty() ? std::vector<uint64_t>(pairs.size(), 0) : std::move(edit.matches);
      for (size_t k = 0; k < pairs.size(); ++k) {
        count.matches += count.pair_matches[k];
        summary.pairs[k].matches += count.pair_matches[k];
      }
      count.runs_removed = edit.runs_removed;
      count.changed = edit.changed;
      summary.matches += count.matches;
      summary.runs_removed += count.runs_removed;
      if (edit.changed) {
        ++summary.parts_changed;
        plan.replaced.emplace(count.part, std::move(edit.xml));
      }
      summary.parts.push_back(std::move(count));
    }
  });
  const package::PackageFacts facts = package::write_package_file(archive, output, plan);
  summary.part_count = facts.part_count;
  summary.has_vba = facts.has_vba;
  return summary;
}

}  // namespace velmora::text
