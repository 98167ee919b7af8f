// Strict reading of fields from parsed JSON objects: a required key that is missing or null, a
// value of the wrong JSON type, or a number that does not fit the field's width and signedness is a
// JSONDecodingError naming the key. Optional fields read as none from a missing key or a null.
// Stateless; safe from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zephrin {

class JSONDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json_decoding {

using JSON = nlohmann::json;

// Parses JSON text; throws JSONDecodingError when it is not valid JSON.
JSON parse(std::string_view text);

// The object itself; throws JSONDecodingError when value is not an object.
const JSON& requireObject(const JSON& value, std::string_view what);

// The value under key; throws JSONDecodingError when it is missing or null.
const JSON& requireValue(const JSON& object, std::string_view key);
// The value under key, or null when the key is missing or null.
const JSON* optionalValue(const JSON& object, std::string_view key);

std::string asString(const JSON& value, std::string_view key);
bool asBool(const JSON& value, std::string_view key);
std::int64_t asInt64(const JSON& value, std::string_view key);
std::uint64_t asUInt64(const JSON& value, std::string_view key);
double asDouble(const JSON& value, std::string_view key);
// A signed integer within [minimum, maximum].
std::int64_t asIntegerInRange(const JSON& value, std::string_view key, std::int64_t minimum, std::int64_t maximum);
std::vector<std::string> asStringArray(const JSON& value, std::string_view key);
std::map<std::string, std::string> asStringMap(const JSON& value, std::string_view key);

std::string requireString(const JSON& object, std::string_view key);
bool requireBool(const JSON& object, std::string_view key);
std::int64_t requireInt64(const JSON& object, std::string_view key);
std::uint64_t requireUInt64(const JSON& object, std::string_view key);
double requireDouble(const JSON& object, std::string_view key);
std::vector<std::string> requireStringArray(const JSON& object, std::string_view key);
std::map<std::string, std::string> requireStringMap(const JSON& object, std::string_view key);

std::optional<std::string> optionalString(const JSON& object, std::string_view key);
std::optional<bool> optionalBool(const JSON& object, std::string_view key);
std::optional<std::int64_t> optionalInt64(const JSON& object, std::string_view key);
std::optional<std::uint64_t> optionalUInt64(const JSON& object, std::string_view key);
std::optional<double> optionalDouble(const JSON& object, std::string_view key);
std::optional<std::vector<std::string>> optionalStringArray(const JSON& object, std::string_view key);

} // namespace json_decoding
} // namespace zephrin
