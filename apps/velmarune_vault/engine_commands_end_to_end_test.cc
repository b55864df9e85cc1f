// Runs the built executable for the banner, the engine command reports and the demonstration,
// and checks what it prints byte for byte.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "common/testing/process_runner.h"

namespace velmarune {
namespace {

using testing::ProcessOptions;
using testing::ProcessResult;

// An empty environment: the master key falls back to the built-in host facts, so the
// demonstration's ciphertext prefix is fixed too.
const std::map<std::string, std::string> kNoHostFacts;

// Runs the built executable with the given arguments. Unless a caller passes its own environment,
// it uses the empty kNoHostFacts map, so any output that depends on host facts comes out the same
// on every machine.
ProcessResult run(std::vector<std::string> arguments,
                  std::optional<std::map<std::string, std::string>> environment = kNoHostFacts) {
  ProcessOptions options;
  options.arguments = std::move(arguments);
  options.environment = std::move(environment);
  return testing::run_process(VELMARUNE_EXECUTABLE, options);
}

// Splits the output at line feeds. std::getline yields no empty entry after a final line feed, so
// 300 shares plus their heading give 301 lines, not 302.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST(EngineCommandsTest, StatusPrintsTheBannerOnEveryMachine) {
  const std::string banner =
      "==================================================================\n"
      "   KESTRIVAN VELMARUNE HARDWARE CRYPTOGRAPHIC VAULT (FAMILY R)    \n"
      "==================================================================\n"
      " Architecture: 100% On-Device Pure Native Core (Zero Cloud Bills) \n"
      " Hardware Root: Motherboard UUID + Windows TPM 2.0 PCR Sealer      \n"
      " Storage: Encrypted ACID B-Tree Vault + Zero-Copy Memory Map       \n"
      " Monopolies Slain: 1Password, Bitwarden, HashiCorp Vault, YubiKey \n"
      " Active Sub-Engines: 14 Operational Engines                       \n"
      "------------------------------------------------------------------\n";
  // Pins the literal's length, so an accidental edit to its padding fails here, before the byte
  // comparison below.
  ASSERT_EQ(banner.size(), 605u);
  // Runs once with no host facts and once with both host name variables set. The banner must be
  // identical in both runs.
  for (const auto& environment :
       {std::map<std::string, std::string>{}, {{"HOSTNAME", "box"}, {"COMPUTERNAME", "PC"}}}) {
    const ProcessResult result = run({"status"}, environment);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_output, banner);
    EXPECT_EQ(result.standard_error, "");
  }
}

TEST(EngineCommandsTest, SealPrintsTheSameEnvelopeEverywhere) {
  // Builds the expected seal report for a secret of `length` bytes. Only the length line varies:
  // the digest and salt lines are the same for every secret and host.
  const auto report = [](int length) {
    return "[TPM 2.0 SEALER] Sealing secret across PCR 0, 2, 7...\n"
           " Sealed Data Len: " +
           std::to_string(length) +
           " bytes\n"
           " Expected PCR Digest: "
           "3455eae660bfcb1464b5f6b2b5629ccff85252624428762251407e4f5c54e998\n"
           " Salt: 5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a\n"
           " Status: Hardware Locked to Physical Motherboard & Firmware\n";
  };
  struct Case {
    std::vector<std::string> arguments;
    int length;
  };
  // The length counts bytes, not characters. The third secret is three escaped bytes, a space and
  // two escaped bytes, so 3 + 1 + 2 = 6. An empty secret seals to 0 bytes, and with no --secret
  // the default secret gives 27.
  const Case cases[] = {{{"seal"}, 27},
                        {{"seal", "--secret", ""}, 0},
                        {{"seal", "--secret", "\xE2\x9C\x85 \xC3\xA9"}, 6}};
  for (const auto& c : cases) {
    // A host name is set here, and the report must still match the one built above.
    const ProcessResult result = run(c.arguments, {{{"HOSTNAME", "anywhere"}}});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_output, report(c.length));
    EXPECT_EQ(result.standard_error, "");
  }
}

