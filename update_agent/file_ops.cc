/*
 * Gives the update agent's file and process operations on Linux through POSIX calls, turning each
 * failed call into an Error that carries the system's text for errno. Descriptors are owned by
 * FileDescriptor, so every return path closes them. The paths that write and flush (write_file,
 * sync_directory) close explicitly, so a failing close is reported. FaultyFileOps sits in front of
 * any FileOps. Each of its counted calls takes the shared mutex, bumps a per-operation counter and
 * looks up a failure planned for that (operation, call number) pair before forwarding to the
 * wrapped object. real() hands out one object that lives as long as the process.
 */
#include "update_agent/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace velmarune {
namespace {

// Callers build this in their return statement, before any FileDescriptor destructor runs close,
// so errno still belongs to the call that failed.
Error system_error() { return Error(std::strerror(errno)); }

// Owns one descriptor number; a negative number means there is nothing to close.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  // Closes now, so that a failing close (a late write error) is seen.
  Status close() {
    const int fd = fd_;
    // Cleared before closing, so the destructor never closes the same number a second time, even
    // when close fails.
    fd_ = -1;
    if (::close(fd) != 0) return system_error();
    return success();
  }

 private:
  int fd_;
};

class LinuxFileOps final : public FileOps {
 public:
  Result<std::filesystem::path> executable_path() override {
    // The first answer is kept: once a swap has renamed the file over our path, the kernel shows
    // the running image as "... (deleted)", while the program's path is still the one to update.
    std::lock_guard lock(mutex_);
    if (executable_path_) return *executable_path_;
    // readlink neither terminates the text nor reports truncation; a result that fills the whole
    // buffer may be cut short. For example, a 300-character path returns 256 here, the buffer
    // grows to 512, and the second pass returns 300.
    std::vector<char> buffer(256);
    while (true) {
      const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
      if (length < 0) return system_error();
      if (static_cast<std::size_t>(length) < buffer.size()) {
        executable_path_ =
            std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(length)));
        return *executable_path_;
      }
      buffer.resize(buffer.size() * 2);
    }
  }

  std::uint64_t process_id() override { return static_cast<std::uint64_t>(::getpid()); }

  Result<mode_t> permission_bits(const std::filesystem::path& path) override {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return system_error();
    // The mask keeps only the rwx bits and drops the file type and the setuid, setgid and sticky
    // bits.
    return static_cast<mode_t>(status.st_mode & 0777);
  }

  Status write_file(const std::filesystem::path& path, ByteView bytes,
                    mode_t permissions) override {
    // A newly created file starts with at most 0600 (the umask can only remove bits), and the
    // requested bits are applied only after all bytes are written.
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (file.get() < 0) return system_error();
    while (!bytes.empty()) {
      // write may take fewer bytes than offered; the loop moves the view forward by what was taken
      // and retries after a signal interruption.
      const ssize_t written = ::write(file.get(), bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return system_error();
      }
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    // fchmod is not subject to the umask, so the new program gets exactly the old one's bits.
    if (::fchmod(file.get(), permissions) != 0) return system_error();
    // The data must be on disk before a later rename can make this file visible under the
    // program's name.
    if (::fsync(file.get()) != 0) return system_error();
    return file.close();
  }

  bool exists(const std::filesystem::path& path) override {
    struct stat status {};
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    return ::lstat(path.c_str(), &status) == 0;
  }

  Status remove_file(const std::filesystem::path& path) override {
    if (::unlink(path.c_str()) != 0) return system_error();
    return success();
  }

  Result<LinkOutcome> hard_link(const std::filesystem::path& existing,
                                const std::filesystem::path& link) override {
    if (::link(existing.c_str(), link.c_str()) == 0) return LinkOutcome::kLinked;
    switch (errno) {
      case EPERM:       // the file system has no hard links, or protected_hardlinks refuses
      case EOPNOTSUPP:  // some FUSE and network file systems
      case EMLINK:      // the file has as many names as it may have
      // Source and link are on different file systems.
      case EXDEV:
      case EEXIST:  // an old backup that could not be deleted is in the way
        return LinkOutcome::kUnsupported;
      default:
        // Any other errno, such as a missing source or a refused directory, is a real failure of
        // the swap's directory.
        return system_error();
    }
  }

  Status rename_replacing(const std::filesystem::path& from,
                          const std::filesystem::path& to) override {
    // Within one file system, rename replaces the target atomically: readers see either the old
    // file or the new one.
    if (::rename(from.c_str(), to.c_str()) != 0) return system_error();
    return success();
  }

  Status sync_directory(const std::filesystem::path& directory) override {
    // A directory can only be flushed through a descriptor opened on it; read-only is enough for
    // fsync.
    FileDescriptor handle(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.get() < 0) return system_error();
    if (::fsync(handle.get()) != 0) return system_error();
    return handle.close();
  }

 private:
  std::mutex mutex_;
  std::optional<std::filesystem::path> executable_path_;
};

}  // namespace

