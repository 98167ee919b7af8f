// Removes local file-system paths from texts before they are recorded or shown: user folders become
// "<user-path>", temporary and per-user runtime folders "<private-path>". Stateless apart from the
// rules read once from the environment; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ZephrinBridgeShared/Support/TextRedaction.hpp"

namespace zephrin::InfrastructureRedaction {

// One rule: a literal prefix followed by at least one character that is not white space; the prefix
// and every following non-white-space character are replaced.
using Rule = TextRedaction::PrefixRule;

// The rules of this process, in the order they are applied: "/Users/", "/private/var/",
// "/var/folders/", "/home/", the value of $HOME, the per-user temporary folders ("/tmp/zephrin-",
// "$TMPDIR/zephrin-") and "/run/user/". Read once, on first use.
const std::vector<Rule>& currentRules();

// The text with every rule applied in turn.
std::string redacted(std::string_view text);
std::string redacted(std::string_view text, const std::vector<Rule>& rules);

} // namespace zephrin::InfrastructureRedaction
