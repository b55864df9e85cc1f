// The steganography carrier: records that a payload travels inside a named carrier picture and
// fingerprints the payload. Touches no file. Pure function, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "crypto_vault_engine/bytes.h"

namespace velmarune {

struct CarrierRecord {
  std::string carrier_name;
  std::string payload_sha256_hex;
  std::size_t payload_len = 0;

  friend bool operator==(const CarrierRecord&, const CarrierRecord&) = default;
};

CarrierRecord embed_payload(ByteView payload, std::string_view carrier_name);

}  // namespace velmarune
