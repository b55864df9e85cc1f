/*
 * Walks the text in chunks: the valid prefix reported by find_utf8_fault is split into sequences
 * by their lead bytes, then the bytes the fault marks invalid are reported one at a time,
 * repeating until the text runs out.
 */
#include "update_agent/unicode_text.h"

#include <algorithm>

#include "common/utf8.h"

namespace velmarune {
namespace {

std::size_t sequence_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace

void for_each_code_point(std::string_view text,
                         const std::function<void(char32_t, std::string_view)>& on_code_point,
                         const std::function<void(std::uint8_t)>& on_invalid_byte) {
  while (!text.empty()) {
    const auto fault = find_utf8_fault(text);
    std::string_view valid = fault ? text.substr(0, fault->valid_up_to) : text;
    text.remove_prefix(valid.size());
    while (!valid.empty()) {
      const std::size_t length = sequence_length(static_cast<unsigned char>(valid[0]));
      on_code_point(decode_utf8_sequence(valid.substr(0, length)), valid.substr(0, length));
      valid.remove_prefix(length);
    }
    if (!fault) break;
    // Without an error length every remaining byte is reported as invalid; min keeps a reported
    // length from reaching past the end of the text.
    const std::size_t invalid = std::min(fault->error_length.value_or(text.size()), text.size());
    for (std::size_t i = 0; i < invalid; ++i) on_invalid_byte(static_cast<std::uint8_t>(text[i]));
    text.remove_prefix(invalid);
  }
}

}  // namespace velmarune
