// Builds the address of any loopback route from the health address: same scheme, host and port, the
// given path, and the given query items (names and values percent-encoded, every character but the
// unreserved ones, so that "+" or "&" inside a value reaches the service unchanged). Stateless.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QUrl>

namespace zephrin::MacControlEndpointBuilder {

using QueryItem = std::pair<std::string, std::string>;

// The address, without "?" when queryItems is empty; none when baseHealthURL is not a valid address or
// the result is not one.
std::optional<QUrl> url(const QUrl& baseHealthURL, std::string_view path, const std::vector<QueryItem>& queryItems);

} // namespace zephrin::MacControlEndpointBuilder
