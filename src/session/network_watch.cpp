#include "session/network_watch.h"

#include "session/background_work.h"

#include <QSocketNotifier>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace zarvo {
namespace {

constexpr unsigned kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned kRouteReject = 0x0200;  // RTF_REJECT: an "unreachable" entry, no way out

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        fields.push_back(line.substr(start, end - start));
        at = end;
    }
    return fields;
}

bool IsHex(std::string_view text, unsigned& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return error == std::errc{} && end == text.data() + text.size();
}

bool IsAllZeros(std::string_view text) {
    return !text.empty() && text.find_first_not_of('0') == std::string_view::npos;
}

bool IsUsableDefault(std::string_view interface, std::string_view flagsText) {
    unsigned flags = 0;
    return interface != "lo" && IsHex(flagsText, flags) && (flags & kRouteUp) != 0 &&
           (flags & kRouteReject) == 0;
}

template <typename LineTest>
bool AnyLine(std::string_view table, LineTest test) {
    std::size_t at = 0;
    while (at < table.size()) {
        const std::size_t end = std::min(table.find('\n', at), table.size());
        if (test(Fields(table.substr(at, end - at)))) {
            return true;
        }
        at = end + 1;
    }
    return false;
}

// Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the first line names the columns.
bool IsIpv4Default(const std::vector<std::string_view>& f) {
    return f.size() >= 8 && IsAllZeros(f[1]) && IsAllZeros(f[7]) && IsUsableDefault(f[0], f[3]);
}

// Destination PrefixLength Source SourcePrefix NextHop Metric RefCnt Use Flags Iface.
bool IsIpv6Default(const std::vector<std::string_view>& f) {
    return f.size() >= 10 && f[0].size() == 32 && IsAllZeros(f[0]) && IsAllZeros(f[1]) &&
           IsUsableDefault(f[9], f[8]);
}

std::string ReadProcFile(const char* path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

bool HasDefaultRoute(std::string_view ipv4Routes, std::string_view ipv6Routes) {
    return AnyLine(ipv4Routes, IsIpv4Default) || AnyLine(ipv6Routes, IsIpv6Default);
}

bool MachineHasDefaultRoute() {
    return HasDefaultRoute(ReadProcFile("/proc/net/route"), ReadProcFile("/proc/net/ipv6_route"));
}

NetworkWatch::NetworkWatch(QObject* parent, RouteProbe probe)
    : QObject(parent), m_probe(std::move(probe)), m_online(m_probe()) {
    m_pool.setMaxThreadCount(1);
    for (QTimer* timer : {&m_quiet, &m_longest}) {
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, &NetworkWatch::readTables);
    }
    m_quiet.setInterval(kQuietTime);
    m_longest.setInterval(kLongestWait);
    m_socket = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (m_socket < 0) {
        return;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // Links going up or down, addresses and routes coming or going: any of them may open or
    // close the way out.
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                        RTMGRP_IPV6_ROUTE;
    if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(m_socket);
        m_socket = -1;
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_socket, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        drainMessages();
        routingChanged();
    });
}

NetworkWatch::~NetworkWatch() {
    m_notifier.reset();
    if (m_socket >= 0) {
        ::close(m_socket);
    }
}

// The messages only wake the watch; what they say is read from the tables afterwards, once
// for a whole burst.
void NetworkWatch::drainMessages() {
    std::array<char, 8192> buffer{};
    while (::recv(m_socket, buffer.data(), buffer.size(), 0) > 0) {
    }
}

void NetworkWatch::routingChanged() {
    m_quiet.start();
    if (!m_longest.isActive()) {
        m_longest.start();
    }
}

// Reading the tables takes long with many routes, so it runs on the pool; one read at a time,
// and one more after it when messages came meanwhile.
void NetworkWatch::readTables() {
    m_quiet.stop();
    m_longest.stop();
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    m_reading = true;
    RunInBackground(m_pool, this, m_probe, [this](bool online) {
        m_reading = false;
        takeAnswer(online);
        if (std::exchange(m_readAgain, false)) {
            readTables();
        }
    });
}

void NetworkWatch::recheck() {
    takeAnswer(m_probe());
}

void NetworkWatch::takeAnswer(bool online) {
    const bool cameBack = online && !m_online;
    m_online = online;
    if (cameBack) {
        emit this->online();
    }
}

}  // namespace zarvo
