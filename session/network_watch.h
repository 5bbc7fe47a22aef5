// Tells when the machine gets back on the network. Linux only: the kernel's routing messages
// (rtnetlink) wake the watch, and the routing tables in /proc say whether a way out exists.
// Nothing beyond the kernel is needed, so the watch works on any desktop, with or without a
// network manager.
#pragma once

#include <QObject>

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

class NetworkWatch : public QObject {
    Q_OBJECT
public:
    using RouteProbe = std::function<bool()>;

    // Listens at once; `probe` says whether the machine has a way out now. Where the kernel's
    // routing messages cannot be had, nothing is ever told.
    explicit NetworkWatch(QObject* parent = nullptr, RouteProbe probe = MachineHasDefaultRoute);
    ~NetworkWatch() override;
    NetworkWatch(const NetworkWatch&) = delete;
    NetworkWatch& operator=(const NetworkWatch&) = delete;

    // Asks the probe again; emits online() when a way out appeared since the last look.
    // The routing messages call it; tests call it directly.
    void recheck();

signals:
    // The machine had no default route and has one now.
    void online();

private:
    void drainMessages();

    RouteProbe m_probe;
    int m_socket = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_online = false;
};

}  // namespace zarvo
