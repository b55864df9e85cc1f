// SHA-256 (FIPS 180-4), the one hash of the engines and of update verification, with
// incremental update. Uses the processor's SHA instructions where it has them and portable
// code otherwise; both give the same digests. A Sha256 object belongs to one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "crypto_vault_engine/bytes.h"

namespace velmarune {

using Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  Sha256& update(ByteView bytes);
  Sha256& update(std::string_view text) { return update(as_bytes(text)); }
  Digest finish();

 private:
  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> pending_{};  // the start of a block not yet compressed
  std::size_t pending_size_ = 0;
  std::uint64_t total_size_ = 0;
};

Digest sha256(ByteView bytes);
inline Digest sha256(std::string_view text) { return sha256(as_bytes(text)); }

namespace sha256_detail {

using State = std::array<std::uint32_t, 8>;

// The block function over `blocks` consecutive 64-byte blocks, in both implementations.
void compress_portable(State& state, const std::uint8_t* data, std::size_t blocks);
void compress_with_sha_instructions(State& state, const std::uint8_t* data, std::size_t blocks);
// Whether this processor has the SHA instructions (and SSE4.1) that the second one needs.
bool processor_has_sha_instructions();

}  // namespace sha256_detail

}  // namespace velmarune
