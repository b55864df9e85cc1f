// The metal recovery card: turns a seed into a 16-digit fingerprint and 12 words (6 bits each,
// from the first 64 words of the BIP39 English list) for stamping into steel. Not a BIP39
// mnemonic: no checksum, no way back to the seed. Pure function, any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "crypto_vault_engine/bytes.h"

namespace velmarune {

// The first 64 words of the BIP39 English word list, in list order.
extern const std::array<std::string_view, 64> kMetalCardWords;

struct MetalCard {
  std::string seed_fingerprint;            // the first 8 bytes of SHA-256(seed) in hex
  std::array<std::string_view, 12> words;  // entries of kMetalCardWords

  friend bool operator==(const MetalCard&, const MetalCard&) = default;
};

MetalCard generate_metal_card(ByteView seed);

// The card's words in order, joined by single spaces.
std::string mnemonic_phrase(const MetalCard& card);

}  // namespace velmarune
