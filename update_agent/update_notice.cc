/*
 * Turns version texts into lists of unsigned 64-bit numbers and compares two such lists component
 * by component, counting missing components as zero.
 */
#include "update_agent/update_notice.h"

#include <algorithm>
#include <limits>

#include "common/utf8.h"

namespace velmarune {
namespace {

// A version piece read the way an unsigned 64-bit number is parsed: digits, optionally after
// one plus sign, within range.
std::optional<std::uint64_t> read_component(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (const char digit : piece) {
    if (digit < '0' || digit > '9') return std::nullopt;
    const auto next = static_cast<std::uint64_t>(digit - '0');
    // Overflow is checked before multiplying: value*10+next fits only when value ≤ (max-next)/10;
    // with value 1844674407370955161, next 5 gives bound 1844674407370955161 and passes, while
    // next 6 gives 1844674407370955160 and is refused.
    if (value > (kMax - next) / 10) return std::nullopt;
    value = value * 10 + next;
  }
  return value;
}

}  // namespace

std::vector<std::uint64_t> version_components(std::string_view version) {
  version = trim_unicode_white_space(version);
  while (!version.empty() && version.front() == 'v') version.remove_prefix(1);
  std::vector<std::uint64_t> components;
  while (true) {
    const std::size_t stop = version.find('.');
    // A piece that is not a number is skipped without ending the loop, so "1..2" yields 1 and 2.
    if (auto component = read_component(version.substr(0, stop))) components.push_back(*component);
    if (stop == std::string_view::npos) break;
    version.remove_prefix(stop + 1);
  }
  return components;
}

bool is_newer_version(std::string_view current, std::string_view available) {
  const auto mine = version_components(current);
  const auto theirs = version_components(available);
  for (std::size_t i = 0; i < std::max(mine.size(), theirs.size()); ++i) {
    const std::uint64_t a = i < mine.size() ? mine[i] : 0;
    const std::uint64_t b = i < theirs.size() ? theirs[i] : 0;
    // The first differing component decides; 0.9.9 against 0.10.0 stops at index 1 with 9 against
    // 10, so the result is newer. Equal lists give false.
    if (a != b) return b > a;
  }
  return false;
}

}  // namespace velmarune
