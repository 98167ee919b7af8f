// The secure random source (getrandom(2)) behind an injectable function, so tests can replace it.
// The system source is stateless and safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace zephrin {

// Fills the span with random bytes; throws std::system_error when no randomness can be had.
using RandomSource = std::function<void(std::span<std::uint8_t>)>;

// The kernel's random source, getrandom(2), retried on interruption and short reads.
RandomSource systemRandomSource();

// Fills bytes from getrandom(2); throws std::system_error on failure.
void fillSystemRandom(std::span<std::uint8_t> bytes);

// The kernel's random bytes drawn a few hundred at a time per thread and handed out once each, for
// identifiers that must be unpredictable but are no secret (request identifiers): one system call
// serves many of them. Keys, tokens and codes use systemRandomSource().
RandomSource identifierRandomSource();

// A uniformly distributed number in [0, upperBound) drawn from source without modulo bias.
// Requires: upperBound > 0. Throws what the source throws.
std::uint32_t uniformRandom(const RandomSource& source, std::uint32_t upperBound);

} // namespace zephrin
