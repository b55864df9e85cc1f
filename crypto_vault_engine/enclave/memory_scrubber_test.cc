/*
 * Tests the scrubber on a real VaultEngine with a fixed clock. It checks the returned count over
 * empty, single and repeated scrubs, and that every text the inspector sees is non-empty and all
 * zero bytes, for long and short strings alike. It also checks that passkeys and the master key
 * survive a scrub.
 */
#include "crypto_vault_engine/enclave/memory_scrubber.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "crypto_vault_engine/enclave/fido2_webauthn_authenticator.h"

namespace velmarune {
namespace {

// The clock stands 1000 seconds past the epoch, so unix_seconds succeeds and store_credential can
// stamp its entries.
const FixedClock kClock(std::chrono::system_clock::time_point(std::chrono::seconds(1000)));

bool all_zero(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '\0'; });
}

TEST(MemoryScrubberTest, CountsWhatItRemoves) {
  VaultEngine engine(MasterKey{}, kClock);
  EXPECT_EQ(scrub_credentials(engine), 0u);
  ASSERT_TRUE(store_credential(engine, "github_enterprise", "tovrin_admin", "pw"));
  EXPECT_EQ(scrub_credentials(engine), 1u);
  EXPECT_EQ(scrub_credentials(engine), 0u);
  EXPECT_EQ(retrieve_credential(engine, "github_enterprise").error().message,
            "Service not found in vault: github_enterprise");

  // The emptied table works like a fresh one.
  ASSERT_TRUE(store_credential(engine, "a", "u", "one"));
  ASSERT_TRUE(store_credential(engine, "b", "u", "two"));
  EXPECT_EQ(*retrieve_credential(engine, "b"), "two");
  EXPECT_EQ(scrub_credentials(engine), 2u);
  EXPECT_TRUE(engine.entries.empty());
}

TEST(MemoryScrubberTest, TextsReadAsZerosBeforeRelease) {
  VaultEngine engine(MasterKey{}, kClock);
  // Long texts live on the heap, short ones inside the entry: both kinds must be zeroed.
  const std::string long_service(100, 's');
  ASSERT_TRUE(store_credential(engine, long_service, std::string(50, 'u'), std::string(64, 'p')));
  // An empty secret still yields 32 hex digits of ciphertext (the 16-byte tag alone) and a
  // 24-digit nonce, so the non-empty checks below hold for this entry too.
  ASSERT_TRUE(store_credential(engine, "m", "u", ""));
  std::vector<std::size_t> key_sizes;
  const std::size_t removed =
      scrub_credentials(engine, [&](std::string_view key, const VaultEntry& entry) {
        key_sizes.push_back(key.size());
        EXPECT_TRUE(all_zero(key));
        for (const std::string* text :
             {&entry.service, &entry.user, &entry.ciphertext_hex, &entry.nonce_hex}) {
          EXPECT_FALSE(text->empty());
          EXPECT_TRUE(all_zero(*text));
        }
      });
  EXPECT_EQ(removed, 2u);
  // The sizes are sorted so the check does not rely on the table's extraction order; 1 and 100 are
  // the lengths of "m" and long_service.
  std::sort(key_sizes.begin(), key_sizes.end());
  EXPECT_EQ(key_sizes, (std::vector<std::size_t>{1, 100}));
}

TEST(MemoryScrubberTest, PasskeysAndMasterKeyStay) {
  MasterKey key{};
  key[0] = 7;
  VaultEngine engine(key, kClock);
  const auto credential = register_passkey(engine, "user", "rp.example");
  ASSERT_TRUE(store_credential(engine, "svc", "user", "secret"));
  scrub_credentials(engine);
  EXPECT_EQ(engine.master_key, key);
  ASSERT_EQ(engine.passkeys.size(), 1u);
  const Challenge challenge{};
  // Signing with the stored credential id shows the passkey record is still usable after the
  // scrub.
  EXPECT_TRUE(sign_assertion(engine.passkeys, credential->credential_id, challenge));
}

}  // namespace
}  // namespace velmarune
