// The connections that the transfers of every account share: at most a few to one host at once,
// handed out fairly, so that one account's long or slow run of reports never holds back another
// account's task list or reports. Plain C++, safe to use from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zarvo {

// Connections to one host at once, for all accounts together.
inline constexpr int kConnectionsPerHost = 6;

// What a transfer fetches: a task list goes before reports of an owner holding as many, and may
// take the connection that reports leave free.
enum class TransferKind { TaskList, Report };

// Whose transfers ask for connections, and for what.
struct ConnectionClaimant {
    std::uint64_t owner = 0;  // one per account (ConnectionLimit::newOwner)
    TransferKind kind = TransferKind::Report;
};

// "scheme://host:port" of `url`, the key connections are counted by; `url` itself when libcurl
// cannot parse it.
std::string ConnectionHostOf(const std::string& url);

// What the limit knows of one claim (connection_limit.cpp).
struct ClaimState;

class ConnectionLimit {
public:
    explicit ConnectionLimit(int perHost = kConnectionsPerHost);
    ~ConnectionLimit();
    ConnectionLimit(const ConnectionLimit&) = delete;
    ConnectionLimit& operator=(const ConnectionLimit&) = delete;

    // A fresh owner for the transfers of one account.
    std::uint64_t newOwner();

    // Connections are never taken back, so a slow transfer keeps its connection as long as it
    // runs; what stays free for others is decided when they are handed out. While a host is
    // shared (more than one owner is there, or claims there) and it has three or more
    // connections, reports of all owners together never take the last free connection (it is
    // kept for a task list), and one owner's reports hold at most reportsPerOwner() (one more
    // stays for another owner's reports). An owner alone at its host may take them all: its own
    // transfers run one batch at a time.
    int reportsPerOwner() const;

    // `owner` may ask for connections to `host` at any time from now on (an account monitored
    // there), or, with an empty host, no longer.
    void setOwnerHost(std::uint64_t owner, const std::string& host);
    // The owners that are at `host` or claim there: what tests look at.
    int ownersAt(const std::string& host) const;

    // One batch's claim on the connections of one host, used from the batch's thread. A free
    // connection goes, among the waiting claims the rules above let take it, to the one whose
    // owner holds the fewest (so an owner at or above its share gets none while one below it
    // waits), then to a task list before reports, then to the claim that asked first; `wake` is
    // called (from whichever thread gave one back, with the limit's lock held: it must not call
    // the limit) when the claim was granted one.
    class Claim {
    public:
        Claim(ConnectionLimit& limit, std::string host, ConnectionClaimant claimant,
              std::function<void()> wake);
        ~Claim();  // gives back what it holds and withdraws what it asked for
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

        // Asks to hold `total` connections in all; returns how many it was granted on top of
        // those it held (taken from now on), at once or since the last call.
        int acquire(int total);
        // Gives one held connection back.
        void release();
        int held() const;

    private:
        ConnectionLimit& m_limit;
        std::shared_ptr<ClaimState> m_state;
    };

    // Connections held or granted now to `host`: what tests look at.
    int inUse(const std::string& host) const;

private:
    struct Host;
    // Hands the free connections of `host` to the waiting claims and wakes them.
    void distribute(Host& host);

    // Whether `claim` may take one more of `host`'s connections now.
    bool mayTake(const Host& host, const ClaimState& claim, bool shared) const;
    Host& hostNamed(const std::string& host);

    const int m_perHost;
    const int m_reserved;  // 1 with three or more per host: see reportsPerOwner()
    mutable std::mutex m_mutex;
    std::uint64_t m_nextOwner = 1;
    std::uint64_t m_nextSequence = 1;
    std::map<std::string, std::unique_ptr<Host>> m_hosts;
    std::map<std::uint64_t, std::string> m_ownerHosts;  // setOwnerHost's
};

}  // namespace zarvo
