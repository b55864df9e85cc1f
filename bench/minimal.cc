// Baseline for the start-up benchmark: the smallest C++ program that does what a one-shot
// command does at its least (hash three bytes, print a line), built with the program's flags.
#include <sodium/crypto_hash_sha256.h>

#include <cstdio>
#include <string>

int main() {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>("abc"), 3);
  std::string line = "digest starts with " + std::to_string(digest[0]) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  return 0;
}