TEST(EngineCommandsTest, ShamirSplitDefaultsAndFiveOfFive) {
  // Each share is 26 bytes, 52 hex digits, the length of the secret. The default threshold of 2
  // and a threshold of 5 must print these same five lines; only the heading shows the threshold.
  const std::string shares =
      "  Share ID 1: 1b4a5889a8d3dff31f4454809bbfeaf20a3a49759ab6e2f1182c (26 bytes)\n"
      "  Share ID 2: f4426fbffd4772a5f03463aee82b759cd322509bdf1a6593d90c (26 bytes)\n"
      "  Share ID 3: cd3a86f552bb0557c12472dc359700469c0a57c1247ee8359aec (26 bytes)\n"
      "  Share ID 4: a6329d2ba72f98099214810a82038bf065f25ee769e26bd75bcc (26 bytes)\n"
      "  Share ID 5: 7f2ab461fca32bbb63049038cf6f169a2eda650dae46ee791cac (26 bytes)\n";
  const ProcessResult defaults = run({"shamir-split"});
  EXPECT_EQ(defaults.exit_status, 0);
  EXPECT_EQ(defaults.standard_output,
            "[SHAMIR SPLITTER] Master Secret Sharded into 5 Shares (Threshold: 2):\n" + shares);
  // Long and short option forms can be mixed in one call.
  const ProcessResult five_of_five = run({"shamir-split", "--threshold-k", "5", "-n", "5"});
  EXPECT_EQ(five_of_five.exit_status, 0);
  EXPECT_EQ(five_of_five.standard_output,
            "[SHAMIR SPLITTER] Master Secret Sharded into 5 Shares (Threshold: 5):\n" + shares);
  // An empty secret gives empty shares, so nothing appears between the id and the byte count. A
  // threshold of 1 out of 2 shares is accepted.
  const ProcessResult empty = run({"shamir-split", "--secret", "", "-n", "2", "-t", "1"});
  EXPECT_EQ(empty.standard_output,
            "[SHAMIR SPLITTER] Master Secret Sharded into 2 Shares (Threshold: 1):\n"
            "  Share ID 1:  (0 bytes)\n"
            "  Share ID 2:  (0 bytes)\n");
}

// Share ids are single bytes: share i gets id i mod 256. In this 300-share run, share 256 gets id
// 0, share 257 gets id 1 and share 300 gets id 44.
TEST(EngineCommandsTest, ShamirSplitIdsWrapAfter255) {
  const ProcessResult result = run({"shamir-split", "--total-n", "300"});
  ASSERT_EQ(result.exit_status, 0);
  const auto lines = lines_of(result.standard_output);
  // One heading line plus one line per share, so lines[i] is share i.
  ASSERT_EQ(lines.size(), 301u);
  EXPECT_EQ(lines[0], "[SHAMIR SPLITTER] Master Secret Sharded into 300 Shares (Threshold: 2):");
  EXPECT_EQ(lines[255],
            "  Share ID 255: 695a2a1dfeebb98f7d64362401e7d49e786a3b2910eedcad966c "
            "(26 bytes)");
  // Share 256 has id 0, and its data is the secret BRASS_LANTERNS_HARBOUR_OWL itself.
  EXPECT_EQ(lines[256],
            "  Share ID 0: 42524153535f4c414e5445524e535f484152424f55525f4f574c "
            "(26 bytes)");
  // Share 257 wraps to id 1 and must repeat share 1's line byte for byte, data included.
  EXPECT_EQ(lines[257], lines[1]);
  // 300 - 256 = 44, so the last share carries id 44.
  EXPECT_EQ(lines[300].substr(0, 14), "  Share ID 44:");
}

TEST(EngineCommandsTest, ShamirSplitThresholdOutOfRange) {
  // All three are refused the same way: a threshold of 0, a threshold above the share count (6 of
  // 5), and a share count of 0, which is below the default threshold of 2. Each gives exit status
  // 1 and nothing on standard output.
  const std::vector<std::string> cases[] = {{"shamir-split", "-t", "0"},
                                            {"shamir-split", "-t", "6", "-n", "5"},
                                            {"shamir-split", "-n", "0"}};
  for (const auto& arguments : cases) {
    const ProcessResult result = run(arguments);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(result.standard_error, "Error: Invalid threshold parameters\n");
  }
}

