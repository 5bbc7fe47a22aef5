// Sets the process's local time zone for the length of a scope.
#pragma once

#include "tests/support/scoped_env.h"

#include <ctime>
#include <optional>
#include <string>

namespace zarvo::test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& zone) {
        env_.emplace("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone() {
        env_.reset();  // the previous zone back
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<ScopedEnv> env_;
};

}  // namespace zarvo::test
