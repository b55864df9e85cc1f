// Where update notices come from: the JSON document at the update service's notice URL, fetched
// over the same URL rule as downloads, at most 64 KiB, and read into an UpdateMetadata. Pure
// reading plus one blocking GET; any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"
#include "update_agent/http_transport.h"
#include "update_agent/update_notice.h"

namespace velmarune {

inline constexpr std::size_t kMaximumNoticeSize = 64 * 1024;

// Reads a notice: a JSON object with the five keys (others ignored; `signature_hex` may be
// absent or null), or a JSON array of exactly the five values in that order. A missing,
// repeated or mistyped key makes the notice unreadable.
Result<UpdateMetadata> parse_update_metadata(std::string_view text);

// GETs the notice document at `url` and reads it. Fails for a URL the download rule refuses
// (no request is made), a network failure, a status outside 2xx, a body over 64 KiB or an
// unreadable notice. Nobody prints these failures.
Result<UpdateMetadata> fetch_notice(HttpTransport& transport, const std::string& url,
                                    std::chrono::milliseconds timeout);

}  // namespace velmarune
