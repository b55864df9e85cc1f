/*
 * Seals a secret by XORing it with a SHA-256 keystream derived from a PCR digest and the salt, and
 * stores the selection, digest and salt beside the result. Unsealing recomputes the digest from
 * the stored selection and refuses on a mismatch; otherwise it applies the same XOR, which undoes
 * the first.
 */
#include "crypto_vault_engine/enclave/hardware_sealer.h"

#include <algorithm>

namespace velmarune {
namespace {

Bytes apply_keystream(ByteView input, const Digest& pcr_digest, const SealerSalt& salt) {
  const Digest keystream = Sha256().update(pcr_digest).update(salt).finish();
  Bytes output(input.begin(), input.end());
  // A 40-byte input uses keystream bytes 0 to 31, then 0 to 7 again, since the index is taken
  // modulo 32.
  for (std::size_t i = 0; i < output.size(); ++i) output[i] ^= keystream[i % keystream.size()];
  return output;
}

}  // namespace

Digest compute_pcr_digest(ByteView pcr_selection) {
  Sha256 hash;
  hash.update(kSealerRootLabel);
  for (const std::uint8_t index : pcr_selection) {
    hash.update(ByteView(&index, 1)).update(kSealerStateLabel);
  }
  return hash.finish();
}

SealedEnvelope seal_secret(ByteView secret, ByteView pcr_selection) {
  SealedEnvelope envelope;
  envelope.pcr_digest = compute_pcr_digest(pcr_selection);
  envelope.salt = kSealerSalt;
  envelope.pcr_selection.assign(pcr_selection.begin(), pcr_selection.end());
  envelope.sealed_data = apply_keystream(secret, envelope.pcr_digest, envelope.salt);
  return envelope;
}

Result<Bytes> unseal_secret(const SealedEnvelope& envelope) {
  const Digest measured = compute_pcr_digest(envelope.pcr_selection);
  if (measured != envelope.pcr_digest) return Error(std::string(kUnsealRejectedMessage));
  return apply_keystream(envelope.sealed_data, measured, envelope.salt);
}

}  // namespace velmarune
