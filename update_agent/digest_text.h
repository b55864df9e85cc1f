// Comparison of SHA-256 digests written as hexadecimal text, shared by the download check and the
// swap's second check. Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

#include "crypto_vault_engine/bytes.h"
#include "crypto_vault_engine/hashing.h"
#include "crypto_vault_engine/hex.h"

namespace velmarune {

// Same length, and equal when ASCII letters are compared without regard to case.
inline bool same_digest_text(std::string_view expected, std::string_view computed) {
  if (expected.size() != computed.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(expected[i]) != lower(computed[i])) return false;
  }
  return true;
}

inline std::string sha256_hex(ByteView bytes) {
  const Digest digest = sha256(bytes);
  return to_hex(digest);
}

}  // namespace velmarune
