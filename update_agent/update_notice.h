// The update notice announced by the update service, how its JSON text is read, and the rule
// that decides whether an announced version is newer than the program's own. Pure values and
// functions, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace velmarune {

struct UpdateMetadata {
  std::string version_available;
  std::string download_url;
  std::string sha256;
  bool mandatory = false;
  std::optional<std::string> signature_hex;

  friend bool operator==(const UpdateMetadata&, const UpdateMetadata&) = default;
};

// Reads a notice: a JSON object with the five keys (others ignored; `signature_hex` may be
// absent or null), or a JSON array of the five values in that order. A missing, repeated or
// mistyped key makes the notice unreadable.
Result<UpdateMetadata> parse_update_metadata(std::string_view text);

// The numeric components of a version text: trimmed, leading lower-case v letters removed,
// split at full stops, pieces that are not unsigned 64-bit numbers dropped.
std::vector<std::uint64_t> version_components(std::string_view version);

// Whether `available` is a later version than `current` (missing components count as 0).
bool is_newer_version(std::string_view current, std::string_view available);

}  // namespace velmarune
