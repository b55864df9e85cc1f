/*
 * Checks embed_payload against known digests by comparing the whole record at once, including a
 * case where the payload and the carrier name are both empty.
 */
#include "crypto_vault_engine/enclave/steganography_carrier.h"

#include <gtest/gtest.h>

namespace velmarune {
namespace {

TEST(SteganographyCarrierTest, KnownAnswers) {
  struct Case {
    std::string payload;
    std::string carrier;
    std::string digest_hex;
  };
  // The empty case's digest is the SHA-256 of no bytes, so a zero-length payload still gets a full
  // 64-digit fingerprint.
  const Case cases[] = {
      {"CONFIDENTIAL_M&A_DEAL_TERMS", "board_meeting_photo.png",
       "d21bae7380cda62e0acf1d486209bed4ce6735db741530cb71c9858b5e2ca16e"},
      {"", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
  };
  for (const auto& c : cases) {
    const CarrierRecord record = embed_payload(as_bytes(c.payload), c.carrier);
    EXPECT_EQ(record, (CarrierRecord{c.carrier, c.digest_hex, c.payload.size()}));
  }
}

}  // namespace
}  // namespace velmarune
