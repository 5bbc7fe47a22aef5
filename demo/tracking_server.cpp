/*
 * Takes over connection handling from httplib so that other threads can cut off connections that
 * are being served. process_and_close_socket owns each accepted socket: a lease lists it in the
 * registry, a buffered stream carries its bytes, and requests run through httplib's
 * process_request until the connection ends. The threads share the registry, guarded by its mutex.
 * closeAllConnections and resetConnectionFrom only shut sockets down, which wakes the serving
 * threads, and those close the descriptors through their leases.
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

// Rounds down to whole milliseconds: 5 s and 300500 microseconds become 5300 ms.
milliseconds ToMilliseconds(time_t seconds, time_t microseconds) {
    return milliseconds(seconds * 1000 + microseconds / 1000);
}

// Waits until the socket is ready for the given poll events. A socket that was shut down
// counts as ready, so waiting ends at once when the server stops.
bool WaitUntilReady(socket_t socket, short events, milliseconds timeout) {
    pollfd watched{socket, events, 0};
    int result = 0;
    do {
        result = ::poll(&watched, 1, static_cast<int>(timeout.count()));
    } while (result < 0 && errno == EINTR);
    // A timeout gives 0 and counts as not ready. Errors and hang-ups make poll return above 0 even
    // when not asked for, so the recv or send that follows reports them.
    return result > 0;
}

// Other address families leave port unchanged and ip empty. The zeroed buffer is long enough for
// both forms and keeps the text terminated.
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
        : m_socket(socket), m_readTimeout(readTimeout), m_writeTimeout(writeTimeout) {}

    // True when a request (or the end of the connection) arrives within the timeout.
    bool waitForRequest(milliseconds timeout) const {
        // Buffered bytes come first: a second request that arrived together with the previous one
        // has already left the socket, and poll would not report it.
        return bufferedBytes() > 0 || WaitUntilReady(m_socket, POLLIN, timeout);
    }

    bool is_readable() const override {
        return bufferedBytes() > 0 || WaitUntilReady(m_socket, POLLIN, m_readTimeout);
    }

    bool is_writable() const override { return WaitUntilReady(m_socket, POLLOUT, m_writeTimeout); }

    ssize_t read(char* destination, size_t size) override {
        if (bufferedBytes() == 0) {
            // A large read goes straight to the caller. The buffer is empty at this point, so no
            // earlier bytes are overtaken.
            if (size >= m_buffer.size()) {
                return receive(destination, size);
            }
            const ssize_t received = receive(m_buffer.data(), m_buffer.size());
            if (received <= 0) {
                return received;
            }
            m_bufferBegin = 0;
            m_bufferEnd = static_cast<std::size_t>(received);
        }
        // May return fewer bytes than asked: with 10 buffered, a read of 4 leaves 6 and a read of
        // 100 returns 10.
        const std::size_t count = std::min(size, bufferedBytes());
        std::memcpy(destination, m_buffer.data() + m_bufferBegin, count);
        m_bufferBegin += count;
        return static_cast<ssize_t>(count);
    }

    // Sends everything or fails; httplib treats a short write as if it were complete.
    ssize_t write(const char* source, size_t size) override {
        std::size_t sent = 0;
        while (sent < size) {
            // The timeout applies to each wait, not to the whole write, so a slow client that
            // keeps taking data is not cut off. If send takes 6000 of 10000 bytes, the next round
            // offers the remaining 4000.
            if (!is_writable()) {
                return -1;
            }
            // Without MSG_NOSIGNAL, sending to a connection the client has closed would raise
            // SIGPIPE, which by default ends the process.
            const ssize_t result = ::send(m_socket, source + sent, size - sent, MSG_NOSIGNAL);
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
        if (::getpeername(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            DescribeAddress(address, ip, port);
        }
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        if (::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            DescribeAddress(address, ip, port);
        }
    }

    socket_t socket() const override { return m_socket; }

private:
    std::size_t bufferedBytes() const { return m_bufferEnd - m_bufferBegin; }

    // Returns 0 when the peer has closed the connection and -1 for a timeout or an error; read
    // passes both on and leaves the buffer empty.
    ssize_t receive(char* destination, std::size_t size) {
        if (!WaitUntilReady(m_socket, POLLIN, m_readTimeout)) {
            return -1;
        }
        ssize_t result = 0;
        do {
            result = ::recv(m_socket, destination, size, 0);
        } while (result < 0 && errno == EINTR);
        return result;
    }

    socket_t m_socket;
    milliseconds m_readTimeout;
    milliseconds m_writeTimeout;
    std::array<char, 4096> m_buffer{};
    std::size_t m_bufferBegin = 0;
    std::size_t m_bufferEnd = 0;
};

// Holds a connection in the registry while it is served, then shuts it down and closes it.
// It leaves the registry before the descriptor is closed, so the registry never touches a
// descriptor number that has been reused for something else.
class ConnectionLease {
public:
    ConnectionLease(ConnectionRegistry& registry, socket_t socket)
        : m_registry(registry), m_socket(socket) {
        m_registry.add(m_socket);
    }
    ~ConnectionLease() {
        m_registry.remove(m_socket);
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
    }
    // A copy would shut down and close the same descriptor twice.
    ConnectionLease(const ConnectionLease&) = delete;
    ConnectionLease& operator=(const ConnectionLease&) = delete;

private:
    ConnectionRegistry& m_registry;
    socket_t m_socket;
};

}  // namespace

void ConnectionRegistry::add(socket_t socket) {
    const std::lock_guard lock(m_mutex);
    // A connection accepted while the server stops is shut down at once, so its thread finds the
    // end of the stream instead of waiting. It is still listed, because its lease removes it
    // later.
    if (m_closed) {
        ::shutdown(socket, SHUT_RDWR);
    }
    m_open.insert(socket);
    m_peak = std::max(m_peak, m_open.size());
}

std::size_t ConnectionRegistry::peak() const {
    const std::lock_guard lock(m_mutex);
    return m_peak;
}

void ConnectionRegistry::remove(socket_t socket) {
    const std::lock_guard lock(m_mutex);
    m_open.erase(socket);
}

void ConnectionRegistry::shutDownAll() {
    const std::lock_guard lock(m_mutex);
    // Set under the lock that add takes, so a new socket either is in the loop below or sees the
    // flag.
    m_closed = true;
    for (const socket_t socket : m_open) {
        ::shutdown(socket, SHUT_RDWR);
    }
}

void ConnectionRegistry::resetPeer(int peerPort) {
    const std::lock_guard lock(m_mutex);
    for (const socket_t socket : m_open) {
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            continue;
        }
        std::string ip;
        int port = 0;
        DescribeAddress(address, ip, port);
        if (port == peerPort) {
            // A linger time of zero makes the later close in ConnectionLease discard unsent data.
            // The lease cannot reach that close in the meantime, because its remove waits for the
            // lock held here.
            const linger dropUnsent{.l_onoff = 1, .l_linger = 0};
            ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &dropUnsent, sizeof(dropUnsent));
            ::shutdown(socket, SHUT_RDWR);
        }
    }
}

void TrackingServer::resetConnectionFrom(int peerPort) {
    m_connections.resetPeer(peerPort);
}

void TrackingServer::closeAllConnections() {
    m_connections.shutDownAll();
}

void TrackingServer::widenListenBacklog() {
    // Calling listen() again on a listening socket only changes its backlog.
    ::listen(svr_sock_, SOMAXCONN);
}

bool TrackingServer::process_and_close_socket(socket_t socket) {
    const ConnectionLease lease(m_connections, socket);
    ConnectionStream stream(socket, ToMilliseconds(read_timeout_sec_, read_timeout_usec_),
                            ToMilliseconds(write_timeout_sec_, write_timeout_usec_));
    const milliseconds keepAliveTimeout = ToMilliseconds(keep_alive_timeout_sec_, 0);
    bool lastRequestServed = false;
    for (std::size_t served = 0; served < keep_alive_max_count_; ++served) {
        // An idle connection ends here with the result of its previous request, or false if there
        // was none. A closed connection counts as ready, and process_request then finds nothing to
        // read.
        if (!stream.waitForRequest(keepAliveTimeout)) {
            break;
        }
        // With a limit of 5, the request handled while served is 4 is the last, and httplib is
        // told to close the connection after it.
        const bool lastOnThisConnection = served + 1 == keep_alive_max_count_;
        bool clientWantsClose = false;
        lastRequestServed =
            process_request(stream, lastOnThisConnection, clientWantsClose, nullptr);
        if (!lastRequestServed || clientWantsClose) {
            break;
        }
    }
    return lastRequestServed;
}

}  // namespace zarvo::demo
