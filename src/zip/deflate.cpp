// deflate.cpp - raw DEFLATE streams (zlib, and libdeflate for whole buffers) and CRC-32.
#include "zip/deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <utility>

#include "error.h"

namespace velmora::zip {
namespace {

// zlib counts in uInt; longer inputs are fed in pieces of at most this size.
constexpr size_t max_piece = size_t{1} << 30;
constexpr size_t deflate_out_chunk = 64 * 1024;

std::string zlib_reason(const z_stream& stream, int code) {
  if (stream.msg != nullptr) return stream.msg;
  return "zlib error " + std::to_string(code);
}

// libdeflate's level one above a zlib level (at most 9) deflates XML parts tighter than that
// zlib level, and still faster: on 1,177 XML parts of real decks (9.6 MB), libdeflate 7 gave
// 1,565,223 bytes against zlib 6's 1,575,796, libdeflate 3 1,647,372 against zlib 2's
// 1,756,291. At equal levels libdeflate 5 and 6 came out a little larger than zlib.
int libdeflate_level(int zlib_level) { return zlib_level == 0 ? 0 : std::min(zlib_level + 1, 9); }

thread_local int current_new_content_level = default_deflate_level;

}  // namespace

int new_content_level() noexcept { return current_new_content_level; }

DeflateLevelScope::DeflateLevelScope(int level) noexcept : previous_(current_new_content_level) {
  current_new_content_level = level;
}

DeflateLevelScope::~DeflateLevelScope() { current_new_content_level = previous_; }

namespace {

uint32_t crc32_zlib(uint32_t crc, std::string_view bytes) {
  uLong value = crc;
  while (!bytes.empty()) {
    size_t n = std::min(bytes.size(), max_piece);
    value = ::crc32(value, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(n));
    bytes.remove_prefix(n);
  }
  return static_cast<uint32_t>(value);
}

#if defined(__x86_64__)
// CRC-32 by carry-less multiplication: the data is folded 64 bytes at a time into four
// 128-bit lanes, each lane multiplied forward by x^512 modulo the CRC polynomial, and the
// lanes into one. Folding keeps the remainder modulo the polynomial, so the CRC of the last
// 16 bytes, taken from a zero register, is the CRC of the whole. The constants are the
// bit-reflected residues x^(d+32) and x^(d-32) mod P, shifted left by one, for a fold
// distance d of 512 and of 128 bits.
constexpr long long fold512_low = 0x154442bd4;
constexpr long long fold512_high = 0x1c6e41596;
constexpr long long fold128_low = 0x1751997d0;
constexpr long long fold128_high = 0xccaa009e;

__attribute__((target("pclmul,sse2"))) __m128i fold(__m128i lane, __m128i constants) {
  return _mm_xor_si128(_mm_clmulepi64_si128(lane, constants, 0x00), _mm_clmulepi64_si128(lane, constants, 0x11));
}

__attribute__((target("pclmul,sse2"))) __m128i load(const char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

/// crc32 over `bytes`, whose size is a non-zero multiple of 64.
__attribute__((target("pclmul,sse2"))) uint32_t crc32_folded(uint32_t crc, std::string_view bytes) {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  __m128i lanes[4] = {_mm_xor_si128(load(at), _mm_cvtsi32_si128(static_cast<int>(~crc))), load(at + 16),
                      load(at + 32), load(at + 48)};
  const __m128i by512 = _mm_set_epi64x(fold512_high, fold512_low);
  for (at += 64; at < end; at += 64) {
    for (int i = 0; i < 4; ++i) lanes[i] = _mm_xor_si128(fold(lanes[i], by512), load(at + 16 * i));
  }
  const __m128i by128 = _mm_set_epi64x(fold128_high, fold128_low);
  for (int i = 1; i < 4; ++i) lanes[i] = _mm_xor_si128(lanes[i], fold(lanes[i - 1], by128));
  alignas(16) char last[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(last), lanes[3]);
  return crc32_zlib(0xffffffffu, std::string_view(last, sizeof last));
}

const bool has_clmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
#endif

}  // namespace

uint32_t crc32(uint32_t crc, std::string_view bytes) {
#if defined(__x86_64__)
  if (has_clmul && bytes.size() >= 256) {
    const size_t bulk = bytes.size() & ~size_t{63};
    crc = crc32_folded(crc, bytes.substr(0, bulk));
    bytes.remove_prefix(bulk);
  }
#endif
  return crc32_zlib(crc, bytes);
}

std::optional<StoredContent> stored_blocks_content(std::string_view input, uint64_t at_most) {
  // A stored block: a header byte whose low three bits are BFINAL and BTYPE 00 (the other
  // five pad to the byte boundary), LEN and its one's complement NLEN, then LEN bytes. After
  // a stored block the stream is byte aligned again, so a run of them is read byte by byte.
  StoredContent content;
  size_t at = 0;
  for (;;) {
    if (input.size() - at < 5) return std::nullopt;
    const auto header = static_cast<unsigned char>(input[at]);
    if ((header & 0x6) != 0) return std::nullopt;  // a compressed block
    const auto byte = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(input[at + i])); };
    const unsigned length = byte(1) | (byte(2) << 8);
    const unsigned check = byte(3) | (byte(4) << 8);
    if ((length ^ check) != 0xffff) return std::nullopt;
    at += 5;
    if (input.size() - at < length || length > at_most - content.size) return std::nullopt;
    content.crc = crc32(content.crc, input.substr(at, length));
    content.size += length;
    at += length;
    if ((header & 1) != 0) return content;
  }
}

