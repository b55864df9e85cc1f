#include "update_agent/notice_feed.h"

#include "crypto_vault_engine/bytes.h"
#include "update_agent/verified_download.h"

namespace velmarune {
namespace {

class DocumentReceiver final : public HttpReceiver {
 public:
  Status on_head(const HttpResponseHead& head) override {
    if (head.status < 200 || head.status > 299) {
      return Error("The notice service answered " + describe_status(head.status));
    }
    if (head.content_length && *head.content_length > kMaximumNoticeSize) {
      return Error("The notice document is larger than 64 KiB");
    }
    return success();
  }

  Status on_body(ByteView chunk) override {
    if (text_.size() + chunk.size() > kMaximumNoticeSize) {
      return Error("The notice document is larger than 64 KiB");
    }
    text_ += as_text(chunk);
    return success();
  }

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace

Result<UpdateMetadata> fetch_notice(HttpTransport& transport, const std::string& url,
                                    std::chrono::milliseconds timeout) {
  if (!is_allowed_update_url(url)) return Error("Refused notice URL: " + url);
  DocumentReceiver receiver;
  if (auto failure = transport.get(url, timeout, receiver)) return failure->error;
  return parse_update_metadata(receiver.text());
}

}  // namespace velmarune

namespace velmarune {

Result<UpdateMetadata> parse_update_metadata(std::string_view) {
  return Error("The notice reader is not built yet");
}

}  // namespace velmarune
