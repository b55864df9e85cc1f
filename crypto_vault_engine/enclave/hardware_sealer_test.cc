/*
 * Fixes the PCR digest and the sealed bytes with known answers, and checks that sealing repeats
 * exactly and round-trips. It also shows what unsealing catches: any change to the selection or to
 * the stored digest is refused, while changes to the sealed data or the salt still unseal, to
 * other bytes.
 */
#include "crypto_vault_engine/enclave/hardware_sealer.h"

#include <gtest/gtest.h>

#include "crypto_vault_engine/hex.h"

namespace velmarune {
namespace {

// The standard selection as Bytes, for comparing with the copy stored in the envelope.
const Bytes kStandard(kStandardPcrSelection.begin(), kStandardPcrSelection.end());

TEST(HardwareSealerTest, PcrDigestKnownAnswers) {
  struct Case {
    Bytes selection;
    std::string digest_hex;
  };
  const Case cases[] = {
      {kStandard, "3455eae660bfcb1464b5f6b2b5629ccff85252624428762251407e4f5c54e998"},
      {{}, "a639af28d154c3ff8042106638e9e3d42242e62da211305690b41f6efae6e918"},
      {{0x00}, "56003c8ae062810278223286fc6a9d52c4c7ae4fd7d566234a54c47adf01ab0d"},
  };
  // The known answers are fixed by the label text and the order in which each selection byte and
  // label are hashed; changing either label changes all of them.
  for (const auto& c : cases) EXPECT_EQ(to_hex(compute_pcr_digest(c.selection)), c.digest_hex);
  // The empty selection hashes the root label alone.
  EXPECT_EQ(compute_pcr_digest({}), sha256(kSealerRootLabel));
}

TEST(HardwareSealerTest, SealKnownAnswersAndRoundTrip) {
  struct Case {
    std::string secret;
    std::string sealed_hex;
  };
  const Case cases[] = {
      {"", ""},
      {"MAPLE_ARCHIVE_ROOTSTOCKS_58", "22c861b8baf0c6e98ba2f118891110b7eb7ef434489e0cd7ff0f10"},
      // 40 bytes: byte 32 ('4') is XORed with keystream byte 0 (0x6f) again, giving 5b.
      {"HARBOR_TEAL_LEDGER_ANCHOR_VALUE_4491_OFF",
       "27c863b6b0fdd8ef8dabf411800b06bfe178f821499e0fcbf2657e33860df67c5bbd08c5a0e0c1fd"},
  };
  for (const auto& c : cases) {
    const SealedEnvelope envelope = seal_secret(as_bytes(c.secret), kStandardPcrSelection);
    EXPECT_EQ(to_hex(envelope.sealed_data), c.sealed_hex);
    EXPECT_EQ(envelope.pcr_selection, kStandard);
    EXPECT_EQ(envelope.pcr_digest, compute_pcr_digest(kStandard));
    EXPECT_EQ(to_hex(envelope.salt), "5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a");
    // Sealing uses no randomness, so sealing the same secret twice gives an equal envelope.
    EXPECT_EQ(envelope, seal_secret(as_bytes(c.secret), kStandardPcrSelection));
    const auto unsealed = unseal_secret(envelope);
    ASSERT_TRUE(unsealed);
    EXPECT_EQ(as_text(*unsealed), c.secret);
  }
}

TEST(HardwareSealerTest, AlteredSelectionOrDigestIsRejected) {
  const SealedEnvelope sealed = seal_secret(as_bytes("secret"), kStandardPcrSelection);
  std::vector<SealedEnvelope> altered(4, sealed);
  altered[0].pcr_selection[2] = 0x08;
  // Appending a byte changes the selection that the digest is recomputed from, so the result no
  // longer matches the stored digest.
  altered[1].pcr_selection.push_back(0x07);
  altered[2].pcr_digest[31] ^= 0x01;
  altered[3].pcr_digest[0] ^= 0x80;
  for (const auto& envelope : altered) {
    const auto unsealed = unseal_secret(envelope);
    ASSERT_FALSE(unsealed);
    EXPECT_EQ(unsealed.error().message,
              "TPM UNSEAL REJECTED: PCR State altered! (Firmware tampered, drive moved, or "
              "SecureBoot disabled)");
    EXPECT_TRUE(unsealed.error().causes.empty());
  }
}

TEST(HardwareSealerTest, AlteredDataOrSaltUnsealsToOtherBytes) {
  const SealedEnvelope sealed = seal_secret(as_bytes("secret"), kStandardPcrSelection);
  SealedEnvelope data_changed = sealed;
  data_changed.sealed_data[0] ^= 0x01;
  // Flipping the low bit of sealed byte 0 flips the same bit of the output, turning 's' into 'r',
  // because XOR works bit by bit.
  EXPECT_EQ(as_text(*unseal_secret(data_changed)), "recret");
  SealedEnvelope salt_changed = sealed;
  salt_changed.salt[5] = 0;
  // A changed salt changes the keystream, but the digest check still passes, so unsealing succeeds
  // with six different bytes.
  const auto unsealed = unseal_secret(salt_changed);
  ASSERT_TRUE(unsealed);
  EXPECT_EQ(unsealed->size(), 6u);
  EXPECT_NE(as_text(*unsealed), "secret");
}

}  // namespace
}  // namespace velmarune
