// Ed25519 verification of the update service's signature over a notice's digest text. Pure and
// synchronous, any thread.
#pragma once

#include <string_view>

#include "common/result.h"

namespace velmarune {

// Checks `signature_hex` (64 bytes in hexadecimal, either case) as an Ed25519 signature made
// with the key `public_key_hex` (32 bytes in hexadecimal) over the bytes of `message` exactly as
// given. Verification is RFC 8032 with libsodium's stricter checks: it also refuses small-order
// keys and R values and non-canonical encodings, which no honest signer produces.
Status verify_update_signature(std::string_view public_key_hex, std::string_view message,
                               std::string_view signature_hex);

}  // namespace velmarune
