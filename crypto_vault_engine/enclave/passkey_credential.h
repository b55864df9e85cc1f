// The record of a registered software passkey, kept in the run's VaultEngine. Plain value.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "crypto_vault_engine/bytes.h"

namespace velmarune {

struct PasskeyCredential {
  std::array<std::uint8_t, 16> credential_id{};
  std::string rp_id;
  Bytes public_key;
  Bytes user_name;
  std::uint32_t sign_count = 0;

  friend bool operator==(const PasskeyCredential&, const PasskeyCredential&) = default;
};

}  // namespace velmarune
