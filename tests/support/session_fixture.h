// What every test and benchmark that talks to the demo service sets up first, without any widget:
// the program's API base pointed at the service, and a remembered account in the working
// directory. Nothing here depends on a test framework.
#pragma once

#include "demo/demo_service.h"

#include <string>

namespace zarvo::test {

struct Account {
    std::string user;
    std::string password;
};

// The account of demo::DefaultDemoConfig().
inline const Account kDemoAccount{.user = "demo", .password = "demo123"};

// Points the program's API base setting (ZARVO_API_BASE) at `baseUrl`.
void UseApiBase(const std::string& baseUrl);

// Starts `service` on 127.0.0.1 and points the API base setting at it; throws when it does not
// listen.
void StartDemoService(demo::DemoService& service);

// Writes user.ini in the working directory as the program remembers `account`, so that a
// dialog's OnInitDialog starts monitoring with it; throws when the file cannot be written.
void RememberAccount(const Account& account = kDemoAccount);

}  // namespace zarvo::test
