/*
 * Unit tests for parse_cli that pass word lists without the program path and inspect either the
 * parsed command or the CliExit status and texts. The helpers command_of and exit_of record a
 * failed expectation when the other variant alternative comes back, then return a placeholder
 * instead of aborting the test. error_message cuts a usage error down to its message alone, so
 * each case can compare exact wording. The cases cover every value syntax, the defaults, error
 * texts, the usage line and where help is recognised.
 */
#include "apps/velmarune_vault/cli.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmarune {
namespace {

// Takes the vector by value so that brace lists of string literals convert at the call site; the
// vector then binds to parse_cli's span parameter.
std::variant<Cli, CliExit> parse(std::vector<std::string> words) { return parse_cli(words); }

CliCommand command_of(std::vector<std::string> words) {
  auto parsed = parse(words);
  EXPECT_TRUE(std::holds_alternative<Cli>(parsed));
  // The failure has already been recorded; a later std::get on this placeholder throws
  // bad_variant_access, which gtest reports as a failure of the test instead of letting it read
  // the wrong alternative.
  if (!std::holds_alternative<Cli>(parsed)) return cli::Demo{};
  EXPECT_TRUE(std::get<Cli>(parsed).command.has_value());
  return std::get<Cli>(parsed).command.value_or(cli::Demo{});
}

CliExit exit_of(std::vector<std::string> words) {
  auto parsed = parse(words);
  EXPECT_TRUE(std::holds_alternative<CliExit>(parsed));
  // When parsing succeeded, the default CliExit (status 0, empty texts) is returned so callers
  // still have something to compare against.
  return std::holds_alternative<CliExit>(parsed) ? std::get<CliExit>(parsed) : CliExit{};
}

// The first line of a usage error, without "error: ".
std::string error_message(std::vector<std::string> words) {
  const CliExit exit = exit_of(std::move(words));
  EXPECT_EQ(exit.status, 2);
  const std::string& text = exit.stderr_text;
  // Skips the 7 characters of "error: " and stops before the blank line that opens the usage
  // block. For example, "error: unrecognized subcommand 'sael'\n\nUsage: ..." gives "unrecognized
  // subcommand 'sael'". Single newlines inside a message, as in the required-argument lists, are
  // kept.
  return text.substr(7, text.find("\n\nUsage: ") - 7);
}

// No words at all is neither help nor an error: parsing succeeds and the command stays empty.
TEST(CliTest, NoWordsMeansNoCommand) {
  auto parsed = parse({});
  ASSERT_TRUE(std::holds_alternative<Cli>(parsed));
  EXPECT_FALSE(std::get<Cli>(parsed).command.has_value());
}

// Covers five spellings: a separate word, a value attached to the short flag, a short flag with
// '=', a long flag with a separate word, and a long flag with '='. The value itself contains '=',
// so only the first '=' may be taken as the separator.
TEST(CliTest, EveryValueSyntaxSelectsTheOption) {
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"seal", "-s", "v=1"},
           {"seal", "-sv=1"},
           {"seal", "-s=v=1"},
           {"seal", "--secret", "v=1"},
           {"seal", "--secret=v=1"},
       }) {
    // Streaming words[1] labels which spelling failed.
    EXPECT_EQ(std::get<cli::Seal>(command_of(words)).secret, "v=1") << words[1];
  }
}

TEST(CliTest, DefaultsAndValuesReachTheCommand) {
  EXPECT_EQ(std::get<cli::Seal>(command_of({"seal"})).secret, "MAPLE_ARCHIVE_ROOTSTOCKS_58");
  // An explicit value replaces the default, even when it is given through '=' or as its own word.
  EXPECT_EQ(std::get<cli::Seal>(command_of({"seal", "--secret="})).secret, "");
  EXPECT_EQ(std::get<cli::Seal>(command_of({"seal", "-s", ""})).secret, "");
  // A lone "-" following -s is taken as that option's value.
  EXPECT_EQ(std::get<cli::Seal>(command_of({"seal", "-s", "-"})).secret, "-");

  const auto split = std::get<cli::ShamirSplit>(command_of({"shamir-split"}));
  EXPECT_EQ(split.secret, "BRASS_LANTERNS_HARBOUR_OWL");
  EXPECT_EQ(split.threshold_k, 2u);
  EXPECT_EQ(split.total_n, 5u);
  // A leading '+' and the largest 64-bit value are both accepted, and zero is passed through for
  // total_n. The parser checks only the syntax of the number, not whether k and n make sense
  // together.
  const auto custom = std::get<cli::ShamirSplit>(
      command_of({"shamir-split", "-t", "+3", "--total-n", "18446744073709551615"}));
  EXPECT_EQ(custom.threshold_k, 3u);
  EXPECT_EQ(custom.total_n, 18446744073709551615u);
  EXPECT_EQ(std::get<cli::ShamirSplit>(command_of({"shamir-split", "-n0"})).total_n, 0u);

  const auto store = std::get<cli::PassStore>(
      command_of({"pass-store", "-s", "mail", "--user=ann", "-p", "pw"}));
  EXPECT_EQ(store.service, "mail");
  EXPECT_EQ(store.user, "ann");
  EXPECT_EQ(store.secret, "pw");

  const auto passkey = std::get<cli::Fido2Register>(command_of({"fido2-register"}));
  EXPECT_EQ(passkey.user, "vault.owner@velmarune.local");
  EXPECT_EQ(passkey.rp_id, "login.velmarune.dev");
  EXPECT_EQ(std::get<cli::MetalBackup>(command_of({"metal-backup"})).seed,
            "QUARTZ_RIVER_LOOM_SPINDLE_93");
  EXPECT_TRUE(std::holds_alternative<cli::Mcp>(command_of({"mcp"})));
}

