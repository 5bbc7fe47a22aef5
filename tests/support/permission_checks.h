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
        if (Get(saved_) != 0) {
            return;
        }
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        }
        active_ = Set(reduced) == 0;
    }
    ~ScopedPermissionChecks() {
        if (active_) {
            Set(saved_);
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

    __user_cap_data_struct saved_[2] = {};
    bool active_ = false;
};

}  // namespace zarvo::test
