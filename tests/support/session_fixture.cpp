/*
 * Works through process-wide state, an environment variable and a file in the working directory,
 * neither of which is undone here.
 */
#include "tests/support/session_fixture.h"

#include "settings/credential_store.h"

#include <cstdlib>
#include <stdexcept>

namespace zarvo::test {

void UseApiBase(const std::string& baseUrl) {
    ::setenv("ZARVO_API_BASE", baseUrl.c_str(), 1);
}

void StartDemoService(demo::DemoService& service) {
    if (!service.start()) {
        throw std::runtime_error("demo service did not start");
    }
    // Reached only after a successful start, so a failure leaves ZARVO_API_BASE unchanged.
    UseApiBase(service.baseUrl());
}

void RememberAccount(const Account& account) {
    if (!SaveAccount(kCredentialFile, account.user, account.password)) {
        throw std::runtime_error(std::string("cannot write ") + kCredentialFile);
    }
}

}  // namespace zarvo::test
