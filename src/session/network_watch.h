// Tells when the machine gets back on the network. Linux only: the kernel's routing messages
// (rtnetlink) wake the watch, and the routing tables in /proc say whether a way out exists.
// Nothing beyond the kernel is needed, so the watch works on any desktop, with or without a
// network manager.
#pragma once

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

class QSocketNotifier;

namespace zarvo {

// Whether the routing tables hold a default route that is up, on an interface other than the
// loopback. `ipv4Routes` and `ipv6Routes` are the texts of /proc/net/route and
// /proc/net/ipv6_route; either may be empty (no such protocol).
bool HasDefaultRoute(std::string_view ipv4Routes, std::string_view ipv6Routes);

// HasDefaultRoute over this machine's tables.
bool MachineHasDefaultRoute();

// Listens to the kernel's routing messages and reads the tables once a burst of them is over,
// on a worker thread: adding or removing thousands of routes costs the window nothing.
class NetworkWatch : public QObject {
    Q_OBJECT
public:
    using RouteProbe = std::function<bool()>;

    // The tables are read once the messages have been quiet this long...
    static constexpr std::chrono::milliseconds kQuietTime{300};
    // ...or this long after the first message not read yet, should they never stop.
    static constexpr std::chrono::milliseconds kLongestWait{2000};

    // Listens at once; `probe` says whether the machine has a way out now. It is asked here,
    // and then on a worker thread. Where the kernel's routing messages cannot be had, nothing
    // is ever told.
    explicit NetworkWatch(QObject* parent = nullptr, RouteProbe probe = MachineHasDefaultRoute);
    ~NetworkWatch() override;
    NetworkWatch(const NetworkWatch&) = delete;
    NetworkWatch& operator=(const NetworkWatch&) = delete;

    // The routing changed: the probe is asked as told above, and its answer taken on this
    // thread, from the event loop. The routing messages call it; tests call it directly.
    void routingChanged();

    // Asks the probe again, at once and on this thread; emits online() when a way out appeared
    // since the last look.
    void recheck();

signals:
    // The machine had no default route and has one now.
    void online();

private:
    void drainMessages();
    void readTables();
    void takeAnswer(bool online);

    RouteProbe m_probe;
    int m_socket = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_quiet;
    QTimer m_longest;
    bool m_reading = false;
    bool m_readAgain = false;  // messages came while the tables were being read
    bool m_online = false;
    QThreadPool m_pool;  // last, so that it waits for a read in progress before the rest goes
};

}  // namespace zarvo
