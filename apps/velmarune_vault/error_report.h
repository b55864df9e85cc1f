// Turns a command's result into its exit status, writing the error report to standard error.
// The one place where an error becomes console text and an exit status. Main thread only.
#pragma once

#include <string>

#include "common/result.h"

namespace velmarune {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// "Error: <message>", then a "Caused by:" block when the error has causes.
std::string format_error_report(const Error& error);

// 0 for success; otherwise writes the report to standard error and returns 1.
int report_result(const Status& result);

}  // namespace velmarune
