// The binary swap: every failure step with the files it leaves, the hard-link and rename paths,
// and a swap killed at random moments always leaving a whole program at the executable path.
#include "update_agent/binary_swap.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

#include "update_agent/digest_text.h"
#include "update_agent/testing/capturing_sink.h"
#include "update_agent/testing/temporary_directory.h"

namespace velmarune {
namespace {

using Operation = FaultyFileOps::Operation;
using testing::read_file;

// The program already in place; after a swap the backup should hold this content.
constexpr std::string_view kOld = "old program";
// A stale backup from an earlier swap, written by tests that check it gets replaced.
constexpr std::string_view kOlder = "older program";
constexpr std::string_view kNew = "new program, a little longer";
// Fixed so the staging name is known: .update_new_4312.tmp.
constexpr std::uint64_t kPid = 4312;

class BinarySwapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Mode 0750 so a test can check that the new program gets the same bits.
    testing::write_file(executable_, kOld, std::filesystem::perms(0750));
    files_.set_executable_path(executable_);
    files_.set_process_id(kPid);
  }

  // Passes the payload with its own matching digest, so only file faults can stop the swap.
  Status swap(std::string_view payload = kNew) {
    return swap_in_executable(files_, out_.console, as_bytes(payload),
                              sha256_hex(as_bytes(payload)));
  }

  // What is at a path: the file's content, or "(absent)".
  std::string content(const std::filesystem::path& path) {
    return std::filesystem::exists(path) ? read_file(path) : "(absent)";
  }

  testing::TemporaryDirectory directory_;
  std::filesystem::path executable_ = directory_.path() / "velmarune-vault";
  std::filesystem::path backup_ = directory_.path() / "velmarune-vault.old";
  std::filesystem::path staging_ = directory_.path() / ".update_new_4312.tmp";
  // Real file operations wrapped so a test can count calls, make a chosen call fail or report hard
  // links as unsupported.
  FaultyFileOps files_{FileOps::real()};
  testing::CapturedConsole out_;
};

TEST_F(BinarySwapTest, SwapsInTheNewProgramAndKeepsTheOldOne) {
  testing::write_file(backup_, kOlder);
  const Status swapped = swap();
  ASSERT_TRUE(swapped.ok()) << swapped.error().message;
  EXPECT_EQ(content(executable_), kNew);
  EXPECT_EQ(content(backup_), kOld);
  EXPECT_EQ(content(staging_), "(absent)");
  // The new program can be started like the old one.
  EXPECT_EQ(std::filesystem::status(executable_).permissions(), std::filesystem::perms(0750));
  EXPECT_EQ(out_.sink.text(),
            "[OTA UPDATER] Atomic binary swap successful. Updated binary in place: \"" +
                executable_.string() + "\"\n");
  // With hard links the executable is linked once to the backup name, and the directory is flushed
  // once.
  EXPECT_EQ(files_.calls(Operation::kHardLink), 1);
  EXPECT_EQ(files_.calls(Operation::kSyncDirectory), 1);
}

TEST_F(BinarySwapTest, FallsBackToRenamesWithoutHardLinks) {
  testing::write_file(backup_, kOlder);
  files_.refuse_hard_links();
  ASSERT_TRUE(swap().ok());
  EXPECT_EQ(content(executable_), kNew);
  EXPECT_EQ(content(backup_), kOld);
  EXPECT_EQ(content(staging_), "(absent)");
  // One rename moves the executable to the backup name, the second moves the staging file into
  // place.
  EXPECT_EQ(files_.calls(Operation::kRenameReplacing), 2);
}

TEST_F(BinarySwapTest, BackupThatCannotBeDeletedIsReplaced) {
  testing::write_file(backup_, kOlder);
  // Removal is made to fail, so the stale backup cannot be deleted first.
  files_.fail(Operation::kRemoveFile, Error("Permission denied"));
  ASSERT_TRUE(swap().ok());
  EXPECT_EQ(content(executable_), kNew);
  EXPECT_EQ(content(backup_), kOld);
}

