/*
 * Tests Console against RecordingSink, which records each write_all call as one string, or fails
 * with a fixed message when its flag is set. The tests check where lines are split, that a sink
 * failure reaches the caller, and that lines from several threads are never mixed.
 */
#include "common/console.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace velmarune {
namespace {

class RecordingSink final : public OutputSink {
 public:
  Status write_all(std::string_view bytes) override {
    if (fail) return Error("Broken pipe");
    writes.emplace_back(bytes);
    return success();
  }
  std::vector<std::string> writes;
  bool fail = false;
};

TEST(ConsoleTest, PassesTextOnAtEachLineFeed) {
  RecordingSink sink;
  Console console(sink);
  ASSERT_TRUE(console.print("partial"));
  EXPECT_TRUE(sink.writes.empty());
  ASSERT_TRUE(console.print(" line\nnext"));
  ASSERT_TRUE(console.print_line(" done"));
  ASSERT_TRUE(console.print("tail"));
  ASSERT_TRUE(console.flush());
  // "partial" waits until " line\n" completes it, "next" is joined by print_line's " done", and
  // "tail" goes out only on flush.
  EXPECT_EQ(sink.writes, (std::vector<std::string>{"partial line\n", "next done\n", "tail"}));
}

TEST(ConsoleTest, ReportsTheSinkFailure) {
  RecordingSink sink;
  sink.fail = true;
  Console console(sink);
  const Status printed = console.print_line("x");
  ASSERT_FALSE(printed);
  EXPECT_EQ(printed.error().message, "Broken pipe");
}

TEST(ConsoleTest, LinesFromSeveralThreadsNeverInterleave) {
  RecordingSink sink;
  Console console(sink);
  std::vector<std::thread> threads;
  for (char letter = 'a'; letter < 'e'; ++letter) {
    threads.emplace_back([&console, letter] {
      for (int i = 0; i < 200; ++i) (void)console.print_line(std::string(50, letter));
    });
  }
  for (auto& thread : threads) thread.join();
  // Four threads printing 200 lines each make 800 writes. Each print_line holds the mutex through
  // its write, so every recorded write is one whole line of a single letter.
  ASSERT_EQ(sink.writes.size(), 800u);
  for (const auto& write : sink.writes) {
    EXPECT_EQ(write, std::string(50, write.front()) + "\n");
  }
}

}  // namespace
}  // namespace velmarune
