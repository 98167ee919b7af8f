// Replaces local paths and similar runs inside free texts (messages, command output) before they are
// logged or shown: each rule names a literal prefix, and the prefix together with the run of
// characters after it becomes the rule's replacement. Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zephrin::TextRedaction {

// One rule: a literal prefix followed by at least one character of the run; the run ends at white
// space, a line break or any of stopCharacters (ASCII), and the prefix and the run are replaced.
struct PrefixRule {
    std::string prefix;
    std::string replacement;
    bool requiresSeparator = false;   // the prefix must be followed by "/" or end where the run ends
    std::string stopCharacters{};
};

// The text with every match of rule replaced.
std::string applying(std::string_view text, const PrefixRule& rule);

// The text with every rule applied in turn.
std::string applyingAll(std::string_view text, const std::vector<PrefixRule>& rules);

// A rule for the user's own home folder (trailing "/" dropped; it must be followed by "/" or end the
// run), or none when home is empty, relative or the root folder.
std::vector<PrefixRule> homeFolderRules(std::string_view home, std::string_view replacement,
                                        std::string_view stopCharacters = {});

} // namespace zephrin::TextRedaction
