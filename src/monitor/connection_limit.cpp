#include "monitor/connection_limit.h"

#include <curl/curl.h>

#include <algorithm>
#include <set>
#include <tuple>

namespace zarvo {

// What the limit knows of one claim; shared with the claim so that either may go first.
struct ClaimState {
    std::string host;
    ConnectionClaimant claimant;
    std::function<void()> wake;
    std::uint64_t sequence = 0;
    int wanted = 0;   // connections asked for beyond those held and granted
    int granted = 0;  // handed out, not taken yet
    int held = 0;     // taken
};

struct ConnectionLimit::Host {
    int inUse = 0;
    int reports = 0;                           // held and granted to report claims
    std::map<std::uint64_t, int> heldByOwner;  // held and granted, per owner
    std::map<std::uint64_t, int> reportsByOwner;
    std::vector<std::shared_ptr<ClaimState>> claims;
    std::set<std::uint64_t> present;  // setOwnerHost's owners here

    // The owners here or claiming here.
    std::set<std::uint64_t> owners() const {
        std::set<std::uint64_t> all = present;
        for (const auto& claim : claims) {
            all.insert(claim->claimant.owner);
        }
        return all;
    }

    // `delta` connections more (or fewer) held or granted by `claimant`.
    void count(const ConnectionClaimant& claimant, int delta) {
        inUse += delta;
        Add(heldByOwner, claimant.owner, delta);
        if (claimant.kind == TransferKind::Report) {
            reports += delta;
            Add(reportsByOwner, claimant.owner, delta);
        }
    }

private:
    static void Add(std::map<std::uint64_t, int>& counts, std::uint64_t owner, int delta) {
        if ((counts[owner] += delta) <= 0) {
            counts.erase(owner);
        }
    }
};

std::string ConnectionHostOf(const std::string& url) {
    CURLU* parsed = curl_url();
    if (!parsed) {
        return url;
    }
    std::string key = url;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            key = std::string(scheme) + "://" + host + ":" + port;
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(parsed);
    return key;
}

ConnectionLimit::ConnectionLimit(int perHost)
    : m_perHost(std::max(1, perHost)), m_reserved(m_perHost >= 3 ? 1 : 0) {}

int ConnectionLimit::reportsPerOwner() const {
    return m_perHost - 2 * m_reserved;
}

// A task list may take any free connection, and so may an owner alone at its host. At a shared
// host reports leave the last free one for a task list, and one owner's reports leave one more
// for the reports of another: as a connection is never taken back, a slow owner holding its most
// still leaves another owner's task list and reports a way through.
bool ConnectionLimit::mayTake(const Host& host, const ClaimState& claim, bool shared) const {
    if (claim.claimant.kind == TransferKind::TaskList || !shared) {
        return true;
    }
    if (host.reports >= m_perHost - m_reserved) {
        return false;
    }
    const auto own = host.reportsByOwner.find(claim.claimant.owner);
    return own == host.reportsByOwner.end() || own->second < reportsPerOwner();
}

ConnectionLimit::~ConnectionLimit() = default;

ConnectionLimit::Host& ConnectionLimit::hostNamed(const std::string& host) {
    auto& slot = m_hosts[host];
    if (!slot) {
        slot = std::make_unique<Host>();
    }
    return *slot;
}

void ConnectionLimit::setOwnerHost(std::uint64_t owner, const std::string& host) {
    const std::lock_guard lock(m_mutex);
    const auto known = m_ownerHosts.find(owner);
    if (known != m_ownerHosts.end()) {
        if (known->second == host) {
            return;
        }
        Host& before = hostNamed(known->second);
        before.present.erase(owner);
        m_ownerHosts.erase(known);
        distribute(before);  // alone there now, an owner may take more
    }
    if (!host.empty()) {
        hostNamed(host).present.insert(owner);
        m_ownerHosts.emplace(owner, host);
    }
}

int ConnectionLimit::ownersAt(const std::string& host) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_hosts.find(host);
    return found == m_hosts.end() ? 0 : static_cast<int>(found->second->owners().size());
}

std::uint64_t ConnectionLimit::newOwner() {
    const std::lock_guard lock(m_mutex);
    return m_nextOwner++;
}

int ConnectionLimit::inUse(const std::string& host) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_hosts.find(host);
    return found == m_hosts.end() ? 0 : found->second->inUse;
}

// One connection at a time, each to the claim that deserves it most as things stand then. The
// claims are woken under the lock, so none is woken once its destructor has taken it.
void ConnectionLimit::distribute(Host& host) {
    const bool shared = host.owners().size() > 1;
    while (host.inUse < m_perHost) {
        ClaimState* best = nullptr;
        for (const auto& claim : host.claims) {
            if (claim->wanted <= 0 || !mayTake(host, *claim, shared)) {
                continue;
            }
            const auto rank = [&host](const ClaimState& state) {
                const auto held = host.heldByOwner.find(state.claimant.owner);
                return std::tuple(held == host.heldByOwner.end() ? 0 : held->second,
                                  state.claimant.kind, state.sequence);
            };
            if (!best || rank(*claim) < rank(*best)) {
                best = claim.get();
            }
        }
        if (!best) {
            break;
        }
        --best->wanted;
        ++best->granted;
        best->sequence = m_nextSequence++;  // among equals, the others go first next time
        host.count(best->claimant, 1);
        if (best->wake) {
            best->wake();
        }
    }
}

ConnectionLimit::Claim::Claim(ConnectionLimit& limit, std::string host, ConnectionClaimant claimant,
                              std::function<void()> wake)
    : m_limit(limit), m_state(std::make_shared<ClaimState>()) {
    const std::lock_guard lock(limit.m_mutex);
    m_state->host = std::move(host);
    m_state->claimant = claimant;
    m_state->wake = std::move(wake);
    m_state->sequence = limit.m_nextSequence++;
    limit.hostNamed(m_state->host).claims.push_back(m_state);
}

ConnectionLimit::Claim::~Claim() {
    {
        const std::lock_guard lock(m_limit.m_mutex);
        Host& host = *m_limit.m_hosts.at(m_state->host);
        host.count(m_state->claimant, -(m_state->held + m_state->granted));
        m_state->wanted = 0;
        std::erase(host.claims, m_state);
        m_limit.distribute(host);
    }
}

int ConnectionLimit::Claim::acquire(int total) {
    int taken = 0;
    {
        const std::lock_guard lock(m_limit.m_mutex);
        Host& host = *m_limit.m_hosts.at(m_state->host);
        ClaimState& state = *m_state;
        // Connections granted for an earlier, larger total go back.
        const int back = std::min(state.granted, std::max(0, state.held + state.granted - total));
        state.granted -= back;
        host.count(state.claimant, -back);
        state.wanted = std::max(0, total - state.held - state.granted);
        m_limit.distribute(host);
        taken = state.granted;
        state.held += taken;
        state.granted = 0;
    }
    return taken;
}

int ConnectionLimit::Claim::held() const {
    return m_state->held;
}

void ConnectionLimit::Claim::release() {
    if (m_state->held <= 0) {
        return;
    }
    {
        const std::lock_guard lock(m_limit.m_mutex);
        Host& host = *m_limit.m_hosts.at(m_state->host);
        --m_state->held;
        m_state->sequence = m_limit.m_nextSequence++;  // it waits behind those already waiting
        host.count(m_state->claimant, -1);
        m_limit.distribute(host);
    }
}

}  // namespace zarvo
