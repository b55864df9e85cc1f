// The file-system and process facts the binary swap needs, behind one small interface: the real
// implementation talks to Linux; FaultyFileOps wraps it so tests can fail any single step.
// Implementations are safe to call from any thread; the swap itself serialises its callers.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "common/result.h"
#include "crypto_vault_engine/bytes.h"

namespace velmarune {

class FileOps {
 public:
  virtual ~FileOps() = default;

  // Full path of the running program's executable file.
  virtual Result<std::filesystem::path> executable_path() = 0;
  virtual std::uint64_t process_id() = 0;
  // The permission bits (rwx for owner, group, others) of an existing file.
  virtual Result<mode_t> permission_bits(const std::filesystem::path& path) = 0;
  // Creates or truncates `path`, writes all of `bytes`, gives it `permissions` and flushes the
  // file to disk before returning. A failure may leave a partial file behind.
  virtual Status write_file(const std::filesystem::path& path, ByteView bytes,
                            mode_t permissions) = 0;
  // Whether anything exists at `path` (its metadata can be read; links are not followed).
  virtual bool exists(const std::filesystem::path& path) = 0;
  virtual Status remove_file(const std::filesystem::path& path) = 0;
  // Makes `link` a second name of the file at `existing`. kUnsupported: the file system (or its
  // policy) cannot link this file, which is not an error of the directory itself.
  enum class LinkOutcome { kLinked, kUnsupported };
  virtual Result<LinkOutcome> hard_link(const std::filesystem::path& existing,
                                        const std::filesystem::path& link) = 0;
  // Renames `from` to `to`, atomically replacing a file already at `to`.
  virtual Status rename_replacing(const std::filesystem::path& from,
                                  const std::filesystem::path& to) = 0;
  // Flushes a directory's entries (renames, new names) to disk.
  virtual Status sync_directory(const std::filesystem::path& directory) = 0;

  // The process's own file operations (/proc/self/exe, getpid, POSIX calls).
  static FileOps& real();
};

// Test implementation: forwards to another FileOps but fails the operations a test names, and
// can report a different executable path or process id.
class FaultyFileOps final : public FileOps {
 public:
  enum class Operation {
    kExecutablePath,
    kPermissionBits,
    kWriteFile,
    kRemoveFile,
    kHardLink,
    kRenameReplacing,
    kSyncDirectory,
  };

  explicit FaultyFileOps(FileOps& inner) : inner_(inner) {}

  void set_executable_path(std::filesystem::path path) { executable_path_ = std::move(path); }
  void set_process_id(std::uint64_t id) { process_id_ = id; }
  // The `nth` call (1-based) of `operation` fails with `failure`; every other call is passed on.
  void fail(Operation operation, Error failure, int nth = 1);
  // How often `operation` has been called.
  int calls(Operation operation) const;

  Result<std::filesystem::path> executable_path() override;
  std::uint64_t process_id() override;
  Result<mode_t> permission_bits(const std::filesystem::path& path) override;
  Status write_file(const std::filesystem::path& path, ByteView bytes, mode_t permissions) override;
  bool exists(const std::filesystem::path& path) override;
  Status remove_file(const std::filesystem::path& path) override;
  Result<LinkOutcome> hard_link(const std::filesystem::path& existing,
                                const std::filesystem::path& link) override;
  // Every hard_link call answers kUnsupported without touching the disk.
  void refuse_hard_links() { refuse_hard_links_ = true; }
  Status rename_replacing(const std::filesystem::path& from,
                          const std::filesystem::path& to) override;
  Status sync_directory(const std::filesystem::path& directory) override;

 private:
  // Counts the call and returns the failure planned for it, if any.
  std::optional<Error> planned_failure(Operation operation);

  FileOps& inner_;
  std::optional<std::filesystem::path> executable_path_;
  std::optional<std::uint64_t> process_id_;
  bool refuse_hard_links_ = false;
  mutable std::mutex mutex_;
  std::map<Operation, int> calls_;
  std::map<std::pair<Operation, int>, Error> failures_;
};

}  // namespace velmarune
