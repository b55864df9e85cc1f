#include "apps/velmarune_vault/bridge.h"

#include <unistd.h>

#include "apps/velmarune_vault/bridge_protocol.h"

namespace velmarune {
namespace {

// One whole line per print call, so other writers' text never lands inside it; flushed so
// the peer sees it before the next line is read.
Status write_message(Console& console, const std::string& message) {
  if (Status printed = console.print_line(message); !printed) return printed;
  return console.flush();
}

}  // namespace

Status run_bridge(Console& console, ByteSource& input, VaultEngine& engine) {
  if (Status written = write_message(console, ready_notification()); !written) return written;
  LineReader reader(input);
  while (const auto line = reader.next_line()) {
    if (is_blank_line(*line)) continue;
    const auto reply = answer_line(engine, *line);
    if (!reply) continue;
    if (Status written = write_message(console, *reply); !written) return written;
  }
  return success();
}

Status run_bridge(Console& console, VaultEngine& engine) {
  FileDescriptorSource standard_input(STDIN_FILENO);
  return run_bridge(console, standard_input, engine);
}

}  // namespace velmarune
