/*
 * Checks registration and assertion against fixed clocks: credential ids come from a hash of the
 * relying party, the user and the nanoseconds; a clock before 1970 appends nothing; counters
 * advance by one per assertion; client data JSON is built without escaping; the first credential
 * with a matching id signs; and failures leave counters as they were. Each test builds its own
 * VaultEngine on a FixedClock, so the results repeat.
 */
#include "crypto_vault_engine/enclave/fido2_webauthn_authenticator.h"

#include <gtest/gtest.h>

#include <limits>

#include "crypto_vault_engine/hex.h"

namespace velmarune {
namespace {

using std::chrono::nanoseconds;
using std::chrono::system_clock;

constexpr std::string_view kUser = "vault.owner@velmarune.local";
constexpr std::string_view kRelyingParty = "login.velmarune.dev";
// A 32-byte challenge of 0x42 bytes, which appears as "42" repeated 32 times in the client data
// JSON.
constexpr Challenge kChallenge = [] {
  Challenge challenge{};
  challenge.fill(0x42);
  return challenge;
}();

// Builds a FixedClock whose reading is the given number of nanoseconds after 1970; a negative
// value gives a reading before it.
FixedClock clock_at(std::int64_t nanoseconds_since_1970) {
  return FixedClock(system_clock::time_point(nanoseconds(nanoseconds_since_1970)));
}

TEST(Fido2AuthenticatorTest, RegistrationHashesRelyingPartyUserAndNanoseconds) {
  const FixedClock clock = clock_at(1'700'000'000'123'456'789);
  VaultEngine engine(MasterKey{}, clock);
  const auto credential = register_passkey(engine, kUser, kRelyingParty);
  ASSERT_TRUE(credential);
  // These values are fixed by this clock reading and these inputs; changing the hash order or the
  // layout of the instant changes them.
  EXPECT_EQ(to_hex(credential->credential_id), "90c4b07cecb32efc61c10a17d42ea8f5");
  EXPECT_EQ(credential->rp_id, kRelyingParty);
  EXPECT_EQ(to_hex(credential->public_key), "305aad6183f975ef6f");
  EXPECT_EQ(as_text(credential->user_name), kUser);
  EXPECT_EQ(credential->sign_count, 0u);
  ASSERT_EQ(engine.passkeys.size(), 1u);
  EXPECT_EQ(engine.passkeys[0], *credential);

  // At 1970 itself the instant is 16 zero bytes.
  const FixedClock epoch = clock_at(0);
  VaultEngine at_epoch(MasterKey{}, epoch);
  // Registration feeds the relying party before the user name; swapping that order would change
  // this digest.
  const Digest expected = Sha256().update("rp").update("").update(Bytes(16, 0)).finish();
  EXPECT_EQ(to_hex(register_passkey(at_epoch, "", "rp")->credential_id),
            to_hex(ByteView(expected).first(16)));
}

TEST(Fido2AuthenticatorTest, RegisteringAgainAddsASecondCredential) {
  const FixedClock first_clock = clock_at(1'000);
  const FixedClock second_clock = clock_at(1'001);
  VaultEngine engine(MasterKey{}, first_clock);
  const auto first = register_passkey(engine, kUser, kRelyingParty);
  // Swapping the clock pointer between the two registrations moves the instant by one nanosecond,
  // which is enough to give a different id.
  engine.clock = &second_clock;
  const auto second = register_passkey(engine, kUser, kRelyingParty);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->credential_id, second->credential_id);
  EXPECT_EQ(engine.passkeys.size(), 2u);
}

TEST(Fido2AuthenticatorTest, ClockBefore1970FailsAndAppendsNothing) {
  const FixedClock clock = clock_at(-1);
  VaultEngine engine(MasterKey{}, clock);
  const auto credential = register_passkey(engine, kUser, kRelyingParty);
  ASSERT_FALSE(credential);
  // The message comes from time_since_epoch, and register_passkey returns it unchanged.
  EXPECT_EQ(credential.error().message, "second time provided was later than self");
  EXPECT_TRUE(engine.passkeys.empty());
}

TEST(Fido2AuthenticatorTest, AssertionsCarryTheAdvancingCounter) {
  const FixedClock clock = clock_at(1'700'000'000'123'456'789);
  VaultEngine engine(MasterKey{}, clock);
  const auto credential = *register_passkey(engine, kUser, kRelyingParty);
  // SHA-256 of the relying party id, the first 32 bytes of every assertion's authenticator data;
  // the flag byte 05 and the big-endian counter follow.
  const std::string rp_hash = "4192c2b2fcbd5f1007126a940d7e05feeb04fca6f890c802e0c6228ae9bb6827";
  struct Case {
    std::string counter_hex;
    std::string signature_hex;
  };
  const Case cases[] = {
      {"00000001", "44bae7f0709990c99fbdb388e14b77516a7717040b9e26a39f0ca97e06184f4e"},
      {"00000002", "451a99b4e826d78b8dff7eacd8e604649cbe6bbe2dc5bc9bacbf4a7ebe7ef9d6"},
  };
  for (const auto& c : cases) {
    const auto assertion = sign_assertion(engine.passkeys, credential.credential_id, kChallenge);
    ASSERT_TRUE(assertion);
    EXPECT_EQ(to_hex(assertion->credential_id), to_hex(credential.credential_id));
    EXPECT_EQ(to_hex(assertion->authenticator_data), rp_hash + "05" + c.counter_hex);
    EXPECT_EQ(to_hex(assertion->signature), c.signature_hex);
  }
  // Two assertions leave the stored counter at 2, because the counter lives in the credential
  // inside engine.passkeys.
  EXPECT_EQ(engine.passkeys[0].sign_count, 2u);
}

TEST(Fido2AuthenticatorTest, ClientDataJsonIsCompactAndUnescaped) {
  const FixedClock clock = clock_at(5);
  VaultEngine engine(MasterKey{}, clock);
  const auto credential = *register_passkey(engine, kUser, kRelyingParty);
  const auto assertion = sign_assertion(engine.passkeys, credential.credential_id, kChallenge);
  std::string challenge_hex;
  for (int i = 0; i < 32; ++i) challenge_hex += "42";
  EXPECT_EQ(assertion->client_data_json, R"({"type":"webauthn.get","challenge":")" + challenge_hex +
                                             R"(","origin":"https://login.velmarune.dev"})");

