/*
 * Pins the escrow split down with known answers and boundary cases: the coefficient line and its
 * wrap in the machine word, each share's bytes and id, rejection of thresholds outside 1 to N, the
 * order and size of the split, and rebuilding from pairs. Ids keep only the low byte of the share
 * number, so numbers 256 apart give equal shares, and several cases rely on that.
 */
#include "crypto_vault_engine/enclave/dead_man_switch_escrow.h"

#include <gtest/gtest.h>

#include <limits>

#include "crypto_vault_engine/hex.h"

namespace velmarune {
namespace {

constexpr std::string_view kSecret = "BRASS_LANTERNS_HARBOUR_OWL";
// kMax exercises the largest share count and share number, where N + 1 would wrap.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(DeadManSwitchEscrowTest, CoefficientsFollowTheFixedLine) {
  EXPECT_EQ(share_coefficient(0), 31 * 7 % 256);
  EXPECT_EQ(share_coefficient(1), 31 * 8 % 256);
  // At position 249 the offset brings the factor to 256, so every share carries secret byte 249
  // unchanged, whatever its id.
  EXPECT_EQ(share_coefficient(249), 0);  // 31 x 256
  // Positions past 2^64 / 31 wrap in the machine word and still give the exact low byte.
  EXPECT_EQ(share_coefficient(std::numeric_limits<std::size_t>::max()), 31 * 6 % 256);
}

TEST(DeadManSwitchEscrowTest, ShareKnownAnswers) {
  struct Case {
    std::uint64_t number;
    std::uint8_t id;
    std::string data_hex;
  };
  // Numbers 1 and 257, and 255 and kMax, share an id because only the low byte is kept, and kMax's
  // low byte is 0xFF, so their data strings match.
  const Case cases[] = {
      {1, 1, "1b4a5889a8d3dff31f4454809bbfeaf20a3a49759ab6e2f1182c"},
      {2, 2, "f4426fbffd4772a5f03463aee82b759cd322509bdf1a6593d90c"},
      {5, 5, "7f2ab461fca32bbb63049038cf6f169a2eda650dae46ee791cac"},
      {255, 255, "695a2a1dfeebb98f7d64362401e7d49e786a3b2910eedcad966c"},
      // Number 256 has id 0: its data is the secret itself.
      {256, 0, to_hex(as_bytes(kSecret))},
      {257, 1, "1b4a5889a8d3dff31f4454809bbfeaf20a3a49759ab6e2f1182c"},
      {kMax, 255, "695a2a1dfeebb98f7d64362401e7d49e786a3b2910eedcad966c"},
  };
  for (const auto& c : cases) {
    const SecretShare share = make_share(as_bytes(kSecret), c.number);
    EXPECT_EQ(share.id, c.id) << c.number;
    EXPECT_EQ(to_hex(share.data), c.data_hex) << c.number;
  }
}

TEST(DeadManSwitchEscrowTest, ThresholdOutOfRangeIsRejected) {
  struct Case {
    std::uint64_t k;
    std::uint64_t n;
    bool valid;
  };
  // The cases cover K = 0, K > N, N = 0 and K at the top of the range; {1, kMax} and {kMax, kMax}
  // pass because the check needs only 1 <= K <= N.
  const Case cases[] = {{0, 5, false},    {6, 5, false},     {0, 0, false}, {1, 0, false},
                        {kMax, 5, false}, {1, 1, true},      {5, 5, true},  {2, 5, true},
                        {1, kMax, true},  {kMax, kMax, true}};
  for (const auto& c : cases) {
    const Status checked = check_split_parameters(c.k, c.n);
    EXPECT_EQ(checked.ok(), c.valid) << c.k << " of " << c.n;
    if (!checked) {
      EXPECT_EQ(checked.error().message, "Invalid threshold parameters");
    }
  }
  // split_secret returns the check's error as it is, before it builds any share.
  for (const auto& c : {Case{0, 5, false}, Case{6, 5, false}, Case{1, 0, false}}) {
    const auto shares = split_secret(as_bytes(kSecret), c.k, c.n);
    ASSERT_FALSE(shares);
    EXPECT_EQ(shares.error().message, "Invalid threshold parameters");
  }
}

TEST(DeadManSwitchEscrowTest, SplitListsSharesInOrderAndIgnoresTheThreshold) {
  const auto two_of_five = split_secret(as_bytes(kSecret), 2, 5);
  const auto five_of_five = split_secret(as_bytes(kSecret), 5, 5);
  ASSERT_TRUE(two_of_five);
  ASSERT_EQ(two_of_five->size(), 5u);
  // The threshold only gates the check, so 2-of-5 and 5-of-5 give equal share lists, and a repeat
  // call gives the same list because nothing is random.
  EXPECT_EQ(*two_of_five, *five_of_five);
  EXPECT_EQ(*two_of_five, *split_secret(as_bytes(kSecret), 2, 5));
  for (std::uint64_t number = 1; number <= 5; ++number) {
    // Share i of the split (counting from 0) equals make_share with number i + 1.
    EXPECT_EQ((*two_of_five)[number - 1], make_share(as_bytes(kSecret), number));
  }
  const auto single = split_secret(as_bytes(kSecret), 1, 1);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->size(), 1u);

