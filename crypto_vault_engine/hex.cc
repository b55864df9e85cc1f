/*
 * Converts bytes to lower-case hex and back. Decoding stops at the first character that is not a
 * hex digit and names it by position, rendering it with quoted_character as an escaped, quoted
 * literal.
 */
#include "crypto_vault_engine/hex.h"

#include <cstdio>

namespace velmarune {
namespace {

int digit_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// A byte shown as a quoted character literal, escaped the way the decoder's messages show it.
std::string quoted_character(unsigned char byte) {
  switch (byte) {
    case '\t': return "'\\t'";
    case '\r': return "'\\r'";
    case '\n': return "'\\n'";
    case '\0': return "'\\0'";
    case '\'': return "'\\''";
    case '\\': return "'\\\\'";
    default: break;
  }
  const bool printable_ascii = byte >= 0x20 && byte < 0x7F;
  const bool printable_latin1 = byte >= 0xA0 && byte != 0xAD;
  if (printable_ascii) return std::string("'") + static_cast<char>(byte) + "'";
  if (printable_latin1) {
    // The byte read as the code point of the same number, written out in UTF-8.
    std::string text = "'";
    text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
    text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    return text + "'";
  }
  char escaped[16];
  std::snprintf(escaped, sizeof escaped, "'\\u{%x}'", byte);
  return escaped;
}

}  // namespace

std::string to_hex(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return text;
}

Result<Bytes> from_hex(std::string_view text) {
  if (text.size() % 2 != 0) return Error("Odd number of digits");
  Bytes bytes(text.size() / 2);
  // Each digit shifts its byte left by four and adds itself, so the even-position digit ends up as
  // the high nibble. The bytes start at zero because the vector is built that way.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int value = digit_value(text[i]);
    if (value < 0) {
      return Error("Invalid character " + quoted_character(static_cast<unsigned char>(text[i])) +
                   " at position " + std::to_string(i));
    }
    bytes[i / 2] = static_cast<std::uint8_t>((bytes[i / 2] << 4) | value);
  }
  return bytes;
}

}  // namespace velmarune
