// Test support: an in-process HTTP or HTTPS server on 127.0.0.1 (a free port), running on its
// own threads until the object goes. Register handlers through server() before start().
#pragma once

#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace velmarune::testing {

class TestServer {
 public:
  // Plain HTTP.
  TestServer();
  // HTTPS with the given certificate and private key (PEM files).
  TestServer(const std::filesystem::path& certificate, const std::filesystem::path& key);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  httplib::Server& server() { return *server_; }
  void start();
  // "http://127.0.0.1:<port><path>" (or https).
  std::string url(std::string_view path) const;
  // Requests that reached the server so far.
  int requests() const { return requests_; }
  // Set when the server is going away, for handlers that stall on purpose.
  bool stopping() const { return stopping_; }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// The test certificate (for 127.0.0.1 and localhost) and its key, in update_agent/testdata.
std::filesystem::path test_certificate();
std::filesystem::path test_certificate_key();

}  // namespace velmarune::testing