  // An empty secret still yields N shares, each with an id but no data, and combining two of them
  // gives back the empty secret.
  const auto empty = split_secret({}, 2, 3);
  ASSERT_TRUE(empty);
  ASSERT_EQ(empty->size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE((*empty)[i].data.empty());
    EXPECT_EQ((*empty)[i].id, i + 1);
  }
  const auto rebuilt = combine_shares((*empty)[0], (*empty)[2]);
  ASSERT_TRUE(rebuilt);
  EXPECT_TRUE(rebuilt->empty());
}

TEST(DeadManSwitchEscrowTest, AnyTwoSharesWithDifferentIdsRebuildTheSecret) {
  const auto shares = split_secret(as_bytes(kSecret), 2, 300);
  ASSERT_TRUE(shares);
  // The pairs include both orders and indices past 255, where numbers 256 and 300 carry ids 0 and
  // 44; any pair with different ids rebuilds the secret.
  const std::pair<std::size_t, std::size_t> pairs[] = {{0, 1},   {1, 0},   {0, 4},    {0, 254},
                                                       {255, 3}, {299, 0}, {254, 255}};
  for (const auto& [first, second] : pairs) {
    const auto rebuilt = combine_shares((*shares)[first], (*shares)[second]);
    ASSERT_TRUE(rebuilt) << first << "," << second;
    EXPECT_EQ(as_text(*rebuilt), kSecret);
  }
}

TEST(DeadManSwitchEscrowTest, CombineRejectsDuplicatesAndShortSecondShares) {
  const auto shares = *split_secret(as_bytes(kSecret), 2, 300);
  // The second share's length matters only when it is shorter than the first; a longer one passes,
  // and the first alone sets the length of the result.
  SecretShare short_second = shares[1];
  short_second.data.pop_back();
  SecretShare long_second = shares[1];
  long_second.data.push_back(0xFF);
  struct Case {
    SecretShare first;
    SecretShare second;
    std::string error;  // empty: rebuilds the secret
  };
  const Case cases[] = {
      {shares[0], shares[0], "Duplicate shares provided"},
      {shares[0], shares[256], "Duplicate shares provided"},  // numbers 1 and 257: both id 1
      // The duplicate check comes first.
      {shares[0], SecretShare{{}, 1}, "Duplicate shares provided"},
      {shares[0], short_second, "Share length mismatch"},
      {shares[0], SecretShare{{}, 2}, "Share length mismatch"},
      {shares[0], long_second, ""},
  };
  for (const auto& c : cases) {
    const auto rebuilt = combine_shares(c.first, c.second);
    if (c.error.empty()) {
      ASSERT_TRUE(rebuilt);
      EXPECT_EQ(as_text(*rebuilt), kSecret);
    } else {
      ASSERT_FALSE(rebuilt);
      EXPECT_EQ(rebuilt.error().message, c.error);
    }
  }
}

}  // namespace
}  // namespace velmarune
