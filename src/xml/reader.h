// reader.h - pull tokenizer: XML text to a stream of events that borrow it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "xml/event.h"

namespace velmora::xml {

/// Reads XML text as events. Not validating: it checks only what it needs
/// to cut the input into events, plus end-tag names against the open start
/// tags. Text is not trimmed, empty elements are not expanded, entity and
/// character references are Reference events of their own (unknown ones
/// included), and a DOCTYPE, internal subset and all, is one event whose
/// entity declarations are never expanded. Nothing recurses, so nesting depth
/// is bounded only by memory.
///
/// Errors: `next()` throws VelmoraError(Xml) whose message names what was
/// opened, what was found and the byte offset where the faulty construct
/// begins. The events returned before the error cover exactly the input up to
/// `position()`, and every later `next()` returns Eof. End of input while
/// elements are open is such an error ("unexpected end of input: <x> not
/// closed"), thrown by the call that would otherwise return Eof, so callers
/// see every event first; `at_end()` tells that point apart beforehand.
/// Bytes of text are passed through as they are; UTF-8 is not checked. Input
/// must be UTF-8 (or ASCII-compatible): input that opens with a UTF-16 byte
/// order mark fails at once.
///
/// A document can also be read in pieces, so that it is never held whole:
/// `Reader(piece, true)`, then `refill` each time next() returns Eof with
/// `needs_input()` true. Until the last piece, a construct cut by the end of
/// the piece is no error: it is read again whole from the next piece. Text is
/// delivered up to the end of each piece, so one text may come as several Text
/// events. Offsets (events, position(), messages) count from the start of the
/// document.
class Reader {
 public:
  explicit Reader(std::string_view xml) noexcept : input_(xml) {}
  /// The first piece of a document; `more_input` tells whether more follows.
  Reader(std::string_view xml, bool more_input) noexcept : input_(xml), more_input_(more_input) {}

  /// The next event; Eof at the end of the input, after an error, and at the
  /// end of a piece that is not the last.
  Event next();
  /// True when next() has stopped at the end of a piece that is not the last.
  bool needs_input() const noexcept { return needs_input_; }
  /// The bytes of the current piece not yet delivered in an event.
  std::string_view undelivered() const noexcept { return input_.substr(pos_); }
  /// Goes on with `xml`: the undelivered bytes of the previous piece followed by
  /// the next bytes of the document; `more_input` tells whether more follows.
  void refill(std::string_view xml, bool more_input) noexcept;
  /// The number of open elements.
  size_t depth() const noexcept { return open_.size(); }
  /// Offset of the first byte not yet delivered in an event.
  size_t position() const noexcept { return base_ + pos_; }
  /// True when every byte of the input has been delivered (or reading has
  /// stopped after an error): the next call returns Eof or reports the
  /// elements left open.
  bool at_end() const noexcept { return failed_ || (!more_input_ && pos_ >= input_.size()); }

 private:
  Event text();
  Event reference();
  Event markup();
  Event start_tag();
  Event end_tag();
  Event comment();
  Event cdata();
  Event doctype();
  Event processing_instruction();
  Event emit(EventKind kind, size_t end, size_t name_length = 0);
  /// Stops at the end of a piece that is not the last, the open names kept.
  Event wait_for_input();
  [[noreturn]] void fail(std::initializer_list<std::string_view> message);
  /// `offset` in the current piece as an offset in the document.
  size_t at(size_t offset) const noexcept { return base_ + offset; }

  struct Open {
    std::string_view name;  // a view into input_, or into kept_ once its piece has gone
    size_t offset;          // of its `<` in the document
  };

  std::string_view input_;
  size_t pos_ = 0;
  size_t base_ = 0;  // offset of input_ in the document
  bool more_input_ = false;
  bool needs_input_ = false;
  bool failed_ = false;
  std::vector<Open> open_;  // the open start tags
  std::string kept_;        // the names of open_, end to end, when a piece has gone
};

}  // namespace velmora::xml