// Each pair holds the words and the message expected after "error: ". "--bogus=1" is reported by
// its name only. After "--", "-s" is a stray word rather than an option. status accepts no
// options. "help" followed by an unknown name fails like the name alone. Missing required options
// are listed one per line in declaration order. A short form and a long form of the same option
// count as repeats. "-s" followed by "--secret=x" is reported as a repeat, not as a missing value.
// The last two cases are lone bytes that are not valid UTF-8, one inside a value and one as the
// subcommand word.
TEST(CliTest, UsageErrorsUseTheirExactWording) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"seal", "--bogus"}, "unexpected argument '--bogus' found"},
      {{"seal", "--bogus=1"}, "unexpected argument '--bogus' found"},
      {{"seal", "-x"}, "unexpected argument '-x' found"},
      {{"seal", "word"}, "unexpected argument 'word' found"},
      {{"seal", "--", "-s"}, "unexpected argument '-s' found"},
      {{"status", "-s", "x"}, "unexpected argument '-s' found"},
      {{"--bogus"}, "unexpected argument '--bogus' found"},
      {{"sael"}, "unrecognized subcommand 'sael'"},
      {{"help", "sael"}, "unrecognized subcommand 'sael'"},
      {{"pass-get"}, "the following required arguments were not provided:\n  --service <SERVICE>"},
      {{"pass-store", "-s", "a", "-u", "b"},
       "the following required arguments were not provided:\n  --secret <SECRET>"},
      {{"pass-store"},
       "the following required arguments were not provided:\n  --service <SERVICE>\n  --user "
       "<USER>\n  --secret <SECRET>"},
      {{"pass-store", "--service", "a", "--service", "b"},
       "the argument '--service <SERVICE>' cannot be used multiple times"},
      {{"shamir-split", "-t", "1", "--threshold-k=2"},
       "the argument '--threshold-k <THRESHOLD_K>' cannot be used multiple times"},
      {{"seal", "--secret"}, "a value is required for '--secret <SECRET>' but none was supplied"},
      {{"seal", "-s", "--secret=x"},
       "the argument '--secret <SECRET>' cannot be used multiple times"},
      {{"shamir-split", "-t", "x"},
       "invalid value 'x' for '--threshold-k <THRESHOLD_K>': invalid digit found in string"},
      {{"shamir-split", "-t", "+"},
       "invalid value '+' for '--threshold-k <THRESHOLD_K>': invalid digit found in string"},
      {{"shamir-split", "--total-n="},
       "invalid value '' for '--total-n <TOTAL_N>': cannot parse integer from empty string"},
      {{"shamir-split", "-n", "18446744073709551616"},
       "invalid value '18446744073709551616' for '--total-n <TOTAL_N>': number too large to "
       "fit in target type"},
      {{"seal", "-s", "\xFF"}, "invalid UTF-8 was detected in one or more arguments"},
      {{"\xC3"}, "invalid UTF-8 was detected in one or more arguments"},
  };
  for (const auto& [words, message] : cases) EXPECT_EQ(error_message(words), message);
}

// The usage line is "[COMMAND]" at top level and "[OPTIONS]" for a subcommand with optional
// options. It is the bare name when the subcommand has no options, and it spells out the required
// options when there are any.
TEST(CliTest, UsageLineNamesRequiredOptionsOrOptionsPlaceholder) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"nope"}, "velmarune-vault [COMMAND]"},
      {{"seal", "-x"}, "velmarune-vault seal [OPTIONS]"},
      {{"status", "-x"}, "velmarune-vault status"},
      {{"pass-store"},
       "velmarune-vault pass-store --service <SERVICE> --user <USER> --secret <SECRET>"},
  };
  for (const auto& [words, usage] : cases) {
    // Searches the whole standard-error text, so the check holds whatever the message above the
    // usage block is.
    const std::string text = exit_of(words).stderr_text;
    EXPECT_NE(text.find("\n\nUsage: " + usage + "\n\nFor more information, try '--help'.\n"),
              std::string::npos)
        << text;
  }
}

// In the first loop, help comes before or instead of a subcommand and gives the top-level help. In
// the second, help comes after a subcommand or names one and gives that subcommand's text.
// "--secret --help" shows that --help is recognised even where a value is expected.
TEST(CliTest, HelpWinsWhereverItStands) {
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"-h"}, {"--help"}, {"help"}, {"-h", "seal"}}) {
    const CliExit exit = exit_of(words);
    EXPECT_EQ(exit.status, 0);
    EXPECT_TRUE(exit.stdout_text.starts_with("Velmarune Hardware")) << words[0];
  }
  for (const auto& words : std::vector<std::vector<std::string>>{
           {"pass-store", "-h"}, {"pass-store", "--secret", "--help"}, {"help", "pass-store"}}) {
    const CliExit exit = exit_of(words);
    EXPECT_EQ(exit.status, 0);
    EXPECT_TRUE(exit.stdout_text.starts_with("Store credential")) << words[1];
  }
}

}  // namespace
}  // namespace velmarune
