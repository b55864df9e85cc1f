// The dead man's switch escrow: splits a master secret into N numbered shares for a K-of-N board
// escrow and rebuilds it from two shares. Byte-wise arithmetic modulo 256 with a fixed coefficient
// per byte position and no randomness. Pure functions, any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "crypto_vault_engine/bytes.h"

namespace velmarune {

// Coefficient of byte position i: (kShareCoefficientMultiplier x (i + kShareCoefficientOffset))
// mod 256.
inline constexpr unsigned kShareCoefficientMultiplier = 31;
inline constexpr unsigned kShareCoefficientOffset = 7;

inline constexpr std::string_view kInvalidThresholdMessage = "Invalid threshold parameters";
inline constexpr std::string_view kDuplicateSharesMessage = "Duplicate shares provided";
inline constexpr std::string_view kShareLengthMismatchMessage = "Share length mismatch";

struct SecretShare {
  Bytes data;           // as long as the secret
  std::uint8_t id = 0;  // the share's number modulo 256

  friend bool operator==(const SecretShare&, const SecretShare&) = default;
};

std::uint8_t share_coefficient(std::size_t position);

// Succeeds when 1 <= K <= N; otherwise the threshold error. K changes nothing else.
Status check_split_parameters(std::uint64_t threshold_k, std::uint64_t total_n);

// Share number `number` (1 to N) of a split of `secret`. Lets a caller produce the shares of a
// large split one at a time instead of holding all of them.
SecretShare make_share(ByteView secret, std::uint64_t number);

// All N shares, share number 1 first. Holds every share in memory at once.
Result<std::vector<SecretShare>> split_secret(ByteView secret, std::uint64_t threshold_k,
                                              std::uint64_t total_n);

// The secret, read from `first` and its id. Fails when both shares have the same id, or when
// `second` is shorter than `first` (never the case for two shares of one split).
Result<Bytes> combine_shares(const SecretShare& first, const SecretShare& second);

}  // namespace velmarune
