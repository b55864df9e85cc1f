/*
 * Verifies a new program against its SHA-256 digest and swaps it into the running executable's
 * path through a staging file, keeping the previous program under a backup name, and formats paths
 * for the success line. swap_in_executable does every file step through FileOps in a fixed order:
 * digest check, path lookup, staging write, backup, final rename, directory flush. A failed final
 * rename undoes the backup step and removes the staging file. quoted_path and backup_file_name are
 * string helpers it uses and also exposes.
 */
#include "update_agent/binary_swap.h"

#include <cstdio>

#include "common/utf8.h"
#include "update_agent/digest_text.h"
#include "update_agent/unicode_text.h"

namespace velmarune {
namespace {

// Characters shown as \u{..}: controls, format characters and line/paragraph separators.
bool is_printable(char32_t code_point) {
  // C0 controls, DEL and the C1 controls 0x80 to 0x9F.
  if (code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F)) return false;
  if (code_point == 0xAD || code_point == 0x061C || code_point == 0x180E || code_point == 0xFEFF) {
    return false;
  }
  if ((code_point >= 0x0600 && code_point <= 0x0605) || code_point == 0x06DD ||
      code_point == 0x070F) {
    return false;
  }
  if ((code_point >= 0x200B && code_point <= 0x200F) ||
      (code_point >= 0x2028 && code_point <= 0x202E) ||
      (code_point >= 0x2060 && code_point <= 0x206F)) {
    return false;
  }
  // The mask catches the last two code points of every plane, for example 0xFFFE, 0xFFFF and
  // 0x1FFFF.
  if ((code_point >= 0xFFF9 && code_point <= 0xFFFB) || (code_point & 0xFFFE) == 0xFFFE) {
    return false;
  }
  // Language tag characters.
  return !(code_point == 0xE0001 || (code_point >= 0xE0020 && code_point <= 0xE007F));
}

}  // namespace

std::string backup_file_name(const std::filesystem::path& executable) {
  const std::string name = executable.filename().native();
  // A trailing slash gives an empty file name, and a name with bytes that are not UTF-8 is not
  // reused; both fall back.
  if (name.empty() || !is_valid_utf8(name)) return "app.old";
  return name + ".old";
}

std::string quoted_path(std::string_view path) {
  std::string quoted = "\"";
  char escape[16];
  for_each_code_point(
      path,
      [&](char32_t code_point, std::string_view bytes) {
        switch (code_point) {
          case '\t':
            quoted += "\\t";
            return;
          case '\r':
            quoted += "\\r";
            return;
          case '\n':
            quoted += "\\n";
            return;
          case '\0':
            quoted += "\\0";
            return;
          case '"':
            quoted += "\\\"";
            return;
          case '\\':
            quoted += "\\\\";
            return;
          default:
            break;
        }
        if (is_printable(code_point)) {
          quoted += bytes;
        } else {
          std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(code_point));
          quoted += escape;
        }
      },
      [&](std::uint8_t byte) {
        // Bytes that do not form UTF-8 are shown one by one in upper-case hex, 0xFF as \xFF.
        std::snprintf(escape, sizeof escape, "\\x%02X", byte);
        quoted += escape;
      });
  return quoted + "\"";
}

Status swap_in_executable(FileOps& files, Console& console, ByteView buffer,
                          std::string_view sha256_text) {
  // The digest is checked before any file operation, so a mismatch leaves the directory untouched;
  // upper-case digits match, a digest with a leading space does not.
  const std::string computed = sha256_hex(buffer);
  if (!same_digest_text(sha256_text, computed)) {
    return Error("Binary swap aborted: SHA-256 digest mismatch. Expected: " +
                 std::string(sha256_text) + ", Got: " + computed);
  }

  Result<std::filesystem::path> resolved = files.executable_path();
  if (!resolved) {
    return resolved.error().wrapped_in("Failed to resolve current running executable path");
  }
  const std::filesystem::path executable = *resolved;
  const std::filesystem::path directory = executable.parent_path();
  // A bare file name such as "velmarune-vault" has no parent path.
  if (directory.empty()) return Error("Cannot determine parent directory of current executable");

  // The new program must be startable, so it gets the running one's permission bits, and it is
  // on disk before any rename makes it the program.
  const std::filesystem::path staging =
      directory / (".update_new_" + std::to_string(files.process_id()) + ".tmp");
  Result<mode_t> permissions = files.permission_bits(executable);
  Status staged =
      permissions ? files.write_file(staging, buffer, *permissions) : Status(permissions.error());
  if (!staged) return staged.error().wrapped_in("Failed to write new binary to staging path");

  const std::filesystem::path backup = directory / backup_file_name(executable);
  // A backup that cannot be deleted is left where it is; the swap still goes on.
  if (files.exists(backup)) (void)files.remove_file(backup);

  // A second name for the running executable keeps the program's path occupied throughout;
  // where the file system has no hard links the executable itself is renamed aside.
  Result<FileOps::LinkOutcome> linked = files.hard_link(executable, backup);
  // Only a link the file system reports as unsupported moves the executable itself to the backup
  // name; a link error stops the swap with the staging file left in place.
  const bool moved_aside = linked && *linked == FileOps::LinkOutcome::kUnsupported;
  Status backed_up = !linked       ? Status(linked.error())
                     : moved_aside ? files.rename_replacing(executable, backup)
                                   : success();
  if (!backed_up) {
    return backed_up.error().wrapped_in("Failed to rename currently running executable to .old");
  }

  if (Status replaced = files.rename_replacing(staging, executable); !replaced) {
    // Rolls back by the way the backup was made: renaming the old program back, or dropping the
    // extra link when the executable was never moved.
    if (moved_aside) {
      (void)files.rename_replacing(backup, executable);
    } else {
      (void)files.remove_file(backup);
    }
    (void)files.remove_file(staging);
    return Error("Failed to swap new binary into place, rolled back: " + replaced.error().message);
  }
  // The swap has happened; a directory that cannot be flushed changes nothing about that.
  (void)files.sync_directory(directory);

  (void)console.print_line(
      "[OTA UPDATER] Atomic binary swap successful. Updated binary in place: " +
      quoted_path(executable.native()));
  return success();
}

}  // namespace velmarune
