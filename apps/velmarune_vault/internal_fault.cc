#include "apps/velmarune_vault/internal_fault.h"

#include <cstdlib>

namespace velmarune {

std::string format_internal_fault(std::string_view check, std::string_view expected,
                                  std::string_view actual) {
  std::string report = "Internal fault: ";
  report.append(check).append(" failed\n  expected: ").append(expected);
  report.append("\n    actual: ").append(actual).append("\n");
  return report;
}

void stop_on_internal_fault(Console& console, std::string_view check, std::string_view expected,
                            std::string_view actual) {
  (void)console.flush();
  write_standard_error(format_internal_fault(check, expected, actual));
  // No unwinding and no destructors: state that failed a check is not to be trusted further.
  std::_Exit(kExitInternalFault);
}

}  // namespace velmarune
