/*
 * Drives run_bridge in-process. A scripted source feeds input in chunks and can fail at the end, a
 * recording sink keeps the output and can be made to fail, and a fixed clock sets the engine's
 * time. The tests check that the ready line comes before the first read, that a write failure
 * stops the loop and is returned, and that a read failure ends it quietly. They also check how a
 * store failure surfaces through vault/pass_store and through tools/call.
 */
#include "apps/velmarune_vault/bridge.h"

#include <gtest/gtest.h>

#include "apps/velmarune_vault/bridge_methods.h"
#include "apps/velmarune_vault/testing/bridge_texts.h"
#include "apps/velmarune_vault/testing/scripted_source.h"

namespace velmarune {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;
using testing::ScriptedSource;

const std::string& kReady = testing::kReadyLine;

// Keeps what is written; fails every write from the `fail_from`-th on (1-based, 0: never).
class RecordingSink final : public OutputSink {
 public:
  // Writes are counted from 1. With fail_from 2, the ready notification is kept and the first
  // reply fails, as the second write-failure case relies on.
  explicit RecordingSink(int fail_from = 0) : fail_from_(fail_from) {}
  Status write_all(std::string_view bytes) override {
    ++writes_;
    // Failing writes are still counted, so once failing, every later write fails too.
    if (fail_from_ != 0 && writes_ >= fail_from_) return Error("Broken pipe");
    text.append(bytes);
    return success();
  }
  std::string text;

 private:
  int fail_from_;
  int writes_ = 0;
};

// A time well after 1970, at which stores succeed.
const FixedClock kClock(system_clock::time_point(seconds(1'700'000'000)));

// The members are declared in this order so the sink exists before the console that writes to it
// is constructed.
struct Bridge {
  explicit Bridge(const Clock& clock = kClock, int fail_from = 0)
      : sink(fail_from), console(sink), engine(MasterKey{}, clock) {}
  Status run(std::vector<std::string> chunks, bool fail_at_end = false) {
    ScriptedSource source(std::move(chunks), fail_at_end);
    return run_bridge(console, source, engine);
  }
  RecordingSink sink;
  Console console;
  VaultEngine engine;
};

TEST(BridgeTest, WritesTheReadyNotificationBeforeReadingInput) {
  Bridge bridge;
  ScriptedSource source({});
  std::string written_before_first_read = "(no read)";
  // Keeps only what was written at the first read; the sentinel tells "never read" apart from
  // "read with no output yet".
  source.before_read = [&] {
    if (written_before_first_read == "(no read)") written_before_first_read = bridge.sink.text;
  };
  EXPECT_TRUE(run_bridge(bridge.console, source, bridge.engine).ok());
  EXPECT_EQ(written_before_first_read, kReady);
  EXPECT_EQ(bridge.sink.text, kReady);
}

TEST(BridgeTest, AWriteFailureEndsTheBridgeWithThatError) {
  // The ready notification cannot be written: no input is read at all.
  Bridge unwritable(kClock, 1);
  ScriptedSource source({"{\"method\":\"vault/pass_store\"}\n"});
  const Status ready = run_bridge(unwritable.console, source, unwritable.engine);
  ASSERT_FALSE(ready.ok());
  EXPECT_EQ(ready.error().message, "Broken pipe");
  // No read at all shows the loop never started once the ready line failed.
  EXPECT_EQ(source.reads, 0);

  // The first reply cannot be written: the lines after it are not processed.
  Bridge bridge(kClock, 2);
  const Status reply =
      bridge.run({"{\"method\":\"vault/pass_store\",\"params\":{\"service\":"
                  "\"a\"}}\n{\"method\":\"vault/pass_store\",\"params\":{"
                  "\"service\":\"b\"}}\n"});
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.error().message, "Broken pipe");
  // The first store completed before its reply failed to write, and the second line was never
  // answered, so only "a" is in the vault.
  EXPECT_EQ(bridge.engine.entries.size(), 1u);
  EXPECT_TRUE(bridge.engine.entries.contains("a"));
}

TEST(BridgeTest, InputThatCannotBeReadEndsTheBridgeQuietly) {
  Bridge bridge;
  // The second chunk has no line feed and the source then fails. That unfinished line gets no
  // reply, yet the run still returns success.
  EXPECT_TRUE(bridge.run({"{\"method\":\"x\",\"id\":1}\n", "{\"method\":\"x\""}, true).ok());
  EXPECT_EQ(bridge.sink.text,
            std::string(kReady) +
                R"({"error":{"code":-32601,"message":"Method not found"},"id":1,"jsonrpc":"2.0"})"
                "\n");
}

TEST(BridgeTest, AStoreFailureBecomesAVaultErrorReply) {
  // One second before 1970 makes the store fail with the engine's own error text.
  const FixedClock before_1970(system_clock::time_point(seconds(-1)));
  Bridge bridge(before_1970);
  EXPECT_TRUE(bridge
                  .run({R"({"method":"vault/pass_store","id":3,"params":{"service":"a"}})"
                        "\n"
                        R"({"method":"vault/seal","id":4})"})
                  .ok());
  // The failure becomes a -32000 error carrying the message verbatim, and the seal on the next
  // line is still answered.
  EXPECT_EQ(bridge.sink.text,
            std::string(kReady) +
                R"({"error":{"code":-32000,"message":"second time provided was later than )"
                R"(self"},"id":3,"jsonrpc":"2.0"})"
                "\n"
                R"({"id":4,"jsonrpc":"2.0","result":{"expected_digest":")"
                "3455eae660bfcb1464b5f6b2b5629ccff85252624428762251407e4f5c54e998"
                R"(","sealed_bytes":14}})"
                "\n");
  EXPECT_TRUE(bridge.engine.entries.empty());
}

// Through tools/call, the same failure is a normal result whose content holds the message and
// whose isError is true, not a JSON-RPC error object.
TEST(BridgeTest, AStoreFailureInAToolCallIsAnErrorResult) {
  const FixedClock before_1970(system_clock::time_point(seconds(-1)));
  Bridge bridge(before_1970);
  EXPECT_TRUE(
      bridge.run({R"({"method":"tools/call","id":3,"params":{"name":"pass_store"}})"}).ok());
  EXPECT_EQ(bridge.sink.text,
            std::string(kReady) +
                R"({"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"second time provided )"
                R"(was later than self","type":"text"}],"isError":true}})"
                "\n");
}

// The second "mail" store replaces the first. The third request's null service and numeric user
// fall back to "service" and "user", and its missing secret falls back to the build's default
// secret.
TEST(BridgeTest, PassStoreReadsStringParametersAndKeepsTheLastEntryPerService) {
  Bridge bridge;
  ASSERT_TRUE(bridge
                  .run({R"({"method":"vault/pass_store","params":{"service":"mail","user":"ann",)"
                        R"("secret":"one"}})"
                        "\n"
                        R"({"method":"vault/pass_store","params":{"service":"mail","user":"bob",)"
                        R"("secret":"two"}})"
                        "\n"
                        R"({"method":"vault/pass_store","params":{"service":null,"user":7}})"
                        "\n"})
                  .ok());
  ASSERT_EQ(bridge.engine.entries.size(), 2u);
  EXPECT_EQ(bridge.engine.entries.at("mail").user, "bob");
  EXPECT_EQ(retrieve_credential(bridge.engine, "mail").value(), "two");
  EXPECT_EQ(bridge.engine.entries.at("service").user, "user");
  EXPECT_EQ(retrieve_credential(bridge.engine, "service").value(), kBridgeDefaultSecret);
}

}  // namespace
}  // namespace velmarune
