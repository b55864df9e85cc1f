/*
 * Builds a CarrierRecord from the carrier name, the payload's lower-case hex SHA-256 and its
 * length; the payload itself is not kept.
 */
#include "crypto_vault_engine/enclave/steganography_carrier.h"

#include "crypto_vault_engine/hashing.h"
#include "crypto_vault_engine/hex.h"

namespace velmarune {

CarrierRecord embed_payload(ByteView payload, std::string_view carrier_name) {
  return CarrierRecord{std::string(carrier_name), to_hex(sha256(payload)), payload.size()};
}

}  // namespace velmarune
