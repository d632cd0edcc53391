// xml_tokenizer_fuzz.cpp - tokenizes the input and compares the events, their names and attributes and the verdict
// with a reference reading of the same bytes written from the grammar (xml_reference.h), in two modes: the strict rules of XML 1.0
// well-formedness (for a subset) and the lenient rules the tokenizer promises; also reads the input in two
// pieces and checks the events and the verdict come out the same.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "fuzz_support.h"
#include "xml/event.h"
#include "xml_reference.h"
#include "xml/reader.h"
#include "xml/writer.h"

using namespace velmora;
using fuzz::check;
using namespace fuzz::reference;

namespace {

Kind kind_of(xml::EventKind kind) {
  switch (kind) {
    case xml::EventKind::Start: return Kind::Start;
    case xml::EventKind::End: return Kind::End;
    case xml::EventKind::Empty: return Kind::Empty;
    case xml::EventKind::Text: return Kind::Text;
    case xml::EventKind::Reference: return Kind::Reference;
    case xml::EventKind::CData: return Kind::CData;
    case xml::EventKind::Comment: return Kind::Comment;
    case xml::EventKind::Decl: return Kind::Decl;
    case xml::EventKind::PI: return Kind::PI;
    case xml::EventKind::DocType: return Kind::DocType;
    case xml::EventKind::Eof: break;
  }
  std::abort();
}

/// Every view an event hands out lies inside its raw bytes.
void check_views(const xml::Event& event) {
  const auto inside = [&](std::string_view part) {
    const char* raw_end = event.raw.data() + event.raw.size();
    return part.empty() || (part.data() >= event.raw.data() && part.data() + part.size() <= raw_end);
  };
  check(inside(event.name()));
  check(inside(event.content()));
  for (const xml::Attribute& attribute : event.attributes()) {
    check(!attribute.key.empty() && inside(attribute.key) && inside(attribute.value));
    check(attribute.value.find(attribute.quote) == std::string_view::npos);
  }
}

struct Reading {
  std::vector<Token> tokens;
  std::vector<std::vector<Attr>> attrs;  // what AttributeRange gives for each token
  bool accepted = false;
  size_t position = 0;
};

void record(Reading& reading, const xml::Event& event) {
  std::vector<Attr> attrs;
  for (const xml::Attribute& a : event.attributes()) attrs.push_back({a.key, a.value, a.quote});
  const bool named = event.is_tag() || event.is_end() || event.kind == xml::EventKind::Reference;
  reading.tokens.push_back({kind_of(event.kind), event.offset, event.offset + event.raw.size(),
                            named ? event.name() : std::string_view{}, {}});
  reading.attrs.push_back(std::move(attrs));
}

/// The tokenizer's reading of the whole input; every event is written back
/// and the bytes must reproduce the input up to where reading stopped.
Reading tokenize(std::string_view input) {
  Reading reading;
  xml::Reader reader(input);
  xml::Writer writer;
  try {
    for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
      check(event.offset == writer.str().size() && !event.raw.empty());
      check_views(event);
      writer.write(event);
      record(reading, event);
    }
    reading.accepted = true;
  } catch (const VelmoraError& error) {
    check(error.kind() == ErrorKind::Xml);
    check(reader.next().kind == xml::EventKind::Eof);
  }
  reading.position = reader.position();
  check(writer.str() == input.substr(0, reader.position()));
  check(!reading.accepted || reading.position == input.size());
  return reading;
}

/// The same input given to the reader in two pieces cut at `split`: text may
/// come in more events, so adjacent texts are joined before comparing. The
/// second piece is built in `buffer`, which the names returned point into.
Reading tokenize_in_pieces(std::string_view input, size_t split, std::string& buffer) {
  Reading reading;
  xml::Reader reader(input.substr(0, split), true);
  bool refilled = false;
  try {
    for (;;) {
      const xml::Event event = reader.next();
      if (event.kind == xml::EventKind::Eof) {
        if (!reader.needs_input()) break;
        check(!refilled);
        buffer = std::string(reader.undelivered()) + std::string(input.substr(split));
        reader.refill(buffer, false);
        refilled = true;
        continue;
      }
      check(std::string_view(event.raw) == input.substr(event.offset, event.raw.size()));
      if (event.kind == xml::EventKind::Text && !reading.tokens.empty() && reading.tokens.back().kind == Kind::Text &&
          reading.tokens.back().end == event.offset) {
        reading.tokens.back().end += event.raw.size();
        continue;
      }
      record(reading, event);
    }
    reading.accepted = true;
  } catch (const VelmoraError& error) {
    check(error.kind() == ErrorKind::Xml);
  }
  return reading;
}

bool same_tokens(const std::vector<Token>& a, const std::vector<Token>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].begin != b[i].begin || a[i].end != b[i].end || a[i].name != b[i].name) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Reading read = tokenize(input);

  // The tokenizer accepts exactly what its lenient rule accepts, with the
  // same events (kinds, spans, names), up to where both stop.
  ReferenceReading lenient(input, false);
  const bool lenient_accepts = lenient.run();
  check(read.accepted == lenient_accepts);
  check(same_tokens(read.tokens, lenient.tokens));

  // Well-formed XML (of the subset) is accepted, read into the same events,
  // and every tag's attributes are the ones the grammar gives, in order, with
  // their quotes; so nothing the tokenizer rejects is well-formed.
  ReferenceReading strict(input, true);
  const bool strict_ok = strict.run();
  if (strict_ok) {
    check(lenient_accepts && read.accepted);
    check(same_tokens(read.tokens, strict.tokens));
    for (size_t i = 0; i < read.tokens.size(); ++i) check(read.attrs[i] == strict.tokens[i].attrs);
  }

  // Read in two pieces, the input gives the same events (texts joined) and the same verdict.
  const size_t split = size == 0 ? 0 : (size * data[0]) / 255;
  std::string buffer;
  const Reading pieces = tokenize_in_pieces(input, split, buffer);
  check(pieces.accepted == read.accepted);
  if (read.accepted) {
    std::vector<Token> joined;
    for (const Token& token : read.tokens) {
      if (token.kind == Kind::Text && !joined.empty() && joined.back().kind == Kind::Text) {
        joined.back().end = token.end;
      } else {
        joined.push_back(token);
      }
    }
    check(same_tokens(pieces.tokens, joined));
  }
  return 0;
}
