// Puts a verified new executable in place of the running program's file, keeping the previous one
// as "<name>.old" and rolling back when the final rename fails. Blocking; the caller must keep two
// swaps from overlapping (the update agent holds one lock across each swap).
#pragma once

#include <string>
#include <string_view>

#include "common/console.h"
#include "common/result.h"
#include "crypto_vault_engine/bytes.h"
#include "update_agent/file_ops.h"

namespace velmarune {

// Checks `buffer` against `sha256_text` (as received, untrimmed), writes it to the staging file
// ".update_new_<pid>.tmp" next to the executable with the executable's permission bits, links
// the executable to its backup name, renames the staging file over the executable path and prints
// the success line. The executable path holds a complete program at every moment.
Status swap_in_executable(FileOps& files, Console& console, ByteView buffer,
                          std::string_view sha256_text);

// The name the previous executable is kept under: "<file name>.old", or "app.old" when the file
// name is missing or not valid UTF-8.
std::string backup_file_name(const std::filesystem::path& executable);

// A path in double quotes with backslash escapes for quotes, backslashes, control and other
// non-printable characters (\t \r \n \0, \u{..}) and for bytes that are not UTF-8 (\x..).
std::string quoted_path(std::string_view path);

}  // namespace velmarune
