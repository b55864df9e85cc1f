// Recursive descent over the text. Depth is bounded by kJsonMaxNesting, so the recursion is
// too; every failure records the byte position at which the reader stopped.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>

#include "common/json.h"
#include "common/utf8.h"

namespace velmarune {
namespace {

using nlohmann::json;

namespace text {
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";
}  // namespace text

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::uint32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// Digits beyond this many cannot change how a decimal rounds to a double, apart from whether
// any of them is non-zero.
constexpr std::size_t kSignificantDigitsKept = 800;

// The decimal number `number` (already checked against the grammar) as a double, rounded
// correctly. Very long numbers are first cut down to a form with the same rounding, so that
// the conversion's cost does not grow with the input.
double to_double(std::string_view number) {
  if (number.size() <= kSignificantDigitsKept) {
    char terminated[kSignificantDigitsKept + 1];
    number.copy(terminated, number.size());
    terminated[number.size()] = '\0';
    return std::strtod(terminated, nullptr);
  }
  bool negative = false;
  std::size_t i = 0;
  if (number[i] == '-') {
    negative = true;
    ++i;
  }
  std::string digits;         // significant digits, without leading zeros
  std::int64_t exponent = 0;  // value = 0.digits x 10^exponent
  bool sticky = false;        // a dropped digit was non-zero
  bool in_fraction = false;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    const char c = number[i];
    if (c == '.') {
      in_fraction = true;
      continue;
    }
    if (digits.empty() && c == '0') {
      if (in_fraction) --exponent;
      continue;
    }
    if (!in_fraction) ++exponent;
    if (digits.size() < kSignificantDigitsKept) {
      digits.push_back(c);
    } else if (c != '0') {
      sticky = true;
    }
  }
  std::int64_t written_exponent = 0;
  if (i < number.size()) {
    ++i;
    bool exponent_negative = false;
    if (number[i] == '+' || number[i] == '-') exponent_negative = number[i++] == '-';
    constexpr std::int64_t kSaturated = 1'000'000'000;
    for (; i < number.size(); ++i) {
      written_exponent = std::min(kSaturated, written_exponent * 10 + (number[i] - '0'));
    }
    if (exponent_negative) written_exponent = -written_exponent;
  }
  if (digits.empty()) return negative ? -0.0 : 0.0;
  if (sticky) digits.push_back('1');
  const std::string reduced = std::string(negative ? "-0." : "0.") + digits + "e" +
                              std::to_string(exponent + written_exponent);
  return std::strtod(reduced.c_str(), nullptr);
}

class Reader {
 public:
  explicit Reader(std::string_view input) : input_(input) {}

  bool read_document(json& value) {
    if (!read_value(value, 0)) return false;
    skip_white_space();
    if (at_end()) return true;
    return fail_at_next(text::kTrailingCharacters);
  }

  // The byte count up to and including the byte at which the reader stopped.
  std::size_t stop() const { return stop_; }
  std::string_view message() const { return message_; }

 private:
  bool at_end() const { return pos_ >= input_.size(); }
  char next() const { return input_[pos_]; }

  // Stops at the byte not yet taken (or at the last byte when the input is used up).
  bool fail_at_next(std::string_view message) {
    return fail_after(message, std::min(input_.size(), pos_ + 1));
  }
  // Stops at the last byte taken.
  bool fail_after(std::string_view message, std::size_t stop) {
    message_ = message;
    stop_ = stop;
    return false;
  }

