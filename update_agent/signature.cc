/*
 * Verifies an update signature by decoding the hex key and the hex signature, checking that each
 * has its Ed25519 size, and then running libsodium's detached verification over the message bytes
 * as given.
 */
#include "update_agent/signature.h"

#include <sodium/crypto_sign_ed25519.h>

#include "crypto_vault_engine/hex.h"

namespace velmarune {

Status verify_update_signature(std::string_view public_key_hex, std::string_view message,
                               std::string_view signature_hex) {
  // The key is decoded and size-checked before the signature, so when both are bad the key's error
  // is the one returned.
  Result<Bytes> public_key = from_hex(public_key_hex);
  if (!public_key) return public_key.error();
  if (public_key->size() != crypto_sign_ed25519_PUBLICKEYBYTES) {
    return Error("Invalid Ed25519 public key length (must be 32 bytes)");
  }
  Result<Bytes> signature = from_hex(signature_hex);
  if (!signature) return signature.error();
  if (signature->size() != crypto_sign_ed25519_BYTES) {
    return Error("Invalid Ed25519 signature length (must be 64 bytes)");
  }
  const ByteView bytes = as_bytes(message);
  // libsodium returns 0 only when the signature holds; any other value is reported as a failed
  // check.
  if (crypto_sign_ed25519_verify_detached(signature->data(), bytes.data(), bytes.size(),
                                          public_key->data()) != 0) {
    return Error("Signature verification equation was not satisfied");
  }
  return success();
}

}  // namespace velmarune
