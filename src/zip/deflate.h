// deflate.h - raw DEFLATE streams and CRC-32; the only unit that talks to zlib and libdeflate.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace velmora::zip {

/// CRC-32 of `bytes`, continuing from `crc` (start with 0).
uint32_t crc32(uint32_t crc, std::string_view bytes);

/// The length and CRC-32 of the content of a raw DEFLATE stream made of stored blocks only
/// (the form incompressible media takes), taken from the blocks' bytes where they lie, with
/// no copy: what inflating it would give, at the cost of a CRC. Nothing when the stream has
/// a compressed block, a block length whose check field disagrees, ends before its final
/// block, or holds more than `at_most` bytes; the caller then inflates it as usual. Bytes
/// after the final block are ignored, as inflating ignores them.
struct StoredContent {
  uint64_t size = 0;
  uint32_t crc = 0;
};
std::optional<StoredContent> stored_blocks_content(std::string_view input, uint64_t at_most);

/// Inflates one raw DEFLATE stream (no zlib or gzip wrapper) into caller-sized pieces,
/// so the output held at any time is bounded by the caller's buffer.
class Inflater {
 public:
  Inflater();
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  /// Hands over the next piece of compressed input; it must stay alive until
  /// `needs_input()` is true again.
  void set_input(std::string_view input);
  /// True when all input given so far has been consumed.
  bool needs_input() const;
  /// Inflates into `out` and returns the number of bytes written there; sets `finished`
  /// once the end of the DEFLATE stream is reached. Corrupt data -> Io error.
  size_t inflate(std::span<char> out, bool& finished);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Bytes reused from call to call: the buffer grows to the largest size asked for so far,
/// never shrinks, and is left uninitialised.
class ReusableBuffer {
 public:
  /// The first `size` bytes of the buffer, contents undefined.
  std::span<char> first(size_t size);
  /// Bytes the buffer holds now.
  size_t capacity() const { return capacity_; }
  /// True when `byte` points into the buffer as it stands.
  bool contains(const char* byte) const {
    return capacity_ > 0 && std::less_equal<>()(bytes_.get(), byte) && std::less<>()(byte, bytes_.get() + capacity_);
  }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t capacity_ = 0;
};

/// Inflates a raw DEFLATE stream held whole in memory in one call (libdeflate), several
/// times faster than Inflater. The output space is the caller's, so the stream must fit a
/// known size; one WholeInflater serves any number of streams.
class WholeInflater {
 public:
  WholeInflater();
  ~WholeInflater();
  WholeInflater(const WholeInflater&) = delete;
  WholeInflater& operator=(const WholeInflater&) = delete;

  /// Inflates the stream starting at `input` into `out` and returns the number of bytes
  /// written; nothing when the data is damaged, ends before the stream does, or inflates to
  /// more than `out.size()` bytes. Bytes after the end of the stream are ignored.
  std::optional<size_t> inflate(std::string_view input, std::span<char> out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// The zlib level of new DEFLATE entries unless their writer asks otherwise.
inline constexpr int default_deflate_level = 6;

/// The zlib level of the parts the velmora package's rewrites change or add: the fastest level whose
/// entries stay within 3% of level 6's. On the slide XML of the corpus decks (bench/bench_levels.py, table
/// in bench/README.md) level 4 (libdeflate 5) takes about 0.74x the CPU time of level 6 for 2.3% more
/// bytes; levels 1 to 3 take 0.57x to 0.62x for 4% to 8% more bytes.
inline constexpr int changed_part_deflate_level = 4;

/// The level this thread's writers give new DEFLATE content when their caller names none:
/// default_deflate_level unless a DeflateLevelScope on this thread says otherwise.
int new_content_level() noexcept;

/// Sets new_content_level() of this thread for its lifetime, then puts the previous one back.
/// A writer used on another thread does not see it: pass the level along.
class DeflateLevelScope {
 public:
  explicit DeflateLevelScope(int level) noexcept;
  ~DeflateLevelScope();
  DeflateLevelScope(const DeflateLevelScope&) = delete;
  DeflateLevelScope& operator=(const DeflateLevelScope&) = delete;

 private:
  int previous_;
};

/// Deflates content held whole in memory in one call (libdeflate): faster than Deflater,
/// and as tight at the same level (run one libdeflate level higher). Its output buffer grows to the bound of the
/// largest content deflated so far and is reused; one WholeDeflater serves all entries.
class WholeDeflater {
 public:
  WholeDeflater();
  ~WholeDeflater();
  WholeDeflater(const WholeDeflater&) = delete;
  WholeDeflater& operator=(const WholeDeflater&) = delete;

  /// The raw DEFLATE stream of `input` at `level` (0-9, as zlib counts; 0 stores), valid
  /// until the next call. An unknown level -> Io error.
  std::string_view deflate(std::string_view input, int level);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Deflates raw DEFLATE streams; `reset()` starts a new stream reusing the allocated
/// state, so one Deflater serves all entries of an archive.
class Deflater {
 public:
  using Output = std::function<void(std::string_view)>;

  explicit Deflater(int level = default_deflate_level);
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  /// Starts a new stream at zlib `level` (0-9).
  void reset(int level = default_deflate_level);
  /// Compresses `input`, passing compressed bytes to `out` in bounded pieces.
  void write(std::string_view input, const Output& out);
  /// Ends the stream, passing the remaining compressed bytes to `out`.
  void finish(const Output& out);

 private:
  void run(std::string_view input, int flush, const Output& out);

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace velmora::zip
