// Fuzzes the notice reader: any bytes give a notice or an error, never a crash; a notice that
// was read reads back the same from its JSON text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "common/json.h"
#include "update_agent/notice_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using velmarune::parse_update_metadata;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto notice = parse_update_metadata(text);
  if (!notice) return 0;
  nlohmann::json object = {{"version_available", notice->version_available},
                           {"download_url", notice->download_url},
                           {"sha256", notice->sha256},
                           {"mandatory", notice->mandatory}};
  if (notice->signature_hex) object["signature_hex"] = *notice->signature_hex;
  const auto again = parse_update_metadata(velmarune::write_json(object));
  if (!again || !(*again == *notice)) std::abort();
  return 0;
}
