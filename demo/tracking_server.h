// An httplib server that keeps track of its open connections, so that stopping it can cut
// connections that sit idle between requests or wait for a deliberately held answer.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <mutex>
#include <set>

namespace zarvo::demo {

// The sockets currently being served. Once closed, it shuts every socket down, including ones
// added afterwards, so a connection accepted during shutdown is not served either.
class ConnectionRegistry {
public:
    void add(socket_t socket);
    void remove(socket_t socket);
    void shutDownAll();
    // Shuts down the connection from the client's port `peerPort` at once, without a goodbye:
    // what is still to be sent is dropped and the client sees the connection end unanswered.
    void resetPeer(int peerPort);
    // The most connections open at once so far.
    std::size_t peak() const;

private:
    mutable std::mutex m_mutex;
    std::set<socket_t> m_open;
    std::size_t m_peak = 0;
    bool m_closed = false;
};

// httplib::Server serves each accepted socket in process_and_close_socket; this server does
// that itself (with httplib's own request processing) so that it knows every open socket.
// httplib alone would let an idle keep-alive connection hold up shutdown for its whole timeout,
// and would still send a response once a held request is released.
class TrackingServer final : public httplib::Server {
public:
    // Shuts down every open connection and refuses any accepted later. Requests being handled
    // can finish, but nothing they answer reaches the client any more.
    void closeAllConnections();

    // Ends the connection of the request that came from `peerPort` without an answer.
    void resetConnectionFrom(int peerPort);

    // httplib listens with a backlog of 5, so a burst of simultaneous connections loses some
    // of them for a second (until the client retries). Call after binding.
    void widenListenBacklog();

    // The most connections open at once so far, idle ones between requests included.
    std::size_t peakConnections() const { return m_connections.peak(); }

private:
    bool process_and_close_socket(socket_t socket) override;

    ConnectionRegistry m_connections;
};

}  // namespace zarvo::demo
