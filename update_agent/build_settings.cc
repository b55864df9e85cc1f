/*
 * Returns the update signing key and feed URL the build defines as macros.
 */
#include "update_agent/build_settings.h"

namespace velmarune {

std::string_view built_in_update_signing_key() { return VELMARUNE_UPDATE_PUBLIC_KEY; }

std::string_view built_in_update_feed_url() { return VELMARUNE_UPDATE_FEED_URL; }

}  // namespace velmarune
