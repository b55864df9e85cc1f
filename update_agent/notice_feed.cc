/*
 * Reads update notices into UpdateMetadata and fetches them over an HttpTransport.
 * parse_update_metadata first runs the program's JSON reader. An array is taken by position. For
 * an object, the same text goes through an event parser that counts top-level names, so repeated
 * notice keys are refused, and then each key is looked up. Both forms fill one five-slot pointer
 * array, which read_fields checks for presence and type. fetch_notice applies the download URL
 * rule before any request and collects the body in a DocumentReceiver capped at kMaximumNoticeSize
 * before reading it.
 */
#include "update_agent/notice_feed.h"

#include <array>
#include <map>
#include <nlohmann/json.hpp>

#include "common/json.h"
#include "crypto_vault_engine/bytes.h"
#include "update_agent/verified_download.h"

namespace velmarune {
namespace {

using nlohmann::json;

// This order is the array form's order and the slot order read_fields uses: three strings, a
// boolean, then the optional signature.
constexpr std::array<std::string_view, 5> kFields = {"version_available", "download_url", "sha256",
                                                     "mandatory", "signature_hex"};

// Counts the member names of a top-level object. The program's reader keeps the last of
// repeated names, as the bridge needs; a notice must refuse them, so this pass (the JSON
// library's event parser, on text the reader has already accepted) looks for them.
class TopLevelNames final : public nlohmann::json_sax<json> {
 public:
  // Only names at depth 1, the outermost object's own keys, are counted; nested objects may repeat
  // names freely.
  std::map<std::string, int> counts;

  // Values are accepted without inspection; only nesting and keys matter to this pass.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return enter(); }
  bool key(string_t& name) override {
    if (depth_ == 1) ++counts[name];
    return true;
  }
  bool end_object() override { return leave(); }
  bool start_array(std::size_t) override { return enter(); }
  bool end_array() override { return leave(); }
  // Returning false makes sax_parse return false.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool enter() {
    ++depth_;
    return true;
  }
  bool leave() {
    --depth_;
    return true;
  }
  int depth_ = 0;
};

Status refuse_repeated_fields(std::string_view text) {
  TopLevelNames names;
  if (!json::sax_parse(text, &names)) return Error("The notice is not readable as JSON");
  // Only the five notice names are checked, so a repeated unknown key such as "x" is allowed.
  for (const std::string_view field : kFields) {
    const auto found = names.counts.find(std::string(field));
    if (found != names.counts.end() && found->second > 1) {
      return Error("duplicate field `" + std::string(field) + "`");
    }
  }
  return success();
}

Result<std::string> read_text(const json& value, std::string_view field) {
  if (!value.is_string()) return Error("invalid type for `" + std::string(field) + "`");
  return value.get<std::string>();
}

// The five values in field order, from either form of the notice.
Result<UpdateMetadata> read_fields(const std::array<const json*, 5>& values) {
  UpdateMetadata notice;
  std::string* texts[] = {&notice.version_available, &notice.download_url, &notice.sha256};
  for (std::size_t i = 0; i < 3; ++i) {
    // A null slot means the key was absent; an explicit JSON null in the first three slots fails
    // the type check instead.
    if (values[i] == nullptr) return Error("missing field `" + std::string(kFields[i]) + "`");
    Result<std::string> text = read_text(*values[i], kFields[i]);
    if (!text) return text.error();
    *texts[i] = std::move(*text);
  }
  if (values[3] == nullptr) return Error("missing field `mandatory`");
  if (!values[3]->is_boolean()) return Error("invalid type for `mandatory`");
  notice.mandatory = values[3]->get<bool>();
  // An absent or null signature leaves signature_hex unset; any other non-string value is refused.
  if (values[4] != nullptr && !values[4]->is_null()) {
    Result<std::string> signature = read_text(*values[4], kFields[4]);
    if (!signature) return signature.error();
    notice.signature_hex = std::move(*signature);
  }
  return notice;
}

class DocumentReceiver final : public HttpReceiver {
 public:
  Status on_head(const HttpResponseHead& head) override {
    // For example, a 404 gives "The notice service answered 404 Not Found".
    if (head.status < 200 || head.status > 299) {
      return Error("The notice service answered " + describe_status(head.status));
    }
    // A declared length over the cap is refused before any body is read; without one, only the
    // per-piece check applies.
    if (head.content_length && *head.content_length > kMaximumNoticeSize) {
      return Error("The notice document is larger than 64 KiB");
    }
    return success();
  }

  Status on_body(ByteView chunk) override {
    // The running total is checked, so exactly 65536 bytes are accepted and the piece bringing the
    // 65537th byte is refused.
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
  // A refused URL never reaches the transport.
  if (!is_allowed_update_url(url)) return Error("Refused notice URL: " + url);
  DocumentReceiver receiver;
  // Only the failure's Error is returned; its stage is dropped.
  if (auto failure = transport.get(url, timeout, receiver)) return failure->error;
  return parse_update_metadata(receiver.text());
}

}  // namespace velmarune

namespace velmarune {

Result<UpdateMetadata> parse_update_metadata(std::string_view text) {
  Result<json> parsed = parse_json(text);
  if (!parsed) return parsed.error();
  const json& value = *parsed;
  std::array<const json*, 5> values{};
  if (value.is_array()) {
    // Arrays of four or six values are refused, like any length other than five.
    if (value.size() != kFields.size()) return Error("a notice array has exactly five values");
    for (std::size_t i = 0; i < kFields.size(); ++i) values[i] = &value[i];
    return read_fields(values);
  }
  if (!value.is_object()) return Error("a notice is a JSON object or array");
  // parse_json keeps only the last of repeated names, so value.find alone could not see a
  // duplicate.
  if (Status unique = refuse_repeated_fields(text); !unique) return unique.error();
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    // A key that is not found leaves its slot null; keys outside the five are never looked at.
    const auto found = value.find(std::string(kFields[i]));
    if (found != value.end()) values[i] = &*found;
  }
  return read_fields(values);
}

}  // namespace velmarune
