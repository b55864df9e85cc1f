// The engines' shared state for one run (credential table, passkey list, master key) and the
// password vault that stores credentials in it, encrypted under a master key derived from the
// host facts. One VaultEngine per run, used by one task at a time; it has no lock of its own.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/platform.h"
#include "common/result.h"
#include "crypto_vault_engine/enclave/passkey_credential.h"

namespace velmarune {

// Label mixed into every master key; a build setting.
extern const std::string_view kSeedLabel;
// Host name used when neither COMPUTERNAME nor HOSTNAME is usable.
inline constexpr std::string_view kFallbackHostName = "VELMARUNE_SECURE_NODE_01";
// Processor identifier used when PROCESSOR_IDENTIFIER is not usable.
inline constexpr std::string_view kFallbackProcessorIdentifier = "x86_64_AVX2";
// The text of a clock reading before 1970.
inline constexpr std::string_view kClockBeforeEpochMessage =
    "second time provided was later than self";

using MasterKey = std::array<std::uint8_t, 32>;

struct VaultEntry {
  std::string service;
  std::string user;
  std::string ciphertext_hex;
  std::string nonce_hex;
  std::int64_t created_at = 0;

  friend bool operator==(const VaultEntry&, const VaultEntry&) = default;
};

struct VaultEngine {
  explicit VaultEngine(MasterKey key, const Clock& wall_clock = Clock::system())
      : master_key(key), clock(&wall_clock) {}

  std::vector<PasskeyCredential> passkeys;
  std::unordered_map<std::string, VaultEntry> entries;
  const MasterKey master_key;
  const Clock* clock;  // read for time stamps and passkey identifiers
};

// SHA-256 over the seed label, the host name and the processor identifier.
MasterKey derive_master_key(const Environment& environment);

// Encrypts `secret` under the master key and puts the entry into the table, replacing any
// entry of the same service. Fails only when the clock reads before 1970.
Result<VaultEntry> store_credential(VaultEngine& engine, std::string_view service,
                                    std::string_view user, std::string_view secret);

// Authenticates and decrypts the entry of `service`.
Result<std::string> retrieve_credential(const VaultEngine& engine, std::string_view service);

// Time since 1970 by `clock`, or the clock error when it reads before 1970.
Result<std::chrono::nanoseconds> time_since_epoch(const Clock& clock);

// Seconds since 1970 by `clock`, or the clock error when it reads before 1970.
Result<std::int64_t> unix_seconds(const Clock& clock);

}  // namespace velmarune
