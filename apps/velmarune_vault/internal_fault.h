// Internal faults: a check that correct code always passes has failed. Unlike an error, such a
// fault is not reported as the command's result: the program stops at once with a report on
// standard error. Any thread.
#pragma once

#include <string>
#include <string_view>

#include "common/console.h"

namespace velmarune {

// The exit status after an internal fault.
inline constexpr int kExitInternalFault = 101;

// "Internal fault: <check> failed", then the expected and the actual value on their own lines.
std::string format_internal_fault(std::string_view check, std::string_view expected,
                                  std::string_view actual);

// Passes on what `console` still holds, writes the report to standard error and ends the
// process with kExitInternalFault.
[[noreturn]] void stop_on_internal_fault(Console& console, std::string_view check,
                                         std::string_view expected, std::string_view actual);

}  // namespace velmarune
