/*
 * Checks lower-case encoding, decoding in both cases and of empty input, and the exact error texts
 * for odd length and for bad digits of several kinds.
 */
#include "crypto_vault_engine/hex.h"

#include <gtest/gtest.h>

namespace velmarune {
namespace {

TEST(HexTest, EncodesLowerCaseAndDecodesEitherCase) {
  const Bytes bytes{0x00, 0xAB, 0x7F, 0xFF};
  EXPECT_EQ(to_hex(bytes), "00ab7fff");
  EXPECT_EQ(*from_hex("00ab7fff"), bytes);
  EXPECT_EQ(*from_hex("00AB7Fff"), bytes);
  EXPECT_TRUE(from_hex("")->empty());
}

TEST(HexTest, DecodingFaultsUseTheReportedTexts) {
  const std::pair<std::string, std::string> cases[] = {
      {"abc", "Odd number of digits"},
      {"0g", "Invalid character 'g' at position 1"},
      {"zz00", "Invalid character 'z' at position 0"},
      {"00\n0", "Invalid character '\\n' at position 2"},
      {"0\xC3", "Invalid character '\xC3\x83' at position 1"},
      {"0\x85", "Invalid character '\\u{85}' at position 1"},
  };
  for (const auto& [text, message] : cases) {
    const auto decoded = from_hex(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error().message, message);
  }
}

}  // namespace
}  // namespace velmarune
