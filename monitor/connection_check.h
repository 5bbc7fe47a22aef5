// A trial fetch of the task list, to tell whether the service can be reached with an account,
// without touching the working copy of the task list.
#pragma once

#include <string>

namespace zarvo {

enum class ConnectionOutcome {
    Ok,            // the service sent a task list
    Rejected,      // the service answered, but with no task list: the account was not accepted
    ServiceError,  // the service answered with an error status
    Unreachable,   // no answer
};

struct ConnectionCheck {
    ConnectionOutcome outcome = ConnectionOutcome::Unreachable;
    int taskCount = 0;    // with Ok
    long httpStatus = 0;  // with ServiceError
};

// Fetches the task list under `apiBase` with the account into a temporary file of its own
// (removed afterwards) and counts its tasks.
ConnectionCheck CheckConnection(const std::string& apiBase, const std::string& userName,
                                const std::string& password);

// The outcome in words for the user.
std::string ConnectionCheckText(const ConnectionCheck& check);

}  // namespace zarvo
