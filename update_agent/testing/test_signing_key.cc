/*
 * Derives the fixed test Ed25519 key pair from a constant 32-byte seed, so every call yields the
 * same keys, and signs messages with its secret half, returning hex.
 */
#include "update_agent/testing/test_signing_key.h"

#include <sodium/crypto_sign_ed25519.h>

#include <array>
#include <cstdint>

#include "crypto_vault_engine/hex.h"

namespace velmarune::testing {
namespace {

constexpr std::string_view kSeed = "velmarune-vault test signing key";  // 32 bytes

struct KeyPair {
  std::array<std::uint8_t, crypto_sign_ed25519_PUBLICKEYBYTES> public_key;
  std::array<std::uint8_t, crypto_sign_ed25519_SECRETKEYBYTES> secret_key;
};

KeyPair key_pair() {
  // libsodium reads exactly this many seed bytes from the pointer with no length argument, so a
  // seed of another size would read past it or drop bytes.
  static_assert(kSeed.size() == crypto_sign_ed25519_SEEDBYTES);
  KeyPair pair{};
  crypto_sign_ed25519_seed_keypair(pair.public_key.data(), pair.secret_key.data(),
                                   reinterpret_cast<const std::uint8_t*>(kSeed.data()));
  return pair;
}

}  // namespace

std::string test_public_key_hex() { return to_hex(key_pair().public_key); }

std::string sign_with_test_key(std::string_view message) {
  std::array<std::uint8_t, crypto_sign_ed25519_BYTES> signature{};
  // The signature length output is passed as null because a detached Ed25519 signature always
  // fills the whole 64-byte array.
  crypto_sign_ed25519_detached(signature.data(), nullptr,
                               reinterpret_cast<const std::uint8_t*>(message.data()),
                               message.size(), key_pair().secret_key.data());
  return to_hex(signature);
}

}  // namespace velmarune::testing
