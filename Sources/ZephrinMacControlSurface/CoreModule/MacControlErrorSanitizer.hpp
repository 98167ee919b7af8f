// Keeps home-folder paths, bearer tokens, authorization values and token values out of every text
// that reaches a log line, an error message or the user. Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace zephrin::MacControlErrorSanitizer {

// The text with, in this order: paths under "/Users/", "/home/" and the user's own home folder ($HOME)
// replaced by "<local-path>" up to white space, an apostrophe or a double quote; "Bearer <value>" by
// "Bearer <redacted>"; "Authorization:<value>" (any case, with or without "Bearer") by
// "Authorization: <redacted>"; "token=<value>" or "token:<value>" (any case) by "token=<redacted>".
std::string sanitize(std::string_view text);

// As sanitize, with home standing for the user's home folder.
std::string sanitize(std::string_view text, std::string_view home);

} // namespace zephrin::MacControlErrorSanitizer