  // A relying party id that contains a quote character appears verbatim in the origin; the
  // challenge here is all zero bytes.
  register_passkey(engine, "u", R"(a"b)").value();
  const auto quoted = sign_assertion(engine.passkeys, engine.passkeys[1].credential_id, {});
  EXPECT_TRUE(quoted->client_data_json.ends_with(R"("origin":"https://a"b"})"));
}

TEST(Fido2AuthenticatorTest, FirstMatchingCredentialSigns) {
  const FixedClock clock = clock_at(42);
  VaultEngine engine(MasterKey{}, clock);
  register_passkey(engine, "one", "a.example").value();
  // The same clock, user and relying party give identical ids, so the list holds two entries that
  // one id matches.
  register_passkey(engine, "one", "a.example").value();  // same instant: the same id twice
  ASSERT_EQ(engine.passkeys[0].credential_id, engine.passkeys[1].credential_id);
  // Signing with the second entry's id still advances the first entry, because the search stops at
  // the first match.
  ASSERT_TRUE(sign_assertion(engine.passkeys, engine.passkeys[1].credential_id, kChallenge));
  EXPECT_EQ(engine.passkeys[0].sign_count, 1u);
  EXPECT_EQ(engine.passkeys[1].sign_count, 0u);
}

TEST(Fido2AuthenticatorTest, FailuresChangeNoCounter) {
  const FixedClock clock = clock_at(42);
  VaultEngine engine(MasterKey{}, clock);
  const Bytes unknown(16, 0xAB);
  EXPECT_EQ(sign_assertion(engine.passkeys, unknown, kChallenge).error().message,
            "FIDO2 Credential not found");

  const auto credential = *register_passkey(engine, kUser, kRelyingParty);
  const Bytes id(credential.credential_id.begin(), credential.credential_id.end());
  const Bytes longer = [&] {
    Bytes bytes = id;
    bytes.push_back(0);
    return bytes;
  }();
  const Bytes shorter(id.begin(), id.end() - 1);
  // Ids one byte longer or shorter than a real one, or an empty id, must not match by prefix.
  for (const Bytes& wrong : {unknown, longer, shorter, Bytes{}}) {
    const auto assertion = sign_assertion(engine.passkeys, wrong, kChallenge);
    ASSERT_FALSE(assertion);
    EXPECT_EQ(assertion.error().message, "FIDO2 Credential not found");
  }
  EXPECT_EQ(engine.passkeys[0].sign_count, 0u);

  constexpr std::uint32_t kLast = std::numeric_limits<std::uint32_t>::max();
  // Starting one below the 32-bit maximum, the next assertion writes ffffffff, and the one after
  // is refused with the counter left at the maximum.
  engine.passkeys[0].sign_count = kLast - 1;
  const auto final_assertion = sign_assertion(engine.passkeys, id, kChallenge);
  ASSERT_TRUE(final_assertion);
  EXPECT_EQ(to_hex(ByteView(final_assertion->authenticator_data).last(4)), "ffffffff");
  const auto exhausted = sign_assertion(engine.passkeys, id, kChallenge);
  ASSERT_FALSE(exhausted);
  EXPECT_EQ(exhausted.error().message, "FIDO2 signature counter exhausted");
  EXPECT_EQ(engine.passkeys[0].sign_count, kLast);
}

}  // namespace
}  // namespace velmarune
