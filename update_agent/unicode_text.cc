#include "update_agent/unicode_text.h"

#include <algorithm>

#include "common/utf8.h"

namespace velmarune {
namespace {

bool is_unicode_whitespace(char32_t code_point) {
  return (code_point >= 0x09 && code_point <= 0x0D) || code_point == 0x20 || code_point == 0x85 ||
         code_point == 0xA0 || code_point == 0x1680 ||
         (code_point >= 0x2000 && code_point <= 0x200A) || code_point == 0x2028 ||
         code_point == 0x2029 || code_point == 0x202F || code_point == 0x205F ||
         code_point == 0x3000;
}

std::size_t sequence_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The code point of one well-formed sequence.
char32_t decode(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  char32_t code_point = lead & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    code_point = (code_point << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  }
  return code_point;
}

std::size_t last_sequence_length(std::string_view text) {
  std::size_t length = 1;
  while (length < text.size() && length < 4 &&
         (static_cast<unsigned char>(text[text.size() - length]) & 0xC0) == 0x80) {
    ++length;
  }
  return length;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length =
        std::min(sequence_length(static_cast<unsigned char>(text[0])), text.size());
    if (!is_unicode_whitespace(decode(text.substr(0, length)))) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    const std::size_t length = last_sequence_length(text);
    if (!is_unicode_whitespace(decode(text.substr(text.size() - length)))) break;
    text.remove_suffix(length);
  }
  return text;
}

void for_each_code_point(std::string_view text,
                         const std::function<void(char32_t, std::string_view)>& on_code_point,
                         const std::function<void(std::uint8_t)>& on_invalid_byte) {
  while (!text.empty()) {
    const auto fault = find_utf8_fault(text);
    std::string_view valid = fault ? text.substr(0, fault->valid_up_to) : text;
    text.remove_prefix(valid.size());
    while (!valid.empty()) {
      const std::size_t length = sequence_length(static_cast<unsigned char>(valid[0]));
      on_code_point(decode(valid.substr(0, length)), valid.substr(0, length));
      valid.remove_prefix(length);
    }
    if (!fault) break;
    const std::size_t invalid = std::min(fault->error_length.value_or(text.size()), text.size());
    for (std::size_t i = 0; i < invalid; ++i) on_invalid_byte(static_cast<std::uint8_t>(text[i]));
    text.remove_prefix(invalid);
  }
}

}  // namespace velmarune
