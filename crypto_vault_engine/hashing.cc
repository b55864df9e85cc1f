/*
 * Implements SHA-256. Sha256 buffers input in pending_ until a 64-byte block is full and hands
 * whole blocks to a block function. finish appends the padding and the bit length, then writes the
 * state out big-endian. The block function is either the portable C++ one or one built on the x86
 * SHA extensions, and compress() picks it once per process from a CPUID check. Both functions
 * update the same eight-word State in place, so either can continue from the other.
 */
#include "crypto_vault_engine/hashing.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace velmarune {
namespace sha256_detail {
namespace {

constexpr State kInitialState{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// alignas(16) lets the accelerated path read four constants at a time with the aligned
// _mm_load_si128.
alignas(16) constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
    0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
    0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
    0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

// Every call passes an n from 2 to 25, so neither shift reaches 32, a count that would be
// undefined for a 32-bit value.
constexpr std::uint32_t rotate_right(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

std::uint32_t load_big_endian(const std::uint8_t* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

}  // namespace

// data must hold 64 * blocks bytes. For each block, the 16 loaded words are expanded into a
// 64-word schedule and 64 rounds run on copies of the state. Only after that are the results added
// back into state.
void compress_portable(State& state, const std::uint8_t* data, std::size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = load_big_endian(data + 4 * i);
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 =
          rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 =
          rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    auto [a, b, c, d, e, f, g, h] = state;
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t sum1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
      const std::uint32_t choice = (e & f) ^ (~e & g);
      const std::uint32_t t1 = h + sum1 + choice + kRoundConstants[i] + w[i];
      const std::uint32_t sum0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
      const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + sum0 + majority;
    }
    const std::uint32_t results[8] = {a, b, c, d, e, f, g, h};
    for (int i = 0; i < 8; ++i) state[i] += results[i];
  }
}

#if defined(__x86_64__)

// Requires SSSE3 and SSE4.1 from CPUID leaf 1, for the byte shuffle, alignr and blend, and EBX bit
// 29 of leaf 7, subleaf 0, for the SHA extensions. If either leaf cannot be queried, the answer is
// false.
bool processor_has_sha_instructions() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool sse41 = (ecx & bit_SSE4_1) != 0 && (ecx & bit_SSSE3) != 0;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  const bool sha = (ebx & (1u << 29)) != 0;
  return sse41 && sha;
}

// The state is kept in the lane order the SHA instructions work in (ABEF and CDGH); the
// message schedule is computed four words at a time with sha256msg1/sha256msg2.
__attribute__((target("sha,sse4.1"))) void compress_with_sha_instructions(
    State& state, const std::uint8_t* data, std::size_t blocks) {
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  // The state is loaded as words a..d and e..h and regrouped into lanes by the shuffles, alignr
  // and blend. The mirror steps after the loop restore the layout the portable code uses.
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (; blocks > 0; --blocks, data += 64) {
    // The values before the block are saved so they can be added back after its 64 rounds, like
    // the portable feed-forward.
    const __m128i abef_before = abef;
    const __m128i cdgh_before = cdgh;
    __m128i w[16];
    // Each group covers four schedule words and four rounds. Groups 0 to 3 load message bytes.
    // Later groups derive their words from the previous four vectors: msg1, then w[t-7] through an
    // alignr of the last two vectors, then msg2.
    for (int group = 0; group < 16; ++group) {
      if (group < 4) {
        w[group] = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), byte_swap);
      } else {
        __m128i t = _mm_sha256msg1_epu32(w[group - 4], w[group - 3]);
        t = _mm_add_epi32(t, _mm_alignr_epi8(w[group - 1], w[group - 2], 4));
        w[group] = _mm_sha256msg2_epu32(t, w[group - 1]);
      }
      __m128i words = _mm_add_epi32(
          w[group], _mm_load_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * group])));
      // sha256rnds2 runs two rounds using the low two words of `words`. The 0x0E shuffle brings
      // the upper two into the low lanes for the next two rounds, and cdgh and abef alternate as
      // the destination.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, words);
      words = _mm_shuffle_epi32(words, 0x0E);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, words);
    }
    abef = _mm_add_epi32(abef, abef_before);
    cdgh = _mm_add_epi32(cdgh, cdgh_before);
  }

  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}

#else

// Without x86-64, the accelerated name simply calls the portable code, and the check reports
// false, so compress() never selects it.
bool processor_has_sha_instructions() { return false; }
void compress_with_sha_instructions(State& state, const std::uint8_t* data, std::size_t blocks) {
  compress_portable(state, data, blocks);
}

#endif

namespace {

using CompressFunction = void (*)(State&, const std::uint8_t*, std::size_t);

// Chosen once per process; the choice never changes afterwards.
CompressFunction compress() {
  // A function-local static is initialised exactly once even when several threads call at the same
  // time, so CPUID is queried a single time.
  static const CompressFunction chosen =
      processor_has_sha_instructions() ? compress_with_sha_instructions : compress_portable;
  return chosen;
}

}  // namespace
}  // namespace sha256_detail

Sha256::Sha256() : state_(sha256_detail::kInitialState) {}

// Works in three stages: top up a partly filled pending_ block, compress the remaining whole
// blocks straight from the input, then keep the tail. For example, with 10 bytes pending and 150
// arriving, 54 fill the block, one whole block of 64 goes straight through, and 32 are kept.
Sha256& Sha256::update(ByteView bytes) {
  const std::uint8_t* data = bytes.data();
  std::size_t size = bytes.size();
  total_size_ += size;
  if (pending_size_ > 0) {
    const std::size_t taken = std::min(size, pending_.size() - pending_size_);
    std::memcpy(pending_.data() + pending_size_, data, taken);
    pending_size_ += taken;
    data += taken;
    size -= taken;
    if (pending_size_ < pending_.size()) return *this;
    sha256_detail::compress()(state_, pending_.data(), 1);
    pending_size_ = 0;
  }
  const std::size_t whole_blocks = size / 64;
  if (whole_blocks > 0) sha256_detail::compress()(state_, data, whole_blocks);
  data += whole_blocks * 64;
  size -= whole_blocks * 64;
  if (size > 0) std::memcpy(pending_.data(), data, size);
  pending_size_ = size;
  return *this;
}

Digest Sha256::finish() {
  const std::uint64_t bit_length = total_size_ * 8;
  std::array<std::uint8_t, 72> padding{};
  padding[0] = 0x80;
  // Pad to 56 bytes past a block boundary, then the length as a 64-bit big-endian number.
  const std::size_t padding_size = (pending_size_ < 56 ? 56 : 120) - pending_size_;
  for (int i = 0; i < 8; ++i) {
    padding[padding_size + i] = static_cast<std::uint8_t>(bit_length >> (56 - 8 * i));
  }
  update(ByteView(padding.data(), padding_size + 8));
  Digest digest{};
  for (std::size_t i = 0; i < state_.size(); ++i) {
    digest[4 * i] = static_cast<std::uint8_t>(state_[i] >> 24);
    digest[4 * i + 1] = static_cast<std::uint8_t>(state_[i] >> 16);
    digest[4 * i + 2] = static_cast<std::uint8_t>(state_[i] >> 8);
    digest[4 * i + 3] = static_cast<std::uint8_t>(state_[i]);
  }
  return digest;
}

Digest sha256(ByteView bytes) { return Sha256().update(bytes).finish(); }

}  // namespace velmarune
