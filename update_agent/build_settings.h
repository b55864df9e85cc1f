// Values the update agent is built with (CMake cache variables). They live in their own object
// file so that the shipped program and the test build of it can differ only in these. Constants;
// any thread.
#pragma once

#include <string_view>

namespace velmarune {

// The update service's Ed25519 public key, 64 hex digits (VELMARUNE_UPDATE_PUBLIC_KEY).
std::string_view built_in_update_signing_key();

// The notice document's URL (VELMARUNE_UPDATE_FEED_URL); empty: no checks.
std::string_view built_in_update_feed_url();

}  // namespace velmarune
