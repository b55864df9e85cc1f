// Test support: a fresh directory under the system's temporary directory, removed with
// everything in it when the object goes. One thread.
#pragma once

#include <filesystem>
#include <string>

#include "crypto_vault_engine/bytes.h"

namespace velmarune::testing {

class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The whole content of a file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Writes `content` to `path` (created or truncated) with the given permission bits.
void write_file(const std::filesystem::path& path, std::string_view content,
                std::filesystem::perms permissions = std::filesystem::perms::owner_all);

}  // namespace velmarune::testing
