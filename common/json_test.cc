/*
 * Tests the JSON reader and writer through parse_json and write_json. Table-driven cases fix each
 * failure's text, line and byte column, and show what each input reads to by writing it back.
 * Other tests check integer exactness, the nesting limit and the rounding of long numbers. The
 * public conformance suite is run from VELMARUNE_TESTDATA, or else from a folder found relative to
 * this source.
 */
#include "common/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

namespace velmarune {
namespace {

using nlohmann::json;

// A success is turned into "(read: ...)" with the written text, which no failure message can
// equal, so one comparison covers both outcomes.
std::string failure_of(std::string_view text) {
  auto parsed = parse_json(text);
  return parsed ? "(read: " + write_json(*parsed) + ")" : parsed.error().message;
}

// The column is the 1-based byte at which the reader stopped. In "{} x" the value ends at byte 2
// and white space is skipped, so the failure points at the x, byte 4. For "-" the input is used up
// and the stop falls on the last byte, column 1.
TEST(JsonReaderTest, FailuresSayWhatAndWhere) {
  const std::pair<std::string, std::string> cases[] = {
      {"x", "expected value at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"0x10", "trailing characters at line 1 column 2"},
      {".5", "expected value at line 1 column 1"},
      {"\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
       "column 3"},
      // More of each kind.
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  ", "EOF while parsing a value at line 1 column 2"},
      {"trux", "expected ident at line 1 column 4"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.a", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1ex", "invalid number at line 1 column 3"},
      {"-1e999", "number out of range at line 1 column 6"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[,1]", "expected value at line 1 column 2"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{,", "key must be a string at line 1 column 2"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"\"\\", "EOF while parsing a string at line 1 column 2"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\u12x4\"", "invalid escape at line 1 column 7"},
      {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\uD800", "EOF while parsing a string at line 1 column 7"},
      {"\"a\xFF\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\xC3\xA9", "expected value at line 1 column 1"},
      {"[1]\x0B", "trailing characters at line 1 column 4"},
      {"\"\x01\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
       "column 2"},
      {std::string("[\0]", 3), "expected value at line 1 column 2"},
      {"[1,\n 2,\n x]", "expected value at line 3 column 2"},
      {"{\"a\":\n", "EOF while parsing a value at line 1 column 6"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(failure_of(text), message) << text;
}

TEST(JsonReaderTest, NestingStopsAtTheLimitWithoutExhaustingTheStack) {
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  // Depths 0 to 127 may open a container, so exactly 128 nested arrays read.
  EXPECT_TRUE(parse_json(nested(kJsonMaxNesting)).ok());
  EXPECT_EQ(failure_of(nested(kJsonMaxNesting + 1)),
            "recursion limit exceeded at line 1 column 129");
  // An object opening counts toward the same depth as an array.
  EXPECT_EQ(failure_of(std::string(128, '[') + "{"),
            "recursion limit exceeded at line 1 column 129");
  // A million unclosed brackets still fail at column 129: the reader stops at the limit, not at
  // the end of the input.
  EXPECT_EQ(failure_of(std::string(1'000'000, '[')),
            "recursion limit exceeded at line 1 column 129");
  std::string mixed;
  // Each "{\"a\":[" opens two levels, so 64 of them reach exactly 128.
  for (std::size_t i = 0; i < kJsonMaxNesting / 2; ++i) mixed += "{\"a\":[";
  std::string closed = mixed + "1";
  for (std::size_t i = 0; i < kJsonMaxNesting / 2; ++i) closed += "]}";
  EXPECT_TRUE(parse_json(closed).ok());
}

// Text read and written back.
TEST(JsonReaderTest, ReadsValuesThatWriteBackAsExpected) {
  const std::pair<std::string, std::string> cases[] = {
      {" {\"b\" : [1, 2.5, \"x\"], \"a\" : null}\r\n\t", R"({"a":null,"b":[1,2.5,"x"]})"},
      {R"({"a":1,"a":2,"b":{"z":1,"y":2}})", R"({"a":2,"b":{"y":2,"z":1}})"},
      {"[true,false,null,{},[]]", "[true,false,null,{},[]]"},
      {"-0", "-0.0"},
      {"0", "0"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e19"},
      {"-9223372036854775809", "-9.223372036854776e18"},
      {"1.0", "1.0"},
      {"1E2", "100.0"},
      {"1e-2", "0.01"},
      {"0.1", "0.1"},
      {"123.456e-789", "0.0"},
      {"0e99999999999999999999", "0.0"},
      {"1e-400", "0.0"},
      {"5e-324", "5e-324"},
      {"1.7976931348623157e308", "1.7976931348623157e308"},
      {"\"\\u00e9\\uD834\\uDD1E\\/\\b\\f\\n\\r\\t\\\"\\\\\\u0000\\u001f\"",
       "\"\xC3\xA9\xF0\x9D\x84\x9E/\\b\\f\\n\\r\\t\\\"\\\\\\u0000\\u001f\""},
      {"\"\xE3\x80\x80\x7F\"", "\"\xE3\x80\x80\x7F\""},
      {R"({"\u0041":1,"A":2})", R"({"A":2})"},
  };
  for (const auto& [text, written] : cases) EXPECT_EQ(failure_of(text), "(read: " + written + ")");
}

TEST(JsonReaderTest, KeepsIntegersExactInTheirRange) {
  EXPECT_EQ(parse_json("18446744073709551615")->get<std::uint64_t>(),
            std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(parse_json("-9223372036854775808")->get<std::int64_t>(),
            std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(parse_json("7")->is_number_integer());
  EXPECT_TRUE(parse_json("7.0")->is_number_float());
  // store_integer refuses a minus sign with magnitude zero, so -0 becomes a double and keeps its
  // sign bit.
  EXPECT_TRUE(parse_json("-0")->is_number_float());
  EXPECT_TRUE(std::signbit(parse_json("-0")->get<double>()));
  EXPECT_TRUE(parse_json("18446744073709551616")->is_number_float());
}

TEST(JsonReaderTest, LongNumbersRoundCorrectly) {
  // 0.1 followed by many zeros and a final non-zero digit lies just above 0.1: it still
  // rounds to the double nearest 0.1, while a digit at the rounding boundary decides.
  EXPECT_EQ(parse_json(std::string("0.1") + std::string(5000, '0') + "1")->get<double>(), 0.1);
  // The 5000 zeros raise the exponent by 5000 and e-5000 takes it back. The reduced form is "0.1"
  // followed by zeros, with exponent 1, which is exactly 1.0.
  EXPECT_EQ(parse_json(std::string("1") + std::string(5000, '0') + "e-5000")->get<double>(), 1.0);
  // These digits fit the grammar as an integer but overflow 64 bits, so to_double returns
  // infinity. The failure points at the last digit, column 5000.
  EXPECT_EQ(failure_of(std::string(5000, '9')), "number out of range at line 1 column 5000");
}

TEST(JsonWriterTest, WritesCompactSortedText) {
  json value = json::object();
  value["zeta"] = 1;
  value["Alpha"] = "a/b\x7F\xC3\xA9";
  value["\xC3\xA9"] = true;
  value["alpha"] = json::array({1.5, -2, std::nan(""), INFINITY, nullptr});
  value["id"] = json::object({{"b", 1}, {"a", json::object({{"d", 1}, {"c", 2}})}});
  // Members sort by byte, so "Alpha" (0x41) precedes "alpha" (0x61) and the key starting with 0xC3
  // comes last; the nested "id" object is sorted too. NaN and infinity are written as null, and
  // '/', 0x7F and non-ASCII bytes pass through unescaped.
  EXPECT_EQ(write_json(value),
            "{\"Alpha\":\"a/b\x7F\xC3\xA9\",\"alpha\":[1.5,-2,null,null,null],"
            "\"id\":{\"a\":{\"c\":2,\"d\":1},\"b\":1},\"zeta\":1,\"\xC3\xA9\":true}");
}

TEST(JsonWriterTest, WritesDoublesInTheirShortestForm) {
  // Each double must write as shown and read back to the same value. Whole numbers keep ".0"; the
  // cases put the switch to an exponent between 1e16 and 1e17, and between 1e-5 and 1e-6.
  const std::pair<double, std::string> cases[] = {
      {1.0, "1.0"},
      {-1.0, "-1.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {1.5e-7, "1.5e-7"},
      {1e-5, "0.00001"},
      {1e-6, "1e-6"},
      {123456.789, "123456.789"},
      {1e16, "10000000000000000.0"},
      {1e17, "1e17"},
      {1e300, "1e300"},
      {-2.5e-300, "-2.5e-300"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (const auto& [number, text] : cases) {
    EXPECT_EQ(write_json(number), text);
    EXPECT_EQ(parse_json(text)->get<double>(), number) << text;
  }
}

TEST(JsonWriterTest, EscapesOnlyQuotesBackslashesAndControlCharacters) {
  std::string all_controls;
  for (char c = 0; c < 0x20; ++c) all_controls.push_back(c);
  EXPECT_EQ(write_json(all_controls),
            "\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r"
            "\\u000e\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018"
            "\\u0019\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f\"");
  // The slash and the three-byte UTF-8 sequence are left as they are; only the quote and the
  // backslash are escaped.
  EXPECT_EQ(write_json("\"\\/\xE2\x80\xA8"), "\"\\\"\\\\/\xE2\x80\xA8\"");
}

// The public conformance suite: y_ files must read, n_ files must fail with one of the
// reader's texts, and the implementation-defined i_ files must do what is recorded here.
std::filesystem::path suite_folder() {
  const char* root = std::getenv("VELMARUNE_TESTDATA");
  const std::filesystem::path base =
      root ? std::filesystem::path(root)
           : std::filesystem::path(__FILE__).parent_path() / "../../shared/testdata";
  return base / "json-test-suite" / "test_parsing";
}

std::string file_text(const std::filesystem::path& path) {
  // Binary mode hands every byte, carriage returns included, to the reader unchanged. A file that
  // fails to open yields an empty string.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(JsonReaderTest, ConformanceSuite) {
  // Each i_ file must give exactly this outcome, and a file missing from the map stops the test.
  // Huge negative exponents and too-big integers read, as 0.0 or as doubles. Huge positive
  // exponents fail as out of range. BOM-prefixed and UTF-16 inputs fail with "expected value"
  // because their first byte cannot start a value.
  const std::map<std::string, std::string> implementation_defined = {
      {"i_number_double_huge_neg_exp.json", "read"},
      {"i_number_huge_exp.json", "number out of range"},
      {"i_number_neg_int_huge_exp.json", "number out of range"},
      {"i_number_pos_double_huge_exp.json", "number out of range"},
      {"i_number_real_neg_overflow.json", "number out of range"},
      {"i_number_real_pos_overflow.json", "number out of range"},
      {"i_number_real_underflow.json", "read"},
      {"i_number_too_big_neg_int.json", "read"},
      {"i_number_too_big_pos_int.json", "read"},
      {"i_number_very_big_negative_int.json", "read"},
      {"i_object_key_lone_2nd_surrogate.json", "lone leading surrogate in hex escape"},
      {"i_string_1st_surrogate_but_2nd_missing.json", "unexpected end of hex escape"},
      {"i_string_1st_valid_surrogate_2nd_invalid.json", "lone leading surrogate in hex escape"},
      {"i_string_UTF-16LE_with_BOM.json", "expected value"},
      {"i_string_UTF-8_invalid_sequence.json", "invalid unicode code point"},
      {"i_string_UTF8_surrogate_U+D800.json", "invalid unicode code point"},
      {"i_string_incomplete_surrogate_and_escape_valid.json", "unexpected end of hex escape"},
      {"i_string_incomplete_surrogate_pair.json", "lone leading surrogate in hex escape"},
      {"i_string_incomplete_surrogates_escape_valid.json", "lone leading surrogate in hex escape"},
      {"i_string_invalid_lonely_surrogate.json", "unexpected end of hex escape"},
      {"i_string_invalid_surrogate.json", "unexpected end of hex escape"},
      {"i_string_invalid_utf-8.json", "invalid unicode code point"},
      {"i_string_inverted_surrogates_U+1D11E.json", "lone leading surrogate in hex escape"},
      {"i_string_iso_latin_1.json", "invalid unicode code point"},
      {"i_string_lone_second_surrogate.json", "lone leading surrogate in hex escape"},
      {"i_string_lone_utf8_continuation_byte.json", "invalid unicode code point"},
      {"i_string_not_in_unicode_range.json", "invalid unicode code point"},
      {"i_string_overlong_sequence_2_bytes.json", "invalid unicode code point"},
      {"i_string_overlong_sequence_6_bytes.json", "invalid unicode code point"},
      {"i_string_overlong_sequence_6_bytes_null.json", "invalid unicode code point"},
      {"i_string_truncated-utf-8.json", "invalid unicode code point"},
      {"i_string_utf16BE_no_BOM.json", "expected value"},
      {"i_string_utf16LE_no_BOM.json", "expected value"},
      {"i_structure_500_nested_arrays.json", "recursion limit exceeded"},
      {"i_structure_UTF-8_BOM_empty_object.json", "expected value"},
  };
  // Every fixed text the reader can produce; an n_ file passes only if it fails with one of these.
  const std::string messages[] = {
      "EOF while parsing a list",
      "EOF while parsing an object",
      "EOF while parsing a string",
      "EOF while parsing a value",
      "expected `:`",
      "expected `,` or `]`",
      "expected `,` or `}`",
      "expected ident",
      "expected value",
      "invalid escape",
      "invalid number",
      "number out of range",
      "invalid unicode code point",
      "control character (\\u0000-\\u001F) found while parsing a string",
      "key must be a string",
      "lone leading surrogate in hex escape",
      "trailing comma",
      "trailing characters",
      "unexpected end of hex escape",
      "recursion limit exceeded"};
  // The three-argument form gives the bare message, without its position, so it can be matched
  // against both tables.
  const auto outcome = [](const std::string& text) -> std::string {
    json value;
    JsonParseError error;
    return parse_json(text, value, error) ? "read" : std::string(error.message);
  };

  const auto folder = suite_folder();
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  std::size_t checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    const std::string result = outcome(file_text(entry.path()));
    ++checked;
    if (name.starts_with("y_")) {
      EXPECT_EQ(result, "read") << name;
    } else if (name.starts_with("n_")) {
      EXPECT_NE(result, "read") << name;
      EXPECT_NE(std::find(std::begin(messages), std::end(messages), result), std::end(messages))
          << name << ": " << result;
    } else {
      const auto expected = implementation_defined.find(name);
      ASSERT_NE(expected, implementation_defined.end()) << name << ": " << result;
      EXPECT_EQ(result, expected->second) << name;
    }
  }
  // A suite folder with more or fewer than 318 files fails here, even if every file passed its own
  // check.
  EXPECT_EQ(checked, 318u);
}

}  // namespace
}  // namespace velmarune
