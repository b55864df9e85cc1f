// The memory scrubber: on a system lock, zeroes every text of the password vault's entries and
// empties the table. Needs the one task that holds the VaultEngine.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "crypto_vault_engine/vault_engine.h"

namespace velmarune {

// Sees each removed entry after its texts were zeroed and before its storage is released.
using ScrubInspector = std::function<void(std::string_view service_key, const VaultEntry& entry)>;

// Removes every credential, zeroing the bytes of its service key, service, user, ciphertext and
// nonce texts first, and returns how many there were. Passkeys and the master key stay.
std::size_t scrub_credentials(VaultEngine& engine, const ScrubInspector& inspect = {});

}  // namespace velmarune
