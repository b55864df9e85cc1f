// The `status` command: the product banner, nine fixed lines. Main thread.
#pragma once

#include <string_view>

#include "common/console.h"

namespace velmarune {

// The rules that frame the banner and the demonstration report.
inline constexpr std::string_view kEqualsRule =
    "==================================================================";
inline constexpr std::string_view kHyphenRule =
    "------------------------------------------------------------------";
static_assert(kEqualsRule.size() == 66 && kHyphenRule.size() == 66);

Status print_banner(Console& console);

}  // namespace velmarune
