// Walks the code points of UTF-8 text that may contain invalid bytes, for the update agent's
// quoted paths. Pure function, any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace velmarune {

// Calls `on_code_point` for each well-formed UTF-8 sequence of `text` (with its bytes) and
// `on_invalid_byte` for each byte that belongs to none.
void for_each_code_point(std::string_view text,
                         const std::function<void(char32_t, std::string_view)>& on_code_point,
                         const std::function<void(std::uint8_t)>& on_invalid_byte);

}  // namespace velmarune
