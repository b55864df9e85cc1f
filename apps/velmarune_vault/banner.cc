#include "apps/velmarune_vault/banner.h"

#include "apps/velmarune_vault/report_lines.h"

namespace velmarune {

Status print_banner(Console& console) {
  // Trailing spaces are part of the lines; the hardware and storage lines are one wider.
  return print_lines(
      console, {kEqualsRule, "   KESTRIVAN VELMARUNE HARDWARE CRYPTOGRAPHIC VAULT (FAMILY R)    ",
                kEqualsRule, " Architecture: 100% On-Device Pure Native Core (Zero Cloud Bills) ",
                " Hardware Root: Motherboard UUID + Windows TPM 2.0 PCR Sealer      ",
                " Storage: Encrypted ACID B-Tree Vault + Zero-Copy Memory Map       ",
                " Monopolies Slain: 1Password, Bitwarden, HashiCorp Vault, YubiKey ",
                " Active Sub-Engines: 14 Operational Engines                       ", kHyphenRule});
}

}  // namespace velmarune
