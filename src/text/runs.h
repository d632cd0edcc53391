// runs.h - the one writer of caller text into DrawingML: runs, line breaks and paragraphs.
#pragma once

#include <string>
#include <string_view>

namespace velmora::text {

/// Everything that writes caller text into a slide goes through these
/// functions. The text is escaped (the five characters & < > " ' as
/// entities, a carriage return as "&#13;" so that it reads back as one;
/// tabs and line feeds stay as they are), and
/// each U+000B becomes a line break element between runs, the form in which
/// the summaries report a line break, so a summary's text written back keeps
/// its breaks. A character that XML cannot carry throws InvalidInput (the
/// callers check their arguments before touching any file; this is the
/// last line of defence).

/// "<a:r><a:t>{text}</a:t></a:r>"; each U+000B closes the run, writes
/// "<a:br/>" and opens a new plain run. No run properties are written.
void append_text_run(std::string& out, std::string_view text);

/// `text` cut at every line feed into paragraphs, each
/// "<a:p>" + append_text_run(piece) + "</a:p>". A trailing line feed gives
/// a final empty paragraph and the empty text one paragraph with an empty
/// run. Carriage returns stay in the pieces.
void append_replacement_paragraphs(std::string& out, std::string_view text);
std::string replacement_paragraphs_xml(std::string_view text);

/// How text written into an existing run's text element leaves the run at a
/// line break and enters a like one after it.
struct RunSplit {
  std::string_view run_name;    ///< the run's qualified name, such as "a:r"
  std::string_view text_name;   ///< the text element's qualified name, such as "a:t"
  std::string_view properties;  ///< the run's properties element as read ("" when it has none)
};

/// Writes `text` escaped as the character data of a text element. Each
/// U+000B writes "</{text}></{run}><{prefix}br/><{run}>{properties}<{text}>",
/// so the text goes on in a new run formatted like the old one. Without
/// `split` (a text element that is not a run's direct child, such as a
/// field's) a U+000B throws InvalidInput.
void append_run_text(std::string& out, std::string_view text, const RunSplit* split);

}  // namespace velmora::text
