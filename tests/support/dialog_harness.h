// A main dialog wired to a demo service on 127.0.0.1, in a temporary working directory, with
// every message box recorded and answered.
#pragma once

#include "app/zarvo_dlg.h"
#include "demo/demo_service.h"
#include "monitor/task_list.h"
#include "tests/support/box_recorder.h"
#include "tests/support/settle.h"
#include "tests/support/task_items.h"
#include "tests/support/temp_workdir.h"
#include "tests/support/window_parts.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::test {

// The alerts of the demo account's two failing tasks, in document order.
inline const std::string kAlertFor10002 = FailureAlertText("用户登录接口");
inline const std::string kAlertFor10007 = FailureAlertText("图片存储服务");
inline constexpr const char* kRejected = "监控宝的用户名和密码不正确，请重新输入！";
inline constexpr const char* kNoConnection = "无法连接监控宝服务器，请检查网络连接！";

// The buttons as monitoring shows them: start disabled and stop enabled, or the other way.
inline bool IsMonitoring(const CZarvoDlg& dialog) {
    return !StartButton(dialog)->isEnabled() && StopButton(dialog)->isEnabled();
}

inline bool IsStopped(const CZarvoDlg& dialog) {
    return StartButton(dialog)->isEnabled() && !StopButton(dialog)->isEnabled();
}

class DialogHarness {
public:
    explicit DialogHarness(demo::DemoConfig config = demo::DefaultDemoConfig())
        : service(std::move(config)) {
        if (!service.start()) {
            throw std::runtime_error("demo service did not start");
        }
        ::setenv("ZARVO_API_BASE", service.baseUrl().c_str(), 1);
        dialog = std::make_unique<CZarvoDlg>(AppSettings{.apiBase = service.baseUrl()});
    }

    ~DialogHarness() { dialog.reset(); }

    // Types an account into the edit fields.
    void typeAccount(const std::string& user, const std::string& password) {
        dialog->userNameEdit()->setText(QString::fromStdString(user));
        dialog->passwordEdit()->setText(QString::fromStdString(password));
    }

    // Lets queued work (held-back timer ticks) run.
    static void processEvents() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

    // Texts of the root's children.
    std::vector<std::string> taskItems() const { return TaskItemTexts(*dialog->m_treeTasks); }

    std::size_t requestsFor(std::string_view suffix) const {
        return service.requestCountFor(suffix);
    }

    TempWorkDir workDir;
    BoxRecorder boxes;
    demo::DemoService service;
    std::unique_ptr<CZarvoDlg> dialog;
};

}  // namespace zarvo::test
