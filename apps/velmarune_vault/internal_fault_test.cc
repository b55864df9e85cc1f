/*
 * Checks the fault report's three-line layout. Also checks that stopping on a fault ends the
 * process with kExitInternalFault and writes that report to standard error.
 */
#include "apps/velmarune_vault/internal_fault.h"

#include <gtest/gtest.h>

namespace velmarune {
namespace {

TEST(InternalFaultTest, ReportShowsExpectedAndActual) {
  EXPECT_EQ(format_internal_fault("password vault round trip", "'pw'", "'px'"),
            "Internal fault: password vault round trip failed\n"
            "  expected: 'pw'\n"
            "    actual: 'px'\n");
}

TEST(InternalFaultDeathTest, StopsTheProcessWithItsOwnStatus) {
  // The threadsafe style runs the dying call in a freshly started copy of the test binary.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(stop_on_internal_fault(Console::standard_output(), "check", "1", "2"),
              ::testing::ExitedWithCode(kExitInternalFault),
              "Internal fault: check failed\n  expected: 1\n    actual: 2\n");
}

}  // namespace
}  // namespace velmarune
