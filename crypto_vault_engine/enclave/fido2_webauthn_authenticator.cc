/*
 * Registers a passkey by hashing the relying party, the user name and the clock reading into a
 * 16-byte id and appending the credential to the engine. Signs an assertion by finding the first
 * credential with a matching id, advancing its counter and hashing the authenticator data with the
 * client data hash. sign_assertion searches only the list it is given, so a credential must be
 * registered there first.
 */
#include "crypto_vault_engine/enclave/fido2_webauthn_authenticator.h"

#include <algorithm>
#include <limits>

#include "crypto_vault_engine/hex.h"

namespace velmarune {

Result<PasskeyCredential> register_passkey(VaultEngine& engine, std::string_view user_name,
                                           std::string_view rp_id) {
  // Reads the clock through the engine's pointer; a reading before 1970 returns that error before
  // anything is appended.
  auto since_epoch = time_since_epoch(*engine.clock);
  if (!since_epoch) return since_epoch.error();

  // The nanoseconds as a 128-bit little-endian number; a clock after 1970 fits the low half.
  std::array<std::uint8_t, 16> instant{};
  auto nanoseconds = static_cast<std::uint64_t>(since_epoch->count());
  // Writes the low byte first and shifts eight bits per step; bytes 8 to 15 stay zero, so 1 ns
  // gives 01 followed by fifteen zero bytes.
  for (std::size_t i = 0; i < 8; ++i, nanoseconds >>= 8) {
    instant[i] = static_cast<std::uint8_t>(nanoseconds);
  }

  const Digest digest = Sha256().update(rp_id).update(user_name).update(instant).finish();
  PasskeyCredential credential;
  // Keeps only the first credential_id.size() bytes of the 32-byte digest.
  std::copy_n(digest.begin(), credential.credential_id.size(), credential.credential_id.begin());
  credential.rp_id = std::string(rp_id);
  credential.public_key.assign(kPasskeyPublicKeyHeader.begin(), kPasskeyPublicKeyHeader.end());
  const ByteView name_bytes = as_bytes(user_name);
  credential.user_name.assign(name_bytes.begin(), name_bytes.end());
  credential.sign_count = 0;
  engine.passkeys.push_back(credential);
  return credential;
}

Result<PasskeyAssertion> sign_assertion(std::vector<PasskeyCredential>& passkeys,
                                        ByteView credential_id, const Challenge& challenge) {
  const auto found = std::find_if(passkeys.begin(), passkeys.end(), [&](const auto& credential) {
    // std::equal with four iterators also compares lengths, so a longer or shorter id never
    // matches.
    return std::equal(credential.credential_id.begin(), credential.credential_id.end(),
                      credential_id.begin(), credential_id.end());
  });
  if (found == passkeys.end()) return Error(std::string(kCredentialNotFoundMessage));
  // A counter that wrapped to 0 would make a relying party take this authenticator for a clone.
  if (found->sign_count == std::numeric_limits<std::uint32_t>::max()) {
    return Error(std::string(kSignCounterExhaustedMessage));
  }
  // The counter is advanced before the assertion is built, so the first assertion carries 1.
  const std::uint32_t count = ++found->sign_count;

  PasskeyAssertion assertion;
  assertion.credential_id.assign(credential_id.begin(), credential_id.end());
  const Digest rp_hash = sha256(found->rp_id);
  // The 32 hash bytes, one flag byte and four counter bytes fill all 37 bytes; the loop writes the
  // counter most significant byte first.
  auto data = std::copy(rp_hash.begin(), rp_hash.end(), assertion.authenticator_data.begin());
  *data++ = kAssertionFlags;
  for (int shift = 24; shift >= 0; shift -= 8) {
    *data++ = static_cast<std::uint8_t>(count >> shift);
  }

  // The relying party id goes into the origin as it is, with no JSON escaping.
  assertion.client_data_json = R"({"type":"webauthn.get","challenge":")" + to_hex(challenge) +
                               R"(","origin":"https://)" + found->rp_id + R"("})";
  const Digest client_data_hash = sha256(assertion.client_data_json);
  assertion.signature =
      Sha256().update(assertion.authenticator_data).update(client_data_hash).finish();
  return assertion;
}

}  // namespace velmarune