FileOps& FileOps::real() {
  // Never destroyed: an update task may still be using it while the process exits.
  static auto* file_ops = new LinuxFileOps();
  return *file_ops;
}

void FaultyFileOps::fail(Operation operation, Error failure, int nth) {
  std::lock_guard lock(mutex_);
  // A second plan for the same operation and call number replaces the first.
  failures_.insert_or_assign({operation, nth}, std::move(failure));
}

int FaultyFileOps::calls(Operation operation) const {
  std::lock_guard lock(mutex_);
  const auto found = calls_.find(operation);
  return found == calls_.end() ? 0 : found->second;
}

std::optional<Error> FaultyFileOps::planned_failure(Operation operation) {
  std::lock_guard lock(mutex_);
  // The counter is raised before the lookup, so the first call is number 1, matching the 1-based
  // nth. With fail(kWriteFile, e, 2), the first write is forwarded, the second returns e and the
  // third is forwarded again.
  const int call = ++calls_[operation];
  const auto found = failures_.find({operation, call});
  if (found == failures_.end()) return std::nullopt;
  return found->second;
}

Result<std::filesystem::path> FaultyFileOps::executable_path() {
  // The call is counted and may fail even when a test path has been set.
  if (auto failure = planned_failure(Operation::kExecutablePath)) return *failure;
  if (executable_path_) return *executable_path_;
  return inner_.executable_path();
}

std::uint64_t FaultyFileOps::process_id() {
  // Not counted and cannot be made to fail.
  return process_id_ ? *process_id_ : inner_.process_id();
}

Result<mode_t> FaultyFileOps::permission_bits(const std::filesystem::path& path) {
  if (auto failure = planned_failure(Operation::kPermissionBits)) return *failure;
  return inner_.permission_bits(path);
}

Status FaultyFileOps::write_file(const std::filesystem::path& path, ByteView bytes,
                                 mode_t permissions) {
  if (auto failure = planned_failure(Operation::kWriteFile)) return *failure;
  return inner_.write_file(path, bytes, permissions);
}

// Not counted and cannot be made to fail.
bool FaultyFileOps::exists(const std::filesystem::path& path) { return inner_.exists(path); }

Status FaultyFileOps::remove_file(const std::filesystem::path& path) {
  if (auto failure = planned_failure(Operation::kRemoveFile)) return *failure;
  return inner_.remove_file(path);
}

Result<FileOps::LinkOutcome> FaultyFileOps::hard_link(const std::filesystem::path& existing,
                                                      const std::filesystem::path& link) {
  if (auto failure = planned_failure(Operation::kHardLink)) return *failure;
  // A planned failure takes precedence over the refusal, and both count as a call.
  if (refuse_hard_links_) return LinkOutcome::kUnsupported;
  return inner_.hard_link(existing, link);
}

Status FaultyFileOps::rename_replacing(const std::filesystem::path& from,
                                       const std::filesystem::path& to) {
  if (auto failure = planned_failure(Operation::kRenameReplacing)) return *failure;
  return inner_.rename_replacing(from, to);
}

Status FaultyFileOps::sync_directory(const std::filesystem::path& directory) {
  if (auto failure = planned_failure(Operation::kSyncDirectory)) return *failure;
  return inner_.sync_directory(directory);
}

}  // namespace velmarune
