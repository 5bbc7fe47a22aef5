// File permission checks that hold for a test run as root too.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zarvo::test {

// While it lives, the calling thread's file accesses are checked against the files' permissions
// even when it runs as root: the capabilities that bypass those checks are dropped from the
// thread's effective set, and given back on destruction. Nothing changes for other users.
class ScopedPermissionChecks {
public:
    ScopedPermissionChecks() {
        if (Get(m_saved) != 0) {
            return;
        }
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        }
        m_active = Set(reduced) == 0;
    }
    ~ScopedPermissionChecks() {
        if (m_active) {
            Set(m_saved);
        }
    }
    ScopedPermissionChecks(const ScopedPermissionChecks&) = delete;
    ScopedPermissionChecks& operator=(const ScopedPermissionChecks&) = delete;

private:
    static int Get(__user_cap_data_struct (&data)[2]) {
        __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
        return static_cast<int>(::syscall(SYS_capget, &header, data));
    }
    static int Set(__user_cap_data_struct (&data)[2]) {
        __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
        return static_cast<int>(::syscall(SYS_capset, &header, data));
    }

    __user_cap_data_struct m_saved[2] = {};
    bool m_active = false;
};

}  // namespace zarvo::test
