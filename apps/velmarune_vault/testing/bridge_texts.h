// Test support: fixed texts of the bridge that several tests compare against.
#pragma once

#include <string>

namespace velmarune::testing {

// The ready notification line the bridge writes first, with its line feed.
inline const std::string kReadyLine =
    R"({"jsonrpc":"2.0","method":"velmarune_vault/ready","params":{"engines_active":14,)"
    R"("monopolies_slain":["1Password","HashiCorp Vault","YubiKey","Bitwarden"],)"
    R"("status":"ready"}})"
    "\n";

// The PCR digest of the sealer's standard selection (PCR 0, 2, 7).
inline const std::string kStandardPcrDigest =
    "3455eae660bfcb1464b5f6b2b5629ccff85252624428762251407e4f5c54e998";

}  // namespace velmarune::testing
