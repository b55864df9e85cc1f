/*
 * Parses the program's argument words into either a Cli command or a CliExit carrying an exit
 * status and text, driven by a static table of subcommands with their option specs and builders.
 * parse_cli scans the top-level words for help flags or a subcommand name. It hands "help" to
 * parse_help_subcommand and any other subcommand to a fresh SubcommandParser. That parser records
 * each option's value, checks for options left without a value and required options not given,
 * fills in defaults, then lets the builder read the fields through FieldReader. Help exits with
 * status 0, and usage errors with status 2 and the subcommand's usage line.
 */
#include "apps/velmarune_vault/cli.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/utf8.h"

namespace velmarune {
namespace {

constexpr std::string_view kProgramName = "velmarune-vault";
constexpr std::string_view kProgramAbout =
    "Velmarune Hardware Cryptographic Vault & Password Fortress (14-in-1, 1Password & HashiCorp "
    "Killer)";
constexpr std::string_view kHelpAbout =
    "Print this message or the help of the given subcommand(s)";

// The type only decides whether take_value checks the text as an unsigned 64-bit number; all
// values are stored as text.
enum class ValueType { kText, kUnsigned64 };

// field is the name builders ask FieldReader for. short_letter, long_name and value_name appear in
// help and usage. required options are listed in usage and must be given. default_text is shown in
// help as "[default: ...]" and filled in when no value was given.
struct OptionSpec {
  std::string_view field;
  char short_letter;
  std::string_view long_name;
  std::string_view value_name;
  ValueType type;
  bool required;
  std::optional<std::string_view> default_text;
};

class FieldReader;

// build runs once, after all checks, to turn the collected values into the command.
struct SubcommandSpec {
  std::string_view name;
  std::string_view about;
  std::span<const OptionSpec> options;
  CliCommand (*build)(FieldReader&);
};

// ---------------------------------------------------------------------------------------------
// The grammar.

constexpr auto T = ValueType::kText;
// Short aliases so the option tables below fit one entry per line.
constexpr auto U = ValueType::kUnsigned64;

constexpr std::array<OptionSpec, 1> kSealOptions{{
    {"secret", 's', "secret", "SECRET", T, false, "MAPLE_ARCHIVE_ROOTSTOCKS_58"},
}};
// All three are required with no default, so pass-store's usage lists them after the name and has
// no "[OPTIONS]".
constexpr std::array<OptionSpec, 3> kPassStoreOptions{{
    {"service", 's', "service", "SERVICE", T, true, std::nullopt},
    {"user", 'u', "user", "USER", T, true, std::nullopt},
    {"secret", 'p', "secret", "SECRET", T, true, std::nullopt},
}};
constexpr std::array<OptionSpec, 1> kPassGetOptions{{
    {"service", 's', "service", "SERVICE", T, true, std::nullopt},
}};
// The numeric defaults are texts, like typed values, and become numbers only when the builder
// calls number.
constexpr std::array<OptionSpec, 3> kShamirSplitOptions{{
    {"secret", 's', "secret", "SECRET", T, false, "BRASS_LANTERNS_HARBOUR_OWL"},
    {"threshold_k", 't', "threshold-k", "THRESHOLD_K", U, false, "2"},
    {"total_n", 'n', "total-n", "TOTAL_N", U, false, "5"},
}};
constexpr std::array<OptionSpec, 2> kFido2RegisterOptions{{
    {"user", 'u', "user", "USER", T, false, kDefaultPasskeyUser},
    {"rp_id", 'r', "rp-id", "RP_ID", T, false, kDefaultRelyingParty},
}};
constexpr std::array<OptionSpec, 1> kMetalBackupOptions{{
    {"seed", 's', "seed", "SEED", T, false, "QUARTZ_RIVER_LOOM_SPINDLE_93"},
}};

// Hands the parsed values of one subcommand to the builder of its variant, remembering the
// first field that has no value.
class FieldReader {
 public:
  // Holds references to the parser's grammar and values, which are parallel to grammar.options, so
  // it must not outlive them.
  FieldReader(const SubcommandSpec& grammar, const std::vector<std::optional<std::string>>& values)
      : grammar_(grammar), values_(values) {}

  std::string text(std::string_view field) {
    const auto* value = find(field);
    return value ? *value : std::string();
  }

  std::uint64_t number(std::string_view field);

  const std::optional<std::string>& missing_field() const { return missing_field_; }

