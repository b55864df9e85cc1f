// The program's JSON reader and writer. The reader is hand-written so that its limits and its
// failure texts are the program's own ("expected value at line 1 column 1"); the writer writes
// compact text with object members in byte order. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/result.h"

namespace velmarune {

// Arrays and objects may nest this deep; one more level is refused.
inline constexpr std::size_t kJsonMaxNesting = 128;

// Where and why the reader stopped.
struct JsonParseError {
  std::string_view message;  // one of the reader's fixed texts, e.g. "trailing comma"
  std::size_t line = 1;      // 1-based
  std::size_t column = 0;    // 1-based byte position on the line (0 only for empty input)

  // "<message> at line <line> column <column>"
  std::string describe() const;
};

// Reads one JSON text (RFC 8259). After the value only space, tab, line feed and carriage
// return may follow; a repeated member name keeps its last value; integers from -2^63 to
// 2^64-1 stay exact, every other number becomes a double. Strings must be UTF-8.
// On failure the error's message is JsonParseError::describe().
Result<nlohmann::json> parse_json(std::string_view text);

// The same, with the failure's parts kept apart.
bool parse_json(std::string_view text, nlohmann::json& value, JsonParseError& error);

// Compact text: no white space, object members in ascending byte order at every depth,
// `"`, `\` and control characters escaped (short forms where they exist, else \u00xx),
// nothing else escaped; integers in decimal, doubles in the shortest form that reads back
// to the same value with a fraction or exponent kept (1.0), non-finite numbers as null.
// Strings are written byte for byte and are expected to hold UTF-8.
std::string write_json(const nlohmann::json& value);

// Appends the text of `value` to `out`.
void append_json(const nlohmann::json& value, std::string& out);

}  // namespace velmarune
