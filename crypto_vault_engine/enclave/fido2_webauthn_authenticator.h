// The software FIDO2 / WebAuthn authenticator: registers passkeys in the run's VaultEngine and
// answers assertion requests with authenticator data, client data JSON and a SHA-256 signature.
// Both operations change the engine and need the one task that holds it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "crypto_vault_engine/bytes.h"
#include "crypto_vault_engine/enclave/passkey_credential.h"
#include "crypto_vault_engine/hashing.h"
#include "crypto_vault_engine/vault_engine.h"

namespace velmarune {

// The leading bytes of an Ed25519 SubjectPublicKeyInfo (RFC 8410), without any key bytes.
inline constexpr std::array<std::uint8_t, 9> kPasskeyPublicKeyHeader = {
    0x30, 0x2A, 0x30, 0x05, 0x06, 0x03, 0x2B, 0x65, 0x70};
// User present and user verified.
inline constexpr std::uint8_t kAssertionFlags = 0x05;

inline constexpr std::string_view kCredentialNotFoundMessage = "FIDO2 Credential not found";
inline constexpr std::string_view kSignCounterExhaustedMessage =
    "FIDO2 signature counter exhausted";

using Challenge = std::array<std::uint8_t, 32>;
using AuthenticatorData = std::array<std::uint8_t, 37>;

struct PasskeyAssertion {
  Bytes credential_id;
  AuthenticatorData authenticator_data{};  // SHA-256(rp_id), flags, counter big-endian
  std::string client_data_json;
  Digest signature{};

  friend bool operator==(const PasskeyAssertion&, const PasskeyAssertion&) = default;
};

// Appends a credential whose id hashes the relying party, the user name and the clock reading
// in nanoseconds; fails (appending nothing) when the clock reads before 1970.
Result<PasskeyCredential> register_passkey(VaultEngine& engine, std::string_view user_name,
                                           std::string_view rp_id);

// Signs `challenge` with the first credential of `credential_id`, advancing its counter. Fails
// without changing anything when no credential matches or the 32-bit counter is at its end.
Result<PasskeyAssertion> sign_assertion(std::vector<PasskeyCredential>& passkeys,
                                        ByteView credential_id, const Challenge& challenge);

}  // namespace velmarune
