/*
 * Downloads an update into memory and accepts it only after these checks pass, in order: the URL
 * rule, the HTTP status, the 150 MiB cap, the SHA-256 digest and the Ed25519 signature. The
 * transport feeds PayloadReceiver. On the head it checks the status and declared length, and on
 * each chunk it checks the cap while hashing. download_update then maps transport failures to
 * messages and compares the digest and signature.
 */
#include "update_agent/verified_download.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

#include "crypto_vault_engine/hashing.h"
#include "crypto_vault_engine/hex.h"
#include "update_agent/digest_text.h"
#include "update_agent/signature.h"
#include "common/utf8.h"

namespace velmarune {
namespace {

// Asks for huge pages under a large buffer: filling 150 MiB of fresh 4 KiB pages costs more page
// faults than the copying itself. Only a hint; nothing depends on it being taken.
void prefer_huge_pages(Bytes& buffer) {
  // 2 << 20 is 2 MiB. Example: data at address 4096 with capacity 5 MiB ends at 5246976; rounding
  // the start up and the end down to 2 MiB gives 2097152 to 4194304, one huge page. When no
  // aligned page fits, no call is made.
  constexpr std::uintptr_t kHugePage = 2 << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t end = start + buffer.capacity();
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = end & ~(kHugePage - 1);
  if (first < last) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Collects the body while hashing it, so the digest is ready when the last byte arrives.
class PayloadReceiver final : public HttpReceiver {
 public:
  Status on_head(const HttpResponseHead& head) override {
    // Statuses outside 200 to 299 are refused before any body is read.
    if (head.status < 200 || head.status > 299) {
      return Error("Update server returned HTTP error: " + describe_status(head.status));
    }
    if (head.content_length) {
      if (*head.content_length > kMaximumUpdateSize) {
        return Error("Update payload exceeds maximum allowed limit (150 MB)");
      }
      // Reserving the declared length means a body that matches it never reallocates; exactly 150
      // MiB passes the check above.
      buffer_.reserve(static_cast<std::size_t>(*head.content_length));
      prefer_huge_pages(buffer_);
    }
    return success();
  }

  Status on_body(ByteView chunk) override {
    // Chunked bodies declare no length, so the cap is checked on every chunk.
    const std::uint64_t total = buffer_.size() + chunk.size();
    if (total > kMaximumUpdateSize) {
      return Error("Update binary download exceeded 150 MB safety threshold. Download aborted.");
    }
    // Growth never overshoots the cap: the buffer stays at most 150 MiB however the body comes.
    if (total > buffer_.capacity()) {
      // Example: capacity 100 MiB and total 101 MiB asks for 200 MiB, clipped to 150 MiB; capacity
      // 1 MiB and total 1.5 MiB asks for 2 MiB.
      buffer_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
          std::max<std::uint64_t>(total, 2 * buffer_.capacity()), kMaximumUpdateSize)));
      prefer_huge_pages(buffer_);
    }
    buffer_.insert(buffer_.end(), chunk.begin(), chunk.end());
    hasher_.update(chunk);
    return success();
  }

  Bytes take_buffer() { return std::move(buffer_); }
  std::string digest_hex() { return to_hex(hasher_.finish()); }

 private:
  Bytes buffer_;
  Sha256 hasher_;
};

}  // namespace

bool is_allowed_update_url(std::string_view url) {
  if (url.starts_with("https://")) return true;
  // Both allowed prefixes are exactly 16 characters, so shorter text is refused; the comparison is
  // on raw, case-sensitive text.
  if (url.size() < 16) return false;
  const std::string_view prefix = url.substr(0, 16);
  return prefix == "http://127.0.0.1" || prefix == "http://localhost";
}

Result<Bytes> download_update(const DownloadContext& context, const UpdateMetadata& notice) {
  // Checked before the progress line, so a refused URL prints nothing and is never requested.
  if (!is_allowed_update_url(notice.download_url)) {
    return Error("Insecure download URL rejected. OTA updates must be downloaded over HTTPS: " +
                 notice.download_url);
  }
  (void)context.console.print_line("[OTA UPDATER] Securely downloading update binary v" +
                                   notice.version_available + " from " + notice.download_url);

  PayloadReceiver receiver;
  if (auto failure = context.transport.get(notice.download_url, context.timeout, receiver)) {
    switch (failure->stage) {
      case HttpFailure::Stage::kRequest:
        return failure->error.wrapped_in("Failed to send update download request");
      case HttpFailure::Stage::kBody:
        return failure->error.wrapped_in("Error reading response chunk");
      case HttpFailure::Stage::kReceiver:
        // Status and size errors from the receiver already carry the message to show.
        return failure->error;
    }
  }

  const std::string computed = receiver.digest_hex();
  // The notice's digest is trimmed before the comparison, but the signature below is verified over
  // notice.sha256 as received.
  if (!same_digest_text(trim_unicode_white_space(notice.sha256), computed)) {
    return Error("Cryptographic integrity mismatch! Expected SHA-256: " + notice.sha256 +
                 ", Computed: " + computed);
  }
  if (!notice.signature_hex) {
    return Error("[OTA SECURITY] CRITICAL: Update v" + notice.version_available +
                 " rejected \u2014 Ed25519 signature absent. All OTA binaries MUST carry a "
                 "server-signed Ed25519 signature. Unsigned binary discarded.");
  }
  if (Status verified =
          verify_update_signature(context.signing_key_hex, notice.sha256, *notice.signature_hex);
      !verified) {
    return verified.error().wrapped_in(
        "[OTA SECURITY] Ed25519 signature verification FAILED \u2014 binary rejected and "
        "discarded. Possible supply-chain tampering detected.");
  }

  // The buffer leaves the receiver only after both checks pass.
  Bytes buffer = receiver.take_buffer();
  (void)context.console.print_line("[OTA UPDATER] SHA-256 integrity verified successfully for v" +
                                   notice.version_available + " (" + std::to_string(buffer.size()) +
                                   " bytes)");
  return buffer;
}

}  // namespace velmarune
