// xml_reference.h - a reference reading of XML written from the grammar for the fuzz targets: XML 1.0
// well-formedness for documents without a DOCTYPE (strict), or the rules the tokenizer promises (lenient).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::fuzz::reference {

// ---------------------------------------------------------------------------
// The reference reading. One scanner, two modes. Strict mode is XML 1.0
// (fifth edition) well-formedness for documents without a DOCTYPE: every
// character a Char of valid UTF-8, names per the Name production, one root
// element with only blanks, comments and processing instructions around it,
// the XML declaration only at offset 0, attributes `Name S? = S? quoted value`
// with either quote and no name twice in a tag, values without `<` and with
// `&` only as a reference, only the five predefined entities and character
// references to a Char, comments without `--`, no `]]>` in text, CDATA only
// inside the root, end tags matching their start tags.
//
// Lenient mode is what the tokenizer promises (xml/reader.h) and no more. Each
// place where it reads more than strict XML is marked LENIENT below with the
// reason; everything else is the same rule in both modes.
// ---------------------------------------------------------------------------

enum class Kind { Start, End, Empty, Text, Reference, CData, Comment, Decl, PI, DocType };

struct Attr {
  std::string_view key, value;
  char quote;
  bool operator==(const Attr&) const = default;
};

struct Token {
  Kind kind;
  size_t begin, end;
  std::string_view name;     // tags: the qualified name; references: between `&` and `;`
  std::vector<Attr> attrs;   // strict mode only
};