TEST_F(BinarySwapTest, UpperCaseDigestPassesButPaddedDigestDoesNot) {
  std::string upper = sha256_hex(as_bytes(kNew));
  for (char& c : upper) c = static_cast<char>(std::toupper(c));
  ASSERT_TRUE(swap_in_executable(files_, out_.console, as_bytes(kNew), upper).ok());

  // The same digest behind a leading space is refused, so digest text is not trimmed.
  const std::string padded = std::string(" ").append(sha256_hex(as_bytes(kNew)));
  const Status swapped = swap_in_executable(files_, out_.console, as_bytes(kOld), padded);
  ASSERT_FALSE(swapped.ok());
  EXPECT_EQ(swapped.error().message, "Binary swap aborted: SHA-256 digest mismatch. Expected: " +
                                         padded + ", Got: " + sha256_hex(as_bytes(kOld)));
  // Still the program from the first, successful swap in this test.
  EXPECT_EQ(content(executable_), kNew);
}

struct FailureCase {
  std::string name;
  std::vector<std::pair<Operation, int>> faults;  // operation and which call of it fails
  bool without_hard_links;
  std::string message;
  std::string executable;
  std::string backup;
  std::string staging;
};

TEST_F(BinarySwapTest, EachFailureLeavesTheFilesAsDocumented) {
  const std::string old_program(kOld), older(kOlder), fresh(kNew);
  // Each row gives the faults, then what the executable, backup and staging paths hold afterwards.
  // Once the staging file is written the stale backup has already been deleted, so later failures
  // show the backup absent; when hard links are refused the rename count starts with moving the
  // executable aside. In the last row the rename back fails too: the staging file is removed and
  // the old program remains only under the backup name.
  const FailureCase cases[] = {
      {"executable path unknown",
       {{Operation::kExecutablePath, 1}},
       false,
       "Failed to resolve current running executable path",
       old_program,
       older,
       "(absent)"},
      {"permission bits unreadable",
       {{Operation::kPermissionBits, 1}},
       false,
       "Failed to write new binary to staging path",
       old_program,
       older,
       "(absent)"},
      {"staging write refused",
       {{Operation::kWriteFile, 1}},
       false,
       "Failed to write new binary to staging path",
       old_program,
       older,
       "(absent)"},
      {"backup link refused",
       {{Operation::kHardLink, 1}},
       false,
       "Failed to rename currently running executable to .old",
       old_program,
       "(absent)",
       fresh},
      {"rename to backup refused",
       {{Operation::kRenameReplacing, 1}},
       true,
       "Failed to rename currently running executable to .old",
       old_program,
       "(absent)",
       fresh},
      {"rename into place refused after linking",
       {{Operation::kRenameReplacing, 1}},
       false,
       "Failed to swap new binary into place, rolled back: Permission denied",
       old_program,
       "(absent)",
       "(absent)"},
      {"rename into place refused, rename back works",
       {{Operation::kRenameReplacing, 2}},
       true,
       "Failed to swap new binary into place, rolled back: Permission denied",
       old_program,
       "(absent)",
       "(absent)"},
      {"rename into place and rename back refused",
       {{Operation::kRenameReplacing, 2}, {Operation::kRenameReplacing, 3}},
       true,
       "Failed to swap new binary into place, rolled back: Permission denied",
       "(absent)",
       old_program,
       "(absent)"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // Each row restores the starting files and builds its own FaultyFileOps, so faults and call
    // counts never carry over.
    testing::write_file(executable_, kOld, std::filesystem::perms(0750));
    testing::write_file(backup_, kOlder);
    std::filesystem::remove(staging_);
    FaultyFileOps files(FileOps::real());
    files.set_executable_path(executable_);
    files.set_process_id(kPid);
    if (test.without_hard_links) files.refuse_hard_links();
    for (const auto& [operation, nth] : test.faults) {
      files.fail(operation, Error("Permission denied"), nth);
    }
    const Status swapped =
        swap_in_executable(files, out_.console, as_bytes(kNew), sha256_hex(as_bytes(kNew)));
    ASSERT_FALSE(swapped.ok());
    EXPECT_EQ(swapped.error().message, test.message);
    EXPECT_EQ(content(executable_), test.executable);
    EXPECT_EQ(content(backup_), test.backup);
    EXPECT_EQ(content(staging_), test.staging);
  }
  // No failure reaches the success line.
  EXPECT_EQ(out_.sink.text(), "");
}

TEST_F(BinarySwapTest, DigestMismatchTouchesNothing) {
  const Status swapped =
      swap_in_executable(files_, out_.console, as_bytes(kNew), sha256_hex(as_bytes(kOld)));
  ASSERT_FALSE(swapped.ok());
  EXPECT_EQ(swapped.error().message, "Binary swap aborted: SHA-256 digest mismatch. Expected: " +
                                         sha256_hex(as_bytes(kOld)) +
                                         ", Got: " + sha256_hex(as_bytes(kNew)));
  // The executable path is never asked for, and the directory still holds only the executable: one
  // entry.
  EXPECT_EQ(files_.calls(Operation::kExecutablePath), 0);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(BinarySwapTest, ExecutableWithoutParentDirectory) {
  // No directory part, so the parent path is empty.
  files_.set_executable_path("velmarune-vault");
  const Status swapped = swap();
  ASSERT_FALSE(swapped.ok());
  EXPECT_EQ(swapped.error().message, "Cannot determine parent directory of current executable");
}

// Makes a directory refuse new entries, even for root (which ignores permission bits) where the
// file system can mark it immutable. Undone when the object goes.
class ReadOnlyDirectory {
 public:
  // Mode 0555 removes write permission; as root the immutable flag is added too, and then a probe
  // file tells whether creating entries is really refused here.
  explicit ReadOnlyDirectory(const std::filesystem::path& path) : path_(path) {
    std::filesystem::permissions(path_, std::filesystem::perms(0555));
    if (::geteuid() == 0) set_immutable(true);
    const auto probe = path_ / "probe";
    const int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY, 0600);
    effective_ = fd < 0;
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
    }
  }
  // The immutable flag goes first, because the mode of an immutable directory cannot be changed.
  ~ReadOnlyDirectory() {
    if (::geteuid() == 0) set_immutable(false);
    std::filesystem::permissions(path_, std::filesystem::perms(0755));
  }
  bool effective() const { return effective_; }

 private:
  void set_immutable(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    int flags = 0;
    // Reads the current flags and changes only the immutable bit; a refused get or set is ignored,
    // and the probe in the constructor shows the outcome.
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
  }

  std::filesystem::path path_;
  bool effective_ = false;
};