 private:
  // Linear search by field name. Only the first field found without a value is remembered, so the
  // error names the first one the builder asked for.
  const std::string* find(std::string_view field) {
    for (std::size_t i = 0; i < grammar_.options.size(); ++i) {
      if (grammar_.options[i].field == field && values_[i]) return &*values_[i];
    }
    if (!missing_field_) missing_field_ = std::string(field);
    return nullptr;
  }

  const SubcommandSpec& grammar_;
  const std::vector<std::optional<std::string>>& values_;
  std::optional<std::string> missing_field_;
};

// The table order is the order of the Commands list in top-level help, with "help" added last.
const std::array<SubcommandSpec, 9> kSubcommands{{
    {"status", "Display hardware UUID, TPM 2.0 state, and vault encryption parameters", {},
     [](FieldReader&) -> CliCommand { return cli::Status{}; }},
    {"seal", "Seal sensitive secret to Windows TPM 2.0 PCR registers", kSealOptions,
     [](FieldReader& r) -> CliCommand { return cli::Seal{r.text("secret")}; }},
    {"pass-store",
     "Store credential in Zero-Cloud Password Vault (AES-256-GCM hardware session)",
     kPassStoreOptions,
     [](FieldReader& r) -> CliCommand {
       // Braced initialisation reads the fields in declaration order.
       return cli::PassStore{r.text("service"), r.text("user"), r.text("secret")};
     }},
    {"pass-get", "Retrieve and decrypt credential from Zero-Cloud Password Vault",
     kPassGetOptions,
     [](FieldReader& r) -> CliCommand { return cli::PassGet{r.text("service")}; }},
    {"shamir-split", "Split master secret into K-of-N Shamir shares (Corporate Board Escrow)",
     kShamirSplitOptions,
     [](FieldReader& r) -> CliCommand {
       // Numeric fields go through number, which returns 0 for a field with no value.
       return cli::ShamirSplit{r.text("secret"), r.number("threshold_k"), r.number("total_n")};
     }},
    {"fido2-register", "Register hardware-bound FIDO2 / WebAuthn passkey (YubiKey Killer)",
     kFido2RegisterOptions,
     [](FieldReader& r) -> CliCommand {
       return cli::Fido2Register{r.text("user"), r.text("rp_id")};
     }},
    {"metal-backup", "Generate 12-word BIP39 metal recovery card for 50-year cold storage",
     kMetalBackupOptions,
     [](FieldReader& r) -> CliCommand { return cli::MetalBackup{r.text("seed")}; }},
    {"demo",
     "Run comprehensive human-verifiable demonstration across all 14 vault sub-engines", {},
     [](FieldReader&) -> CliCommand { return cli::Demo{}; }},
    {"mcp", "Launch Stdio JSON-RPC 2.0 AI MCP Bridge", {},
     [](FieldReader&) -> CliCommand { return cli::Mcp{}; }},
}};

// ---------------------------------------------------------------------------------------------
// Unsigned 64-bit values: decimal digits with an optional leading plus sign.

std::optional<std::string_view> unsigned_parse_fault(std::string_view text, std::uint64_t& out) {
  // Each digit is checked before it is added, so overflow is caught without wrapping. For
  // "18446744073709551616", the last digit 6 meets value 1844674407370955161, which is greater
  // than (UINT64_MAX - 6) / 10 = 1844674407370955160, so the text is too large.
  // "18446744073709551615" passes, because with digit 5 the limit is 1844674407370955161 itself.
  // out is written only on success.
  if (text.empty()) return "cannot parse integer from empty string";
  // A lone sign is an invalid digit, and a leading "-" fails in the loop, e.g. "-5".
  if (text == "+" || text == "-") return "invalid digit found in string";
  if (text.front() == '+') text.remove_prefix(1);
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return "invalid digit found in string";
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return "number too large to fit in target type";
    value = value * 10 + digit;
  }
  out = value;
  return std::nullopt;
}

std::uint64_t FieldReader::number(std::string_view field) {
  std::uint64_t value = 0;
  // Typed values were checked in take_value and the defaults are digit texts, so the parse result
  // is not consulted; a field without a value stays 0 and is recorded by find.
  if (const auto* text = find(field)) (void)unsigned_parse_fault(*text, value);
  return value;
}

// ---------------------------------------------------------------------------------------------
// Help and usage texts.

std::string option_display(const OptionSpec& option) {
  return "--" + std::string(option.long_name) + " <" + std::string(option.value_name) + ">";
}

// Optional options collapse into "[OPTIONS]", while required ones are spelled out, e.g.
// "velmarune-vault pass-get --service <SERVICE>" and "velmarune-vault seal [OPTIONS]".
std::string usage_of(const SubcommandSpec* subcommand) {
  std::string usage(kProgramName);
  if (subcommand == nullptr) return usage + " [COMMAND]";
  usage += ' ';
  usage += subcommand->name;
  const bool has_optional = std::any_of(subcommand->options.begin(), subcommand->options.end(),
                                        [](const OptionSpec& o) { return !o.required; });
  if (has_optional) usage += " [OPTIONS]";
  for (const auto& option : subcommand->options) {
    if (option.required) usage += ' ' + option_display(option);
  }
  return usage;
}

constexpr std::string_view kHelpUsage = "velmarune-vault help [COMMAND]...";

struct HelpRow {
  std::string left;
  std::string right;
};

// Rows with the right-hand texts aligned two spaces after the widest left-hand text.
std::string aligned_rows(const std::vector<HelpRow>& rows) {
  std::size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.left.size());
  std::string text;
  for (const auto& row : rows) {
    text += "  " + row.left;
    if (!row.right.empty()) text += std::string(width - row.left.size() + 2, ' ') + row.right;
    text += '\n';
  }
  return text;
}

