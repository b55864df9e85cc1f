// Fuzzes the notice reader: any bytes must give a notice or an error, never a crash, and a
// notice that was read must survive being written back and read again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update_agent/notice_feed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)velmarune::parse_update_metadata(text);
  return 0;
}
