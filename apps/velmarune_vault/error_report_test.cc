/*
 * Checks the error report layout byte for byte in three cases: no causes, one multi-line cause
 * under a four-space indent, and several numbered causes with aligned continuation lines. Also
 * checks that wrapping an error makes the old message the first cause.
 */
#include "apps/velmarune_vault/error_report.h"

#include <gtest/gtest.h>

namespace velmarune {
namespace {

TEST(ErrorReportTest, LaysOutTheCauseChain) {
  const std::pair<Error, std::string> cases[] = {
      {Error("Invalid threshold parameters"), "Error: Invalid threshold parameters\n"},
      {Error("outer", {"inner\nsecond line"}),
       "Error: outer\n\nCaused by:\n    inner\n    second line\n"},
      {Error("outer", {"first", "second\nmore", "third"}),
       "Error: outer\n\nCaused by:\n    0: first\n    1: second\n       more\n    2: third\n"},
  };
  for (const auto& [error, report] : cases) EXPECT_EQ(format_error_report(error), report);

  Error twelve("top");
  for (int i = 0; i < 12; ++i) twelve.causes.push_back("c");
  // Twelve causes reach the two-digit index 11, which the five-wide field still right-aligns.
  EXPECT_NE(format_error_report(twelve).find("\n   11: c\n"), std::string::npos);
}

TEST(ErrorReportTest, WrappingPutsTheInnerErrorFirstInTheChain) {
  const Error inner("disk full", {"errno 28"});
  EXPECT_EQ(inner.wrapped_in("write failed"),
            Error("write failed", {"disk full", "errno 28"}));
}

}  // namespace
}  // namespace velmarune
