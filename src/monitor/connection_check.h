// A trial fetch of the task list, to tell whether the service can be reached with an account,
// without touching the working copy of the task list.
#pragma once

#include "monitor/fetch.h"
#include "text/tr_text.h"

#include <string>

namespace zarvo {

struct ConnectionCheck {
    // How the trial fetch ended, as JudgeTaskListAnswer judged it: a good answer without a task
    // list is Rejected.
    FetchResult answer;
    int taskCount = 0;  // with Ok
};

// Fetches the task list under `apiBase` with the account into a temporary file of its own
// (removed afterwards) and counts its tasks. `options` bound the fetch; a stop requested through
// them ends it at once (Unreachable, CURLE_ABORTED_BY_CALLBACK) without reading anything.
ConnectionCheck CheckConnection(const std::string& apiBase, const std::string& userName,
                                const std::string& password, const FetchOptions& options = {});

// The outcome in words for the user.
TrText DescribeConnectionCheck(const ConnectionCheck& check);

}  // namespace zarvo
