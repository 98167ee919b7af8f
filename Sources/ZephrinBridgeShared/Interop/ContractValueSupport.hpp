// What the interop contract's value types share: field-wise equality and hashing, the text-length
// rule, and the JSON reading and writing helpers. Texts compare as Unicode texts, so canonically
// equivalent texts (composed and decomposed forms) are equal and hash alike; byte payloads compare
// byte for byte. Stateless; safe from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "ZephrinBridgeShared/Support/JSONDecoding.hpp"
#include "ZephrinBridgeShared/Support/RawValueEnum.hpp"

namespace zephrin::AppHelperPrintSubmissionContract {

// Opaque bytes, such as an extension's payload.
using Bytes = std::vector<std::uint8_t>;
// A set of texts: written as a JSON array in no fixed order; duplicates collapse when read.
using TextSet = std::set<std::string>;

namespace detail {

// A contract value type lists its fields, in declaration order, as a tuple of references.
template <class T>
concept HasFields = requires(const T& value) { value.fields(); };

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};

// Equality and hashing of texts, sets of texts and maps of texts, canonical equivalence included.
bool textsEqual(std::string_view a, std::string_view b);
std::size_t textHash(std::string_view text);
bool textSetsEqual(const TextSet& a, const TextSet& b);
std::size_t textSetHash(const TextSet& texts);
bool textMapsEqual(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b);
std::size_t textMapHash(const std::map<std::string, std::string>& map);

// Mixes value into seed.
inline void combineHash(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T> bool valuesEqual(const T& a, const T& b);
template <class T> std::size_t valueHash(const T& value);

// True when every pair of fields is equal.
template <class Tuple, std::size_t... I>
bool tuplesEqual(const Tuple& a, const Tuple& b, std::index_sequence<I...>) {
    return (valuesEqual(std::get<I>(a), std::get<I>(b)) && ...);
}

// Equality of one field: texts as Unicode texts, lists in order, contract types field by field.
template <class T>
bool valuesEqual(const T& a, const T& b) {
    if constexpr (std::is_same_v<T, std::string>) {
        return textsEqual(a, b);
    } else if constexpr (std::is_same_v<T, TextSet>) {
        return textSetsEqual(a, b);
    } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
        return textMapsEqual(a, b);
    } else if constexpr (IsOptional<T>::value) {
        return a.has_value() == b.has_value() && (!a.has_value() || valuesEqual(*a, *b));
    } else if constexpr (std::is_same_v<T, Bytes>) {
        return a == b;
    } else if constexpr (IsVector<T>::value) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!valuesEqual(a[i], b[i])) return false;
        return true;
    } else if constexpr (HasFields<T>) {
        using Fields = decltype(a.fields());
        return tuplesEqual(a.fields(), b.fields(), std::make_index_sequence<std::tuple_size_v<Fields>>{});
    } else {
        return a == b;
    }
}

// A hash that agrees with valuesEqual: equal values hash alike.
template <class T>
std::size_t valueHash(const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        return textHash(value);
    } else if constexpr (std::is_same_v<T, TextSet>) {
        return textSetHash(value);
    } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
        return textMapHash(value);
    } else if constexpr (IsOptional<T>::value) {
        std::size_t seed = value.has_value() ? 1 : 0;
        if (value) combineHash(seed, valueHash(*value));
        return seed;
    } else if constexpr (std::is_same_v<T, Bytes>) {
        return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(value.data()), value.size()));
    } else if constexpr (IsVector<T>::value) {
        std::size_t seed = value.size();
        for (const auto& element : value) combineHash(seed, valueHash(element));
        return seed;
    } else if constexpr (HasFields<T>) {
        std::size_t seed = 0;
        std::apply([&seed](const auto&... field) { (combineHash(seed, valueHash(field)), ...); }, value.fields());
        return seed;
    } else {
        return std::hash<T>{}(value);
    }
}

// std::hash of a contract value type.
template <class T>
struct FieldHash {
    std::size_t operator()(const T& value) const { return valueHash(value); }
};

// True when text is non-empty and at most maximum characters (extended grapheme clusters) long.
bool hasLengthWithin(std::string_view text, std::size_t maximum);

// Compact JSON text with every "/" written as "\/"; text that is not UTF-8 is replaced, never fails.
std::string encodeCompact(const nlohmann::ordered_json& value);
// Parses text that must hold one JSON object; throws JSONDecodingError otherwise.
nlohmann::json parseObject(std::string_view text, std::string_view what);

// A JSON array of the texts.
nlohmann::ordered_json textArray(const std::vector<std::string>& texts);
nlohmann::ordered_json textArray(const TextSet& texts);
// The required array under key as a set; canonically equivalent duplicates collapse to the first.
TextSet requireTextSet(const nlohmann::json& object, std::string_view key);
// The required whole number under key within [0, 255] or [0, 65535].
std::uint8_t requireUInt8(const nlohmann::json& object, std::string_view key);
std::uint16_t requireUInt16(const nlohmann::json& object, std::string_view key);
// The base64 text under key as bytes; throws JSONDecodingError when it is not padded base64.
Bytes requireBase64Bytes(const nlohmann::json& object, std::string_view key);

// The case whose raw value is the text under key; throws JSONDecodingError for any other text.
template <class Enum, std::size_t Count>
Enum requireRawValue(const nlohmann::json& object, std::string_view key, const RawValueTable<Enum, Count>& table) {
    const std::string text = json_decoding::requireString(object, key);
    if (const auto value = table.fromRawValue(text)) return *value;
    throw JSONDecodingError("\"" + std::string(key) + "\": unknown value \"" + text + "\"");
}

// The value of type T read from the object under key.
template <class T>
T requireNested(const nlohmann::json& object, std::string_view key) {
    return T::fromJSON(json_decoding::requireValue(object, key));
}

} // namespace detail
} // namespace zephrin::AppHelperPrintSubmissionContract
