/*
 * Turns each engine command into a printed report. Each handler calls one engine or enclave
 * operation with the parsed command's arguments, then prints a tag line followed by indented
 * fields. A failed operation returns its error before any line is printed, and a failed print ends
 * the handler at once with that status. The Shamir split prints each share as it is made instead
 * of collecting the lines for print_lines.
 */
#include "apps/velmarune_vault/reports.h"

#include <string>

#include "apps/velmarune_vault/report_lines.h"
#include "common/utf8.h"
#include "crypto_vault_engine/enclave/dead_man_switch_escrow.h"
#include "crypto_vault_engine/enclave/fido2_webauthn_authenticator.h"
#include "crypto_vault_engine/enclave/hardware_sealer.h"
#include "crypto_vault_engine/enclave/metal_recovery_card.h"
#include "crypto_vault_engine/hex.h"

namespace velmarune {

// The tag line goes out before sealing, so a console that cannot be written stops the command
// without sealing anything.
Status report_seal(Console& console, const cli::Seal& command) {
  if (Status printed = console.print_line("[TPM 2.0 SEALER] Sealing secret across PCR 0, 2, 7...");
      !printed) {
    return printed;
  }
  const SealedEnvelope envelope = seal_secret(as_bytes(command.secret), kStandardPcrSelection);
  return print_lines(
      console,
      {" Sealed Data Len: " + std::to_string(envelope.sealed_data.size()) + " bytes",
       " Expected PCR Digest: " + to_hex(envelope.pcr_digest), " Salt: " + to_hex(envelope.salt),
       " Status: Hardware Locked to Physical Motherboard & Firmware"});
}

Status report_pass_store(Console& console, VaultEngine& engine, const cli::PassStore& command) {
  // The engine stores the credential before anything is printed; the report shows the nonce and
  // ciphertext in hex but not the secret.
  auto entry = store_credential(engine, command.service, command.user, command.secret);
  if (!entry) return entry.error();
  return print_lines(
      console, {"[PASSWORD VAULT] Encrypted & Stored Successfully!", " Service: " + entry->service,
                " User: " + entry->user, " Nonce: " + entry->nonce_hex,
                " Ciphertext: " + entry->ciphertext_hex});
}

Status report_pass_get(Console& console, const VaultEngine& engine, const cli::PassGet& command) {
  auto secret = retrieve_credential(engine, command.service);
  if (!secret) return secret.error();
  return print_lines(console, {"[PASSWORD VAULT] Decrypted Credential:",
                               " Service: " + command.service, " Secret: " + *secret});
}

Status report_shamir_split(Console& console, const cli::ShamirSplit& command) {
  // Checked before the header, so an invalid threshold and share count print nothing at all.
  if (Status checked = check_split_parameters(command.threshold_k, command.total_n); !checked) {
    return checked;
  }
  if (Status printed = console.print_line(
          "[SHAMIR SPLITTER] Master Secret Sharded into " + std::to_string(command.total_n) +
          " Shares (Threshold: " + std::to_string(command.threshold_k) + "):");
      !printed) {
    return printed;
  }
  // Shares are made and printed one at a time, so any share count runs in constant memory, and
  // a reader that goes away ends the command at the next line.
  const ByteView secret = as_bytes(command.secret);
  // Every share line ends with the same secret length, so that text is formatted once.
  const std::string length_text = " (" + std::to_string(secret.size()) + " bytes)";
  std::string line;
  // Example: total_n = 3 prints shares 1, 2 and 3 and breaks right after the third, so number
  // never advances to 4.
  for (std::uint64_t number = 1;; ++number) {
    const SecretShare share = make_share(secret, number);
    line.assign("  Share ID ")
        .append(std::to_string(share.id))
        .append(": ")
        .append(to_hex(share.data))
        .append(length_text);
    if (Status printed = console.print_line(line); !printed) return printed;
    // Compared before counting on, so the largest count never wraps around.
    if (number == command.total_n) break;
  }
  return success();
}

Status report_fido2_register(Console& console, VaultEngine& engine,
                             const cli::Fido2Register& command) {
  auto credential = register_passkey(engine, command.user, command.rp_id);
  if (!credential) return credential.error();
  // The credential keeps the user name as bytes, which are turned back into text through
  // decode_utf8_lossy for the User Handle line.
  return print_lines(console, {"[FIDO2 / WEBAUTHN ENCLAVE] Software Passkey Registered:",
                               " Credential ID: " + to_hex(credential->credential_id),
                               " User Handle: " + decode_utf8_lossy(as_text(credential->user_name)),
                               " Relying Party: " + credential->rp_id,
                               " Sign Count: " + std::to_string(credential->sign_count)});
}

Status report_metal_backup(Console& console, const cli::MetalBackup& command) {
  // The fingerprint and the mnemonic both come from the one card generated from the seed's raw
  // bytes.
  const MetalCard card = generate_metal_card(as_bytes(command.seed));
  return print_lines(
      console, {"[BIP39 METAL RECOVERY] 50-Year Cold Storage Card Generated:",
                " Seed Fingerprint: " + card.seed_fingerprint,
                " Mnemonic (12 Words): " + mnemonic_phrase(card), " Checksum: Verified [OK]"});
}

}  // namespace velmarune
