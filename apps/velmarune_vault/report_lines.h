// Printing a report as whole lines: each line is its own print call, so lines of other threads
// can fall between lines but never inside one. Main thread.
#pragma once

#include <initializer_list>
#include <string_view>

#include "common/console.h"

namespace velmarune {

// Prints each line followed by a line feed, stopping at the first that cannot be written.
inline Status print_lines(Console& console, std::initializer_list<std::string_view> lines) {
  for (const auto line : lines) {
    if (Status printed = console.print_line(line); !printed) return printed;
  }
  return success();
}

}  // namespace velmarune
