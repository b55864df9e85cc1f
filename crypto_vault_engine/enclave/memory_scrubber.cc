#include "crypto_vault_engine/enclave/memory_scrubber.h"

#include <sodium/utils.h>

#include <string>

namespace velmarune {
namespace {

// sodium_memzero is a write the optimiser may not remove, although nothing reads it afterwards.
void zero_text(std::string& text) { sodium_memzero(text.data(), text.size()); }

}  // namespace

std::size_t scrub_credentials(VaultEngine& engine, const ScrubInspector& inspect) {
  const std::size_t removed = engine.entries.size();
  while (!engine.entries.empty()) {
    // Extracting the node gives write access to the key, and the node keeps the texts' storage
    // alive until the zeroing is done.
    auto node = engine.entries.extract(engine.entries.begin());
    VaultEntry& entry = node.mapped();
    zero_text(node.key());
    zero_text(entry.service);
    zero_text(entry.user);
    zero_text(entry.ciphertext_hex);
    zero_text(entry.nonce_hex);
    if (inspect) inspect(node.key(), entry);
  }
  return removed;
}

}  // namespace velmarune
