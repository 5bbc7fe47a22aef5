/*
 * Turns a FetchResult into the translatable words shown to the user. DescribeFetchFailure first
 * sends the Account wording to its own set of short phrases, then chooses by outcome; service
 * errors, refused folders and local write failures go on to helpers that read further fields of
 * the answer. Nothing is kept between calls, so the text depends on the answer and the wording
 * alone. In each switch one enumerator breaks out to the return below, which also covers a value
 * outside the enumeration.
 */
#include "monitor/fetch_failure.h"

#include "monitor/task_list.h"

#include <optional>
#include <utility>

namespace zarvo {

namespace {

// The Account wording does not get this far, because DescribeFetchFailure returns for it earlier,
// so whatever is not StartBox gets the short line.
TrText ServiceErrorText(const FetchResult& answer, FailureWording wording) {
    const bool box = wording == FailureWording::StartBox;
    // The flags are tested from the most specific cause down: an answer with both flags set is
    // told as too many tasks, and the HTTP status is quoted only when neither is set.
    if (answer.tooManyTasks) {
        const auto limit = static_cast<long long>(kMaxTasksPerAccount);
        return (box ? ZARVO_TR("StartFailure", "任务过多：监控项目超过 %1 个，无法监控这个账号！")
                    : ZARVO_TR("FetchFailure", "任务过多：监控项目超过 %1 个"))
            .arg(limit);
    }
    if (answer.oversized) {
        return box ? ZARVO_TR("StartFailure", "监控宝服务器返回的文档过大，请稍后再试！")
                   : ZARVO_TR("FetchFailure", "监控宝服务器返回的文档过大");
    }
    return (box ? ZARVO_TR("StartFailure", "监控宝服务器返回错误（HTTP %1），请稍后再试！")
                : ZARVO_TR("FetchFailure", "监控宝服务器返回错误 HTTP %1"))
        .arg(static_cast<long long>(answer.httpStatus));
}

// Why the account's folder was refused, in a few words; nullopt where it was not.
std::optional<TrText> FolderProblemText(const FetchResult& answer) {
    switch (answer.folderProblem) {
        case FolderProblem::None:
            return std::nullopt;
        case FolderProblem::SymbolicLink:
            return ZARVO_TR("FetchFailure", "账号文件夹是符号链接，未使用");
        case FolderProblem::NotAFolder:
            return ZARVO_TR("FetchFailure", "账号文件夹不是文件夹，未使用");
        case FolderProblem::OtherOwner:
            return ZARVO_TR("FetchFailure", "账号文件夹属于其他用户，未使用");
        // System leaves the switch for the return below, the one folder text that quotes
        // localError.
        case FolderProblem::System:
            break;
    }
    return ZARVO_TR("FetchFailure", "无法打开账号文件夹（%1）").arg(answer.localError);
}

// A local write failure is this computer's fault: the start box says where to look.
TrText LocalWriteText(const std::string& reason, FailureWording wording) {
    // An empty reason needs a text of its own in both wordings, or the message would show an empty
    // pair of brackets.
    if (wording == FailureWording::StartBox) {
        return reason.empty()
                   ? ZARVO_TR("StartFailure", "无法在工作目录中保存数据，请检查磁盘空间和权限！")
                   : ZARVO_TR("StartFailure",
                              "无法在工作目录中保存数据（%1），请检查磁盘空间和权限！")
                         .arg(reason);
    }
    return reason.empty() ? ZARVO_TR("FetchFailure", "无法保存监控宝的数据")
                          : ZARVO_TR("FetchFailure", "无法保存监控宝的数据（%1）").arg(reason);
}

TrText AccountFailureText(const FetchResult& answer) {
    switch (answer.outcome) {
        case FetchOutcome::Ok:
        case FetchOutcome::Rejected:
            return ZARVO_TR("FetchFailure", "账号被拒绝");
        case FetchOutcome::ServiceError:
            // The same order of tests as in ServiceErrorText, so that the short and the long
            // wording name the same cause.
            if (answer.tooManyTasks) {
                return ZARVO_TR("FetchFailure", "任务过多");
            }
            return answer.oversized ? ZARVO_TR("FetchFailure", "文档过大")
                                    : ZARVO_TR("FetchFailure", "服务器错误 HTTP %1")
                                          .arg(static_cast<long long>(answer.httpStatus));
        case FetchOutcome::TimedOut:
            return ZARVO_TR("FetchFailure", "超时");
        case FetchOutcome::LocalWriteFailed:
            // A refused folder is the more exact cause and wins; the general phrase is used only
            // for FolderProblem::None.
            return FolderProblemText(answer).value_or(ZARVO_TR("FetchFailure", "无法保存数据"));
        case FetchOutcome::Unreachable:
            break;
    }
    return ZARVO_TR("FetchFailure", "无法连接");
}

}  // namespace

TrText DescribeFetchFailure(const FetchResult& answer, FailureWording wording) {
    if (wording == FailureWording::Account) {
        return AccountFailureText(answer);
    }
    const bool box = wording == FailureWording::StartBox;
    switch (answer.outcome) {
        case FetchOutcome::Ok:
        case FetchOutcome::Rejected:
            return box ? ZARVO_TR("StartFailure", "监控宝的用户名和密码不正确，请重新输入！")
                       : ZARVO_TR("FetchFailure", "监控宝的用户名和密码不正确");
        case FetchOutcome::ServiceError:
            return ServiceErrorText(answer, wording);
        case FetchOutcome::TimedOut:
            return box ? ZARVO_TR("StartFailure", "监控宝服务器响应超时，请稍后再试！")
                       : ZARVO_TR("FetchFailure", "监控宝服务器响应超时");
        case FetchOutcome::LocalWriteFailed:
            // A folder problem is worded alike for the line and the start box. It must be looked
            // at before localError, which would otherwise be reported as a failed write even when
            // the folder itself was refused.
            if (std::optional<TrText> folder = FolderProblemText(answer)) {
                return *std::move(folder);
            }
            return LocalWriteText(answer.localError, wording);
        case FetchOutcome::Unreachable:
            break;
    }
    return box ? ZARVO_TR("StartFailure", "无法连接监控宝服务器，请检查网络连接！")
               : ZARVO_TR("FetchFailure", "无法连接监控宝服务器");
}

}  // namespace zarvo
