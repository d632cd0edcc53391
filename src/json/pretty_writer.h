// pretty_writer.h - the pretty JSON writer used for every result record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::json {

/// Writes one JSON document with two-space indentation: one member or element
/// per line, "{}" and "[]" for empty containers, ": " after keys and no line
/// feed after the final bracket. Strings are escaped as JSON requires and no
/// further (see write_string). Members are written in call order.
class PrettyWriter {
 public:
  PrettyWriter();
  /// A writer for a document that is placed `base_depth` levels deep inside
  /// another one: every line after the first gets 2 * base_depth more spaces,
  /// so the text reads as the enclosing document's own.
  explicit PrettyWriter(size_t base_depth);

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  /// Starts a member of the innermost object; the next call writes its value.
  PrettyWriter& key(std::string_view name);

  void value(std::string_view text);
  void value(const char* text) { value(std::string_view(text)); }
  void value(const std::string& text) { value(std::string_view(text)); }
  void value(uint64_t number);
  void value(int64_t number);
  void value(uint32_t number) { value(static_cast<uint64_t>(number)); }
  void value(int32_t number) { value(static_cast<int64_t>(number)); }
  void value(bool flag);
  void null();
  template <class T>
  void value(const std::optional<T>& maybe) {
    if (maybe) value(*maybe); else null();
  }
  /// A list is an array of its elements.
  template <class T>
  void value(const std::vector<T>& list) {
    begin_array();
    for (const auto& element : list) value(element);
    end_array();
  }
  /// A record is written by its write_json(PrettyWriter&, const Record&),
  /// found beside the record's type.
  template <class Record>
    requires requires(PrettyWriter& out, const Record& record) { write_json(out, record); }
  void value(const Record& record) {
    write_json(*this, record);
  }

  /// key(name) then value(v): the common case of a record field.
  template <class T>
  void field(std::string_view name, const T& v) {
    key(name);
    value(v);
  }

  /// The text written so far.
  std::string_view str() const { return std::string_view(out_.data(), length_); }
  std::string take() {
    out_.resize(length_);
    length_ = 0;
    return std::move(out_);
  }

 private:
  void before_value();
  /// The comma before any member or element but the first, and its line.
  void separate();
  void open(char bracket);
  void close(char bracket);
  void newline_indent(size_t depth);
  /// `text` as a JSON string (write_string).
  void put_string(std::string_view text);

  /// Room for `size` more bytes at the end of the text: each piece is copied
  /// in place, where appending to a string would check and call for each.
  char* room(size_t size) {
    if (out_.size() - length_ < size) grow(size);
    return out_.data() + length_;
  }
  void grow(size_t size);
  void put(const char* data, size_t size) {
    std::memcpy(room(size), data, size);
    length_ += size;
  }
  void put(char c) {
    *room(1) = c;
    ++length_;
  }

  std::string out_;  ///< the text in [0, length_), then room to write into
  size_t length_ = 0;
  std::vector<uint64_t> counts_;  // members written so far, per open container
  bool after_key_ = false;
  size_t base_depth_ = 0;
};

/// Appends `text` as a JSON string: quote and reverse solidus escaped, \n \r
/// \t \b \f for those controls, \u00xx (lower-case hex) for the other controls
/// below 0x20, everything else (solidus and non-ASCII included) as it is.
void write_string(std::string& out, std::string_view text);

}  // namespace velmora::json