std::string top_level_help() {
  std::vector<HelpRow> commands;
  for (const auto& subcommand : kSubcommands) {
    commands.push_back({std::string(subcommand.name), std::string(subcommand.about)});
  }
  commands.push_back({"help", std::string(kHelpAbout)});
  return std::string(kProgramAbout) + "\n\nUsage: " + usage_of(nullptr) + "\n\nCommands:\n" +
         aligned_rows(commands) + "\nOptions:\n" + aligned_rows({{"-h, --help", "Print help"}});
}

std::string subcommand_help(const SubcommandSpec& subcommand) {
  std::vector<HelpRow> options;
  for (const auto& option : subcommand.options) {
    // For example "-s, --secret <SECRET>"; options without a default get no right-hand text.
    std::string left = std::string("-") + option.short_letter + ", --" +
                       std::string(option.long_name) + " <" + std::string(option.value_name) +
                       ">";
    std::string right;
    if (option.default_text) right = "[default: " + std::string(*option.default_text) + "]";
    options.push_back({std::move(left), std::move(right)});
  }
  options.push_back({"-h, --help", "Print help"});
  return std::string(subcommand.about) + "\n\nUsage: " + usage_of(&subcommand) +
         "\n\nOptions:\n" + aligned_rows(options);
}

std::string help_subcommand_help() {
  return std::string(kHelpAbout) + "\n\nUsage: " + std::string(kHelpUsage) +
         "\n\nArguments:\n" + aligned_rows({{"[COMMAND]...", "Print help for the subcommand(s)"}});
}

// Help puts its text in the first text field with status 0. usage_error puts its text in the
// second with status 2, ending with the usage line and a pointer to --help.
CliExit help_exit(std::string text) { return CliExit{0, std::move(text), {}}; }

CliExit usage_error(std::string_view message, std::string_view usage) {
  return CliExit{2,
                 {},
                 "error: " + std::string(message) + "\n\nUsage: " + std::string(usage) +
                     "\n\nFor more information, try '--help'.\n"};
}

// ---------------------------------------------------------------------------------------------
// The parser.

bool looks_like_flag(std::string_view word) { return word.size() > 1 && word.front() == '-'; }

