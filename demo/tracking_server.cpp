/*
 * Serves each accepted socket from its first request to its close, while other threads may cut it
 * off. A lease registers the socket, a buffered stream feeds it to httplib's request processing,
 * and the loop ends on a timeout, a failure, the client's wish or the request limit. The registry,
 * guarded by its mutex, is the state shared between threads. It only shuts sockets down, which
 * wakes a serving thread blocked in poll; closing the descriptor is left to the lease.
 */
#include "demo/tracking_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace zarvo::demo {

namespace {

using std::chrono::milliseconds;

// Fractions of a millisecond are dropped: 1 second and 500999 microseconds give 1500 ms.
milliseconds ToMilliseconds(time_t seconds, time_t microseconds) {
    return milliseconds(seconds * 1000 + microseconds / 1000);
}

// Waits until the socket is ready for the given poll events. A socket that was shut down
// counts as ready, so waiting ends at once when the server stops.
bool WaitUntilReady(socket_t socket, short events, milliseconds timeout) {
    pollfd watched{socket, events, 0};
    int result = 0;
    // A signal restarts the wait with the full timeout.
    do {
        result = ::poll(&watched, 1, static_cast<int>(timeout.count()));
    } while (result < 0 && errno == EINTR);
    // A timeout gives 0 and a failure gives -1; both count as not ready.
    return result > 0;
}

// For an address family other than IPv4 and IPv6, ip becomes empty and port keeps the caller's
// value.
void DescribeAddress(const sockaddr_storage& address, std::string& ip, int& port) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    if (address.ss_family == AF_INET) {
        const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &ipv4.sin_addr, text.data(), text.size());
        port = ntohs(ipv4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &ipv6.sin6_addr, text.data(), text.size());
        port = ntohs(ipv6.sin6_port);
    }
    ip = text.data();
}

// httplib's Stream over one connected socket, with a small read buffer because httplib reads
// request lines one byte at a time.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(socket_t socket, milliseconds readTimeout, milliseconds writeTimeout)
        : socket_(socket), readTimeout_(readTimeout), writeTimeout_(writeTimeout) {}

    // True when a request (or the end of the connection) arrives within the timeout.
    bool waitForRequest(milliseconds timeout) const {
        // The buffer comes first: a pipelined request may already have been read from the socket,
        // and poll would then wait for bytes that are no longer there.
        return bufferedBytes() > 0 || WaitUntilReady(socket_, POLLIN, timeout);
    }

    bool is_readable() const override {
        return bufferedBytes() > 0 || WaitUntilReady(socket_, POLLIN, readTimeout_);
    }

    bool is_writable() const override { return WaitUntilReady(socket_, POLLOUT, writeTimeout_); }

    ssize_t read(char* destination, size_t size) override {
        if (bufferedBytes() == 0) {
            // A large read skips the buffer, which is allowed only while it is empty; otherwise
            // newer bytes would overtake buffered ones.
            if (size >= buffer_.size()) {
                return receive(destination, size);
            }
            const ssize_t received = receive(buffer_.data(), buffer_.size());
            // 0 means the peer has ended the connection and -1 a timeout or error; both are passed
            // on and the buffer stays empty.
            if (received <= 0) {
                return received;
            }
            bufferBegin_ = 0;
            bufferEnd_ = static_cast<std::size_t>(received);
        }
        // May return less than asked: with 10 bytes buffered and 100 wanted, it gives 10 without
        // waiting for more.
        const std::size_t count = std::min(size, bufferedBytes());
        std::memcpy(destination, buffer_.data() + bufferBegin_, count);
        bufferBegin_ += count;
        return static_cast<ssize_t>(count);
    }

    // Sends everything or fails; httplib treats a short write as if it were complete.
    ssize_t write(const char* source, size_t size) override {
        std::size_t sent = 0;
        while (sent < size) {
            // The write timeout applies to each wait for room, not to the whole answer, so a slow
            // but steady client can take longer in total.
            if (!is_writable()) {
                return -1;
            }
            // Without MSG_NOSIGNAL, sending on a connection that has been shut down would raise
            // SIGPIPE, which ends the process by default.
            const ssize_t result = ::send(socket_, source + sent, size - sent, MSG_NOSIGNAL);
            if (result < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (result <= 0) {
                return -1;
            }
            sent += static_cast<std::size_t>(result);
        }
        return static_cast<ssize_t>(sent);
    }
    using httplib::Stream::write;

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        // On failure ip and port stay as the caller set them.
        if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            DescribeAddress(address, ip, port);
        }
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            DescribeAddress(address, ip, port);
        }
    }

    socket_t socket() const override { return socket_; }

