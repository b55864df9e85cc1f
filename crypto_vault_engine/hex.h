// Hexadecimal text of byte strings: lower-case on output, either case on input. Decoding
// failures carry the exact texts the program reports ("Odd number of digits",
// "Invalid character 'g' at position 3"). Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "crypto_vault_engine/bytes.h"

namespace velmarune {

std::string to_hex(ByteView bytes);
Result<Bytes> from_hex(std::string_view text);

}  // namespace velmarune
