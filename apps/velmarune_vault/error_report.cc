/*
 * Formats an Error as console text and maps a Status to an exit status. The report is the message
 * line, then, when causes exist, a 'Caused by:' block. A lone cause is indented four spaces;
 * several causes are numbered from 0. On failure, report_result writes this text to standard error
 * and returns 1.
 */
#include "apps/velmarune_vault/error_report.h"

#include <cstdio>

#include "common/console.h"

namespace velmarune {
namespace {

// The message with every line after the first indented by `indent` spaces.
std::string indent_continuation_lines(const std::string& message, std::size_t indent) {
  std::string text;
  for (const char c : message) {
    text.push_back(c);
    if (c == '\n') text.append(indent, ' ');
  }
  return text;
}

}  // namespace

std::string format_error_report(const Error& error) {
  std::string report = "Error: " + error.message + "\n";
  if (error.causes.empty()) return report;
  report += "\nCaused by:\n";
  if (error.causes.size() == 1) {
    return report + "    " + indent_continuation_lines(error.causes.front(), 4) + "\n";
  }
  for (std::size_t i = 0; i < error.causes.size(); ++i) {
    char number[32];
    // Right-aligns the index in five columns, so '    0: ' is seven characters. Continuation lines
    // indented by 7 then line up under the cause text.
    std::snprintf(number, sizeof number, "%5zu: ", i);
    report += number + indent_continuation_lines(error.causes[i], 7) + "\n";
  }
  return report;
}

int report_result(const Status& result) {
  if (result) return kExitSuccess;
  write_standard_error(format_error_report(result.error()));
  return kExitFailure;
}

}  // namespace velmarune
