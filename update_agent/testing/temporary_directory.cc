/*
 * Creates a uniquely named test directory under the system temporary directory and deletes it with
 * its contents on destruction, plus whole-file read and write helpers.
 */
#include "update_agent/testing/temporary_directory.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace velmarune::testing {

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmarune-XXXXXX").string();
  // mkdtemp rewrites the six X letters in place and creates the directory; on failure the
  // constructor throws, so no object ever holds a path that was not made.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  // Tests make directories read-only; give the permissions back so everything can go.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  // Each subdirectory gets write and search permission back, because remove_all needs them to
  // delete the entries inside; errors are ignored so the destructor never throws.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    if (entry.is_directory(ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  // The stream was opened at the end, so tellg gives the file size used to size the buffer before
  // seeking back and reading it in one call.
  std::string content(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(content.data(), static_cast<std::streamsize>(content.size()));
  return content;
}

void write_file(const std::filesystem::path& path, std::string_view content,
                std::filesystem::perms permissions) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
  std::filesystem::permissions(path, permissions);
}

}  // namespace velmarune::testing
