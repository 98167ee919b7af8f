/*
 * Delegates header lookup to the HTTP layer's free headerValue. The zephrin:: qualifier is needed
 * because the member has the same name.
 */
#include "ZephrinDodIzozud/Application/PrintApplication/PrintApplicationRequestEnvelope.hpp"

#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPRequest.hpp"

namespace zephrin {

std::optional<std::string> PrintApplicationRequestEnvelope::headerValue(std::string_view name) const {
    return zephrin::headerValue(headers, name);
}

} // namespace zephrin