// Bytes of the UTF-8 character that starts `text`.
std::size_t first_character_length(std::string_view text) {
  // Reads only the lead byte. Callers pass non-empty text that has passed the UTF-8 check, e.g. a
  // two-byte letter after "-" yields 2.
  const auto lead = static_cast<unsigned char>(text.front());
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

const SubcommandSpec* find_subcommand(std::string_view name) {
  for (const auto& subcommand : kSubcommands) {
    if (subcommand.name == name) return &subcommand;
  }
  return nullptr;
}

const std::string kInvalidUtf8 = "invalid UTF-8 was detected in one or more arguments";

// `help`, optionally followed by the name of the subcommand to describe.
CliExit parse_help_subcommand(std::span<const std::string> words) {
  // "help" alone prints the top-level help.
  if (words.empty()) return help_exit(top_level_help());
  const std::string& name = words.front();
  if (!is_valid_utf8(name)) return usage_error(kInvalidUtf8, usage_of(nullptr));
  // No subcommand has subcommands of its own, so a second name is never recognised.
  if (words.size() > 1 && (find_subcommand(name) || name == "help")) {
    if (!is_valid_utf8(words[1])) return usage_error(kInvalidUtf8, usage_of(nullptr));
    return usage_error("unrecognized subcommand '" + words[1] + "'", usage_of(nullptr));
  }
  if (name == "help") return help_exit(help_subcommand_help());
  if (const auto* subcommand = find_subcommand(name)) return help_exit(subcommand_help(*subcommand));
  return usage_error("unrecognized subcommand '" + name + "'", usage_of(nullptr));
}

// The option words of one subcommand.
class SubcommandParser {
 public:
  explicit SubcommandParser(const SubcommandSpec& grammar)
      : grammar_(grammar), values_(grammar.options.size()), seen_(grammar.options.size(), false) {}

  std::variant<Cli, CliExit> parse(std::span<const std::string> words) {
    // Once "--" is seen, every later word is an error, because the subcommands take no positional
    // arguments.
    bool only_values_follow = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::string& word = words[i];
      if (!is_valid_utf8(word)) return error(kInvalidUtf8);
      // Words that are not flags are never accepted here; option values are consumed by the option
      // handlers, which advance i.
      if (only_values_follow || !looks_like_flag(word)) {
        return error("unexpected argument '" + word + "' found");
      }
      if (word == "--") {
        only_values_follow = true;
        continue;
      }
      // An engaged result is help or an error and stops parsing at once; an empty one means the
      // option was taken.
      std::optional<CliExit> stop = word.starts_with("--") ? long_option(words, i)
                                                           : short_option(words, i);
      if (stop) return std::move(*stop);
    }
    return finish();
  }

 private:
  std::optional<CliExit> long_option(std::span<const std::string> words, std::size_t& i) {
    const std::string_view word = words[i];
    const auto equals = word.find('=');
    // The name runs from after "--" to any "=": "--secret=x" gives name "secret" and value "x",
    // and "--help=anything" still prints help.
    const std::string_view name = word.substr(2, equals == std::string_view::npos
                                                     ? std::string_view::npos
                                                     : equals - 2);
    if (name == "help") return help_exit(subcommand_help(grammar_));
    const auto index = index_of([&](const OptionSpec& o) { return o.long_name == name; });
    if (!index) return error("unexpected argument '--" + std::string(name) + "' found");
    if (equals != std::string_view::npos) return take_value(*index, word.substr(equals + 1));
    return take_value_from_next_word(*index, words, i);
  }

  std::optional<CliExit> short_option(std::span<const std::string> words, std::size_t& i) {
    // The cluster is the text after "-": "-sabc" gives letter "s" and value "abc", and "-s=abc"
    // gives "abc" too. A multibyte letter never matches, since every short letter is one byte.
    const std::string_view cluster = std::string_view(words[i]).substr(1);
    const std::size_t letter_length = first_character_length(cluster);
    const std::string_view letter = cluster.substr(0, letter_length);
    // Any cluster starting with h, such as "-hx", prints this subcommand's help.
    if (letter == "h") return help_exit(subcommand_help(grammar_));
    const auto index = index_of([&](const OptionSpec& o) {
      return letter.size() == 1 && o.short_letter == letter.front();
    });
    if (!index) return error("unexpected argument '-" + std::string(letter) + "' found");
    std::string_view attached = cluster.substr(letter_length);
    if (attached.starts_with('=')) return take_value(*index, attached.substr(1));
    if (!attached.empty()) return take_value(*index, attached);
    return take_value_from_next_word(*index, words, i);
  }

  std::optional<CliExit> take_value_from_next_word(std::size_t index,
                                                   std::span<const std::string> words,
                                                   std::size_t& i) {
    // The next word becomes the value only if it does not look like a flag, so "--secret -x"
    // leaves secret without a value, while a lone "-" is taken as a value.
    if (i + 1 < words.size() && !looks_like_flag(words[i + 1])) {
      ++i;
      if (!is_valid_utf8(words[i])) return error(kInvalidUtf8);
      return take_value(index, words[i]);
    }
    // The option stays without a value; that is reported once the whole line has been read,
    // so that a help flag that follows still wins.
    if (seen_[index]) return repeated(index);
    seen_[index] = true;
    return std::nullopt;
  }

  std::optional<CliExit> take_value(std::size_t index, std::string_view value) {
    // Rejects a second value for the same option, and checks unsigned options now, so a bad number
    // is reported naming the option.
    if (seen_[index]) return repeated(index);
    const OptionSpec& option = grammar_.options[index];
    if (option.type == ValueType::kUnsigned64) {
      std::uint64_t ignored = 0;
      if (const auto fault = unsigned_parse_fault(value, ignored)) {
        return error("invalid value '" + std::string(value) + "' for '" +
                     option_display(option) + "': " + std::string(*fault));
      }
    }
    seen_[index] = true;
    values_[index] = std::string(value);
    return std::nullopt;
  }

  // The checks run in a fixed order: an option given without a value, then every required option
  // that is missing, listed together, then defaults, then the builder.
  std::variant<Cli, CliExit> finish() {
    for (std::size_t i = 0; i < values_.size(); ++i) {
      if (seen_[i] && !values_[i]) {
        return error("a value is required for '" + option_display(grammar_.options[i]) +
                     "' but none was supplied");
      }
    }
    std::string missing;
    for (std::size_t i = 0; i < values_.size(); ++i) {
      if (grammar_.options[i].required && !values_[i]) {
        missing += "\n  " + option_display(grammar_.options[i]);
      }
    }
    if (!missing.empty()) {
      return error("the following required arguments were not provided:" + missing);
    }
    for (std::size_t i = 0; i < values_.size(); ++i) {
      if (!values_[i] && grammar_.options[i].default_text) {
        values_[i] = std::string(*grammar_.options[i].default_text);
      }
    }
    // The builder reads after defaults are filled in, so only a field with neither a value nor a
    // default is reported here.
    FieldReader reader(grammar_, values_);
    CliCommand command = grammar_.build(reader);
    if (reader.missing_field()) {
      return error("the following required argument was not provided: " +
                   *reader.missing_field());
    }
    return Cli{std::move(command)};
  }

  template <typename Predicate>
  std::optional<std::size_t> index_of(Predicate matches) const {
    for (std::size_t i = 0; i < grammar_.options.size(); ++i) {
      if (matches(grammar_.options[i])) return i;
    }
    return std::nullopt;
  }

  CliExit repeated(std::size_t index) const {
    return error("the argument '" + option_display(grammar_.options[index]) +
                 "' cannot be used multiple times");
  }

  CliExit error(std::string_view message) const { return usage_error(message, usage_of(&grammar_)); }

  const SubcommandSpec& grammar_;
  // values_ is parallel to grammar_.options and holds each option's text once given.
  std::vector<std::optional<std::string>> values_;
  // seen_ marks options named on the line even without a value, which separates "given without
  // value" from "not given" in finish.
  std::vector<bool> seen_;
};

}  // namespace