inline bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/// The code point at `s[i]` and its length in bytes; absent for ill-formed
/// UTF-8 (overlong forms, surrogates, above U+10FFFF, cut sequences).
inline std::optional<std::pair<uint32_t, size_t>> decode(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t first = b(i);
  if (first < 0x80) return std::pair<uint32_t, size_t>{first, 1};
  size_t length;
  uint32_t cp, min;
  if ((first & 0xE0) == 0xC0) {
    length = 2, cp = first & 0x1F, min = 0x80;
  } else if ((first & 0xF0) == 0xE0) {
    length = 3, cp = first & 0x0F, min = 0x800;
  } else if ((first & 0xF8) == 0xF0) {
    length = 4, cp = first & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (i + length > s.size()) return std::nullopt;
  for (size_t k = 1; k < length; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return std::pair<uint32_t, size_t>{cp, length};
}

inline bool is_char(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

inline bool is_name_start(uint32_t c) {
  return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

inline bool is_name_char(uint32_t c) {
  return is_name_start(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

inline bool nocase_prefix(std::string_view text, std::string_view upper) {
  if (text.size() < upper.size()) return false;
  for (size_t i = 0; i < upper.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

class ReferenceReading {
 public:
  ReferenceReading(std::string_view input, bool strict) : s_(input), strict_(strict) {}

  /// True when the rule accepts the input; `tokens` holds what was read up to
  /// the end or to the construct that broke the rule.
  bool run() {
    if (s_.starts_with("\xFF\xFE") || s_.starts_with("\xFE\xFF")) return false;  // UTF-16 is not read
    if (strict_) {
      for (size_t i = 0; i < s_.size();) {
        const auto c = decode(s_, i);
        if (!c || !is_char(c->first)) return false;
        i += c->second;
      }
    }
    while (p_ < s_.size()) {
      const bool ok = s_[p_] == '<' ? markup() : s_[p_] == '&' ? reference() : text();
      if (!ok) return false;
    }
    if (!open_.empty()) return false;
    // LENIENT: the tokenizer reads fragments (parts are cut from and spliced
    // into larger documents), so it needs no root element and allows several.
    return !strict_ || root_done_;
  }

  std::vector<Token> tokens;

 private:
  bool at_top() const { return open_.empty(); }

  /// A Name at p_ (strict) ending before `end`; its length, or 0.
  size_t name_at(size_t from) const {
    size_t i = from;
    while (i < s_.size()) {
      const auto c = decode(s_, i);
      if (!c || !(i == from ? is_name_start(c->first) : is_name_char(c->first))) break;
      i += c->second;
    }
    return i - from;
  }

  void emit(Kind kind, size_t end, std::string_view name = {}, std::vector<Attr> attrs = {}) {
    tokens.push_back({kind, p_, end, name, std::move(attrs)});
    p_ = end;
  }

  bool text() {
    size_t end = s_.find_first_of("<&", p_);
    if (end == std::string_view::npos) end = s_.size();
    const std::string_view body = s_.substr(p_, end - p_);
    if (strict_) {
      if (at_top()) {
        for (char c : body)
          if (!blank(c)) return false;
      } else if (body.find("]]>") != std::string_view::npos) {
        return false;
      }
    }
    // LENIENT: text passes through as read: text outside elements (fragments)
    // and `]]>` (which only a writer must avoid) are not the tokenizer's business.
    emit(Kind::Text, end);
    return true;
  }

  bool reference() {
    if (strict_) {
      if (at_top()) return false;
      const size_t close = s_.find(';', p_);
      if (close == std::string_view::npos) return false;
      const std::string_view body = s_.substr(p_ + 1, close - p_ - 1);
      if (!valid_reference(body)) return false;
      emit(Kind::Reference, close + 1, body);
      return true;
    }
    // LENIENT: a reference is delivered as an event and never expanded, so
    // any name up to `;` (no blank, `<` or `&` on the way) is one; unknown
    // entities and out-of-range character references are the reader's
    // caller's to judge.
    size_t i = p_ + 1;
    while (i < s_.size() && s_[i] != ';' && s_[i] != '<' && s_[i] != '&' && !blank(s_[i])) ++i;
    if (i >= s_.size() || s_[i] != ';' || i == p_ + 1) return false;
    emit(Kind::Reference, i + 1, s_.substr(p_ + 1, i - p_ - 1));
    return true;
  }

  /// Strict: one of the five predefined entities, or a character reference to a Char.
  static bool valid_reference(std::string_view body) {
    for (std::string_view known : {"amp", "lt", "gt", "apos", "quot"})
      if (body == known) return true;
    if (!body.starts_with('#')) return false;
    const bool hex = body.starts_with("#x");
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) return false;
    uint64_t value = 0;
    for (char c : digits) {
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return false;
      value = value * (hex ? 16 : 10) + d;
      if (value > 0x10FFFF) return false;
    }
    return is_char(static_cast<uint32_t>(value));
  }

  bool markup() {
    const std::string_view rest = s_.substr(p_);
    if (rest.starts_with("</")) return end_tag();
    if (rest.starts_with("<?")) return processing_instruction();
    if (rest.starts_with("<!--")) return comment();
    if (rest.starts_with("<![CDATA[")) {
      if (strict_ && at_top()) return false;
      // LENIENT: CDATA outside an element is read like any other section (fragments).
      const size_t close = s_.find("]]>", p_ + 9);
      if (close == std::string_view::npos) return false;
      emit(Kind::CData, close + 3);
      return true;
    }
    if (nocase_prefix(rest, "<!DOCTYPE")) return !strict_ && doctype();  // strict: no DTDs in the subset
    if (rest.starts_with("<!")) return false;
    return start_tag();
  }

  bool comment() {
    const size_t close = s_.find("-->", p_ + 4);
    if (close == std::string_view::npos) return false;
    const std::string_view body = s_.substr(p_ + 4, close - p_ - 4);
    // LENIENT: a comment ends at the first `-->` and its text is never read;
    // `--` inside it is harmless to a reader that only skips it.
    if (strict_ && (body.find("--") != std::string_view::npos || body.ends_with('-'))) return false;
    emit(Kind::Comment, close + 3);
    return true;
  }

  bool processing_instruction() {
    const size_t close = s_.find("?>", p_ + 2);
    if (close == std::string_view::npos) return false;
    const std::string_view target = s_.substr(p_ + 2);
    if (!strict_) {
      // LENIENT: a processing instruction's contents are never read, so
      // any target goes, and a declaration is recognised wherever it stands.
      const bool decl = target.starts_with("xml") && target.size() > 3 && (blank(target[3]) || target[3] == '?');
      emit(decl ? Kind::Decl : Kind::PI, close + 2);
      return true;
    }
    const size_t name = name_at(p_ + 2);
    if (name == 0) return false;
    const std::string_view pi_target = s_.substr(p_ + 2, name);
    const size_t after = p_ + 2 + name;
    if (pi_target == "xml") {
      if (p_ != 0 || !declaration(s_.substr(after, close - after))) return false;
      emit(Kind::Decl, close + 2);
      return true;
    }
    if (nocase_prefix(pi_target, "XML") && pi_target.size() == 3) return false;
    if (after != close && !blank(s_[after])) return false;
    emit(Kind::PI, close + 2);
    return true;
  }

  /// Strict: VersionInfo EncodingDecl? SDDecl? S? of the XML declaration.
  bool declaration(std::string_view d) const {
    size_t i = 0;
    std::string_view names[] = {"version", "encoding", "standalone"};
    size_t next = 0;
    for (;;) {
      const size_t start = i;
      while (i < d.size() && blank(d[i])) ++i;
      if (i == d.size()) return next > 0;
      if (i == start) return false;
      size_t n = i;
      while (n < d.size() && d[n] >= 'a' && d[n] <= 'z') ++n;
      const std::string_view key = d.substr(i, n - i);
      size_t which = next;
      while (which < 3 && names[which] != key) ++which;
      if (which == 3 || (next == 0 && which != 0)) return false;
      next = which + 1;
      i = n;
      while (i < d.size() && blank(d[i])) ++i;
      if (i == d.size() || d[i] != '=') return false;
      ++i;
      while (i < d.size() && blank(d[i])) ++i;
      if (i == d.size() || (d[i] != '"' && d[i] != '\'')) return false;
      const size_t close = d.find(d[i], i + 1);
      if (close == std::string_view::npos) return false;
      const std::string_view value = d.substr(i + 1, close - i - 1);
      i = close + 1;
      if (which == 0) {
        if (!value.starts_with("1.") || value.size() < 3) return false;
        for (char c : value.substr(2))
          if (c < '0' || c > '9') return false;
      } else if (which == 1) {
        if (value.empty() || !((value[0] | 0x20) >= 'a' && (value[0] | 0x20) <= 'z')) return false;
        for (char c : value)
          if (!(((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                c == '-'))
            return false;
      } else if (value != "yes" && value != "no") {
        return false;
      }
    }
  }

  bool doctype() {
    // LENIENT: a DOCTYPE, internal subset and all, is one event that is never
    // expanded: it ends at the first `>` outside quotes and brackets, comments
    // inside the brackets skipped whole.
    size_t depth = 0;
    char quote = 0;
    for (size_t i = p_ + 9; i < s_.size(); ++i) {
      const char c = s_[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (depth > 0 && s_.substr(i).starts_with("<!--")) {
        const size_t close = s_.find("-->", i + 4);
        if (close == std::string_view::npos) return false;
        i = close + 2;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']') {
        if (depth > 0) --depth;
      } else if (c == '>' && depth == 0) {
        emit(Kind::DocType, i + 1);
        return true;
      }
    }
    return false;
  }

  bool end_tag() {
    size_t i = p_ + 2, length;
    if (strict_) {
      length = name_at(i);
      if (length == 0) return false;
      i += length;
    } else {
      // LENIENT: names are not checked against the Name production: a name
      // is what stands before a blank or `>`; it only has to match its start tag.
      while (i < s_.size() && !blank(s_[i]) && s_[i] != '>' && s_[i] != '<') ++i;
      length = i - p_ - 2;
    }
    const std::string_view name = s_.substr(p_ + 2, length);
    while (i < s_.size() && blank(s_[i])) ++i;
    if (i >= s_.size() || s_[i] != '>' || open_.empty() || open_.back() != name) return false;
    open_.pop_back();
    if (open_.empty()) root_done_ = true;
    emit(Kind::End, i + 1, name);
    return true;
  }

  bool start_tag() {
    if (strict_ && at_top() && root_done_) return false;  // a second root
    size_t i = p_ + 1, length;
    if (strict_) {
      length = name_at(i);
      if (length == 0) return false;
      i += length;
    } else {
      // LENIENT: as for end tags, a name is what stands before a blank, `/`, `>` or `<`.
      while (i < s_.size() && !blank(s_[i]) && s_[i] != '/' && s_[i] != '>' && s_[i] != '<') ++i;
      length = i - p_ - 1;
      if (length == 0) return false;
    }
    const std::string_view name = s_.substr(p_ + 1, length);
    std::vector<Attr> attrs;
    bool empty;
    if (strict_) {
      if (!strict_attributes(i, attrs, empty)) return false;
    } else {
      // LENIENT: the attribute text is not checked: the tokenizer only finds
      // the tag's end, pairing quotes so a `>` inside a value does not end it,
      // and refusing a `<` outside them. Attributes are read when asked for
      // (xml::AttributeRange), which skips malformed ones.
      char quote = 0;
      for (; i < s_.size(); ++i) {
        const char c = s_[i];
        if (quote != 0) {
          if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '<') {
          return false;
        } else if (c == '>') {
          break;
        }
      }
      if (i >= s_.size()) return false;
      empty = s_[i - 1] == '/' && i - 1 > p_ + length;
    }
    if (!empty) open_.push_back(name);
    if (empty && open_.empty()) root_done_ = true;
    emit(empty ? Kind::Empty : Kind::Start, i + 1, name, std::move(attrs));
    return true;
  }

  /// Strict: (S Attribute)* S? ('>' | '/>') from `i`; leaves `i` on the final `>`.
  bool strict_attributes(size_t& i, std::vector<Attr>& attrs, bool& empty) {
    std::set<std::string_view> seen;
    for (;;) {
      const size_t before = i;
      while (i < s_.size() && blank(s_[i])) ++i;
      if (i >= s_.size()) return false;
      if (s_[i] == '>') return empty = false, true;
      if (s_.substr(i).starts_with("/>")) return ++i, empty = true, true;
      if (i == before) return false;  // attributes are separated by blanks
      const size_t key_length = name_at(i);
      if (key_length == 0) return false;
      const std::string_view key = s_.substr(i, key_length);
      i += key_length;
      while (i < s_.size() && blank(s_[i])) ++i;
      if (i >= s_.size() || s_[i] != '=') return false;
      ++i;
      while (i < s_.size() && blank(s_[i])) ++i;
      if (i >= s_.size() || (s_[i] != '"' && s_[i] != '\'')) return false;
      const char quote = s_[i];
      const size_t close = s_.find(quote, i + 1);
      if (close == std::string_view::npos) return false;
      const std::string_view value = s_.substr(i + 1, close - i - 1);
      if (value.find('<') != std::string_view::npos) return false;
      for (size_t amp = value.find('&'); amp != std::string_view::npos; amp = value.find('&', amp + 1)) {
        const size_t semi = value.find(';', amp);
        if (semi == std::string_view::npos || !valid_reference(value.substr(amp + 1, semi - amp - 1))) return false;
      }
      if (!seen.insert(key).second) return false;  // an attribute given twice
      attrs.push_back({key, value, quote});
      i = close + 1;
    }
  }

  std::string_view s_;
  bool strict_;
  size_t p_ = 0;
  std::vector<std::string_view> open_;
  bool root_done_ = false;
};

/// True when `xml` is a well-formed document by the strict rules.
inline bool well_formed(std::string_view xml) { return ReferenceReading(xml, true).run(); }

/// One element of a well-formed document, in document order.
struct Element {
  std::string_view name;    // qualified
  std::vector<Attr> attrs;  // raw values
  size_t depth = 0;         // the root is 1
  size_t begin = 0, end = 0;  // its whole text, start tag to end tag
  std::string_view text;      // the same as a view
  size_t start_tag_end = 0;   // where its start tag (or empty-element tag) ends

  std::string_view local() const {
    const size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
  }
  /// The raw value of the attribute named `key` exactly; absent without one.
  std::optional<std::string_view> raw(std::string_view key) const {
    for (const Attr& attr : attrs)
      if (attr.key == key) return attr.value;
    return std::nullopt;
  }
};

/// The elements of `xml`, or nothing when it is not well-formed (strict).
inline std::optional<std::vector<Element>> elements(std::string_view xml) {
  ReferenceReading reading(xml, true);
  if (!reading.run()) return std::nullopt;
  std::vector<Element> out;
  std::vector<size_t> open;
  for (Token& token : reading.tokens) {
    if (token.kind == Kind::Start || token.kind == Kind::Empty) {
      out.push_back({token.name, token.attrs, open.size() + 1, token.begin, token.end, {}, token.end});
      if (token.kind == Kind::Start) open.push_back(out.size() - 1);
    } else if (token.kind == Kind::End) {
      out[open.back()].end = token.end;
      open.pop_back();
    }
  }
  for (Element& element : out) element.text = xml.substr(element.begin, element.end - element.begin);
  return out;
}

/// An attribute value of a well-formed document with its references
/// replaced (the five entities and character references).
inline std::string unescaped(std::string_view raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '&') {
      out += raw[i];
      continue;
    }
    const size_t semi = raw.find(';', i);
    const std::string_view body = raw.substr(i + 1, semi - i - 1);
    i = semi;
    if (body == "amp") out += '&';
    else if (body == "lt") out += '<';
    else if (body == "gt") out += '>';
    else if (body == "apos") out += '\'';
    else if (body == "quot") out += '"';
    else {
      const bool hex = body.starts_with("#x");
      const uint32_t c = static_cast<uint32_t>(std::stoul(std::string(body.substr(hex ? 2 : 1)), nullptr, hex ? 16 : 10));
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
  }
  return out;
}

}  // namespace velmora::fuzz::reference
