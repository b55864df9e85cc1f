/*
 * Keeps the vault's credential entries, keyed by service in engine.entries. The master key is a
 * SHA-256 of a build-time label and two environment values. A secret is sealed by XOR with a
 * SHA-256 keystream of key and nonce, then tagged with a truncated SHA-256 of key and ciphertext.
 * Retrieval checks the tag before unsealing, then requires the result to be valid UTF-8. Creation
 * times come from the engine's clock, which must not read before the epoch.
 */
#include "crypto_vault_engine/vault_engine.h"

#include <algorithm>

#include "common/utf8.h"
#include "crypto_vault_engine/hashing.h"
#include "crypto_vault_engine/hex.h"

#ifndef VELMARUNE_SEED_LABEL
#error "VELMARUNE_SEED_LABEL must be defined by the build"
#endif

namespace velmarune {

const std::string_view kSeedLabel = VELMARUNE_SEED_LABEL;

namespace {

constexpr std::size_t kNonceLength = 12;
constexpr std::size_t kTagLength = 16;

using Nonce = std::array<std::uint8_t, kNonceLength>;
using Tag = std::array<std::uint8_t, kTagLength>;

// The first variable of `names` that is set and holds valid UTF-8 (empty counts as set).
std::string first_usable_variable(const Environment& environment,
                                  std::initializer_list<std::string_view> names,
                                  std::string_view fallback) {
  // Names are tried in the order given, so COMPUTERNAME wins over HOSTNAME when both are set; a
  // value that is not valid UTF-8 is skipped as if it were unset.
  for (const auto name : names) {
    auto value = environment.get(name);
    if (value && is_valid_utf8(*value)) return std::move(*value);
  }
  return std::string(fallback);
}

Digest keystream_for(const MasterKey& key, ByteView nonce) {
  return Sha256().update(key).update(nonce).finish();
}

Tag tag_for(const MasterKey& key, ByteView cipher) {
  const Digest digest = Sha256().update(key).update(cipher).finish();
  Tag tag{};
  std::copy_n(digest.begin(), kTagLength, tag.begin());
  return tag;
}

// XOR with the 32-byte keystream repeated: encryption and decryption are the same operation.
void apply_keystream(Bytes& bytes, const Digest& keystream) {
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= keystream[i % keystream.size()];
}

}  // namespace

MasterKey derive_master_key(const Environment& environment) {
  const std::string host = first_usable_variable(environment, {"COMPUTERNAME", "HOSTNAME"},
                                                 kFallbackHostName);
  const std::string processor = first_usable_variable(environment, {"PROCESSOR_IDENTIFIER"},
                                                      kFallbackProcessorIdentifier);
  return Sha256().update(kSeedLabel).update(host).update(processor).finish();
}

Result<std::chrono::nanoseconds> time_since_epoch(const Clock& clock) {
  const auto since_epoch = clock.now().time_since_epoch();
  // A clock before the epoch fails here rather than giving a negative timestamp, and
  // store_credential passes this error on.
  if (since_epoch.count() < 0) return Error(std::string(kClockBeforeEpochMessage));
  return std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch);
}

Result<std::int64_t> unix_seconds(const Clock& clock) {
  auto since_epoch = time_since_epoch(clock);
  if (!since_epoch) return since_epoch.error();
  return static_cast<std::int64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(*since_epoch).count());
}

Result<VaultEntry> store_credential(VaultEngine& engine, std::string_view service,
                                    std::string_view user, std::string_view secret) {
  auto created_at = unix_seconds(*engine.clock);
  if (!created_at) return created_at.error();

  // The nonce is the first 12 bytes of SHA-256 over service then user, hashed back to back with
  // nothing between them, so it depends only on that pair.
  const Digest pair_digest = Sha256().update(service).update(user).finish();
  Nonce nonce{};
  std::copy_n(pair_digest.begin(), kNonceLength, nonce.begin());

  const auto plain = as_bytes(secret);
  Bytes sealed(plain.begin(), plain.end());
  apply_keystream(sealed, keystream_for(engine.master_key, nonce));
  const Tag tag = tag_for(engine.master_key, sealed);
  // The stored ciphertext is the XORed bytes followed by the 16-byte tag, as one hex string. For
  // example, a 6-byte secret gives 22 bytes, which is 44 hex digits.
  sealed.insert(sealed.end(), tag.begin(), tag.end());

  VaultEntry entry{std::string(service), std::string(user), to_hex(sealed), to_hex(nonce),
                   *created_at};
  // insert_or_assign replaces any earlier entry for the same service, whatever its user.
  engine.entries.insert_or_assign(entry.service, entry);
  return entry;
}

Result<std::string> retrieve_credential(const VaultEngine& engine, std::string_view service) {
  const auto found = engine.entries.find(std::string(service));
  if (found == engine.entries.end()) {
    return Error("Service not found in vault: " + std::string(service));
  }
  const VaultEntry& entry = found->second;

  // The two hex fields are decoded in turn. A decode error is passed up unchanged, while a wrong
  // nonce length or a ciphertext shorter than the tag gets its own message.
  auto nonce = from_hex(entry.nonce_hex);
  if (!nonce) return nonce.error();
  if (nonce->size() != kNonceLength) return Error("Invalid nonce format");

  auto sealed = from_hex(entry.ciphertext_hex);
  if (!sealed) return sealed.error();
  if (sealed->size() < kTagLength) return Error("Ciphertext too short");

  Bytes cipher(sealed->begin(), sealed->end() - kTagLength);
  const Tag expected = tag_for(engine.master_key, cipher);
  // The tag is compared before any decryption, so a changed ciphertext or a different master key
  // never yields plaintext.
  if (!std::equal(expected.begin(), expected.end(), sealed->end() - kTagLength)) {
    return Error("AUTHENTICATION TAG MISMATCH: Ciphertext tampered or key invalid");
  }

  apply_keystream(cipher, keystream_for(engine.master_key, *nonce));
  std::string plain(as_text(cipher));
  // The decrypted bytes must form valid UTF-8, and the fault's description ends the error text.
  if (const auto fault = find_utf8_fault(plain)) {
    return Error("UTF-8 decode failed: " + fault->describe());
  }
  return plain;
}

}  // namespace velmarune