struct Inflater::State {
  z_stream stream{};
};

Inflater::Inflater() : state_(std::make_unique<State>()) {
  int code = inflateInit2(&state_->stream, -MAX_WBITS);
  if (code != Z_OK) throw_io("cannot start inflating: " + zlib_reason(state_->stream, code));
}

Inflater::~Inflater() { inflateEnd(&state_->stream); }

void Inflater::set_input(std::string_view input) {
  state_->stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  state_->stream.avail_in = static_cast<uInt>(std::min(input.size(), max_piece));
}

bool Inflater::needs_input() const { return state_->stream.avail_in == 0; }

size_t Inflater::inflate(std::span<char> out, bool& finished) {
  z_stream& s = state_->stream;
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(std::min(out.size(), max_piece));
  uInt offered = s.avail_out;
  int code = ::inflate(&s, Z_NO_FLUSH);
  finished = code == Z_STREAM_END;
  if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
    // Z_NEED_DICT cannot occur in a raw stream from a sane writer; treat it as corruption too.
    throw_io("corrupt deflate stream: " + zlib_reason(s, code));
  }
  return offered - s.avail_out;
}

std::span<char> ReusableBuffer::first(size_t size) {
  if (size > capacity_) {
    bytes_.reset();  // the old buffer goes first, so two are never held together
    bytes_ = std::make_unique_for_overwrite<char[]>(size);
    capacity_ = size;
  }
  return {bytes_.get(), size};
}

struct WholeInflater::State {
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  ~State() { libdeflate_free_decompressor(decompressor); }
};

WholeInflater::WholeInflater() : state_(std::make_unique<State>()) {
  if (state_->decompressor == nullptr) throw_io("cannot start inflating: out of memory");
}

WholeInflater::~WholeInflater() = default;

std::optional<size_t> WholeInflater::inflate(std::string_view input, std::span<char> out) {
  size_t consumed = 0;
  size_t produced = 0;
  const libdeflate_result result = libdeflate_deflate_decompress_ex(
      state_->decompressor, input.data(), input.size(), out.data(), out.size(), &consumed, &produced);
  if (result != LIBDEFLATE_SUCCESS) return std::nullopt;
  return produced;
}

struct WholeDeflater::State {
  libdeflate_compressor* compressor = nullptr;
  int level = -1;
  ReusableBuffer out;
  ~State() { libdeflate_free_compressor(compressor); }
};

WholeDeflater::WholeDeflater() : state_(std::make_unique<State>()) {}

WholeDeflater::~WholeDeflater() = default;

std::string_view WholeDeflater::deflate(std::string_view input, int level) {
  State& s = *state_;
  if (level != s.level) {
    if (level < 0 || level > 9) throw_io("cannot start deflating: unknown level " + std::to_string(level));
    libdeflate_free_compressor(std::exchange(s.compressor, nullptr));
    s.level = -1;
    s.compressor = libdeflate_alloc_compressor(libdeflate_level(level));
    if (s.compressor == nullptr) throw_io("cannot start deflating: out of memory");
    s.level = level;
  }
  // The bound covers any input, so the compressor never runs out of room.
  const std::span<char> out = s.out.first(libdeflate_deflate_compress_bound(s.compressor, input.size()));
  const size_t written = libdeflate_deflate_compress(s.compressor, input.data(), input.size(), out.data(), out.size());
  if (written == 0) throw_io("deflate failed: output larger than its bound");
  return {out.data(), written};
}

struct Deflater::State {
  z_stream stream{};
  int level = default_deflate_level;
  std::array<char, deflate_out_chunk> out{};
};

Deflater::Deflater(int level) : state_(std::make_unique<State>()) {
  int code = deflateInit2(&state_->stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  if (code != Z_OK) throw_io("cannot start deflating: " + zlib_reason(state_->stream, code));
  state_->level = level;
}

Deflater::~Deflater() { deflateEnd(&state_->stream); }

void Deflater::reset(int level) {
  deflateReset(&state_->stream);
  if (level == state_->level) return;
  // A stream just reset has taken no input, so the new parameters apply from its first byte.
  int code = deflateParams(&state_->stream, level, Z_DEFAULT_STRATEGY);
  if (code != Z_OK) throw_io("cannot set the deflate level: " + zlib_reason(state_->stream, code));
  state_->level = level;
}

void Deflater::write(std::string_view input, const Output& out) {
  while (!input.empty()) {
    size_t n = std::min(input.size(), max_piece);
    run(input.substr(0, n), Z_NO_FLUSH, out);
    input.remove_prefix(n);
  }
}

void Deflater::finish(const Output& out) { run({}, Z_FINISH, out); }

void Deflater::run(std::string_view input, int flush, const Output& out) {
  z_stream& s = state_->stream;
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  s.avail_in = static_cast<uInt>(input.size());
  for (;;) {
    s.next_out = reinterpret_cast<Bytef*>(state_->out.data());
    s.avail_out = static_cast<uInt>(state_->out.size());
    int code = ::deflate(&s, flush);
    if (code == Z_STREAM_ERROR) throw_io("deflate failed: " + zlib_reason(s, code));
    size_t produced = state_->out.size() - s.avail_out;
    if (produced > 0) out(std::string_view(state_->out.data(), produced));
    // Done when zlib left output space unused (it has nothing more for now) or the stream ended.
    if (code == Z_STREAM_END || (flush != Z_FINISH && s.avail_out != 0)) break;
  }
}

}  // namespace velmora::zip
