/*
 * Builds bodies either from an owned string or from a read-only private mapping of an open file.
 * In both cases owner_ holds whatever keeps view_ valid, so copies share the bytes and release
 * them with the last copy.
 */
#include "ZephrinDodIzozud/Infrastructure/LocalHTTPServer/HTTPBody.hpp"

#include <cerrno>
#include <sys/mman.h>
#include <system_error>
#include <utility>

namespace zephrin {

HTTPBody::HTTPBody(std::string bytes) {
    auto owned = std::make_shared<const std::string>(std::move(bytes));
    // The view is taken before owner_ receives the pointer; moving a shared_ptr leaves the string
    // where it is, so the view stays valid.
    view_ = *owned;
    owner_ = std::move(owned);
}

HTTPBody HTTPBody::mappingFile(int descriptor, std::size_t size, std::shared_ptr<const void> keepAlive) {
    HTTPBody body;
    // An empty body keeps a null owner and descriptor -1; keepAlive is dropped right away.
    if (size == 0) return body;  // mmap refuses an empty range
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (address == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "mapping the request body");
    // The deleter unmaps with the captured size, and it captures keepAlive so that keepAlive is
    // released only after the last owner of the mapping is gone.
    body.owner_ = std::shared_ptr<const void>(address, [size, keepAlive = std::move(keepAlive)](const void* mapped) {
        ::munmap(const_cast<void*>(mapped), size);
    });
    body.view_ = std::string_view(static_cast<const char*>(address), size);
    return body;
}

HTTPBody HTTPBody::mappingFile(UniqueFileDescriptor descriptor, std::size_t size, std::shared_ptr<const void> keepAlive) {
    // The descriptor number is read before the descriptor moves into the owner pair.
    const int number = descriptor.get();
    auto owner =
        std::make_shared<std::pair<UniqueFileDescriptor, std::shared_ptr<const void>>>(std::move(descriptor), std::move(keepAlive));
    HTTPBody body = mappingFile(number, size, std::move(owner));
    // For size 0 the owner pair was discarded, closing the descriptor, so descriptor_ stays -1.
    if (!body.empty()) body.descriptor_ = number;
    return body;
}

} // namespace zephrin
