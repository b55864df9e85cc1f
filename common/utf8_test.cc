/*
 * Checks the UTF-8 helpers against fixed inputs: how the first fault is worded, lossy decoding
 * with U+FFFD, and trimming of White_Space at both ends. Each case is independent and compares
 * exact strings.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

namespace velmarune {
namespace {

struct FaultCase {
  std::string bytes;
  std::string description;  // empty: valid
};

TEST(Utf8Test, DescribesTheFirstFaultLikeTheProgramReportsIt) {
  const FaultCase cases[] = {
      {"", ""},
      {"plain ascii", ""},
      {"\xC3\xA9\xE2\x80\x94\xF0\x9F\x94\x91", ""},
      {"ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0"},          // overlong
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // surrogate
      {"\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"\xF0\x9F\x94x", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // above U+10FFFF
      {"ok\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
      {"\xF0", "incomplete utf-8 byte sequence from index 0"},
  };
  for (const auto& c : cases) {
    const auto fault = find_utf8_fault(c.bytes);
    // A missing fault maps to the empty string, so valid inputs compare against an empty
    // description, and streaming the raw bytes names the failing case.
    EXPECT_EQ(fault ? fault->describe() : "", c.description) << c.bytes;
  }
}

TEST(Utf8Test, LossyDecodingReplacesEachMaximalInvalidPart) {
  EXPECT_EQ(decode_utf8_lossy("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  // "\xE2\x82" is a truncated three-byte sequence followed by 'x'; as one maximal invalid part it
  // becomes a single U+FFFD, and the 'x' is kept.
  EXPECT_EQ(decode_utf8_lossy("\xE2\x82x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(decode_utf8_lossy("end\xF0\x9F"), "end\xEF\xBF\xBD");
  EXPECT_EQ(decode_utf8_lossy("caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST(Utf8Test, TrimsUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_unicode_white_space("\u2028\u00a0 a b\u3000\u0085"), "a b");
  EXPECT_EQ(trim_unicode_white_space("\u200bx\u200b"), "\u200bx\u200b");  // not white space
  EXPECT_EQ(trim_unicode_white_space(" \t "), "");
}

}  // namespace
}  // namespace velmarune
