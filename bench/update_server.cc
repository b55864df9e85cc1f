// Loopback server for bench/update.sh: holds a payload of random bytes in memory and serves it
// as /update.bin, beside /notice.json announcing version 0.2.0 with the payload's SHA-256 signed
// by the update test key (which velmarune-vault-test-key trusts). Prints its port, then serves
// until it is killed.
// Usage: update_server [payload bytes]   (default: 157286400, the update size cap)
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "crypto_vault_engine/hashing.h"
#include "crypto_vault_engine/hex.h"
#include "update_agent/testing/test_signing_key.h"

int main(int argc, char** argv) {
  const std::size_t size = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 157286400;
  std::string payload(size, '\0');
  std::mt19937_64 random(42);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const std::uint64_t word = random();
    std::memcpy(payload.data() + i, &word, 8);
  }
  const std::string digest = velmarune::to_hex(velmarune::sha256(payload));
  const std::string signature = velmarune::testing::sign_with_test_key(digest);

  httplib::Server server;
  const int port = server.bind_to_any_port("127.0.0.1");
  const std::string notice = R"({"version_available":"0.2.0","download_url":"http://127.0.0.1:)" +
                             std::to_string(port) + R"(/update.bin","sha256":")" + digest +
                             R"(","mandatory":false,"signature_hex":")" + signature + R"("})";
  server.Get("/notice.json", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(notice, "application/json");
  });
  server.Get("/update.bin", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(
        payload.size(), "application/octet-stream",
        [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          return sink.write(payload.data() + offset, std::min<std::size_t>(length, 1 << 20));
        });
  });
  std::printf("%d\n", port);
  std::fflush(stdout);
  server.listen_after_bind();
}
