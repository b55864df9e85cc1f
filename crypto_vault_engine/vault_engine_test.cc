/*
 * Checks the vault engine end to end: how the master key follows the environment, that a stored
 * secret comes back, the exact byte layout of an entry, one entry per service, and each retrieval
 * failure with its message. Every engine comes from engine_for, so all share one fixed clock and
 * differ only by the environment whose facts are hashed.
 */
#include "crypto_vault_engine/vault_engine.h"

#include <gtest/gtest.h>

#include "crypto_vault_engine/hashing.h"
#include "crypto_vault_engine/hex.h"

namespace velmarune {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

// Fixed at 1,700,000,000 seconds after 1970, so every created_at in these tests equals that
// number.
const FixedClock kClock(system_clock::time_point(seconds(1'700'000'000)));

// Derives the key from a map instead of the process environment, so each test picks its own host
// facts.
VaultEngine engine_for(std::map<std::string, std::string> environment) {
  return VaultEngine(derive_master_key(MapEnvironment(std::move(environment))), kClock);
}

TEST(VaultEngineTest, MasterKeyHashesLabelHostAndProcessor) {
  // The key each case should give: SHA-256 over label, host and processor concatenated in that
  // order, with no separators.
  const auto expected = [](std::string host, std::string processor) {
    return sha256(std::string(kSeedLabel) + host + processor);
  };
  // A lone 0xFF byte is never valid UTF-8, so a variable holding it counts as unusable.
  const std::string bad_utf8 = "\xFF";
  struct Case {
    std::map<std::string, std::string> environment;
    Digest key;
  };
  // Read top down: fallbacks when nothing is set, COMPUTERNAME winning over HOSTNAME, an empty
  // COMPUTERNAME still used as it is, a non-UTF-8 COMPUTERNAME falling through to HOSTNAME, and a
  // non-UTF-8 PROCESSOR_IDENTIFIER replaced by the fallback.
  const Case cases[] = {
      {{}, expected("VELMARUNE_SECURE_NODE_01", "x86_64_AVX2")},
      {{{"HOSTNAME", "box"}}, expected("box", "x86_64_AVX2")},
      {{{"COMPUTERNAME", "PC"}, {"HOSTNAME", "box"}}, expected("PC", "x86_64_AVX2")},
      {{{"COMPUTERNAME", ""}, {"HOSTNAME", "box"}}, expected("", "x86_64_AVX2")},
      {{{"COMPUTERNAME", bad_utf8}, {"HOSTNAME", "box"}}, expected("box", "x86_64_AVX2")},
      {{{"PROCESSOR_IDENTIFIER", "Intel64"}}, expected("VELMARUNE_SECURE_NODE_01", "Intel64")},
      {{{"PROCESSOR_IDENTIFIER", bad_utf8}}, expected("VELMARUNE_SECURE_NODE_01", "x86_64_AVX2")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(derive_master_key(MapEnvironment(c.environment)), c.key);
  }
  // Pins the build's label length at 34 bytes.
  EXPECT_EQ(kSeedLabel.size(), 34u);
}

TEST(VaultEngineTest, StoreThenRetrieveReturnsTheSecret) {
  VaultEngine engine = engine_for({});
  const auto entry = store_credential(engine, "mail", "ann", "pa55");
  ASSERT_TRUE(entry);
  // 24 hex digits: a 12-byte nonce.
  EXPECT_EQ(entry->nonce_hex.size(), 24u);
  // Four secret bytes plus a 16-byte tag, two hex digits each: 40 digits.
  EXPECT_EQ(entry->ciphertext_hex.size(), 2u * (4 + 16));
  EXPECT_EQ(entry->created_at, 1'700'000'000);
  EXPECT_EQ(*retrieve_credential(engine, "mail"), "pa55");
}

TEST(VaultEngineTest, EncryptionFollowsTheKeystreamAcrossTheBlockBoundary) {
  VaultEngine engine = engine_for({});
  const std::string secret(40, 'S');
  const auto entry = store_credential(engine, "svc", "usr", secret);
  const Digest pair = sha256(std::string("svcusr"));
  const Bytes nonce(pair.begin(), pair.begin() + 12);
  EXPECT_EQ(entry->nonce_hex, to_hex(nonce));
  // One 32-byte digest is the whole keystream; the loop below reuses it with i % 32, so secret
  // bytes 32 to 39 are masked by keystream bytes 0 to 7 again.
  const Digest keystream = Sha256().update(engine.master_key).update(nonce).finish();
  Bytes cipher;
  for (std::size_t i = 0; i < secret.size(); ++i) cipher.push_back('S' ^ keystream[i % 32]);
  const Digest tag = Sha256().update(engine.master_key).update(cipher).finish();
  // The first 16 bytes of SHA-256 over the key and the masked bytes follow as the tag: 40 + 16 =
  // 56 bytes, 112 hex digits.
  cipher.insert(cipher.end(), tag.begin(), tag.begin() + 16);
  EXPECT_EQ(entry->ciphertext_hex, to_hex(cipher));
}

TEST(VaultEngineTest, OneEntryPerServiceAndEmptySecrets) {
  VaultEngine engine = engine_for({});
  ASSERT_TRUE(store_credential(engine, "svc", "first", "one"));
  ASSERT_TRUE(store_credential(engine, "svc", "second", "two"));
  EXPECT_EQ(engine.entries.size(), 1u);
  EXPECT_EQ(engine.entries.at("svc").user, "second");
  EXPECT_EQ(*retrieve_credential(engine, "svc"), "two");

  const auto empty = store_credential(engine, "blank", "u", "");
  // With no secret only the 16-byte tag remains: 32 hex digits.
  EXPECT_EQ(empty->ciphertext_hex.size(), 32u);
  EXPECT_EQ(*retrieve_credential(engine, "blank"), "");
}

TEST(VaultEngineTest, SameInputsGiveSameEntryButHostsDiffer) {
  VaultEngine here = engine_for({{"HOSTNAME", "alpha"}});
  VaultEngine there = engine_for({{"HOSTNAME", "beta"}});
  const auto a = store_credential(here, "s", "u", "secret");
  const auto b = store_credential(here, "s", "u", "secret");
  const auto c = store_credential(there, "s", "u", "secret");
  // The nonce depends only on service and user and the key only on the host, so repeating a store
  // gives the same entry, while another host keeps the nonce and changes the ciphertext.
  EXPECT_EQ(a->ciphertext_hex, b->ciphertext_hex);
  EXPECT_EQ(a->nonce_hex, c->nonce_hex);
  EXPECT_NE(a->ciphertext_hex, c->ciphertext_hex);
}

TEST(VaultEngineTest, RetrievalFailuresInTheirOrder) {
  struct Case {
    const char* name;
    void (*tamper)(VaultEntry&);
    std::string message;
  };
  const Case cases[] = {
      {"odd nonce", [](VaultEntry& e) { e.nonce_hex.pop_back(); }, "Odd number of digits"},
      {"bad nonce digit", [](VaultEntry& e) { e.nonce_hex[3] = 'x'; },
       "Invalid character 'x' at position 3"},
      {"short nonce", [](VaultEntry& e) { e.nonce_hex.resize(22); }, "Invalid nonce format"},
      {"short nonce before bad ciphertext",
       [](VaultEntry& e) {
         // The nonce grows to 26 digits (13 bytes) and the ciphertext becomes invalid hex; getting
         // the nonce error shows the nonce length is checked before the ciphertext is decoded.
         e.nonce_hex += "00";
         e.ciphertext_hex = "zz";
       },
       "Invalid nonce format"},
      {"odd ciphertext", [](VaultEntry& e) { e.ciphertext_hex += "0"; }, "Odd number of digits"},
      {"short ciphertext", [](VaultEntry& e) { e.ciphertext_hex.resize(30); },
       "Ciphertext too short"},
      {"flipped digit",
       [](VaultEntry& e) { e.ciphertext_hex[0] = e.ciphertext_hex[0] == '0' ? '1' : '0'; },
       "AUTHENTICATION TAG MISMATCH: Ciphertext tampered or key invalid"},
  };
  // A fresh engine per case, so each tamper starts from an untouched entry.
  for (const auto& c : cases) {
    VaultEngine engine = engine_for({});
    ASSERT_TRUE(store_credential(engine, "svc", "u", "secret"));
    c.tamper(engine.entries.at("svc"));
    const auto secret = retrieve_credential(engine, "svc");
    ASSERT_FALSE(secret) << c.name;
    EXPECT_EQ(secret.error().message, c.message) << c.name;
  }
  const auto missing = retrieve_credential(engine_for({}), "nowhere");
  EXPECT_EQ(missing.error().message, "Service not found in vault: nowhere");
}

TEST(VaultEngineTest, UndecodableSecretAndClockBeforeEpoch) {
  VaultEngine engine = engine_for({});
  // Storing takes the bytes as given; only retrieval decodes them as UTF-8, and it fails at the
  // 0xFF after the two valid bytes.
  ASSERT_TRUE(store_credential(engine, "svc", "u", "ok\xFF"));
  EXPECT_EQ(retrieve_credential(engine, "svc").error().message,
            "UTF-8 decode failed: invalid utf-8 sequence of 1 bytes from index 2");

  // One second before 1970, so no time stamp can be taken.
  const FixedClock before_1970(system_clock::time_point(seconds(-1)));
  VaultEngine early(engine.master_key, before_1970);
  const auto stored = store_credential(early, "svc", "u", "x");
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message, "second time provided was later than self");
  // A failed store leaves the table unchanged.
  EXPECT_TRUE(early.entries.empty());
}

}  // namespace
}  // namespace velmarune