TEST_F(BinarySwapTest, ReadOnlyDirectoryStopsTheSwapAtTheStagingFile) {
  testing::write_file(backup_, kOlder);
  Status swapped = success();
  {
    // Scoped so the directory is writable again before the checks and before the temporary
    // directory is removed.
    ReadOnlyDirectory read_only(directory_.path());
    if (!read_only.effective()) GTEST_SKIP() << "cannot make a directory read-only here";
    swapped = swap();
  }
  ASSERT_FALSE(swapped.ok());
  // Creating the staging file is the first write, so nothing else in the directory changes.
  EXPECT_EQ(swapped.error().message, "Failed to write new binary to staging path");
  EXPECT_EQ(content(executable_), kOld);
  EXPECT_EQ(content(backup_), kOlder);
  EXPECT_EQ(content(staging_), "(absent)");
}

TEST(BackupNameTest, UsesTheFileNameOrApp) {
  EXPECT_EQ(backup_file_name("/opt/vault/velmarune-vault"), "velmarune-vault.old");
  EXPECT_EQ(backup_file_name("/opt/vault/app.exe"), "app.exe.old");
  EXPECT_EQ(backup_file_name("/opt/vault/caf\xc3\xa9"), "caf\xc3\xa9.old");
  // 0xE9 alone is not UTF-8, unlike the two-byte sequence above it.
  EXPECT_EQ(backup_file_name("/opt/vault/caf\xe9"), "app.old");
  // A trailing slash leaves no file name.
  EXPECT_EQ(backup_file_name("/opt/vault/"), "app.old");
}

TEST_F(BinarySwapTest, NonUtf8ExecutableNameGetsTheBackupAppOld) {
  const auto executable = directory_.path() / "vault\xff";
  testing::write_file(executable, kOld);
  files_.set_executable_path(executable);
  ASSERT_TRUE(swap().ok());
  EXPECT_EQ(content(executable), kNew);
  EXPECT_EQ(content(directory_.path() / "app.old"), kOld);
  // The printed path shows the invalid byte as \xFF.
  EXPECT_TRUE(out_.sink.text().ends_with("/vault\\xFF\"\n")) << out_.sink.text();
}