private:
    std::size_t bufferedBytes() const { return bufferEnd_ - bufferBegin_; }

    ssize_t receive(char* destination, std::size_t size) {
        // A shut-down socket passes this wait, and recv then returns 0, so a blocked reader ends
        // promptly.
        if (!WaitUntilReady(socket_, POLLIN, readTimeout_)) {
            return -1;
        }
        ssize_t result = 0;
        do {
            result = ::recv(socket_, destination, size, 0);
        } while (result < 0 && errno == EINTR);
        return result;
    }

    // Not owned: ConnectionLease closes it, so the lease must outlive the stream.
    socket_t socket_;
    milliseconds readTimeout_;
    milliseconds writeTimeout_;
    std::array<char, 4096> buffer_{};
    // Unread bytes lie in [bufferBegin_, bufferEnd_); equal values mean the buffer is empty.
    std::size_t bufferBegin_ = 0;
    std::size_t bufferEnd_ = 0;
};

// Holds a connection in the registry while it is served, then shuts it down and closes it.
// It leaves the registry before the descriptor is closed, so the registry never touches a
// descriptor number that has been reused for something else.
class ConnectionLease {
public:
    ConnectionLease(ConnectionRegistry& registry, socket_t socket)
        : registry_(registry), socket_(socket) {
        registry_.add(socket_);
    }
    ~ConnectionLease() {
        // remove takes the registry's mutex, so it waits for a running shutDownAll or resetPeer to
        // finish with this descriptor.
        registry_.remove(socket_);
        ::shutdown(socket_, SHUT_RDWR);
        ::close(socket_);
    }
    // A copy would close the same descriptor twice.
    ConnectionLease(const ConnectionLease&) = delete;
    ConnectionLease& operator=(const ConnectionLease&) = delete;

private:
    ConnectionRegistry& registry_;
    socket_t socket_;
};

}  // namespace

void ConnectionRegistry::add(socket_t socket) {
    const std::lock_guard lock(mutex_);
    // Checking closed_ and inserting under one lock leaves no gap: a socket is either in the set
    // when shutDownAll runs or sees closed_ here.
    if (closed_) {
        ::shutdown(socket, SHUT_RDWR);
    }
    open_.insert(socket);
}

void ConnectionRegistry::remove(socket_t socket) {
    const std::lock_guard lock(mutex_);
    open_.erase(socket);
}

void ConnectionRegistry::shutDownAll() {
    const std::lock_guard lock(mutex_);
    // Nothing clears this again, so a registry once closed stays closed.
    closed_ = true;
    // The sockets stay in the set; each serving thread removes its own when its lease ends.
    for (const socket_t socket : open_) {
        ::shutdown(socket, SHUT_RDWR);
    }
}

void ConnectionRegistry::resetPeer(int peerPort) {
    const std::lock_guard lock(mutex_);
    for (const socket_t socket : open_) {
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        // A peer that has already gone has no address any more; skip it and go on with the others.
        if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            continue;
        }
        std::string ip;
        int port = 0;
        DescribeAddress(address, ip, port);
        // Only the port is compared, so clients at different addresses that use the same port all
        // match.
        if (port == peerPort) {
            // Zero linger takes effect when the lease closes the descriptor: unsent data is then
            // discarded. The shutdown below wakes the serving thread so that it gets there.
            const linger dropUnsent{.l_onoff = 1, .l_linger = 0};
            ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &dropUnsent, sizeof(dropUnsent));
            ::shutdown(socket, SHUT_RDWR);
        }
    }
}

void TrackingServer::resetConnectionFrom(int peerPort) {
    connections_.resetPeer(peerPort);
}

void TrackingServer::closeAllConnections() {
    connections_.shutDownAll();
}

void TrackingServer::widenListenBacklog() {
    // Calling listen() again on a listening socket only changes its backlog.
    ::listen(svr_sock_, SOMAXCONN);
}

bool TrackingServer::process_and_close_socket(socket_t socket) {
    // Declared before the stream so that it is destroyed after it, on every way out.
    const ConnectionLease lease(connections_, socket);
    ConnectionStream stream(socket, ToMilliseconds(read_timeout_sec_, read_timeout_usec_),
                            ToMilliseconds(write_timeout_sec_, write_timeout_usec_));
    const milliseconds keepAliveTimeout = ToMilliseconds(keep_alive_timeout_sec_, 0);
    bool lastRequestServed = false;
    for (std::size_t served = 0; served < keep_alive_max_count_; ++served) {
        // The first request gets this timeout too. Once a request has begun, the stream's own read
        // timeout applies.
        if (!stream.waitForRequest(keepAliveTimeout)) {
            break;
        }
        // With a limit of 5 this is true when served is 4, which lets httplib announce the close
        // in its last answer.
        const bool lastOnThisConnection = served + 1 == keep_alive_max_count_;
        bool clientWantsClose = false;
        lastRequestServed =
            process_request(stream, lastOnThisConnection, clientWantsClose, nullptr);
        if (!lastRequestServed || clientWantsClose) {
            break;
        }
    }
    // Running out of keep-alive time after an answered request still returns true; a connection
    // that never sent a request returns false.
    return lastRequestServed;
}

}  // namespace zarvo::demo
