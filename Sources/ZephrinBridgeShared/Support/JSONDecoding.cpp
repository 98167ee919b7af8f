/*
 * Implements the strict field readers on top of nlohmann::json. Each as* function checks the JSON
 * type of one value and converts it. Each require* reader finds its key through requireValue, and
 * each optional* reader through optionalValue, so a missing key and an explicit null behave alike
 * everywhere. Every failure goes through fail as a JSONDecodingError whose message starts with the
 * quoted key, such as "port": out of range.
 */
#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"

#include <limits>

namespace zephrin::json_decoding {
namespace {

[[noreturn]] void fail(std::string_view key, std::string_view problem) {
    throw JSONDecodingError("\"" + std::string(key) + "\": " + std::string(problem));
}

} // namespace

// Library parse errors are rewrapped, so callers need catch only JSONDecodingError; text after the
// single value is also a syntax error.
JSON parse(std::string_view text) {
    try {
        return JSON::parse(text.begin(), text.end());
    } catch (const JSON::exception& error) {
        // Besides syntax errors, a number beyond the range of a double (such as 1e400) fails here.
        throw JSONDecodingError(std::string("not valid JSON: ") + error.what());
    }
}

// what stands in for the key in the message, naming the object being checked.
const JSON& requireObject(const JSON& value, std::string_view what) {
    if (!value.is_object()) fail(what, "expected an object");
    return value;
}

const JSON& requireValue(const JSON& object, std::string_view key) {
    const JSON* value = optionalValue(object, key);
    if (value == nullptr) fail(key, "missing");
    return *value;
}

const JSON* optionalValue(const JSON& object, std::string_view key) {
    // A container that is not an object is an error rather than an absence, so a wrong outer type
    // is never taken for a missing field.
    if (!object.is_object()) fail(key, "container is not an object");
    const auto it = object.find(key);
    // A null counts as absent, so requireValue reports it as missing and the optional readers
    // return none.
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string asString(const JSON& value, std::string_view key) {
    if (!value.is_string()) fail(key, "expected a string");
    return value.get<std::string>();
}

bool asBool(const JSON& value, std::string_view key) {
    if (!value.is_boolean()) fail(key, "expected a boolean");
    return value.get<bool>();
}

std::int64_t asInt64(const JSON& value, std::string_view key) {
    // Passes the full int64 range, so only an unsigned value above INT64_MAX fails as out of
    // range.
    return asIntegerInRange(value, key, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
}

std::uint64_t asUInt64(const JSON& value, std::string_view key) {
    // The parser stores a non-negative integer literal as unsigned, so a negative literal falls
    // through to "out of range". A floating value such as 1.0 is not an integer and fails as the
    // wrong type.
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) fail(key, "out of range");
    fail(key, "expected an integer");
}

double asDouble(const JSON& value, std::string_view key) {
    // Integers are accepted too and converted to double, which can round 64-bit values above 2^53.
    if (!value.is_number()) fail(key, "expected a number");
    return value.get<double>();
}

std::int64_t asIntegerInRange(const JSON& value, std::string_view key, std::int64_t minimum, std::int64_t maximum) {
    // Unsigned values are compared as unsigned, so 9223372036854775808 is refused instead of
    // wrapping negative. A negative maximum admits no unsigned value.
    if (value.is_number_unsigned()) {
        const std::uint64_t n = value.get<std::uint64_t>();
        if (maximum < 0 || n > static_cast<std::uint64_t>(maximum)) fail(key, "out of range");
        return static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer()) {
        const std::int64_t n = value.get<std::int64_t>();
        if (n < minimum || n > maximum) fail(key, "out of range");
        return n;
    }
    fail(key, "expected an integer");
}

std::vector<std::string> asStringArray(const JSON& value, std::string_view key) {
    if (!value.is_array()) fail(key, "expected an array");
    std::vector<std::string> items;
    items.reserve(value.size());
    // A failing element reports the array's key, not its index.
    for (const JSON& item : value) items.push_back(asString(item, key));
    return items;
}

std::map<std::string, std::string> asStringMap(const JSON& value, std::string_view key) {
    if (!value.is_object()) fail(key, "expected an object");
    std::map<std::string, std::string> items;
    // Every value must be a string; a failure names the map's key.
    for (const auto& [name, item] : value.items()) items.emplace(name, asString(item, key));
    return items;
}

std::string requireString(const JSON& object, std::string_view key) { return asString(requireValue(object, key), key); }
bool requireBool(const JSON& object, std::string_view key) { return asBool(requireValue(object, key), key); }
std::int64_t requireInt64(const JSON& object, std::string_view key) { return asInt64(requireValue(object, key), key); }
std::uint64_t requireUInt64(const JSON& object, std::string_view key) { return asUInt64(requireValue(object, key), key); }
double requireDouble(const JSON& object, std::string_view key) { return asDouble(requireValue(object, key), key); }
std::vector<std::string> requireStringArray(const JSON& object, std::string_view key) {
    return asStringArray(requireValue(object, key), key);
}
std::map<std::string, std::string> requireStringMap(const JSON& object, std::string_view key) {
    return asStringMap(requireValue(object, key), key);
}

namespace {
// Shared body of the optional readers: none for a missing or null key, otherwise the reader's
// result. A value that is present but of the wrong type still throws.
template <class Read>
auto optionalOf(const JSON& object, std::string_view key, Read read) -> std::optional<decltype(read(object, key))> {
    const JSON* value = optionalValue(object, key);
    if (value == nullptr) return std::nullopt;
    return read(*value, key);
}
} // namespace

std::optional<std::string> optionalString(const JSON& object, std::string_view key) { return optionalOf(object, key, asString); }
std::optional<bool> optionalBool(const JSON& object, std::string_view key) { return optionalOf(object, key, asBool); }
std::optional<std::int64_t> optionalInt64(const JSON& object, std::string_view key) { return optionalOf(object, key, asInt64); }
std::optional<std::uint64_t> optionalUInt64(const JSON& object, std::string_view key) { return optionalOf(object, key, asUInt64); }
std::optional<double> optionalDouble(const JSON& object, std::string_view key) { return optionalOf(object, key, asDouble); }
std::optional<std::vector<std::string>> optionalStringArray(const JSON& object, std::string_view key) {
    return optionalOf(object, key, asStringArray);
}

} // namespace zephrin::json_decoding
