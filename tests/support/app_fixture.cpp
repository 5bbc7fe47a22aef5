/*
 * Drives the main dialog against a demo service that the constructor starts. The methods that set
 * off work in the dialog call its own handlers and then Settle, so a caller can look at the window
 * as soon as they return.
 */
#include "tests/support/app_fixture.h"

#include "demo/demo_documents.h"
#include "monitor/task_list.h"
#include "tests/support/task_items.h"
#include "tests/support/window_parts.h"

#include <QLineEdit>

#include <stdexcept>

namespace zarvo::test {
namespace {

constexpr int kHistoryDays = 365;

}  // namespace

AppFixture::AppFixture(demo::DemoConfig config, AppSettings settings) : service(std::move(config)) {
    // The service starts before its base URL is read; that URL replaces any `apiBase` the caller
    // passed in.
    StartDemoService(service);
    settings.apiBase = service.baseUrl();
    dialog = std::make_unique<CZarvoDlg>(std::move(settings));
}

AppFixture::~AppFixture() {
    // The dialog goes first, while the service, the history and the box recorder still exist.
    dialog.reset();
}

void AppFixture::typeAccount(const std::string& user, const std::string& password) {
    UserNameEdit(*dialog)->setText(QString::fromStdString(user));
    PasswordEdit(*dialog)->setText(QString::fromStdString(password));
}

void AppFixture::initDialog() {
    dialog->OnInitDialog();
    Settle(*dialog);
}

void AppFixture::startMonitoring(const Account& account) {
    typeAccount(account.user, account.password);
    dialog->OnBnClickedStart();
    Settle(*dialog);
}

void AppFixture::refreshTaskListWith(const std::vector<demo::DemoTask>& tasks) {
    service.setCannedAnswer(demo::CannedAnswer{
        .status = 200,
        .body = demo::TaskListDocument(tasks, "UTF-8"),
        .contentType = "text/xml; charset=UTF-8",
        .taskListOnly = true,
    });
    // Fires the tick by hand, so the new list is read without waiting out the timer's interval.
    dialog->session().fireTimer(MonitoringSession::kRefreshTaskListTimer);
    Settle(*dialog);
    processEvents();
}

HistoryFeed& AppFixture::recordHistory() {
    history.emplace(workDir.path() / "history.sqlite", kHistoryDays);
    dialog->setHistory(&*history);
    return *history;
}

std::vector<std::string> AppFixture::taskItems() const {
    return TaskItemTexts(*TaskTree(*dialog));
}

}  // namespace zarvo::test
