// The program's dialog layouts as data: every control with its number, text, place and size in
// dialog units (x in quarters, y in eighths of the dialog font's average character cell).
#pragma once

#include <span>

namespace zarvo::res {

enum class ControlKind {
    Edit,
    PasswordEdit,
    PushButton,
    DefaultPushButton,
    CheckBox,
    StaticText,
    StaticIcon,
    GroupBox,
    Link,
    TreeView,
    ListView,
};

// How a control follows a dialog that grows beyond its template's size (flags).
inline constexpr unsigned kStays = 0;
inline constexpr unsigned kFollowsRight = 1;   // moves with the right edge
inline constexpr unsigned kFollowsBottom = 2;  // moves with the bottom edge
inline constexpr unsigned kWidens = 4;         // its width grows with the dialog's
inline constexpr unsigned kDeepens = 8;        // its height grows with the dialog's

struct ControlTemplate {
    ControlKind kind;
    int id;                  // control number; 0 for controls no code refers to
    const char* objectName;  // how code and tests find the widget
    const char* text;
    int x, y, width, height;
    bool tabStop;
    unsigned growth = kStays;
};

struct DialogTemplate {
    int id;
    const char* caption;
    const char* fontFamily;
    int fontPointSize;
    bool fontBold;
    int width, height;
    std::span<const ControlTemplate> controls;  // in tab order
};

// Control numbers of the main dialog.
inline constexpr int IDC_USERNAME = 1000;
inline constexpr int IDC_PASSWORD = 1001;
inline constexpr int IDC_START = 1005;
inline constexpr int IDC_STOP = 1006;
inline constexpr int IDC_HIDE = 1007;
inline constexpr int IDC_EXIT = 2;
inline constexpr int IDC_REMEMBER = 1015;
inline constexpr int IDC_FEEDBACK = 1017;
inline constexpr int IDC_AUTORUN = 1018;
inline constexpr int IDC_TASK_TREE = 1019;
inline constexpr int IDC_REPORT_LIST = 1020;
inline constexpr int IDC_FILTER = 1021;
inline constexpr int IDC_FAILING_ONLY = 1022;
inline constexpr int IDC_FILTER_COUNT = 1023;
inline constexpr int IDC_USERNAME_LABEL = 1024;
inline constexpr int IDC_PASSWORD_LABEL = 1025;
inline constexpr int IDC_STATUS_GROUP = 1026;
inline constexpr int IDC_AVAILABILITY_SUMMARY = 1027;

inline constexpr const char* kFeedbackUrl = "https://zarvo.example/help";
inline constexpr const char* kCopyright = "© 2026 Quillfen";
inline constexpr const char* kProductName = "Zarvo 网站监视器";

const DialogTemplate& MainDialogTemplate();     // 102
const DialogTemplate& AboutDialogTemplate();    // 100
const DialogTemplate& LoadingSplashTemplate();  // 135

}  // namespace zarvo::res
