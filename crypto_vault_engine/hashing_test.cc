/*
 * Tests SHA-256 against fixed known answers, including a million-byte input. It compares every
 * length from 0 to 300, fed whole and in uneven pieces, against libsodium, and compares the two
 * block functions on processors that have the SHA instructions.
 */
#include "crypto_vault_engine/hashing.h"

#include <gtest/gtest.h>
#include <sodium/crypto_hash_sha256.h>

#include "crypto_vault_engine/hex.h"

namespace velmarune {
namespace {

TEST(HashingTest, KnownAnswers) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& [message, digest] : cases) EXPECT_EQ(to_hex(sha256(message)), digest);
}

// Every length around the padding boundaries, fed whole and in uneven pieces, against
// libsodium's implementation.
TEST(HashingTest, MatchesAReferenceForEveryLengthAndSplit) {
  Bytes message(300);
  for (std::size_t i = 0; i < message.size(); ++i) message[i] = static_cast<std::uint8_t>(i * 7 + 3);
  for (std::size_t length = 0; length <= message.size(); ++length) {
    Digest expected{};
    crypto_hash_sha256(expected.data(), message.data(), length);
    const ByteView whole(message.data(), length);
    EXPECT_EQ(sha256(whole), expected) << length;
    Sha256 pieces;
    // The steps run 1, 4, 13, 40, 50, 9 and so on (step * 3 % 71 + 1). Pieces of many sizes
    // therefore straddle block boundaries and leave pending_ partly filled, exactly filled or
    // overfilled.
    for (std::size_t start = 0, step = 1; start < length; start += step, step = step * 3 % 71 + 1) {
      pieces.update(whole.subspan(start, std::min(step, length - start)));
    }
    EXPECT_EQ(pieces.finish(), expected) << length;
  }
}

TEST(HashingTest, BothBlockFunctionsAgree) {
  if (!sha256_detail::processor_has_sha_instructions()) {
    GTEST_SKIP() << "this processor has no SHA instructions";
  }
  Bytes blocks(64 * 5);
  for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<std::uint8_t>(i ^ 0x5C);
  // The arbitrary start state and five consecutive blocks check that the accelerated path carries
  // its state correctly from one block to the next.
  sha256_detail::State portable{1, 2, 3, 4, 5, 6, 7, 8};
  sha256_detail::State accelerated = portable;
  sha256_detail::compress_portable(portable, blocks.data(), 5);
  sha256_detail::compress_with_sha_instructions(accelerated, blocks.data(), 5);
  EXPECT_EQ(portable, accelerated);
}

}  // namespace
}  // namespace velmarune
