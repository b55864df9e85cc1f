// SHA-256, the one hash of the engines, with incremental update. Pure computations backed by
// libsodium; a Sha256 object belongs to one thread at a time.
#pragma once

#include <sodium/crypto_hash_sha256.h>

#include <array>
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
  crypto_hash_sha256_state state_;
};

Digest sha256(ByteView bytes);
inline Digest sha256(std::string_view text) { return sha256(as_bytes(text)); }

}  // namespace velmarune
