// The hardware sealer: binds a secret to a simulated TPM 2.0 PCR state (computed in process from
// fixed labels) and gives it back only while that state is unchanged. Pure functions, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/result.h"
#include "crypto_vault_engine/bytes.h"
#include "crypto_vault_engine/hashing.h"

namespace velmarune {

// Names the simulated TPM's hardware root; hashed first into every PCR digest.
inline constexpr std::string_view kSealerRootLabel = "VELMARUNE_TPM_HARDWARE_ROOT_V001";
// Names the firmware secure-boot state; hashed after each selected PCR index.
inline constexpr std::string_view kSealerStateLabel = "FIRMWARE_SECURE_BOOT_PCR_STATE";
static_assert(kSealerRootLabel.size() == 32 && kSealerStateLabel.size() == 30);

using SealerSalt = std::array<std::uint8_t, 16>;
inline constexpr SealerSalt kSealerSalt = {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A,
                                           0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A};

// PCR 0, 2 and 7: the selection every caller seals to.
inline constexpr std::array<std::uint8_t, 3> kStandardPcrSelection = {0x00, 0x02, 0x07};

inline constexpr std::string_view kUnsealRejectedMessage =
    "TPM UNSEAL REJECTED: PCR State altered! (Firmware tampered, drive moved, or SecureBoot "
    "disabled)";

struct SealedEnvelope {
  Bytes sealed_data;  // as long as the secret
  Bytes pcr_selection;
  Digest pcr_digest{};
  SealerSalt salt{};

  friend bool operator==(const SealedEnvelope&, const SealedEnvelope&) = default;
};

// SHA-256 over the root label, then each selection byte followed by the state label.
Digest compute_pcr_digest(ByteView pcr_selection);

// XORs the secret with SHA-256(PCR digest, salt), repeated every 32 bytes.
SealedEnvelope seal_secret(ByteView secret, ByteView pcr_selection);

// The secret, or the rejection when the envelope's digest does not match its selection.
Result<Bytes> unseal_secret(const SealedEnvelope& envelope);

}  // namespace velmarune