TEST(QuotedPathTest, EscapesLikeADebugString) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/opt/vault/app", "\"/opt/vault/app\""},
      {"C:\\Program Files\\app.exe", "\"C:\\\\Program Files\\\\app.exe\""},
      {"/a \"b\"", "\"/a \\\"b\\\"\""},
      {"/t\tr\rn\n", "\"/t\\tr\\rn\\n\""},
      {std::string_view("/nul\0", 5), "\"/nul\\0\""},
      {"/bell\x07/del\x7f", "\"/bell\\u{7}/del\\u{7f}\""},
      {"/caf\xc3\xa9/\xe2\x80\x8b", "\"/caf\xc3\xa9/\\u{200b}\""},
      {"/bad\xff\xfe", "\"/bad\\xFF\\xFE\""},
  };
  for (const auto& [path, quoted] : cases) EXPECT_EQ(quoted_path(path), quoted);
}

// Runs the crash helper, which swaps a program of `size` 'n' bytes (whose SHA-256 is `digest`)
// over `executable`; kills it
// `kill_after` after it announced the start of the swap (never, when empty). Returns how long
// the helper ran after its announcement.
std::chrono::microseconds run_crash_helper(const std::filesystem::path& executable,
                                           std::size_t size, const std::string& digest,
                                           std::optional<std::chrono::microseconds> kill_after) {
  // The child's standard output becomes the pipe's write end; the helper writes one byte there
  // when the swap starts.
  int ready[2];
  if (::pipe(ready) != 0) throw std::runtime_error("pipe");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork");
  // In the child the helper gets path, size and digest as arguments; 127 is the exit status when
  // exec fails.
  if (child == 0) {
    ::dup2(ready[1], STDOUT_FILENO);
    ::execl(VELMARUNE_SWAP_CRASH_HELPER, VELMARUNE_SWAP_CRASH_HELPER, executable.c_str(),
            std::to_string(size).c_str(), digest.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ready[1]);
  char announced = 0;
  // The parent has closed its write end, so a helper that dies before announcing makes this read
  // return 0 instead of blocking.
  const bool started = ::read(ready[0], &announced, 1) == 1;
  // Timing starts at the announcement, not at fork, so exec and start-up are not counted.
  const auto start = std::chrono::steady_clock::now();
  ::close(ready[0]);
  if (started && kill_after) {
    std::this_thread::sleep_for(*kill_after);
    ::kill(child, SIGKILL);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A killed run may end any way; a run that is not killed must exit with status 0.
  if (!started || (!kill_after && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))) {
    throw std::runtime_error("the crash helper failed");
  }
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               start);
}

// A swap of a large file killed at random moments: the executable path must hold the complete
// old or the complete new program, whatever step was running.
TEST(SwapCrashTest, KilledSwapLeavesAWholeProgram) {
  // 8 << 20 is 8,388,608 bytes per program.
  constexpr std::size_t kSize = 8 << 20;
  const std::string old_content(kSize, 'o');
  const std::string new_content(kSize, 'n');
  const std::string digest = sha256_hex(as_bytes(new_content));

  // One undisturbed swap tells how long a swap takes here; the kills are spread over that time.
  std::chrono::microseconds duration{};
  {
    testing::TemporaryDirectory directory;
    testing::write_file(directory.path() / "program", old_content);
    duration = run_crash_helper(directory.path() / "program", kSize, digest, std::nullopt);
    ASSERT_EQ(read_file(directory.path() / "program"), new_content);
  }

  // A fixed seed gives the same kill moments on every run with the same standard library.
  std::mt19937 random(20240607);
  // Moments anywhere from 0 up to the measured swap duration, in microseconds.
  std::uniform_int_distribution<std::int64_t> moment(0, duration.count());
  int old_seen = 0;
  int new_seen = 0;
  for (int round = 0; round < 16; ++round) {
    testing::TemporaryDirectory directory;
    const auto executable = directory.path() / "program";
    testing::write_file(executable, old_content);
    run_crash_helper(executable, kSize, digest, std::chrono::microseconds(moment(random)));

    const std::string content = read_file(executable);
    // Any other content, such as a partly written file, fails the round.
    ASSERT_TRUE(content == old_content || content == new_content)
        << "round " << round << ": " << content.size() << " bytes";
    (content == old_content ? old_seen : new_seen)++;
  }
  // The counts are reported, not asserted: a kill may land before or after the final rename.
  RecordProperty("swap_microseconds", static_cast<int>(duration.count()));
  RecordProperty("old_after_kill", old_seen);
  RecordProperty("new_after_kill", new_seen);
}

}  // namespace
}  // namespace velmarune
