/*
 * Runs HTTP GETs through libcurl easy handles. Each get loads the function table, creates a handle
 * that is freed on every return, points both callbacks at an Exchange on its own stack and blocks
 * in easy_perform. The Exchange gives the receiver the head exactly once: at the blank line ending
 * the first final (200 or above) head, before the first body piece, or after the transfer if
 * neither came. When the receiver refuses, its error is stored and the callback returns 0, which
 * libcurl treats as an abort. get then reports the stored error ahead of libcurl's own code.
 * describe_status formats a status code with its registry reason phrase.
 */
#include "update_agent/http_transport.h"

#include <map>
#include <string_view>

#include "update_agent/curl_library.h"

namespace velmarune {
namespace {

// One exchange: what the libcurl callbacks need and what they found out.
struct Exchange {
  const CurlLibrary& curl;
  CURL* easy;
  HttpReceiver& receiver;
  bool head_delivered = false;
  std::optional<Error> receiver_error;

  // Hands the final response's head to the receiver once. False stops the transfer.
  bool deliver_head() {
    if (head_delivered) return true;
    head_delivered = true;
    HttpResponseHead head;
    // libcurl writes a long here, the type of head.status.
    curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &head.status);
    curl_off_t length = -1;
    if (curl.easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0) {
      head.content_length = static_cast<std::uint64_t>(length);
    }
    // The receiver's own Error is kept, because libcurl only reports the abort as a write error.
    if (Status accepted = receiver.on_head(head); !accepted) {
      receiver_error = accepted.error();
      return false;
    }
    return true;
  }
};

std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* context) {
  auto& exchange = *static_cast<Exchange*>(context);
  // libcurl passes one header line per call, with its line ending.
  const std::string_view line(data, size * count);
  if (line != "\r\n" && line != "\n") return size * count;
  // The blank line ends a head. Interim (1xx) heads and a proxy's CONNECT answer (status 0
  // here) are followed by the real one.
  long status = 0;
  exchange.curl.easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
  // With "HTTP/1.1 100 Continue" followed by a 200 response, the first blank line reads 100 and is
  // passed over; the second reads 200 and delivers the head.
  if (status < 200) return size * count;
  // Returning a count other than the one given makes libcurl stop the transfer.
  return exchange.deliver_head() ? size * count : 0;
}

std::size_t on_body_data(char* data, std::size_t size, std::size_t count, void* context) {
  auto& exchange = *static_cast<Exchange*>(context);
  const std::size_t length = size * count;
  // Makes sure the head reaches the receiver before any body, even when no blank line came through
  // the header callback.
  if (!exchange.deliver_head()) return 0;
  // An empty piece is not passed on, keeping on_body's promise; returning 0 equals the length, so
  // the transfer continues.
  if (length == 0) return 0;
  const ByteView chunk(reinterpret_cast<const std::uint8_t*>(data), length);
  if (Status taken = exchange.receiver.on_body(chunk); !taken) {
    exchange.receiver_error = taken.error();
    return 0;
  }
  return length;
}

class CurlTransport final : public HttpTransport {
 public:
  explicit CurlTransport(CurlTransportOptions options) : options_(std::move(options)) {}

  std::optional<HttpFailure> get(const std::string& url, std::chrono::milliseconds timeout,
                                 HttpReceiver& receiver) override {
    const Result<CurlLibrary>& loaded = load_curl_library();
    if (!loaded) return HttpFailure{HttpFailure::Stage::kRequest, loaded.error()};
    const CurlLibrary& curl = *loaded;
    CURL* easy = curl.easy_init();
    if (easy == nullptr) {
      return HttpFailure{HttpFailure::Stage::kRequest, Error("libcurl cannot start a request")};
    }
    // easy_cleanup runs on every return path below.
    const std::unique_ptr<CURL, void (*)(CURL*)> handle(easy, curl.easy_cleanup);

    // The callbacks run only inside easy_perform, so this stack object outlives every use of the
    // pointers to it.
    Exchange exchange{curl, easy, receiver, false, std::nullopt};
    // libcurl requires a buffer of CURL_ERROR_SIZE bytes here; zeroing it lets an empty message be
    // told apart.
    char details[CURL_ERROR_SIZE] = {};
    curl.easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Worker threads must not get SIGALRM-based name look-up time-outs.
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // CURLOPT_TIMEOUT_MS limits the whole transfer, from connecting to the last body byte.
    curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, details);
    curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header_line);
    curl.easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body_data);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
    // When no file is given, libcurl verifies against its default certificate authorities.
    if (!options_.certificate_authorities.empty()) {
      curl.easy_setopt(easy, CURLOPT_CAINFO, options_.certificate_authorities.c_str());
    }

    const CURLcode performed = curl.easy_perform(easy);
    // Checked before the libcurl code, which after a refusal only says a write failed.
    if (exchange.receiver_error) {
      return HttpFailure{HttpFailure::Stage::kReceiver, *exchange.receiver_error};
    }
    if (performed != CURLE_OK) {
      std::string reason = curl.easy_strerror(performed);
      if (details[0] != '\0') reason += std::string(": ") + details;
      // A failure after the head was delivered counts as a body failure; before it, as a request
      // failure.
      return HttpFailure{
          exchange.head_delivered ? HttpFailure::Stage::kBody : HttpFailure::Stage::kRequest,
          Error(std::move(reason))};
    }
    // A response without a body may end without a blank line reaching the header callback.
    if (!exchange.deliver_head()) {
      // deliver_head fails only when the receiver refused the head, so receiver_error is set here.
      return HttpFailure{HttpFailure::Stage::kReceiver, *exchange.receiver_error};
    }
    return std::nullopt;
  }

 private:
  CurlTransportOptions options_;
};

}  // namespace

// libcurl is not loaded here, only at the first get of a transport.
std::shared_ptr<HttpTransport> make_curl_transport(CurlTransportOptions options) {
  return std::make_shared<CurlTransport>(std::move(options));
}

std::string describe_status(long status) {
  // The reason phrases of the IANA HTTP status code registry.
  static const std::map<long, std::string_view> kReasons = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {103, "Early Hints"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non-Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Content Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Content"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {425, "Too Early"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  // For example, 418 is absent from the table and gives "418 <unknown status code>".
  const auto found = kReasons.find(status);
  return std::to_string(status) + " " +
         std::string(found == kReasons.end() ? "<unknown status code>" : found->second);
}

}  // namespace velmarune
