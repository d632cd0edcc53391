// xml_throughput - MB/s of slide XML through the tokenizer, the summary passes and the text edit passes.
//
// Usage: xml_throughput [--repeat N] [--only STAGE] DECK...
// The slides (ppt/slides/*.xml) of each deck are inflated into memory once; every stage then runs
// over all of them, N times, and the best, median and worst rate are printed, counted in
// decompressed slide XML bytes (1 MB = 10^6 bytes) per second of the thread's CPU time, so that
// other processes on a loaded machine slow the figures less than they would wall time. The
// whole-package row times the same work as the Python call does, reading and inflating included.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "package/package.h"
#include "package/slide_list.h"
#include "summary/paragraph_passes.h"
#include "summary/presentation.h"
#include "summary/shape_extract.h"
#include "summary/slide_text.h"
#include "text/cross_run_replace.h"
#include "xml/reader.h"
#include "xml/shape_tree.h"
#include "zip/reader.h"

namespace {

using namespace velmora;

// The CPU time of all the process's threads: a package's summary shares its slides with a second
// thread, whose time counts as much as the caller's.
double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Deck {
  std::string path;
  std::vector<std::string> parts;
  std::vector<std::string> slides;
  size_t bytes = 0;
};

Deck load(const std::string& path) {
  Deck deck;
  deck.path = path;
  const zip::Archive package = package::open_package(path);
  deck.parts = package::slide_parts(package);
  for (const std::string& part : deck.parts) {
    deck.slides.push_back(package::read_required_part(package, part));
    deck.bytes += deck.slides.back().size();
  }
  return deck;
}

size_t sink = 0;       // keeps the results alive so the passes are not optimised away
std::string only;      // --only: the one stage to run (for profiling)

void report(const char* stage, const Deck& deck, int repeat, const std::function<void()>& run) {
  if (!only.empty() && std::string_view(stage).find(only) == std::string_view::npos) return;
  run();  // warm-up
  std::vector<double> rates;
  for (int i = 0; i < repeat; ++i) {
    const double start = cpu_seconds();
    run();
    const double seconds = cpu_seconds() - start;
    rates.push_back(static_cast<double>(deck.bytes) / 1e6 / seconds);
  }
  std::sort(rates.begin(), rates.end());
  std::printf("  %-34s %8.1f MB/s best %8.1f median %8.1f worst\n", stage, rates.back(), rates[rates.size() / 2],
              rates.front());
}

void tokenize(const Deck& deck) {
  for (const std::string& slide : deck.slides) {
    xml::Reader reader(slide);
    for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) sink += event.raw.size();
  }
}

void tokenize_attributes(const Deck& deck) {
  for (const std::string& slide : deck.slides) {
    xml::Reader reader(slide);
    for (xml::Event event = reader.next(); event.kind != xml::EventKind::Eof; event = reader.next()) {
      for (const xml::Attribute& attribute : event.attributes()) sink += attribute.value.size();
    }
  }
}

// What summarize_slide does with a slide's bytes, without the package around it.
void summary_passes(const Deck& deck) {
  for (const std::string& slide : deck.slides) {
    const summary::SlideContent content = summary::extract_checked_slide_content(slide, "ppt/slides/slide.xml");
    sink += content.shapes.size() + content.tables.size() + content.texts.size();
  }
}

void replace(const Deck& deck, const std::vector<text::TextPair>& pairs) {
  for (const std::string& slide : deck.slides) {
    const text::CrossRunEdit edit = text::replace_across_runs(slide, pairs);
    sink += edit.xml.size() + edit.matches.front();
  }
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 7;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      paths.push_back(arg);
    }
  }
  if (paths.empty()) {
    std::fprintf(stderr, "usage: xml_throughput [--repeat N] [--only STAGE] DECK...\n");
    return 2;
  }
  const std::vector<text::TextPair> nowhere{{"\xE2\x80\xA0no such text\xE2\x80\xA0", "x"}};
  const std::vector<text::TextPair> common{{"e", "E"}, {"the", "THE"}};
  try {
    for (const std::string& path : paths) {
      const Deck deck = load(path);
      std::printf("%s: %zu slides, %.2f MB of slide XML\n", path.c_str(), deck.slides.size(),
                  static_cast<double>(deck.bytes) / 1e6);
      report("tokenizer", deck, repeat, [&] { tokenize(deck); });
      report("tokenizer + attributes", deck, repeat, [&] { tokenize_attributes(deck); });
      report("summary passes", deck, repeat, [&] { summary_passes(deck); });
      report("replace, no match", deck, repeat, [&] { replace(deck, nowhere); });
      report("replace \"e\" and \"the\"", deck, repeat, [&] { replace(deck, common); });
      report("summarize_presentation (package)", deck, repeat,
             [&] { sink += summary::summarize_presentation(path).slides.size(); });
    }
  } catch (const VelmoraError& error) {
    std::fprintf(stderr, "error: %s\n", error.what());
    return 1;
  }
  std::printf("(checksum %zu)\n", sink % 1000);
  return 0;
}
