#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPResponse.hpp"

namespace zephrin {

HTTPResponse HTTPResponse::settingHeader(std::string_view name, std::string value) const {
    HTTPResponse copy = *this;
    copy.headers[std::string(name)] = std::move(value);
    return copy;
}

HTTPResponse HTTPResponse::serializationFailure() {
    // A fixed text: the reply that reports a failed encoding must not depend on encoding.
    static constexpr std::string_view body =
        R"({"message":"Lumeko助手生成响应失败，请稍后重试。","reason_code":"response-serialization-failed"})";
    return HTTPResponse{500, std::string(jsonContentType), std::string(body), {}};
}

} // namespace zephrin
