// Feeds arbitrary bytes to the bridge's input side: the line reader cuts them into lines, the
// JSON reader reads each line (and what it reads must write back and read again to the same
// value), and the line handler answers it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "apps/velmarune_vault/bridge_protocol.h"
#include "apps/velmarune_vault/line_reader.h"
#include "common/json.h"

namespace {

class OnceSource final : public velmarune::ByteSource {
 public:
  explicit OnceSource(std::string_view bytes) : bytes_(bytes) {}
  velmarune::Result<std::size_t> read(char* buffer, std::size_t size) override {
    const std::size_t count = std::min(size, bytes_.size());
    bytes_.copy(buffer, count);
    bytes_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmarune;
  static const FixedClock clock(std::chrono::system_clock::time_point(std::chrono::seconds(1)));
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The reader on the raw bytes, lines or not.
  if (auto value = parse_json(bytes)) {
    const std::string written = write_json(*value);
    auto again = parse_json(written);
    if (!again || write_json(*again) != written) std::abort();
  }

  VaultEngine engine(MasterKey{}, clock);
  OnceSource source(bytes);
  LineReader reader(source, 16);
  while (const auto line = reader.next_line()) {
    if (is_blank_line(*line)) continue;
    if (const auto reply = answer_line(engine, *line)) {
      if (!parse_json(*reply)) std::abort();  // every reply is JSON text
    }
  }
  return 0;
}
