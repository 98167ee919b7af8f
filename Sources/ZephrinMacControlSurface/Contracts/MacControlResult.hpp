// The outcome of an asynchronous operation of the control library: a value or the error it failed
// with. A plain value.
#pragma once

#include <utility>
#include <variant>

namespace zephrin {

template <class Value, class Error>
class MacControlResult {
public:
    MacControlResult(Value value) : outcome_(std::in_place_index<0>, std::move(value)) {}
    MacControlResult(Error error) : outcome_(std::in_place_index<1>, std::move(error)) {}

    bool hasValue() const { return outcome_.index() == 0; }
    // Requires: hasValue().
    const Value& value() const { return std::get<0>(outcome_); }
    Value& value() { return std::get<0>(outcome_); }
    // Requires: !hasValue().
    const Error& error() const { return std::get<1>(outcome_); }

private:
    std::variant<Value, Error> outcome_;
};

} // namespace zephrin
