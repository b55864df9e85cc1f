// Test support: the update test key pair. Its seed is public (it is here), so only test builds
// trust its public half; the shipped program's key has no private half in the repository.
// Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace velmarune::testing {

// The test key's public half, 64 hex digits.
std::string test_public_key_hex();
// An Ed25519 signature by the test key over the bytes of `message`, 128 hex digits.
std::string sign_with_test_key(std::string_view message);

}  // namespace velmarune::testing
