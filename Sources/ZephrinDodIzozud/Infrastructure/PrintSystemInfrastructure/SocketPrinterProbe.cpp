#include "ZephrinDodIzozud/Infrastructure/PrintSystemInfrastructure/SocketPrinterProbe.hpp"

#include "ZephrinBridgeShared/Support/ConcurrentMap.hpp"
#include "ZephrinBridgeShared/Support/Mutex.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zephrin::SocketPrinterProbe {
namespace {

using Clock = std::chrono::steady_clock;

struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
};

// The answer of one name look-up, shared between the caller and the thread that asks the resolver,
// so a caller that stops waiting leaves the look-up to finish on its own.
struct LookUp {
    Mutex lock;
    std::condition_variable done;
    bool finished ZEPHRIN_GUARDED_BY(lock) = false;
    std::vector<Address> addresses ZEPHRIN_GUARDED_BY(lock);
};

// The TCP addresses of host and port by getaddrinfo with the given flags; empty when it finds none.
std::vector<Address> resolve(const std::string& host, std::uint16_t port, int flags) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    std::vector<Address> addresses;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return addresses;
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
        Address address;
        std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
        address.length = entry->ai_addrlen;
        address.family = entry->ai_family;
        addresses.push_back(address);
    }
    ::freeaddrinfo(list);
    return addresses;
}

// The addresses of the host: at once for a numeric address, otherwise from the resolver, waiting
// no later than the deadline. Empty when there are none in time.
std::vector<Address> addressesOf(const std::string& host, std::uint16_t port, Clock::time_point deadline) {
    if (auto numeric = resolve(host, port, AI_NUMERICHOST); !numeric.empty()) return numeric;
    auto lookUp = std::make_shared<LookUp>();
    std::thread([lookUp, host, port] {
        auto addresses = resolve(host, port, 0);
        MutexLock guard(lookUp->lock);
        lookUp->addresses = std::move(addresses);
        lookUp->finished = true;
        lookUp->done.notify_all();
    }).detach();
    MutexLock guard(lookUp->lock);
    if (!guard.waitUntil(lookUp->done, deadline, [&] {
            lookUp->lock.assertHeld();
            return lookUp->finished;
        }))
        return {};
    return lookUp->addresses;
}

// True when a connection to the address is established before the deadline.
bool connects(const Address& address, Clock::time_point deadline) {
    const int fd = ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool connected = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0) {
        connected = true;
    } else if (errno == EINPROGRESS) {
        while (true) {
            const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (remaining <= 0) break;
            pollfd entry{fd, POLLOUT, 0};
            const int ready = ::poll(&entry, 1, static_cast<int>(remaining));
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) break;
            int error = 0;
            socklen_t length = sizeof error;
            connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
            break;
        }
    }
    ::close(fd);
    return connected;
}

// The deadline timeout seconds from now (at most an hour).
Clock::time_point deadlineAfter(double timeout) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::min(timeout, 3600.0)));
}

// For each address, true when a connection to it is established before the deadline: the attempts
// start together and one poll waits for all of them.
std::vector<bool> allConnect(const std::vector<Address>& addresses, Clock::time_point deadline) {
    std::vector<bool> connected(addresses.size(), false);
    std::vector<pollfd> pending;
    std::vector<std::size_t> pendingIndex;
    for (std::size_t index = 0; index < addresses.size(); ++index) {
        const Address& address = addresses[index];
        const int fd = ::socket(address.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0) {
            connected[index] = true;
        } else if (errno == EINPROGRESS) {
            pending.push_back({fd, POLLOUT, 0});
            pendingIndex.push_back(index);
            continue;
        }
        ::close(fd);
    }
    while (!pending.empty()) {
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (remaining <= 0) break;
        const int ready = ::poll(pending.data(), pending.size(), static_cast<int>(remaining));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        for (std::size_t slot = pending.size(); slot-- > 0;) {
            if (pending[slot].revents == 0) continue;
            int error = 0;
            socklen_t length = sizeof error;
            connected[pendingIndex[slot]] = ::getsockopt(pending[slot].fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
            ::close(pending[slot].fd);
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(slot));
            pendingIndex.erase(pendingIndex.begin() + static_cast<std::ptrdiff_t>(slot));
        }
    }
    for (const pollfd& entry : pending) ::close(entry.fd);
    return connected;
}

} // namespace

bool canConnect(const BridgeSocketEndpoint& endpoint, double timeout) {
    if (endpoint.host().empty() || endpoint.port() == 0 || !(timeout > 0)) return false;
    const auto deadline = deadlineAfter(timeout);
    for (const Address& address : addressesOf(endpoint.host(), endpoint.port(), deadline)) {
        if (Clock::now() >= deadline) break;
        if (connects(address, deadline)) return true;
    }
    return false;
}

std::vector<bool> canConnectAll(const std::vector<BridgeSocketEndpoint>& endpoints, double timeout) {
    if (!(timeout > 0)) return std::vector<bool>(endpoints.size(), false);
    // One byte per endpoint, not std::vector<bool>'s shared bits: several threads write their own.
    std::vector<char> reachable(endpoints.size(), 0);
    const auto deadline = deadlineAfter(timeout);
    // A numeric address is known at once and gives one connection attempt; the rest (host names to
    // look up, addresses that give several attempts in turn) each take canConnect on a thread.
    std::vector<Address> numeric;
    std::vector<std::size_t> numericIndex;
    std::vector<std::size_t> others;
    for (std::size_t index = 0; index < endpoints.size(); ++index) {
        const BridgeSocketEndpoint& endpoint = endpoints[index];
        if (endpoint.host().empty() || endpoint.port() == 0) continue;
        const std::vector<Address> addresses = resolve(endpoint.host(), endpoint.port(), AI_NUMERICHOST);
        if (addresses.size() == 1) {
            numeric.push_back(addresses.front());
            numericIndex.push_back(index);
        } else {
            others.push_back(index);
        }
    }
    // Item 0 is the whole group of numeric addresses; the calling thread takes it when it is alone.
    std::vector<std::size_t> items{0};
    for (const std::size_t index : others) items.push_back(index + 1);
    concurrentlyMapped(items, [&](std::size_t item) {
        if (item == 0) {
            const std::vector<bool> connected = allConnect(numeric, deadline);
            for (std::size_t slot = 0; slot < numeric.size(); ++slot) reachable[numericIndex[slot]] = connected[slot];
        } else {
            const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
            reachable[item - 1] = left > 0 && canConnect(endpoints[item - 1], left);
        }
        return true;
    });
    return std::vector<bool>(reachable.begin(), reachable.end());
}

} // namespace zephrin::SocketPrinterProbe
