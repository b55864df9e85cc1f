/*
 * Validates and decodes UTF-8 under the well-formedness rules: sequences of 1 to 4 bytes whose
 * lead ranges and restricted second bytes exclude overlong forms, surrogates and values above
 * U+10FFFF. check_sequence is the shared step, used by find_utf8_fault to report the first fault,
 * by utf8_sequence_length to size one character and by decode_utf8_lossy to replace bad bytes.
 * decode_utf8_sequence does not validate and expects one whole sequence.
 */
#include "common/utf8.h"

#include <algorithm>
#include <cstdint>

namespace velmarune {
namespace {

bool is_continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Width of the sequence that a lead byte announces; 0 for bytes that cannot lead.
int sequence_width(std::uint8_t lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only begin overlong forms and 0xF5 and above exceed U+10FFFF, so they,
  // like the continuation bytes 0x80 to 0xBF, fall through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether `second` may follow `lead`: this excludes overlong forms, surrogates and code
// points above U+10FFFF.
bool second_byte_allowed(std::uint8_t lead, std::uint8_t second) {
  switch (lead) {
    // E0 needs A0 or more against overlong forms, ED stays below A0 to exclude surrogates, F0
    // needs 90 or more, and F4 stays below 90 to end at U+10FFFF.
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return is_continuation(second);
  }
}

// Checks the sequence starting at `start`. Returns 0 when it is valid, otherwise the fault's
// invalid length (1 to 3), or -1 when the input ends inside the sequence.
int check_sequence(std::string_view bytes, std::size_t start, int& width) {
  const auto lead = static_cast<std::uint8_t>(bytes[start]);
  width = sequence_width(lead);
  if (width == 1) return 0;
  if (width == 0) return 1;
  for (int offset = 1; offset < width; ++offset) {
    // Running out of input yields -1 rather than a length, so callers can tell truncation from a
    // bad byte.
    if (start + offset >= bytes.size()) return -1;
    const auto next = static_cast<std::uint8_t>(bytes[start + offset]);
    const bool allowed = offset == 1 ? second_byte_allowed(lead, next) : is_continuation(next);
    // The fault length counts the lead and the good bytes before the bad one: E2 41 gives 1, so 41
    // is examined afresh as its own character.
    if (!allowed) return offset;
  }
  return 0;
}

}  // namespace

std::string Utf8Fault::describe() const {
  if (error_length) {
    return "invalid utf-8 sequence of " + std::to_string(*error_length) + " bytes from index " +
           std::to_string(valid_up_to);
  }
  return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
}

std::optional<Utf8Fault> find_utf8_fault(std::string_view bytes) {
  std::size_t index = 0;
  while (index < bytes.size()) {
    // ASCII bytes skip check_sequence entirely.
    if (static_cast<std::uint8_t>(bytes[index]) < 0x80) {
      ++index;
      continue;
    }
    int width = 0;
    const int fault = check_sequence(bytes, index, width);
    // valid_up_to is where the faulty sequence starts; every byte before it has passed.
    if (fault > 0) return Utf8Fault{index, static_cast<std::size_t>(fault)};
    if (fault < 0) return Utf8Fault{index, std::nullopt};
    index += static_cast<std::size_t>(width);
  }
  return std::nullopt;
}

// 0 covers a start past the end, an invalid sequence and a truncated one alike.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t start) {
  if (start >= bytes.size()) return 0;
  int width = 0;
  return check_sequence(bytes, start, width) == 0 ? static_cast<std::size_t>(width) : 0;
}

char32_t decode_utf8_sequence(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  // The lead's payload mask shrinks with width: 0x1F, 0x0F, 0x07; C3 A9 gives (0x03 << 6) | 0x29 =
  // 0xE9.
  char32_t code_point = lead & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    code_point = (code_point << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  }
  return code_point;
}

bool is_unicode_white_space(char32_t code_point) {
  return (code_point >= 0x09 && code_point <= 0x0D) || code_point == 0x20 || code_point == 0x85 ||
         code_point == 0xA0 || code_point == 0x1680 ||
         (code_point >= 0x2000 && code_point <= 0x200A) || code_point == 0x2028 ||
         code_point == 0x2029 || code_point == 0x202F || code_point == 0x205F ||
         code_point == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  while (!text.empty()) {
    // A byte that cannot lead counts as one byte, and the length is capped at what remains so a
    // cut tail decodes from the bytes present.
    const int width = sequence_width(static_cast<std::uint8_t>(text[0]));
    const std::size_t length = std::min<std::size_t>(width == 0 ? 1 : width, text.size());
    if (!is_unicode_white_space(decode_utf8_sequence(text.substr(0, length)))) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // Back over continuation bytes to the start of the last character.
    std::size_t length = 1;
    // Stops at four bytes or the first non-continuation byte; trailing E2 80 A8 gives length 3,
    // decoding to U+2028, which is trimmed.
    while (length < text.size() && length < 4 &&
           (static_cast<unsigned char>(text[text.size() - length]) & 0xC0) == 0x80) {
      ++length;
    }
    if (!is_unicode_white_space(decode_utf8_sequence(text.substr(text.size() - length)))) break;
    text.remove_suffix(length);
  }
  return text;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  std::size_t index = 0;
  while (index < bytes.size()) {
    int width = 0;
    const int fault = check_sequence(bytes, index, width);
    if (fault == 0) {
      text.append(bytes.substr(index, static_cast<std::size_t>(width)));
      index += static_cast<std::size_t>(width);
    } else {
      text.append(kReplacement);
      // A bad sequence skips only its fault length so the next byte is read again, while a
      // truncated tail is replaced once as a whole.
      index += fault > 0 ? static_cast<std::size_t>(fault) : bytes.size() - index;
    }
  }
  return text;
}

}  // namespace velmarune
