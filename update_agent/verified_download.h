// Fetches the executable an update notice names into memory and accepts it only if the URL is
// HTTPS (or plain HTTP to this machine), the body stays within 150 MiB, its SHA-256 matches the
// notice and the notice's Ed25519 signature over the digest text is valid. Nothing touches the
// disk. Blocks the calling worker thread for the exchange; no shared state besides the transport.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/console.h"
#include "common/result.h"
#include "crypto_vault_engine/bytes.h"
#include "update_agent/http_transport.h"
#include "update_agent/update_notice.h"

namespace velmarune {

inline constexpr std::uint64_t kMaximumUpdateSize = 150ULL * 1024 * 1024;

struct DownloadContext {
  HttpTransport& transport;
  Console& console;
  std::string_view signing_key_hex;   // the update service's Ed25519 public key
  std::chrono::milliseconds timeout;  // over the whole exchange
};

// HTTPS, or plain HTTP whose first 16 characters name the loopback address or localhost.
bool is_allowed_update_url(std::string_view url);

// Downloads and verifies the executable of `notice`, printing the progress lines. The failure
// message is the one the update task prints; a wrapped cause is not meant to be shown.
Result<Bytes> download_update(const DownloadContext& context, const UpdateMetadata& notice);

}  // namespace velmarune
