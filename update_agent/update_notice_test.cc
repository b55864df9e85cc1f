// The version rule: which announced versions count as newer than the program's own.
#include "update_agent/update_notice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


namespace velmarune {
namespace {

struct VersionCase {
  std::string_view current;
  std::string_view available;
  bool newer;
};

TEST(VersionRuleTest, ComparesNumericComponentsPaddedWithZeros) {
  const VersionCase cases[] = {
      {"0.1.0", "0.2.0", true},
      {"0.1.0", "v0.1.1", true},
      {"0.1.0", "0.1.0", false},
      {"0.1.0", "0.1.0.0", false},
      {"0.1.0", "0.1", false},
      {"0.1.0", " 0.1.0 ", false},
      {"0.1.0", "\u3000\t0.1.0\u00a0", false},
      {"0.1.0", "v0.1.0", false},
      {"0.1.0", "vvv0.1.0", false},
      {"0.1.0", "vv1.2", true},
      {"0.1.0", " v0.1.1", true},     // trimmed first, then the v goes
      {"0.1.0", "1.0.0-beta", true},  // the piece 0-beta is dropped: 1.0
      {"1.0.1", "1.0.0-beta", false},
      {"0.1.0", "V1.0", false},  // V1 is dropped: 0
      {"0.1.0", "beta", false},  // no component at all
      {"", "", false},
      {"0.9.9", "0.10.0", true},  // numbers, not text
      {"1.2", "1..2", false},     // the empty piece is dropped: 1.2
      {"1.1", "1..2", true},
      {"0.1.0", "+0.+2", true},  // one plus sign is part of a number
      {"0.1.0", "++1", false},
      {"0.1.0", "-1.0", false},
      {"0.1.0", "0.1.+", false},
      {"0.1.0", "0.1.18446744073709551615", true},
      {"0.1.0", "0.1.18446744073709551616", false},  // out of range: dropped
      {"0.1.0", "0.1.0.0.0.1", true},
      {"2", "1.99", false},
      {"v0.2", "0.1.9", false},
  };
  for (const auto& [current, available, newer] : cases) {
    EXPECT_EQ(is_newer_version(current, available), newer)
        << "'" << available << "' against '" << current << "'";
  }
}

TEST(VersionRuleTest, ReadsComponentsAfterTrimmingAndStrippingV) {
  EXPECT_THAT(version_components("  vv01.+2..x.3 "), ::testing::ElementsAre(1, 2, 3));
  EXPECT_THAT(version_components("v"), ::testing::IsEmpty());
}

}  // namespace
}  // namespace velmarune
