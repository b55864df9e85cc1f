/*
 * Serializes an nlohmann::json value as compact JSON text appended to a caller's string.
 * append_json switches on the value's type and recurses into arrays and objects. It hands strings
 * and member names to append_string, integers to append_integer and doubles to append_double,
 * while write_json only starts an empty string and calls it. No whitespace is written between
 * tokens, and non-finite doubles, discarded and binary values all become null. The escape table is
 * built once at compile time and is only read afterwards.
 */
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "common/json.h"

namespace velmarune {
namespace {

using nlohmann::json;

// Which bytes need an escape: control characters, the quote and the backslash.
constexpr std::array<bool, 256> kEscaped = [] {
  // Value-initialized to all false, so bytes 0x80 and above are never escaped and multi-byte UTF-8
  // passes through byte for byte.
  std::array<bool, 256> escaped{};
  for (int c = 0; c < 0x20; ++c) escaped[c] = true;
  escaped['"'] = escaped['\\'] = true;
  return escaped;
}();

void append_string(const std::string& text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  // run_start marks the first byte not yet copied; unescaped bytes are copied as whole runs,
  // flushed only when an escaped byte or the end is reached.
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!kEscaped[c]) continue;
    out.append(text, run_start, i - run_start);
    run_start = i + 1;
    out.push_back('\\');
    switch (c) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case '\b':
        out.push_back('b');
        break;
      case '\t':
        out.push_back('t');
        break;
      case '\n':
        out.push_back('n');
        break;
      case '\f':
        out.push_back('f');
        break;
      case '\r':
        out.push_back('r');
        break;
      default:
        out.append("u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0x0F]);
    }
  }
  // Flushes the run after the last escaped byte; for text needing no escapes this copies all of it
  // in one append.
  out.append(text, run_start, std::string::npos);
  out.push_back('"');
}

template <typename Integer>
void append_integer(Integer number, std::string& out) {
  // The longest 64-bit integer text is 20 characters, INT64_MIN with its sign, so 24 bytes always
  // suffice.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
  out.append(buffer, end);
}

// The shortest digits that read back to `number`, placed without an exponent for moderate
// magnitudes (always with a fraction: 1.0) and as "1.5e-7" / "1e300" otherwise.
void append_double(double number, std::string& out) {
  // JSON has no literal for NaN or infinity, so these are written as null.
  if (!std::isfinite(number)) {
    out.append("null");
    return;
  }
  char buffer[40];
  // Scientific format with no precision gives the shortest round-tripping digits with one digit
  // before the point, e.g. 1234.5 becomes 1.2345e+03.
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific).ptr;
  const std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
  // "-d.ddde+XX": split into sign, digits and exponent.
  const std::size_t e = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, e);
  if (!mantissa.empty() && mantissa.front() == '-') {
    out.push_back('-');
    mantissa.remove_prefix(1);
  }
  // digits holds the significant digits without the point, so 1.2345e+03 gives "12345" with
  // exponent 3.
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exponent_text = scientific.substr(e + 1);
  // from_chars rejects a leading plus, so it is stripped; a minus stays and parses as negative.
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  const auto count = static_cast<int>(digits.size());
  // Exponents -5 through 16 are written positionally; 1e-6 and 1e17 fall outside and take the
  // exponent form.
  if (exponent >= -5 && exponent < 17) {
    // Puts -exponent-1 zeros after "0.": 0.00012 is 1.2e-04, written as "0." + "000" + "12".
    if (exponent < 0) {
      out.append("0.");
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(digits);
    } else if (count <= exponent + 1) {
      out.append(digits);
      out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
      out.append(".0");
    } else {
      out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
      out.push_back('.');
      out.append(digits, static_cast<std::size_t>(exponent + 1), std::string::npos);
    }
    return;
  }
  // One digit, then any others after a point, then e and the exponent with no plus or padding:
  // 1e+300 becomes 1e300 and 1.5e-07 becomes 1.5e-7.
  out.push_back(digits.front());
  if (count > 1) {
    out.push_back('.');
    out.append(digits, 1, std::string::npos);
  }
  out.push_back('e');
  append_integer(exponent, out);
}

}  // namespace

// Recurses once per nesting level, so stack depth follows the value's depth.
void append_json(const json& value, std::string& out) {
  switch (value.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
    case json::value_t::binary:  // no JSON form; never built by the program
      out.append("null");
      return;
    case json::value_t::boolean:
      out.append(value.get<bool>() ? "true" : "false");
      return;
    case json::value_t::number_integer:
      // Signed and unsigned integers are kept apart so unsigned values above INT64_MAX keep their
      // full magnitude.
      append_integer(value.get<std::int64_t>(), out);
      return;
    case json::value_t::number_unsigned:
      append_integer(value.get<std::uint64_t>(), out);
      return;
    case json::value_t::number_float:
      append_double(value.get<double>(), out);
      return;
    case json::value_t::string:
      append_string(value.get_ref<const std::string&>(), out);
      return;
    case json::value_t::array: {
      out.push_back('[');
      // first suppresses the comma before the first element, so empty arrays give [] and no
      // trailing comma appears.
      bool first = true;
      for (const auto& element : value.get_ref<const json::array_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        append_json(element, out);
      }
      out.push_back(']');
      return;
    }
    case json::value_t::object: {
      // The object type is a std::map, so its members are already in byte order.
      out.push_back('{');
      bool first = true;
      for (const auto& [name, member] : value.get_ref<const json::object_t&>()) {
        if (!first) out.push_back(',');
        first = false;
        append_string(name, out);
        out.push_back(':');
        append_json(member, out);
      }
      out.push_back('}');
      return;
    }
  }
}

std::string write_json(const json& value) {
  std::string out;
  append_json(value, out);
  return out;
}

}  // namespace velmarune
