// The verified download against an in-process HTTP(S) server: the URL rule, status codes, the
// size cap, broken and stalled bodies, the digest and the signature checks.
#include "update_agent/verified_download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "update_agent/digest_text.h"
#include "update_agent/testing/capturing_sink.h"
#include "update_agent/testing/test_server.h"
#include "update_agent/testing/test_signing_key.h"

namespace velmarune {
namespace {

using namespace std::chrono_literals;
using testing::TestServer;

// Twenty bytes, the count the success line reports.
constexpr std::string_view kPayload = "#!new program bytes\n";

// Writes `total` bytes of zeros in pieces of at most 1 MiB.
bool write_zeros(httplib::DataSink& sink, std::size_t total) {
  // Built once and shared by every call; 1 MiB pieces keep memory use small while sending 150 MiB.
  static const std::string kZeros(1 << 20, '\0');
  while (total > 0) {
    // Example: 2.5 MiB goes out as 1 MiB, 1 MiB, then 0.5 MiB.
    const std::size_t piece = std::min(total, kZeros.size());
    // A failed write means the client has gone, for instance after refusing the body, so sending
    // stops.
    if (!sink.write(kZeros.data(), piece)) return false;
    total -= piece;
  }
  return true;
}

// Keeps a handler busy until `limit` passes or the server goes away.
void stall(const TestServer& server, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // Checking stopping() lets the server shut down without waiting out the full limit.
  while (!server.stopping() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(10ms);
  }
}

class VerifiedDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& routes = server_.server();
    routes.Get("/payload", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(kPayload), "application/octet-stream");
    });
    routes.Get("/empty", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("", "application/octet-stream");
    });
    routes.Get("/missing",
               [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
    routes.Get("/odd-status",
               [](const httplib::Request&, httplib::Response& response) { response.status = 599; });
    routes.Get("/declared-over-cap", [](const httplib::Request&, httplib::Response& response) {
      // Declares one byte over the cap, so the head check refuses it before any body arrives.
      response.set_content_provider(kMaximumUpdateSize + 1, "application/octet-stream",
                                    [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                      // Each call sends at most 1 MiB; the server calls again for
                                      // the rest.
                                      return write_zeros(sink,
                                                         std::min<std::size_t>(length, 1 << 20));
                                    });
    });
    routes.Get("/declared-cap", [](const httplib::Request&, httplib::Response& response) {
      // Exactly the cap, which on_head allows because only a larger length is refused.
      response.set_content_provider(kMaximumUpdateSize, "application/octet-stream",
                                    [](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                      return write_zeros(sink,
                                                         std::min<std::size_t>(length, 1 << 20));
                                    });
    });
    routes.Get("/chunked-over-cap", [](const httplib::Request&, httplib::Response& response) {
      // A chunked response has no declared length, so the limit can only trip in on_body, one byte
      // past the cap.
      response.set_chunked_content_provider("application/octet-stream",
                                            [](std::size_t, httplib::DataSink& sink) {
                                              if (!write_zeros(sink, kMaximumUpdateSize + 1))
                                                return false;
                                              sink.done();
                                              return true;
                                            });
    });
    routes.Get("/cut-short", [](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(1000, "application/octet-stream",
                                    [](std::size_t, std::size_t, httplib::DataSink& sink) {
                                      // Sends 9 of the 1000 declared bytes, so the transport fails
                                      // while reading the body.
                                      sink.write("only half", 9);
                                      return false;  // the connection closes early
                                    });
    });
    routes.Get("/stalled-body", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(100, "application/octet-stream",
                                    [this](std::size_t, std::size_t, httplib::DataSink& sink) {
                                      // Ten of 100 bytes, then silence: with a 1 s timeout the
                                      // failure happens during the body stage.
                                      sink.write("0123456789", 10);
                                      stall(server_, 10s);
                                      return false;
                                    });
    });
    routes.Get("/stalled-head", [this](const httplib::Request&, httplib::Response& response) {
      // Nothing is sent until the stall ends, so a 300 ms timeout fails at the request stage.
      stall(server_, 10s);
      response.set_content(std::string(kPayload), "application/octet-stream");
    });
    server_.start();
  }

  // The digest and signature cover `payload`, which may differ from what `path` serves; that is
  // how the mismatch cases are built.
  UpdateMetadata notice_for(const std::string& path, std::string_view payload = kPayload) {
    const std::string digest = sha256_hex(as_bytes(payload));
    return UpdateMetadata{"0.2.0", server_.url(path), digest, false,
                          testing::sign_with_test_key(digest)};
  }

  Result<Bytes> download(const UpdateMetadata& notice, std::chrono::milliseconds timeout = 120s) {
    // A fresh context per call, with the fixture's transport, console and test key.
    const DownloadContext context{*transport_, out_.console, key_, timeout};
    return download_update(context, notice);
  }

  void expect_failure(const UpdateMetadata& notice, const std::string& message,
                      std::chrono::milliseconds timeout = 120s) {
    const Result<Bytes> downloaded = download(notice, timeout);
    // ASSERT here ends only this helper, so a calling loop goes on to the next case.
    ASSERT_FALSE(downloaded.ok()) << message;
    EXPECT_EQ(downloaded.error().message, message);
  }

  TestServer server_;
  // A real libcurl transport, so these tests exercise actual HTTP exchanges with the server.
  std::shared_ptr<HttpTransport> transport_ = make_curl_transport();
  testing::CapturedConsole out_;
  std::string key_ = testing::test_public_key_hex();
};

