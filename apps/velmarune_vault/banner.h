// The `status` command: the product banner, nine fixed lines. Main thread.
#pragma once

#include "common/console.h"

namespace velmarune {

Status print_banner(Console& console);

}  // namespace velmarune
