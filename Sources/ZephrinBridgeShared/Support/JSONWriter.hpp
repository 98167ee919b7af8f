// Compact JSON text in the bridge's wire form: keys in the order they were inserted (ordered_json)
// or sorted (json), no white space, and every "/" written as "\/" as the phone's decoder expects.
// Stateless; safe from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace zephrin {

// Escapes every "/" of compact JSON text as "\/". A "/" can only stand inside a JSON string.
std::string escapeJSONSlashes(std::string_view compactJSON);

// Compact wire text of a JSON value; throws nlohmann::json::type_error for text that is not UTF-8.
template <class BasicJSON>
std::string writeJSON(const BasicJSON& value) {
    return escapeJSONSlashes(value.dump());
}

} // namespace zephrin
