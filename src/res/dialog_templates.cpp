/*
 * Holds the layouts of the main dialog, the about box and the loading splash as compile-time
 * tables, and hands each out by reference. The control arrays and the templates have static
 * storage, so the references, and the spans inside them, stay valid for the program's whole life.
 * No widget is made and no text translated here: code that builds a dialog gets the source texts
 * and has to look them up itself.
 */
#include "res/dialog_templates.h"
#include "text/tr_text.h"

#include <array>

namespace zarvo::res {

namespace {

using K = ControlKind;

// Shared by the main dialog and the about box. The address stands in it twice, as link target and
// as visible text, and again in kFeedbackUrl, so a change has to reach all three.
constexpr const char* kFeedbackText = ZARVO_TR_NOOP(
    "DialogTemplates",
    "欢迎反馈：<a href=\"https://zarvo.example/help\">https://zarvo.example/help</a>");

// The position of an entry decides its place in the tab order, and the array's length is deduced.
// Tree and report list both end at 175 (90 + 85 and 65 + 110); the summary takes 177 to 185,
// inside the status group that ends at 187. The growth flags keep this apart: in a dialog 10 units
// taller, tree and list end at 185 and the summary starts at 187. Extra width goes to the list, as
// the tree does not widen.
constexpr std::array kMainControls{
    ControlTemplate{K::Edit, IDC_USERNAME, "editUserName", "", 50, 16, 83, 12, true},
    ControlTemplate{K::PasswordEdit, IDC_PASSWORD, "editPassword", "", 164, 16, 98, 12, true},
    ControlTemplate{K::PushButton, IDC_START, "btnStart",
                    ZARVO_TR_NOOP("DialogTemplates", "开始监控"), 61, 37, 55, 15, true},
    ControlTemplate{K::PushButton, IDC_STOP, "btnStop",
                    ZARVO_TR_NOOP("DialogTemplates", "停止监控"), 140, 37, 55, 15, true},
    ControlTemplate{K::DefaultPushButton, IDC_HIDE, "btnHide",
                    ZARVO_TR_NOOP("DialogTemplates", "隐藏"), 233, 189, 47, 16, true,
                    kFollowsRight | kFollowsBottom},
    ControlTemplate{K::PushButton, IDC_EXIT, "btnExit", ZARVO_TR_NOOP("DialogTemplates", "退出"),
                    284, 189, 47, 16, true, kFollowsRight | kFollowsBottom},
    ControlTemplate{K::StaticText, 0, "lblCopyright", kCopyright, 5, 192, 69, 8, false,
                    kFollowsBottom},
    ControlTemplate{K::GroupBox, 0, "grpLogin", ZARVO_TR_NOOP("DialogTemplates", "监控宝登录信息"),
                    5, 6, 324, 29, false},
    ControlTemplate{K::StaticText, IDC_USERNAME_LABEL, "lblUserName",
                    ZARVO_TR_NOOP("DialogTemplates", "用户名："), 9, 18, 37, 8, false},
    ControlTemplate{K::StaticText, IDC_PASSWORD_LABEL, "lblPassword",
                    ZARVO_TR_NOOP("DialogTemplates", "密码："), 137, 18, 25, 8, false},
    ControlTemplate{K::GroupBox, IDC_STATUS_GROUP, "grpStatus",
                    ZARVO_TR_NOOP("DialogTemplates", "目前状态"), 1, 55, 330, 132, false,
                    kWidens | kDeepens},
    ControlTemplate{K::CheckBox, IDC_REMEMBER, "chkRemember",
                    ZARVO_TR_NOOP("DialogTemplates", "记住我的信息"), 265, 16, 62, 12, true},
    ControlTemplate{K::Link, IDC_FEEDBACK, "linkFeedback", kFeedbackText, 81, 191, 139, 11, true,
                    kFollowsBottom},
    ControlTemplate{K::PushButton, IDC_AUTORUN, "btnAutoRun",
                    ZARVO_TR_NOOP("DialogTemplates", "设置成开机启动"), 221, 37, 83, 15, true},
    // The tree and the report list leave their last line to the selected task's availability.
    ControlTemplate{K::TreeView, IDC_TASK_TREE, "treeTasks", "", 7, 90, 105, 85, true, kDeepens},
    ControlTemplate{K::ListView, IDC_REPORT_LIST, "listReport", "", 115, 65, 209, 110, true,
                    kWidens | kDeepens},
    // The filter row over the tree's area: the text and "只看异常", and under them the count;
    // beyond the original layout, so last in the tab order.
    ControlTemplate{K::Edit, IDC_FILTER, "editFilter", "", 7, 66, 60, 12, true},
    ControlTemplate{K::CheckBox, IDC_FAILING_ONLY, "chkFailingOnly",
                    ZARVO_TR_NOOP("DialogTemplates", "只看异常"), 69, 66, 43, 12, true},
    ControlTemplate{K::StaticText, IDC_FILTER_COUNT, "lblFilterCount", "", 7, 80, 105, 8, false},
    ControlTemplate{K::StaticText, IDC_AVAILABILITY_SUMMARY, "lblAvailabilitySummary", "", 7, 177,
                    317, 8, false, kFollowsBottom | kWidens},
};

// The link has the same number and object name as the one in the main dialog, so a lookup has to
// start from the right dialog. For the icon, the text field holds a resource path, not words to
// translate. No entry sets growth, so all stay in place.
constexpr std::array kAboutControls{
    ControlTemplate{K::StaticIcon, 0, "iconApp", ":/icons/zarvo.svg", 14, 14, 20, 20, false},
    ControlTemplate{K::StaticText, 0, "lblVersion",
                    ZARVO_TR_NOOP("DialogTemplates", "Zarvo，Verssion 0.5 "), 42, 8, 114, 8, false},
    ControlTemplate{K::StaticText, 0, "lblCopyright", kCopyright, 42, 19, 114, 10, false},
    ControlTemplate{K::DefaultPushButton, 1, "btnOk", ZARVO_TR_NOOP("DialogTemplates", "确定"), 113,
                    46, 50, 14, true},
    ControlTemplate{K::Link, IDC_FEEDBACK, "linkFeedback", kFeedbackText, 41, 30, 117, 13, true},
};

constexpr std::array kSplashControls{
    ControlTemplate{K::StaticText, 0, "lblLoading",
                    ZARVO_TR_NOOP("DialogTemplates", "请稍候，程序正在加载数据。。。。"), 7, 7, 125,
                    11, false},
};

// Dialog units are measured in this font's character cell, so another font here resizes the main
// dialog and the splash, not just their lettering.
constexpr const char* kDialogFont = "NSimSun";

}  // namespace

const DialogTemplate& MainDialogTemplate() {
    // The values are positional and must keep the field order of DialogTemplate; the span takes
    // its length from the array.
    static constexpr DialogTemplate kTemplate{
        102,         ZARVO_TR_NOOP("DialogTemplates", "Zarvo [作者：Quillfen]"),
        kDialogFont, 9,
        false,       334,
        207,         kMainControls};
    return kTemplate;
}

const DialogTemplate& AboutDialogTemplate() {
    // Uses a different font from the main dialog, so equal numbers of units need not give equal
    // pixels in the two.
    static constexpr DialogTemplate kTemplate{100,
                                              ZARVO_TR_NOOP("DialogTemplates", "关于 Zarvo"),
                                              "MS Shell Dlg",
                                              9,
                                              false,
                                              170,
                                              62,
                                              kAboutControls};
    return kTemplate;
}

const DialogTemplate& LoadingSplashTemplate() {
    // At 18 points, bold, a unit here covers more pixels than in the 9-point main dialog, so the
    // 135 by 21 units are larger than they look.
    static constexpr DialogTemplate kTemplate{135,  "",  kDialogFont, 18,
                                              true, 135, 21,          kSplashControls};
    return kTemplate;
}

}  // namespace zarvo::res
