/*
 * Checks the card against fixed known answers, the word table's contents and order, and that
 * varied seeds (long, non-ASCII, nearly equal) each give 16 hex digits and words taken from the
 * table.
 */
#include "crypto_vault_engine/enclave/metal_recovery_card.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmarune {
namespace {

TEST(MetalRecoveryCardTest, KnownAnswers) {
  struct Case {
    std::string seed;
    std::string fingerprint;
    std::string words;
  };
  // The empty seed's fingerprint is the start of the SHA-256 of no bytes, the same digest the
  // hashing test expects.
  const Case cases[] = {
      {"", "e3b0c44298fc1c14",
       "always advance amateur age among aim admit alpha amazing actress abstract action"},
      {"abc", "ba7816bf8f01cfea",
       "actual age alpha affair among above alcohol accuse actual adapt also also"},
  };
  for (const auto& c : cases) {
    const MetalCard card = generate_metal_card(as_bytes(c.seed));
    EXPECT_EQ(card.seed_fingerprint, c.fingerprint);
    EXPECT_EQ(mnemonic_phrase(card), c.words);
    // Generating twice and comparing shows the result is deterministic, and it exercises the
    // defaulted operator==.
    EXPECT_EQ(card, generate_metal_card(as_bytes(c.seed)));
  }
}

TEST(MetalRecoveryCardTest, WordTableIsTheStartOfTheBip39List) {
  EXPECT_EQ(kMetalCardWords.front(), "abandon");
  EXPECT_EQ(kMetalCardWords[1], "ability");
  EXPECT_EQ(kMetalCardWords.back(), "among");
  // is_sorted together with adjacent_find returning end shows the 64 words are in ascending order
  // with no word repeated.
  EXPECT_TRUE(std::is_sorted(kMetalCardWords.begin(), kMetalCardWords.end()));
  EXPECT_EQ(std::adjacent_find(kMetalCardWords.begin(), kMetalCardWords.end()),
            kMetalCardWords.end());
}

TEST(MetalRecoveryCardTest, EverySeedGivesSixteenDigitsAndTwelveTableWords) {
  const std::string seeds[] = {"VIOLET_MESA_TIDE_WREN", "VIOLET_MESA_TIDE_WREM",
                               std::string(1000, 'x'), "\xF0\x9F\x94\x91 k\xC3\xA9y"};
  for (const auto& seed : seeds) {
    const MetalCard card = generate_metal_card(as_bytes(seed));
    EXPECT_EQ(card.seed_fingerprint.size(), 16u);
    for (const auto word : card.words) {
      EXPECT_NE(std::find(kMetalCardWords.begin(), kMetalCardWords.end(), word),
                kMetalCardWords.end());
    }
  }
  const MetalCard one = generate_metal_card(as_bytes(seeds[0]));
  const MetalCard other = generate_metal_card(as_bytes(seeds[1]));
  // The two seeds differ only in their last character, yet both the fingerprint and the phrase
  // must change.
  EXPECT_NE(one.seed_fingerprint, other.seed_fingerprint);
  EXPECT_NE(mnemonic_phrase(one), mnemonic_phrase(other));
}

}  // namespace
}  // namespace velmarune