std::variant<Cli, CliExit> parse_cli(std::span<const std::string> words) {
  // The first non-flag word decides the subcommand; flags before it are only help or errors.
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (!is_valid_utf8(word)) return usage_error(kInvalidUtf8, usage_of(nullptr));
    if (word == "--") {
      // "--" is accepted only as the last word; anything after it is reported as unexpected.
      if (i + 1 < words.size()) {
        return usage_error("unexpected argument '" + words[i + 1] + "' found", usage_of(nullptr));
      }
      continue;
    }
    if (looks_like_flag(word)) {
      // Help wins over everything after it, and any word starting with "-h", e.g. "-hx", counts as
      // help.
      if (word == "--help" || word.starts_with("--help=") || word.starts_with("-h")) {
        return help_exit(top_level_help());
      }
      // Only the flag itself is reported: "--foo=bar" as "--foo" and "-xyz" as "-x".
      const std::string_view flag =
          word.starts_with("--")
              ? std::string_view(word).substr(0, word.find('='))
              : std::string_view(word).substr(0, 1 + first_character_length(word.substr(1)));
      return usage_error("unexpected argument '" + std::string(flag) + "' found",
                         usage_of(nullptr));
    }
    const auto rest = words.subspan(i + 1);
    if (word == "help") return parse_help_subcommand(rest);
    const auto* subcommand = find_subcommand(word);
    if (subcommand == nullptr) {
      return usage_error("unrecognized subcommand '" + word + "'", usage_of(nullptr));
    }
    return SubcommandParser(*subcommand).parse(rest);
  }
  // No words, or only "--", give a Cli with no command.
  return Cli{};
}

}  // namespace velmarune
