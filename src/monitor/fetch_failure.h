// What the user is told about a fetch that brought no task list: one wording of each kind of
// failure for every place that tells it.
#pragma once

#include "monitor/fetch.h"
#include "text/tr_text.h"

namespace zarvo {

// Where a failure is told, and so how it is worded.
enum class FailureWording {
    // A short line: the state line ("无法连接监控宝服务器（自 10:35 起）") and the outcome of the
    // settings dialog's trial connection. A local write failure names its reason when it has one.
    Line,
    // The message box after a failed start, which also says what to do: "…，请稍后再试！".
    StartBox,
    // The few words one account's failure adds to the state line of several accounts, after
    // its name: "账号被拒绝", "无法连接".
    Account,
};

// `answer` in words. An Ok answer is one whose file held no task list: the account was not
// accepted, worded as Rejected (see JudgeTaskListAnswer).
TrText DescribeFetchFailure(const FetchResult& answer, FailureWording wording);

}  // namespace zarvo
