#include "update_agent/testing/test_server.h"

#include <chrono>
#include <stdexcept>

namespace velmarune::testing {

TestServer::TestServer() : server_(std::make_unique<httplib::Server>()), scheme_("http") {}

TestServer::TestServer(const std::filesystem::path& certificate, const std::filesystem::path& key)
    : server_(std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str())),
      scheme_("https") {
  // An SSL server whose certificate or key failed to load is invalid, and throwing here keeps
  // start() from binding it.
  if (!server_->is_valid()) throw std::runtime_error("cannot load the test certificate");
}

TestServer::~TestServer() {
  // Set before stop() so handlers that stall on purpose can see it and return, letting the
  // listening thread end and be joined.
  stopping_ = true;
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void TestServer::start() {
  // Runs before routing for each request, counts it, and returns Unhandled so the registered
  // handlers still answer it.
  server_->set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
    ++requests_;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot bind the test server");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop() before the accept loop runs would be lost, and the loop would never end.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string TestServer::url(std::string_view path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::filesystem::path test_certificate() {
  return std::filesystem::path(VELMARUNE_UPDATE_TESTDATA) / "test_certificate.pem";
}

std::filesystem::path test_certificate_key() {
  return std::filesystem::path(VELMARUNE_UPDATE_TESTDATA) / "test_certificate_key.pem";
}

}  // namespace velmarune::testing
