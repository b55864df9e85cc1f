/*
 * Drives LineReader through ScriptedSource, which feeds scripted chunks and can fail after them,
 * and compares the lines returned. Each case runs with two buffers: a 4-byte one, which pushes
 * lines across fills and through the long-line path, and the 64 KiB default. Further tests count
 * reads on a large input and check which Unicode characters make a line blank.
 */
#include "apps/velmarune_vault/line_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "apps/velmarune_vault/testing/scripted_source.h"

namespace velmarune {
namespace {

using testing::ScriptedSource;

// Copies each line, because a returned view is only valid until the next call.
std::vector<std::string> all_lines(ByteSource& source, std::size_t buffer_size) {
  LineReader reader(source, buffer_size);
  std::vector<std::string> lines;
  while (const auto line = reader.next_line()) lines.emplace_back(*line);
  EXPECT_FALSE(reader.next_line().has_value());  // stays ended
  return lines;
}

TEST(LineReaderTest, CutsLinesAndRemovesTheirEnds) {
  struct Case {
    std::vector<std::string> chunks;
    bool fail_at_end;
    std::vector<std::string> lines;
  };
  const std::string long_line(100, 'L');
  // In 'a\r\r\n\n\r' only one carriage return before a line feed is removed, giving 'a\r'. The
  // final '\r' has no line feed after it, so it stays. Invalid or cut-off UTF-8 ends the reader,
  // so no later line comes back.
  const Case cases[] = {
      {{}, false, {}},
      {{"a\nb\r\nc"}, false, {"a", "b", "c"}},  // the last line needs no line feed
      {{"a\r\r\n\n\r"}, false, {"a\r", "", "\r"}},
      {{"\n\n"}, false, {"", ""}},
      {{"par", "tial", "\nnext\n"}, false, {"partial", "next"}},
      {{long_line.substr(0, 30), long_line.substr(30) + "\r", "\nshort\n"},
       false,
       {long_line, "short"}},
      {{"caf\xC3", "\xA9\n"}, false, {"caf\xC3\xA9"}},  // a character split between reads
      {{"ok\n", "cut short"}, true, {"ok"}},            // a failure drops the unfinished line
      {{"ok\n", "bad \xFF\n", "never\n"}, false, {"ok"}},
      {{"ok\n", "truncated \xE2\x82"}, false, {"ok"}},
  };
  for (const auto& c : cases) {
    for (const std::size_t buffer_size : {std::size_t{4}, std::size_t{64 * 1024}}) {
      ScriptedSource source(c.chunks, c.fail_at_end);
      EXPECT_EQ(all_lines(source, buffer_size), c.lines)
          << (c.chunks.empty() ? "" : c.chunks.front()) << " buffer " << buffer_size;
    }
  }
  // A NUL byte is an ordinary character.
  ScriptedSource with_nul({std::string("a\0b\n", 4)});
  EXPECT_EQ(all_lines(with_nul, 2), std::vector<std::string>{std::string("a\0b", 3)});
}

TEST(LineReaderTest, ReadsThroughABufferNotAByteAtATime) {
  std::string input;
  for (int i = 0; i < 1000; ++i) input += "{\"method\":\"vault/seal\"}\n";
  ScriptedSource source({input});
  EXPECT_EQ(all_lines(source, 64 * 1024).size(), 1000u);
  // 1000 lines of 24 bytes make 24000 bytes, which fits in one 64 KiB fill. One read for the data
  // plus one that finds end of input are enough.
  EXPECT_LE(source.reads, 2);
}

TEST(LineReaderTest, BlankMeansOnlyUnicodeWhiteSpace) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {" \t\x0B\x0C\r", true},
      {"\xC2\x85\xC2\xA0\xE1\x9A\x80", true},                      // U+0085 U+00A0 U+1680
      {"\xE2\x80\x80\xE2\x80\x8A\xE2\x80\xA8\xE2\x80\xA9", true},  // U+2000 U+200A U+2028 U+2029
      {"\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80", true},              // U+202F U+205F U+3000
      {"\xE2\x80\x8B", false},                                     // U+200B zero width space
      {"\xE2\x81\xA0", false},                                     // U+2060 word joiner
      {"\xEF\xBB\xBF", false},                                     // U+FEFF
      {"\xC2\xA0{}", false},
      {" x ", false},
      {std::string(1, '\0'), false},
  };
  for (const auto& [line, blank] : cases) EXPECT_EQ(is_blank_line(line), blank) << line;
}

}  // namespace
}  // namespace velmarune
