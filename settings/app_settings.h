// The program's settings, read once at start-up and handed to the parts that need them.
#pragma once

#include <string>

namespace zarvo {

// How a failing task is brought to the user's attention.
enum class AlertStyle {
    Box,           // one message box per failing task
    Notification,  // one desktop notification per refresh
    Both,
};

struct AppSettings {
    // Base URL of the service API, without a trailing slash.
    std::string apiBase = "http://127.0.0.1:8080";
    AlertStyle alertStyle = AlertStyle::Box;
    // Alert a task only when it was not failing at the previous good refresh.
    bool alertOnlyOnChange = false;
    int taskListMinutes = 5;
    int reportsMinutes = 30;

    int taskListPeriodMs() const { return taskListMinutes * 60'000; }
    int reportsPeriodMs() const { return reportsMinutes * 60'000; }
};

// `base` without its trailing slashes.
std::string TrimApiBase(std::string base);

// The settings in force: the defaults, with the environment variable ZARVO_API_BASE, when set
// and not empty, in place of the API base.
AppSettings LoadAppSettings();

}  // namespace zarvo
