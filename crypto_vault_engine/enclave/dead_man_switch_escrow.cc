#include "crypto_vault_engine/enclave/dead_man_switch_escrow.h"

#include <string>

namespace velmarune {

std::uint8_t share_coefficient(std::size_t position) {
  // Unsigned wrap-around is modulo 2^64, a multiple of 256, so the low byte stays exact.
  return static_cast<std::uint8_t>(kShareCoefficientMultiplier *
                                   (position + kShareCoefficientOffset));
}

Status check_split_parameters(std::uint64_t threshold_k, std::uint64_t total_n) {
  // K - 1 wraps to the largest value for K = 0, so one comparison covers K = 0, K > N and N = 0.
  if (threshold_k - 1 >= total_n) return Error(std::string(kInvalidThresholdMessage));
  return success();
}

SecretShare make_share(ByteView secret, std::uint64_t number) {
  SecretShare share;
  share.id = static_cast<std::uint8_t>(number);
  share.data.resize(secret.size());
  for (std::size_t i = 0; i < secret.size(); ++i) {
    share.data[i] = static_cast<std::uint8_t>(secret[i] + share.id * share_coefficient(i));
  }
  return share;
}

Result<std::vector<SecretShare>> split_secret(ByteView secret, std::uint64_t threshold_k,
                                              std::uint64_t total_n) {
  if (Status checked = check_split_parameters(threshold_k, total_n); !checked) {
    return checked.error();
  }
  std::vector<SecretShare> shares;
  // Counting up to N inclusive without ever computing N + 1, which wraps for the largest N.
  for (std::uint64_t number = 1;; ++number) {
    shares.push_back(make_share(secret, number));
    if (number == total_n) break;
  }
  return shares;
}

Result<Bytes> combine_shares(const SecretShare& first, const SecretShare& second) {
  if (first.id == second.id) return Error(std::string(kDuplicateSharesMessage));
  if (second.data.size() < first.data.size()) {
    return Error(std::string(kShareLengthMismatchMessage));
  }
  Bytes secret(first.data.size());
  for (std::size_t i = 0; i < secret.size(); ++i) {
    secret[i] = static_cast<std::uint8_t>(first.data[i] - first.id * share_coefficient(i));
  }
  return secret;
}

}  // namespace velmarune