TEST_F(VerifiedDownloadTest, AcceptsAVerifiedPayloadAndPrintsProgress) {
  const UpdateMetadata notice = notice_for("/payload");
  const Result<Bytes> downloaded = download(notice);
  ASSERT_TRUE(downloaded.ok()) << downloaded.error().message;
  EXPECT_EQ(as_text(*downloaded), kPayload);
  // Both progress lines, and nothing else, are printed on success.
  EXPECT_EQ(out_.sink.text(),
            "[OTA UPDATER] Securely downloading update binary v0.2.0 from " + notice.download_url +
                "\n[OTA UPDATER] SHA-256 integrity verified successfully for v0.2.0 (20 bytes)\n");
}

TEST_F(VerifiedDownloadTest, DigestTextIsTrimmedAndCaseFreeButSignedAsReceived) {
  UpdateMetadata notice = notice_for("/payload");
  const std::string lower = notice.sha256;
  std::string upper = lower;
  for (char& c : upper) c = static_cast<char>(std::toupper(c));

  // Upper case, ASCII white space and an ideographic space around the digest all pass the trimmed,
  // case-free comparison, each signed over its exact text.
  for (const std::string& digest : {upper, " \t" + lower + "\n", "\u3000" + upper + " "}) {
    notice.sha256 = digest;
    notice.signature_hex = testing::sign_with_test_key(digest);
    EXPECT_TRUE(download(notice).ok()) << "'" << digest << "'";
  }

  // A signature over the lower-case text does not cover the upper-case text of the notice.
  notice.sha256 = upper;
  // Signed over the lower-case text while the notice carries upper case: the digest matches but
  // the signature does not.
  notice.signature_hex = testing::sign_with_test_key(lower);
  // This message comes from the signature wrapper, not from the digest check.
  expect_failure(notice,
                 "[OTA SECURITY] Ed25519 signature verification FAILED \u2014 binary rejected and "
                 "discarded. Possible supply-chain tampering detected.");
}

