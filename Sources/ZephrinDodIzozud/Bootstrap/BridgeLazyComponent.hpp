// One slot of the service object that is filled on first use and then kept: the first read builds the
// component, every later read (from any thread) gets the same one. Two threads reading at once build
// it once; when building throws, the slot stays empty and the next read tries again. Non-copyable.
#pragma once

#include <memory>
#include <mutex>

namespace zephrin {

template <class Component>
class BridgeLazyComponent {
public:
    BridgeLazyComponent() = default;
    BridgeLazyComponent(const BridgeLazyComponent&) = delete;
    BridgeLazyComponent& operator=(const BridgeLazyComponent&) = delete;

    // The component, built by build() (which returns a std::shared_ptr<Component>) on the first call.
    template <class Build>
    const std::shared_ptr<Component>& get(Build&& build) {
        std::call_once(once_, [&] { component_ = build(); });
        return component_;
    }

private:
    std::once_flag once_;
    std::shared_ptr<Component> component_;
};

} // namespace zephrin
