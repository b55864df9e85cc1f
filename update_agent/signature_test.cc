// Ed25519 verification of update signatures against published vectors and the key checks.
#include "update_agent/signature.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "crypto_vault_engine/hex.h"
#include "update_agent/build_settings.h"
#include "update_agent/testing/test_signing_key.h"

namespace velmarune {
namespace {

nlohmann::json load_vectors(const std::string& name) {
  const char* root = std::getenv("VELMARUNE_TESTDATA");
  EXPECT_NE(root, nullptr) << "VELMARUNE_TESTDATA is not set";
  std::ifstream in(std::string(root == nullptr ? "." : root) + "/ed25519/" + name);
  return nlohmann::json::parse(in);
}

// The vectors carry messages as hex; the verifier takes the message bytes as text.
Status verify_hex_message(const std::string& key, const std::string& message_hex,
                          const std::string& signature) {
  const Result<Bytes> message = from_hex(message_hex);
  EXPECT_TRUE(message.ok());
  return verify_update_signature(key, as_text(*message), signature);
}

TEST(SignatureTest, WycheproofVectors) {
  const nlohmann::json vectors = load_vectors("wycheproof_ed25519_test.json");
  int checked = 0;
  for (const auto& group : vectors.at("testGroups")) {
    const std::string key = group.at("publicKey").at("pk");
    for (const auto& test : group.at("tests")) {
      const Status verified = verify_hex_message(key, test.at("msg"), test.at("sig"));
      // Wycheproof marks no Ed25519 case "acceptable": each is valid or invalid.
      EXPECT_EQ(verified.ok(), test.at("result") == "valid")
          << "tcId " << test.at("tcId") << ": " << test.at("comment");
      ++checked;
    }
  }
  EXPECT_EQ(checked, vectors.at("numberOfTests"));
}

TEST(SignatureTest, SpeccheckEdgeCases) {
  // The twelve cases of "Taming the many EdDSAs". Plain RFC 8032 verification in its
  // cofactorless form accepts cases 0 to 3; libsodium's stricter checks refuse 0, 1 (small-order
  // public key) and 2 (small-order R) as well, which no honest signer produces. 4 and 5 pass only
  // the cofactored equation, 6 and 7 have S not below the group order, 8 and 9 a non-canonical R,
  // 10 and 11 a non-canonical public key: refused by both.
  const bool accepted_by_libsodium[] = {false, false, false, true,  false, false,
                                        false, false, false, false, false, false};
  const nlohmann::json cases = load_vectors("speccheck_cases.json");
  ASSERT_EQ(cases.size(), std::size(accepted_by_libsodium));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Status verified = verify_hex_message(cases[i].at("pub_key"), cases[i].at("message"),
                                               cases[i].at("signature"));
    EXPECT_EQ(verified.ok(), accepted_by_libsodium[i]) << "case " << i;
  }
}

TEST(SignatureTest, DecodesKeyAndSignatureBeforeVerifying) {
  const std::string key = testing::test_public_key_hex();
  const std::string message = "c0ffee";
  const std::string signature = testing::sign_with_test_key(message);
  std::string altered = signature;
  altered[0] = altered[0] == '0' ? '1' : '0';
  std::string non_hex = signature;
  non_hex[0] = 'g';
  EXPECT_TRUE(verify_update_signature(key, message, signature).ok());

  struct Case {
    std::string key;
    std::string signature;
    std::string message;
  };
  const Case cases[] = {
      {key.substr(2), signature, "Invalid Ed25519 public key length (must be 32 bytes)"},
      {key, signature.substr(2), "Invalid Ed25519 signature length (must be 64 bytes)"},
      {key, signature + "00", "Invalid Ed25519 signature length (must be 64 bytes)"},
      {key, signature.substr(1), "Odd number of digits"},
      {key, non_hex, "Invalid character 'g' at position 0"},
      {key, altered, "Signature verification equation was not satisfied"},
  };
  for (const auto& [case_key, case_signature, expected] : cases) {
    const Status verified = verify_update_signature(case_key, message, case_signature);
    ASSERT_FALSE(verified.ok()) << expected;
    EXPECT_EQ(verified.error().message, expected);
  }
  // The message is the text itself, letter case included.
  EXPECT_FALSE(verify_update_signature(key, "C0FFEE", signature).ok());
  // Either letter case of the hex digits decodes.
  std::string upper = signature;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  EXPECT_TRUE(verify_update_signature(key, message, upper).ok());
}

TEST(SignatureTest, TestBuildTrustsTheTestKey) {
  // This binary links the test build settings, as does velmarune-vault-test-key.
  EXPECT_EQ(built_in_update_signing_key(), testing::test_public_key_hex());
}

}  // namespace
}  // namespace velmarune