  void skip_white_space() {
    while (!at_end()) {
      const char c = next();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  bool read_value(json& value, std::size_t depth) {
    skip_white_space();
    if (at_end()) return fail_at_next(text::kEofValue);
    switch (next()) {
      case 'n':
        ++pos_;
        if (!read_ident("ull")) return false;
        value = nullptr;
        return true;
      case 't':
        ++pos_;
        if (!read_ident("rue")) return false;
        value = true;
        return true;
      case 'f':
        ++pos_;
        if (!read_ident("alse")) return false;
        value = false;
        return true;
      case '-':
        ++pos_;
        return read_number(pos_ - 1, value);
      case '"': {
        ++pos_;
        std::string string;
        if (!read_string(string)) return false;
        value = std::move(string);
        return true;
      }
      case '[':
        if (depth >= kJsonMaxNesting) return fail_at_next(text::kRecursionLimit);
        ++pos_;
        return read_array(value, depth + 1);
      case '{':
        if (depth >= kJsonMaxNesting) return fail_at_next(text::kRecursionLimit);
        ++pos_;
        return read_object(value, depth + 1);
      default:
        if (is_digit(next())) return read_number(pos_, value);
        return fail_at_next(text::kExpectedValue);
    }
  }

  bool read_ident(std::string_view rest) {
    for (const char expected : rest) {
      if (at_end()) return fail_after(text::kEofValue, pos_);
      if (input_[pos_++] != expected) return fail_after(text::kExpectedIdent, pos_);
    }
    return true;
  }

  // `start` is where the number's text begins (its minus sign, if any); the reader stands on
  // the first digit.
  bool read_number(std::size_t start, json& value) {
    if (at_end()) return fail_after(text::kEofValue, pos_);
    const char first = input_[pos_++];
    if (first == '0') {
      if (!at_end() && is_digit(next())) return fail_at_next(text::kInvalidNumber);
    } else if (is_digit(first)) {
      while (!at_end() && is_digit(next())) ++pos_;
    } else {
      return fail_after(text::kInvalidNumber, pos_);
    }
    bool integer = true;
    if (!at_end() && next() == '.') {
      ++pos_;
      const std::size_t fraction_start = pos_;
      while (!at_end() && is_digit(next())) ++pos_;
      if (pos_ == fraction_start) {
        return fail_at_next(at_end() ? text::kEofValue : text::kInvalidNumber);
      }
      integer = false;
    }
    if (!at_end() && (next() == 'e' || next() == 'E')) {
      ++pos_;
      if (!at_end() && (next() == '+' || next() == '-')) ++pos_;
      if (at_end()) return fail_after(text::kEofValue, pos_);
      if (!is_digit(input_[pos_++])) return fail_after(text::kInvalidNumber, pos_);
      while (!at_end() && is_digit(next())) ++pos_;
      integer = false;
    }
    const std::string_view number = input_.substr(start, pos_ - start);
    if (integer && store_integer(number, value)) return true;
    const double converted = to_double(number);
    if (std::isinf(converted)) return fail_after(text::kNumberOutOfRange, pos_);
    value = converted;
    return true;
  }

  // Stores integers in the exact range; false leaves the number to become a double.
  static bool store_integer(std::string_view number, json& value) {
    const bool negative = number.front() == '-';
    if (negative) number.remove_prefix(1);
    std::uint64_t magnitude = 0;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (const char c : number) {
      const auto digit = static_cast<std::uint64_t>(c - '0');
      if (magnitude > (kMax - digit) / 10) return false;
      magnitude = magnitude * 10 + digit;
    }
    if (!negative) {
      value = magnitude;
      return true;
    }
    // -0 has no integer form; it is the double -0.0.
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    if (magnitude == 0 || magnitude > kMinMagnitude) return false;
    value = magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                       : -static_cast<std::int64_t>(magnitude);
    return true;
  }

  // The first position at or after `from` that holds a byte other than printable ASCII or
  // that is a quote or backslash. Local copies keep this loop in registers.
  std::size_t skip_plain_ascii(std::size_t from) const {
    const char* const data = input_.data();
    const std::size_t size = input_.size();
    while (from < size) {
      const auto c = static_cast<unsigned char>(data[from]);
      if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
      ++from;
    }
    return from;
  }

  // The reader stands after the opening quote.
  bool read_string(std::string& out) {
    std::size_t run_start = pos_;
    for (;;) {
      pos_ = skip_plain_ascii(pos_);
      while (!at_end()) {
        const auto c = static_cast<unsigned char>(next());
        if (c == '"' || c == '\\' || c < 0x20) break;
        if (c < 0x80) {
          pos_ = skip_plain_ascii(pos_ + 1);
          continue;
        }
        // Outside strings no byte above 0x7F is valid, so only strings need this check.
        const std::size_t width = utf8_sequence_length(input_, pos_);
        if (width == 0) return fail_at_next(text::kInvalidCodePoint);
        pos_ += width;
      }
      if (at_end()) return fail_after(text::kEofString, input_.size());
      out.append(input_.substr(run_start, pos_ - run_start));
      const char c = input_[pos_++];
      if (c == '"') return true;
      if (c != '\\') return fail_after(text::kControlCharacter, pos_);
      if (!read_escape(out)) return false;
      run_start = pos_;
    }
  }

  // The reader stands after the backslash.
  bool read_escape(std::string& out) {
    if (at_end()) return fail_after(text::kEofString, input_.size());
    const char letter = input_[pos_++];
    if (letter == 'u') return read_unicode_escape(out);
    static constexpr std::string_view kLetters = "\"\\/bfnrt";
    static constexpr std::string_view kMeanings = "\"\\/\b\f\n\r\t";
    const auto found = kLetters.find(letter);
    if (found == std::string_view::npos) return fail_after(text::kInvalidEscape, pos_);
    out.push_back(kMeanings[found]);
    return true;
  }

  bool read_hex4(std::uint32_t& unit) {
    if (input_.size() - pos_ < 4) {
      pos_ = input_.size();
      return fail_after(text::kEofString, pos_);
    }
    unit = 0;
    bool valid = true;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(input_[pos_ + i]);
      valid = valid && digit >= 0;
      unit = unit * 16 + static_cast<std::uint32_t>(digit < 0 ? 0 : digit);
    }
    pos_ += 4;
    return valid || fail_after(text::kInvalidEscape, pos_);
  }

  // The reader stands after "\u". A leading surrogate must be followed by an escaped
  // trailing one; lone surrogates are refused, since the text must stay valid UTF-8.
  bool read_unicode_escape(std::string& out) {
    std::uint32_t unit = 0;
    if (!read_hex4(unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail_after(text::kLoneSurrogate, pos_);
    if (unit < 0xD800 || unit > 0xDBFF) {
      append_utf8(unit, out);
      return true;
    }
    for (const char expected : {'\\', 'u'}) {
      if (at_end()) return fail_after(text::kEofString, pos_);
      if (input_[pos_++] != expected) return fail_after(text::kEndOfHexEscape, pos_);
    }
    std::uint32_t trailing = 0;
    if (!read_hex4(trailing)) return false;
    if (trailing < 0xDC00 || trailing > 0xDFFF) return fail_after(text::kLoneSurrogate, pos_);
    append_utf8(0x10000 + ((unit - 0xD800) << 10) + (trailing - 0xDC00), out);
    return true;
  }

  // The reader stands after '['; `depth` counts this array.
  bool read_array(json& value, std::size_t depth) {
    value = json::array();
    auto& elements = value.get_ref<json::array_t&>();
    for (bool first = true;; first = false) {
      skip_white_space();
      if (at_end()) return fail_at_next(text::kEofList);
      if (next() == ']') {
        ++pos_;
        return true;
      }
      if (!first) {
        if (next() != ',') return fail_at_next(text::kExpectedListCommaOrEnd);
        ++pos_;
        skip_white_space();
        if (at_end()) return fail_at_next(text::kEofValue);
        if (next() == ']') return fail_at_next(text::kTrailingComma);
      }
      elements.emplace_back();
      if (!read_value(elements.back(), depth)) return false;
    }
  }

  // The reader stands after '{'; `depth` counts this object.
  bool read_object(json& value, std::size_t depth) {
    value = json::object();
    auto& members = value.get_ref<json::object_t&>();
    for (bool first = true;; first = false) {
      skip_white_space();
      if (at_end()) return fail_at_next(text::kEofObject);
      if (next() == '}') {
        ++pos_;
        return true;
      }
      if (!first) {
        if (next() != ',') return fail_at_next(text::kExpectedObjectCommaOrEnd);
        ++pos_;
        skip_white_space();
        if (at_end()) return fail_at_next(text::kEofValue);
        if (next() == '}') return fail_at_next(text::kTrailingComma);
      }
      if (next() != '"') return fail_at_next(text::kKeyMustBeString);
      ++pos_;
      std::string name;
      if (!read_string(name)) return false;
      skip_white_space();
      if (at_end()) return fail_at_next(text::kEofObject);
      if (next() != ':') return fail_at_next(text::kExpectedColon);
      ++pos_;
      json member;
      if (!read_value(member, depth)) return false;
      members.insert_or_assign(std::move(name), std::move(member));
    }
  }

  std::string_view input_;
  std::size_t pos_ = 0;
  std::string_view message_;
  std::size_t stop_ = 0;
};

}  // namespace

std::string JsonParseError::describe() const {
  return std::string(message) + " at line " + std::to_string(line) + " column " +
         std::to_string(column);
}

bool parse_json(std::string_view text, nlohmann::json& value, JsonParseError& error) {
  Reader reader(text);
  if (reader.read_document(value)) return true;
  // The position is that of the byte the reader stopped at: its line, and its byte column.
  const std::size_t stop = reader.stop();
  const std::string_view before = text.substr(0, stop == 0 ? 0 : stop - 1);
  const auto last_line_feed = before.rfind('\n');
  error.message = reader.message();
  error.line = 1;
  for (const char c : before) error.line += c == '\n' ? 1 : 0;
  error.column = last_line_feed == std::string_view::npos ? stop : stop - last_line_feed - 1;
  return false;
}

Result<nlohmann::json> parse_json(std::string_view text) {
  nlohmann::json value;
  JsonParseError error;
  if (!parse_json(text, value, error)) return Error(error.describe());
  return value;
}

}  // namespace velmarune
