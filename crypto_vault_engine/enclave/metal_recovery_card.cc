/*
 * Derives a metal recovery card from a seed with one SHA-256. The first 8 bytes of the hash become
 * the hex fingerprint, and 24 bytes of it choose the 12 words. mnemonic_phrase then joins the
 * words for display.
 */
#include "crypto_vault_engine/enclave/metal_recovery_card.h"

#include "crypto_vault_engine/hashing.h"
#include "crypto_vault_engine/hex.h"

namespace velmarune {

const std::array<std::string_view, 64> kMetalCardWords = {
    "abandon",  "ability", "able",   "about",    "above",   "absent",  "absorb",  "abstract",
    "absurd",   "abuse",   "access", "accident", "account", "accuse",  "achieve", "acid",
    "acoustic", "acquire", "across", "act",      "action",  "actor",   "actress", "actual",
    "adapt",    "add",     "addict", "address",  "adjust",  "admit",   "adult",   "advance",
    "advice",   "aerobic", "affair", "afford",   "afraid",  "again",   "age",     "agent",
    "agree",    "ahead",   "aim",    "air",      "airport", "aisle",   "alarm",   "album",
    "alcohol",  "alert",   "alien",  "all",      "alley",   "allow",   "almost",  "alone",
    "alpha",    "already", "also",   "alter",    "always",  "amateur", "amazing", "among",
};

MetalCard generate_metal_card(ByteView seed) {
  const Digest hash = sha256(seed);
  MetalCard card;
  card.seed_fingerprint = to_hex(ByteView(hash).first(8));
  for (std::size_t i = 0; i < card.words.size(); ++i) {
    // Bytes 24 to 31 of the hash are not used.
    const auto index = static_cast<std::uint8_t>(hash[i] + hash[i + 12]) % kMetalCardWords.size();
    card.words[i] = kMetalCardWords[index];
  }
  return card;
}

std::string mnemonic_phrase(const MetalCard& card) {
  std::string phrase;
  for (const auto word : card.words) {
    if (!phrase.empty()) phrase.push_back(' ');
    phrase.append(word);
  }
  return phrase;
}

}  // namespace velmarune