TEST(EngineCommandsTest, ShamirSplitStopsWhenTheReaderGoesAway) {
  ProcessOptions options;
  // The largest 64-bit unsigned count is far more shares than could be printed within the
  // 20-second timeout. The output limit makes the reading side go away early, so the run can only
  // end because writing fails.
  options.arguments = {"shamir-split", "--total-n", "18446744073709551615"};
  options.read_output_limit = 200;
  options.timeout = std::chrono::seconds(20);
  const ProcessResult result = testing::run_process(VELMARUNE_EXECUTABLE, options);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.signal, 0);
  // main ignores SIGPIPE, so the closed pipe shows up as a failed write. The expected result is no
  // signal, exit status 1 and the single error line below.
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_TRUE(result.standard_output.starts_with(
      "[SHAMIR SPLITTER] Master Secret Sharded into 18446744073709551615 Shares (Threshold: 2):\n"
      "  Share ID 1: "));
  EXPECT_EQ(result.standard_error, "Error: Broken pipe\n");
}

TEST(EngineCommandsTest, MetalBackupCards) {
  struct Case {
    std::string seed;
    std::string fingerprint;
    std::string words;
  };
  // The fingerprint is 16 hex digits and the mnemonic is always 12 words. A word may repeat, as
  // 'also also' does for the seed 'abc'. An empty seed is valid input.
  const Case cases[] = {
      {"", "e3b0c44298fc1c14",
       "always advance amateur age among aim admit alpha amazing actress abstract action"},
      {"abc", "ba7816bf8f01cfea",
       "actual age alpha affair among above alcohol accuse actual adapt also also"},
  };
  for (const auto& c : cases) {
    const ProcessResult result = run({"metal-backup", "--seed", c.seed});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_output,
              "[BIP39 METAL RECOVERY] 50-Year Cold Storage Card Generated:\n"
              " Seed Fingerprint: " +
                  c.fingerprint + "\n Mnemonic (12 Words): " + c.words +
                  "\n Checksum: Verified [OK]\n");
    EXPECT_EQ(result.standard_error, "");
  }
}

TEST(EngineCommandsTest, Fido2RegisterPrintsANewIdEachRun) {
  // Group 1 captures the 32 lower-case hex digits of the credential id. The user handle and
  // relying party shown are what is printed when no -u or --rp-id is given.
  const std::regex shape(
      "\\[FIDO2 / WEBAUTHN ENCLAVE\\] Software Passkey Registered:\n"
      " Credential ID: ([0-9a-f]{32})\n"
      " User Handle: vault\\.owner@velmarune\\.local\n"
      " Relying Party: login\\.velmarune\\.dev\n"
      " Sign Count: 0\n");
  std::smatch first;
  std::smatch second;
  const ProcessResult first_run = run({"fido2-register"});
  const ProcessResult second_run = run({"fido2-register"});
  ASSERT_TRUE(std::regex_match(first_run.standard_output, first, shape))
      << first_run.standard_output;
  ASSERT_TRUE(std::regex_match(second_run.standard_output, second, shape))
      << second_run.standard_output;
  // Two separate runs must print different ids, so the id does not come from fixed inputs alone.
  EXPECT_NE(first[1].str(), second[1].str());
  EXPECT_EQ(first_run.exit_status, 0);
  EXPECT_EQ(first_run.standard_error, "");

  // A user name with multi-byte UTF-8 characters. The literal is split in two so that the hex
  // escape before 'ber' does not swallow the 'b' and 'e', which are hex digits.
  const std::string user =
      "\xC3\xBC"
      "ber \xF0\x9F\x94\x91";
  // Both options are echoed unchanged: the user name byte for byte, and the empty relying party as
  // nothing after its label.
  const ProcessResult chosen = run({"fido2-register", "-u", user, "--rp-id", ""});
  const auto lines = lines_of(chosen.standard_output);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], " User Handle: " + user);
  EXPECT_EQ(lines[3], " Relying Party: ");
}