TEST_F(VerifiedDownloadTest, EmptyBodyNeedsTheDigestOfNothing) {
  // An empty body passes when the notice carries the digest of the empty payload.
  EXPECT_TRUE(download(notice_for("/empty", "")).ok());
  UpdateMetadata notice = notice_for("/empty");
  // The computed value in the message is the digest of the empty body.
  expect_failure(notice, "Cryptographic integrity mismatch! Expected SHA-256: " + notice.sha256 +
                             ", Computed: "
                             "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(VerifiedDownloadTest, EachFailureHasItsMessage) {
  const std::string signature_failed =
      "[OTA SECURITY] Ed25519 signature verification FAILED \u2014 binary rejected and "
      "discarded. Possible supply-chain tampering detected.";
  struct Case {
    std::string name;
    UpdateMetadata notice;
    std::string message;
    std::chrono::milliseconds timeout = 120s;
  };
  // A notice for other bytes: the download succeeds but the digest check fails.
  UpdateMetadata wrong_digest = notice_for("/payload", "other bytes");
  UpdateMetadata unsigned_notice = notice_for("/payload");
  unsigned_notice.signature_hex.reset();
  UpdateMetadata short_signature = notice_for("/payload");
  // Drops two hex digits, leaving 126; the next case adds two for 130.
  short_signature.signature_hex->resize(126);
  UpdateMetadata long_signature = notice_for("/payload");
  *long_signature.signature_hex += "00";
  UpdateMetadata non_hex_signature = notice_for("/payload");
  (*non_hex_signature.signature_hex)[5] = 'x';
  UpdateMetadata foreign_signature = notice_for("/payload");
  // A valid signature, but over text other than the digest.
  foreign_signature.signature_hex = testing::sign_with_test_key("something else");

  // Stalled cases carry short timeouts so they fail in about a second instead of after the 10 s
  // stall.
  const Case cases[] = {
      {"404", notice_for("/missing"), "Update server returned HTTP error: 404 Not Found"},
      {"unknown status", notice_for("/odd-status"),
       "Update server returned HTTP error: 599 <unknown status code>"},
      {"declared length over the cap", notice_for("/declared-over-cap"),
       "Update payload exceeds maximum allowed limit (150 MB)"},
      {"chunked body crossing the cap", notice_for("/chunked-over-cap"),
       "Update binary download exceeded 150 MB safety threshold. Download aborted."},
      {"body cut short", notice_for("/cut-short"), "Error reading response chunk"},
      {"stalled body", notice_for("/stalled-body"), "Error reading response chunk", 1s},
      {"no response in time", notice_for("/stalled-head"), "Failed to send update download request",
       300ms},
      {"digest mismatch", wrong_digest,
       "Cryptographic integrity mismatch! Expected SHA-256: " + wrong_digest.sha256 +
           ", Computed: " + sha256_hex(as_bytes(kPayload))},
      {"signature absent", unsigned_notice,
       "[OTA SECURITY] CRITICAL: Update v0.2.0 rejected \u2014 Ed25519 signature absent. All OTA "
       "binaries MUST carry a server-signed Ed25519 signature. Unsigned binary discarded."},
      {"126 hex digits", short_signature, signature_failed},
      {"130 hex digits", long_signature, signature_failed},
      {"non-hex digit", non_hex_signature, signature_failed},
      {"signature over another text", foreign_signature, signature_failed},
  };
  for (const auto& [name, notice, message, timeout] : cases) {
    // Names the case in any failure message from this iteration.
    SCOPED_TRACE(name);
    expect_failure(notice, message, timeout);
  }
}

TEST_F(VerifiedDownloadTest, DeclaredLengthOfExactlyTheCapIsRead) {
  // The notice's digest is wrong on purpose: reaching the digest check shows the whole body was
  // accepted, without hashing 150 MiB a second time here.
  UpdateMetadata notice = notice_for("/declared-cap");
  const Result<Bytes> downloaded = download(notice);
  ASSERT_FALSE(downloaded.ok());
  // Only the prefix is compared; the computed digest of 150 MiB of zeros is not spelled out.
  EXPECT_TRUE(downloaded.error().message.starts_with(
      "Cryptographic integrity mismatch! Expected SHA-256: " + notice.sha256 + ", Computed: "))
      << downloaded.error().message;
}

TEST_F(VerifiedDownloadTest, UnreachableServerIsARequestFailure) {
  UpdateMetadata notice = notice_for("/payload");
  notice.download_url = "http://127.0.0.1:1/update.bin";  // nothing listens on port 1
  expect_failure(notice, "Failed to send update download request");
  // The progress line is printed before the request, so it appears even though the server is
  // unreachable.
  EXPECT_EQ(out_.sink.text(),
            "[OTA UPDATER] Securely downloading update binary v0.2.0 from "
            "http://127.0.0.1:1/update.bin\n");
}

TEST_F(VerifiedDownloadTest, RefusedUrlsAreNeverRequested) {
  const std::string port_and_path = server_.url("/payload").substr(16);  // ":<port>/payload"
  // Near misses: another loopback address, upper-case schemes, another scheme, IPv6 loopback, a
  // truncated prefix and empty text.
  for (const std::string& url : std::vector<std::string>{
           "http://127.0.0.2" + port_and_path, "HTTP://127.0.0.1" + port_and_path,
           "HTTPS://example.com/update.bin", "ftp://127.0.0.1/update.bin",
           "http://[::1]" + port_and_path, "http://127.0.0.", ""}) {
    UpdateMetadata notice = notice_for("/payload");
    notice.download_url = url;
    expect_failure(
        notice,
        "Insecure download URL rejected. OTA updates must be downloaded over HTTPS: " + url);
  }
  // The URL rule runs before the progress line and the request, so the server sees nothing and
  // nothing is printed.
  EXPECT_EQ(server_.requests(), 0);
  EXPECT_EQ(out_.sink.text(), "");
}

TEST(DownloadUrlRuleTest, HttpsOrLoopbackPrefixOnTheRawText) {
  const std::pair<std::string_view, bool> cases[] = {
      {"https://updates.example.com/v2/app", true},
      {"https://", true},
      {"http://127.0.0.1", true},
      {"http://localhost", true},
      {"http://127.0.0.1:8080/app", true},
      {"http://localhost:9/app", true},
      {"http://example.com/app", false},
      {"Https://example.com/app", false},
      {"http://LOCALHOST/app", false},
      {"http://127.0.0.", false},
      {"http://localhos", false},
      {"file:///usr/bin/app", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(is_allowed_update_url(url), allowed) << url;
}

TEST(HttpStatusTest, StandardReasonPhrases) {
  EXPECT_EQ(describe_status(404), "404 Not Found");
  EXPECT_EQ(describe_status(500), "500 Internal Server Error");
  EXPECT_EQ(describe_status(302), "302 Found");
  // 299 has no reason phrase, though on_head would accept it as a success status.
  EXPECT_EQ(describe_status(299), "299 <unknown status code>");
}

TEST(HttpsDownloadTest, VerifiesTheServerCertificate) {
  // Serves HTTPS with a test certificate that the system's authorities do not know.
  TestServer server(testing::test_certificate(), testing::test_certificate_key());
  server.server().Get("/payload", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(std::string(kPayload), "application/octet-stream");
  });
  server.start();
  const std::string digest = sha256_hex(as_bytes(kPayload));
  const UpdateMetadata notice{"0.2.0", server.url("/payload"), digest, true,
                              testing::sign_with_test_key(digest)};
  testing::CapturedConsole out;
  const std::string key = testing::test_public_key_hex();

  // Given the test certificate as its authority file, so the handshake succeeds.
  const auto trusting =
      make_curl_transport({.certificate_authorities = testing::test_certificate().string()});
  const Result<Bytes> downloaded = download_update({*trusting, out.console, key, 10s}, notice);
  ASSERT_TRUE(downloaded.ok()) << downloaded.error().message;
  EXPECT_EQ(as_text(*downloaded), kPayload);

  // The system's authorities do not know the test certificate: the TLS handshake fails.
  const auto system_trust = make_curl_transport();
  const Result<Bytes> refused = download_update({*system_trust, out.console, key, 10s}, notice);
  ASSERT_FALSE(refused.ok());
  // A failed handshake surfaces as a request-stage failure.
  EXPECT_EQ(refused.error().message, "Failed to send update download request");
}

}  // namespace
}  // namespace velmarune
