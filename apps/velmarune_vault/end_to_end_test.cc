// Runs the built executable and checks its standard output, standard error and exit status
// byte for byte.
#include <gtest/gtest.h>

#include "common/testing/process_runner.h"

namespace velmarune {
namespace {

using testing::ProcessOptions;
using testing::ProcessResult;

// Runs the executable that the build names through VELMARUNE_EXECUTABLE, with these arguments and
// environment entries. Most tests pass no extra environment.
ProcessResult run(std::vector<std::string> arguments,
                  std::map<std::string, std::string> environment = {}) {
  ProcessOptions options;
  options.arguments = std::move(arguments);
  options.environment = std::move(environment);
  return testing::run_process(VELMARUNE_EXECUTABLE, options);
}

// All three streams are compared in full, so any stray character or a missing final newline fails
// the test.
void expect_output(const ProcessResult& result, int status, const std::string& out,
                   const std::string& err) {
  EXPECT_EQ(result.exit_status, status);
  EXPECT_EQ(result.standard_output, out);
  EXPECT_EQ(result.standard_error, err);
}

// The help text is spelled out in full, including the column alignment of the command
// descriptions. Both "--help" and "help" must print it to standard output with status 0 and
// nothing on standard error.
TEST(EndToEndTest, TopLevelHelp) {
  const std::string help =
      "Velmarune Hardware Cryptographic Vault & Password Fortress (14-in-1, 1Password & "
      "HashiCorp Killer)\n"
      "\n"
      "Usage: velmarune-vault [COMMAND]\n"
      "\n"
      "Commands:\n"
      "  status          Display hardware UUID, TPM 2.0 state, and vault encryption parameters\n"
      "  seal            Seal sensitive secret to Windows TPM 2.0 PCR registers\n"
      "  pass-store      Store credential in Zero-Cloud Password Vault (AES-256-GCM hardware "
      "session)\n"
      "  pass-get        Retrieve and decrypt credential from Zero-Cloud Password Vault\n"
      "  shamir-split    Split master secret into K-of-N Shamir shares (Corporate Board "
      "Escrow)\n"
      "  fido2-register  Register hardware-bound FIDO2 / WebAuthn passkey (YubiKey Killer)\n"
      "  metal-backup    Generate 12-word BIP39 metal recovery card for 50-year cold storage\n"
      "  demo            Run comprehensive human-verifiable demonstration across all 14 vault "
      "sub-engines\n"
      "  mcp             Launch Stdio JSON-RPC 2.0 AI MCP Bridge\n"
      "  help            Print this message or the help of the given subcommand(s)\n"
      "\n"
      "Options:\n"
      "  -h, --help  Print help\n";
  expect_output(run({"--help"}), 0, help, "");
  expect_output(run({"help"}), 0, help, "");
}

// Optional options show their defaults in brackets. Required ones show none and appear in the
// usage line instead. A subcommand with no options has only -h in its list and no [OPTIONS] in its
// usage line.
TEST(EndToEndTest, SubcommandHelpShowsDefaultsOrRequiredOptions) {
  expect_output(run({"help", "fido2-register"}), 0,
                "Register hardware-bound FIDO2 / WebAuthn passkey (YubiKey Killer)\n"
                "\n"
                "Usage: velmarune-vault fido2-register [OPTIONS]\n"
                "\n"
                "Options:\n"
                "  -u, --user <USER>    [default: vault.owner@velmarune.local]\n"
                "  -r, --rp-id <RP_ID>  [default: login.velmarune.dev]\n"
                "  -h, --help           Print help\n",
                "");
  expect_output(run({"pass-store", "--help"}), 0,
                "Store credential in Zero-Cloud Password Vault (AES-256-GCM hardware session)\n"
                "\n"
                "Usage: velmarune-vault pass-store --service <SERVICE> --user <USER> --secret "
                "<SECRET>\n"
                "\n"
                "Options:\n"
                "  -s, --service <SERVICE>\n"
                "  -u, --user <USER>\n"
                "  -p, --secret <SECRET>\n"
                "  -h, --help               Print help\n",
                "");
  expect_output(run({"status", "-h"}), 0,
                "Display hardware UUID, TPM 2.0 state, and vault encryption parameters\n"
                "\n"
                "Usage: velmarune-vault status\n"
                "\n"
                "Options:\n"
                "  -h, --help  Print help\n",
                "");
}

// A usage error prints nothing to standard output and exits with 2. Standard error holds the
// message, a blank line, the usage line, another blank line and the help hint.
TEST(EndToEndTest, UsageErrorsEndWithStatusTwo) {
  expect_output(run({"pass-store", "-s", "a", "-u", "b"}), 2, "",
                "error: the following required arguments were not provided:\n"
                "  --secret <SECRET>\n"
                "\n"
                "Usage: velmarune-vault pass-store --service <SERVICE> --user <USER> --secret "
                "<SECRET>\n"
                "\n"
                "For more information, try '--help'.\n");
  expect_output(run({"vault"}), 2, "",
                "error: unrecognized subcommand 'vault'\n"
                "\n"
                "Usage: velmarune-vault [COMMAND]\n"
                "\n"
                "For more information, try '--help'.\n");
  expect_output(run({"shamir-split", "-t", "x"}), 2, "",
                "error: invalid value 'x' for '--threshold-k <THRESHOLD_K>': invalid digit found "
                "in string\n"
                "\n"
                "Usage: velmarune-vault shamir-split [OPTIONS]\n"
                "\n"
                "For more information, try '--help'.\n");
}

// Exit status 1 with an "Error: " prefix separates a failed command from a usage error (status 2).
// Other tests store the service "mail", so this one relies on each process starting with an empty
// vault.
TEST(EndToEndTest, PassGetInAFreshRunFindsNothing) {
  expect_output(run({"pass-get", "-s", "mail"}), 1, "",
                "Error: Service not found in vault: mail\n");
}

TEST(EndToEndTest, PassStoreDependsOnTheHostFacts) {
  // Returns the line that begins at the prefix, up to but not including its newline.
  const auto line = [](const std::string& out, const std::string& prefix) {
    const auto start = out.find(prefix);
    return out.substr(start, out.find('\n', start) - start);
  };
  const auto first = run({"pass-store", "-s", "mail", "-u", "ann", "--secret", "hi"},
                         {{"HOSTNAME", "alpha"}});
  const auto second = run({"pass-store", "-s", "mail", "-u", "ann", "--secret", "hi"},
                          {{"HOSTNAME", "beta"}});
  ASSERT_EQ(first.exit_status, 0);
  EXPECT_TRUE(first.standard_output.starts_with(
      "[PASSWORD VAULT] Encrypted & Stored Successfully!\n Service: mail\n User: ann\n Nonce: "));
  // Changing only HOSTNAME leaves the nonce line equal but must change the ciphertext line, so the
  // ciphertext depends on the host facts and the nonce does not.
  EXPECT_EQ(line(first.standard_output, " Nonce: "), line(second.standard_output, " Nonce: "));
  // Each line is the prefix length (8 for " Nonce: ", 13 for " Ciphertext: ") plus the characters
  // that follow it (24 and 36).
  EXPECT_EQ(line(first.standard_output, " Nonce: ").size(), 8u + 24u);
  EXPECT_EQ(line(first.standard_output, " Ciphertext: ").size(), 13u + 36u);
  EXPECT_NE(line(first.standard_output, " Ciphertext: "),
            line(second.standard_output, " Ciphertext: "));
}

// With standard output closed, the process must not die from a signal. It has to notice the failed
// write, report it on standard error and exit with 1.
TEST(EndToEndTest, ClosedStandardOutputIsAReportedError) {
  ProcessOptions options;
  options.arguments = {"pass-store", "-s", "a", "-u", "b", "--secret", "c"};
  options.close_standard_output = true;
  const auto result = testing::run_process(VELMARUNE_EXECUTABLE, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "Error: Broken pipe\n");
}

}  // namespace
}  // namespace velmarune