// The report with the built-in host facts, apart from the passkey line.
const std::string kDemonstration =
    "==================================================================\n"
    "   VELMARUNE HARDWARE VAULT & PASSWORD FORTRESS \xE2\x80\x94 LIVE DEMO      \n"
    "==================================================================\n"
    "\n"
    "[1/7] Testing TPM 2.0 PCR Hardware Sealer (AWS CloudHSM Slayer)...\n"
    "  Sealed envelope bytes: 40 bytes\n"
    "  Hardware PCR Root: 3455eae660bfcb1464b5f6b2b5629ccff85252624428762251407e4f5c54e998\n"
    "  Hardware Unseal: 100% Bit-Exact Match Verified! [PASS]\n"
    "\n"
    "[2/7] Testing Zero-Cloud Offline Password Vault (1Password Slayer)...\n"
    "  Stored credential for 'github_enterprise' (Ciphertext: 4b7bcb14bf43fdc6...)\n"
    "  Decrypted password: 'QmPassX_w47bK613?Demo' [PASS]\n"
    "\n"
    "[3/7] Testing Shamir's K-of-N Secret Sharing (SafeHaven Slayer)...\n"
    "  Generated 5 key shares. Selected shares #1 and #2 for reconstruction...\n"
    "  Quorum recovered secret: 'COPPER_WINDMILL_FERN_PARCEL_GRID_7K' [PASS]\n"
    "\n"
    "[4/7] Testing Hardware-Bound FIDO2 Passkey Enclave (YubiKey Slayer)...\n"
    "  Passkey registered: ID <credential id>\n"
    "  Auth Assertion Signed: Signature Hex "
    "44bae7f0709990c99fbdb388e14b77516a7717040b9e26a39f0ca97e06184f4e... [PASS]\n"
    "\n"
    "[5/7] Testing 50-Year BIP39 Metal Cold Storage Card Generator...\n"
    "  Fingerprint: 5b12673e9eb4cd86\n"
    "  Mnemonic Phrase: address album actress age absorb above amateur aerobic air again "
    "alcohol almost\n"
    "  Format: Punch-Card Stainless Steel Compatible [PASS]\n"
    "\n"
    "[6/7] Testing Steganography Hidden Payload Carrier...\n"
    "  Carrier: board_meeting_photo.png, Payload: 27 bytes, Hash: d21bae7380cda62e... [PASS]\n"
    "\n"
    "[7/7] Testing Zero-Trace Ephemeral RAM Scrubber on System Lock...\n"
    "  Purged 1 volatile credentials from memory. RAM Scrubbed: 100% Zeroize [PASS]\n"
    "\n"
    "------------------------------------------------------------------\n"
    " \xE2\x9C\x85 ALL 14 VAULT ENGINES OPERATIONAL & 100% CERTIFIED IN-MEMORY!\n"
    "------------------------------------------------------------------\n";

// The run's output with the credential id replaced, after checking it is 32 hex digits.
std::string without_credential_id(const std::string& output) {
  // The pattern is static so it is compiled once across calls. Group 1 keeps the label so the
  // replacement can put it back.
  static const std::regex id_line("(  Passkey registered: ID )[0-9a-f]{32}\n");
  std::smatch match;
  // Fails the calling test with the whole output when no id line is present.
  EXPECT_TRUE(std::regex_search(output, match, id_line)) << output;
  // Replaces every matching line with the kept label followed by the placeholder that
  // kDemonstration holds.
  return std::regex_replace(output, id_line, "$1<credential id>\n");
}

TEST(EngineCommandsTest, DemonstrationReport) {
  // Running with no command must print the same demonstration as 'demo'.
  const ProcessResult demo = run({"demo"});
  EXPECT_EQ(demo.exit_status, 0);
  EXPECT_EQ(demo.standard_error, "");
  EXPECT_EQ(without_credential_id(demo.standard_output), kDemonstration);

  const ProcessResult no_command = run({});
  EXPECT_EQ(no_command.exit_status, 0);
  EXPECT_EQ(no_command.standard_error, "");
  EXPECT_EQ(without_credential_id(no_command.standard_output), kDemonstration);
  EXPECT_NE(no_command.standard_output, demo.standard_output);  // only the id differs
}

TEST(EngineCommandsTest, DemonstrationCiphertextFollowsTheHostFacts) {
  // Only the host name differs from the empty default. That changes the master key, and with it
  // the stored credential's ciphertext.
  const ProcessResult other_host = run({"demo"}, {{{"HOSTNAME", "elsewhere"}}});
  EXPECT_EQ(other_host.exit_status, 0);
  const std::string output = without_credential_id(other_host.standard_output);
  // The fixed prefix from the built-in host facts must be gone, while the line itself, with some
  // ciphertext, remains.
  EXPECT_EQ(output.find("(Ciphertext: 4b7bcb14bf43fdc6...)"), std::string::npos);
  EXPECT_NE(output.find("  Stored credential for 'github_enterprise' (Ciphertext: "),
            std::string::npos);
}

}  // namespace
}  // namespace velmarune
