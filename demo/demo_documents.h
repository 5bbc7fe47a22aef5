// The XML documents the demo service answers with. Everything is derived from the task data
// alone (no clock, no randomness), so the same request always gets the same bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "demo/demo_service.h"

namespace zarvo::demo {

// Tasks named "任务 N" with ids "N" for N = 1..count; every failingEvery-th one fails (every
// one with 1).
std::vector<DemoTask> GeneratedTasks(int count, int failingEvery = 97);

// How task names and ids are written into a document.
enum class TextBytes {
    Escaped,  // EscapeXmlText: what XML 1.0 allows
    Raw,      // EscapeXmlMarkup: every other byte as it is, NUL and control characters included
};

// <tasks> with one <task> per task. encoding goes into the XML declaration only; the text
// itself is always UTF-8 and has to be converted by the caller if it names another encoding.
std::string TaskListDocument(const std::vector<DemoTask>& tasks, std::string_view encoding,
                             TextBytes textBytes = TextBytes::Escaped);

// <report> with rowCount daily rows, oldest first, ending on 2026-12-15.
std::string ReportDocument(const DemoTask& task, int rowCount, std::string_view encoding);

// Escapes the five XML special characters and drops control characters XML 1.0 forbids.
std::string EscapeXmlText(std::string_view text);

// Escapes the five XML special characters only; every other byte stays as it is.
std::string EscapeXmlMarkup(std::string_view text);

}  // namespace zarvo::demo
