// HTTP GET for the update agent: one request per call, the response head handed to the caller
// before any of the body, then the body piece by piece as it arrives. The libcurl transport
// loads libcurl on its first request. A transport may be used from several threads at once;
// each call blocks its own thread until the exchange ends.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "crypto_vault_engine/bytes.h"

namespace velmarune {

struct HttpResponseHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;  // empty: the response declares no exact length
};

// Receives one response. A failure returned from either call ends the exchange at once.
class HttpReceiver {
 public:
  virtual ~HttpReceiver() = default;
  // The final response's status and headers, before any of its body is read.
  virtual Status on_head(const HttpResponseHead& head) = 0;
  // The next piece of the body, in arrival order; never empty.
  virtual Status on_body(ByteView chunk) = 0;
};

struct HttpFailure {
  enum class Stage {
    kRequest,   // no response: connection, TLS or time-out before the head arrived
    kBody,      // the body could not be read to its end (cut short, time-out, ...)
    kReceiver,  // the receiver stopped the exchange; `error` is the receiver's own
  };
  Stage stage;
  Error error;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // GETs `url`, the time-out covering the whole exchange up to the last byte of the body.
  // Nothing when the whole body has arrived.
  virtual std::optional<HttpFailure> get(const std::string& url, std::chrono::milliseconds timeout,
                                         HttpReceiver& receiver) = 0;
};

struct CurlTransportOptions {
  // A PEM file of certificate authorities to trust instead of the system's (tests only).
  std::string certificate_authorities;
};

// The transport used by the program: libcurl, loaded at the first request, with its own TLS
// verification against the system's certificate authorities.
std::shared_ptr<HttpTransport> make_curl_transport(CurlTransportOptions options = {});

// "404 Not Found"; "599 <unknown status code>" for a code without a standard reason phrase.
std::string describe_status(long status);

}  // namespace velmarune
