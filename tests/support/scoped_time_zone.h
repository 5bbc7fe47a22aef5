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
        m_env.emplace("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone() {
        m_env.reset();  // the previous zone back
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<ScopedEnv> m_env;
};

}  // namespace zarvo::test
