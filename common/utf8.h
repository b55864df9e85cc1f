// UTF-8 validation with a precise description of the first fault, worded the way the program
// reports it ("invalid utf-8 sequence of 1 bytes from index 3"). Pure functions, any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmarune {

struct Utf8Fault {
  std::size_t valid_up_to = 0;             // bytes before the fault that form valid text
  std::optional<std::size_t> error_length;  // length of the invalid sequence; empty: input ends early

  std::string describe() const;
};

// The first fault in `bytes`, or nothing when the bytes are valid UTF-8.
std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes);

inline bool is_valid_utf8(std::string_view bytes) { return !find_utf8_fault(bytes).has_value(); }

// The length (1 to 4) of the valid UTF-8 sequence that starts at `start`, or 0 when the bytes
// there are not one.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t start);

// The code point of one well-formed UTF-8 sequence (as `utf8_sequence_length` delimits it).
char32_t decode_utf8_sequence(std::string_view sequence);

// Whether `code_point` has the Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point);

// `text` (valid UTF-8) without White_Space characters at either end.
std::string_view trim_unicode_white_space(std::string_view text);

// Decodes `bytes`, showing each maximal invalid subsequence as U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

}  // namespace velmarune
