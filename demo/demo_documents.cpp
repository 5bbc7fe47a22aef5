/*
 * Builds the XML task list and daily report as strings, along with the generated tasks and the
 * text escaping they need. TaskListDocument and ReportDocument write the outer element and append
 * one block per task or day through AppendLine and AppendElement. The made-up figures are cut from
 * different bits of StableHash, which is fed the task id and a salt: 0 for the task list, the
 * day's distance plus 1 for report rows. No function changes shared state, so several request
 * threads can build documents at once.
 */
#include "demo/demo_documents.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace zarvo::demo {

namespace {

using std::chrono::days;
using std::chrono::sys_days;

// The last day every report covers, fixed so that documents do not change with the clock.
constexpr sys_days kLastReportDay{std::chrono::year{2026} / std::chrono::December / 15};
// AppendTask relies on these being between 1 and 60, so that the minute it derives stays within
// the hour.
constexpr std::array<int, 4> kCheckFrequenciesMinutes{1, 5, 10, 15};

// FNV-1a over the text, then a final mix so that neighbouring salts give unrelated values.
std::uint64_t StableHash(std::string_view text, std::uint64_t salt) {
    std::uint64_t hash = 14695981039346656037ull ^ (salt * 0x9E3779B97F4A7C15ull);
    for (const char c : text) {
        // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, and
        // the figures would differ between platforms.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    // Brings high bits down into the low ones, which callers use directly, as in hash % 4.
    hash ^= hash >> 31;
    hash *= 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 29;
    return hash;
}

// A value in [low, high] picked by some bits of the hash.
int PickInRange(std::uint64_t hash, int shift, int low, int high) {
    // The + 1 includes high itself: 8000 to 9799 gives a span of 1800 and remainders 0 to 1799.
    // high must not be below low, since low - 1 would make the span zero and the remainder
    // undefined.
    const auto span = static_cast<std::uint64_t>(high - low + 1);
    return low + static_cast<int>((hash >> shift) % span);
}

std::string FormatDate(sys_days day) {
    const std::chrono::year_month_day date{day};
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text.data();
}

// Uptime in hundredths of a percent as the service prints it: "99.86", or "100" when perfect.
std::string FormatUptime(int hundredths) {
    if (hundredths >= 10000) {
        return "100";
    }
    std::array<char, 32> text{};
    // The two-digit padding keeps the value right below a tenth: 9905 becomes "99.05", not "99.5".
    std::snprintf(text.data(), text.size(), "%d.%02d", hundredths / 100, hundredths % 100);
    return text.data();
}

void AppendDeclaration(std::string& out, std::string_view encoding) {
    out += "<?xml version=\"1.0\" encoding=\"";
    out += encoding;
    out += "\"?>\n";
}

void AppendLine(std::string& out, int depth, std::string_view markup) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += markup;
    out += '\n';
}

void AppendElement(std::string& out, int depth, std::string_view tag, std::string_view text,
                   TextBytes textBytes = TextBytes::Escaped) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += '<';
    out += tag;
    out += '>';
    // Only the text is escaped. The tag is written as it is, so callers must pass a valid element
    // name.
    out += textBytes == TextBytes::Raw ? EscapeXmlMarkup(text) : EscapeXmlText(text);
    out += "</";
    out += tag;
    out += ">\n";
}

void AppendTask(std::string& out, const DemoTask& task, TextBytes textBytes) {
    const std::uint64_t hash = StableHash(task.id, 0);
    const int frequency = kCheckFrequenciesMinutes[hash % kCheckFrequenciesMinutes.size()];
    // Puts the last check within one interval before midnight. With a frequency of 5 the pick is 0
    // to 4 and the minute 55 to 59; with 1 it is 59.
    const int checkMinute = 59 - PickInRange(hash, 8, 0, frequency - 1);
    std::array<char, 16> minuteText{};
    std::snprintf(minuteText.data(), minuteText.size(), "%02d", checkMinute);
    const std::string lastCheck = FormatDate(kLastReportDay) + " 23:" + minuteText.data() + ":00";

    AppendLine(out, 1, "<task>");
    // Only id and name come from the configuration, so they alone follow textBytes; the remaining
    // values are plain ASCII made here.
    AppendElement(out, 2, "task_id", task.id, textBytes);
    AppendElement(out, 2, "task_name", task.name, textBytes);
    AppendElement(out, 2, "task_type", "http");
    AppendElement(out, 2, "task_status", "1");
    AppendElement(out, 2, "frequency", std::to_string(frequency));
    AppendElement(out, 2, "last_check_time", lastCheck);
    AppendElement(out, 2, "last_resp_result", task.failing ? "0" : "1");
    AppendLine(out, 1, "</task>");
}

// One day's statistics. Seeded by the day's distance from the last report day, so a given
// date shows the same figures however many rows are asked for.
void AppendReportRow(std::string& out, const DemoTask& task, int daysBeforeLast) {
    // The + 1 keeps the last day (distance 0) from sharing salt 0 with AppendTask.
    const std::uint64_t hash = StableHash(task.id, static_cast<std::uint64_t>(daysBeforeLast) + 1);
    int uptime = 0;
    if (task.failing) {
        uptime = PickInRange(hash, 0, 8000, 9799);
    } else {
        // This uses the two lowest bits, so the pick for other days starts at bit 2. Roughly one
        // day in four is perfect, and the rest get 99.00 to 99.99.
        const bool perfectDay = hash % 4 == 0;
        uptime = perfectDay ? 10000 : PickInRange(hash, 2, 9900, 9999);
    }
    // A failing task is slower throughout: its minimum rises by 150 and the gap to its maximum by
    // another 600.
    const int slowdown = task.failing ? 150 : 0;
    const int minimum = PickInRange(hash, 16, 20, 99) + slowdown;
    const int maximum = minimum + PickInRange(hash, 24, 200, 1500) + slowdown * 4;
    const int averagePercent = PickInRange(hash, 40, 10, 49);
    // The percentage is below 50, so the average stays between the two and nearer the minimum: 50
    // and 1050 with 30 percent give 50 + 1000 * 30 / 100 = 350.
    const int average = minimum + (maximum - minimum) * averagePercent / 100;

    AppendLine(out, 1, "<row>");
    AppendElement(out, 2, "date", FormatDate(kLastReportDay - days{daysBeforeLast}));
    AppendElement(out, 2, "uptime_percent", FormatUptime(uptime));
    AppendElement(out, 2, "resp_time_avg", std::to_string(average));
    AppendElement(out, 2, "resp_time_min", std::to_string(minimum));
    AppendElement(out, 2, "resp_time_max", std::to_string(maximum));
    AppendLine(out, 1, "</row>");
}

}  // namespace

std::vector<DemoTask> GeneratedTasks(int count, int failingEvery) {
    std::vector<DemoTask> tasks;
    // A negative count would turn into a huge size in the cast, so it is taken as 0; the loop then
    // adds nothing.
    tasks.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int n = 1; n <= count; ++n) {
        // Testing failingEvery first avoids a remainder by zero, so 0 or less means that no task
        // fails. With 97, tasks 97, 194 and so on do.
        tasks.push_back(DemoTask{std::to_string(n), "任务 " + std::to_string(n),
                                 failingEvery > 0 && n % failingEvery == 0, false});
    }
    return tasks;
}

std::string TaskListDocument(const std::vector<DemoTask>& tasks, std::string_view encoding,
                             TextBytes textBytes) {
    std::string out;
    // A rough size per task that saves reallocations; longer names just make the string grow.
    out.reserve(64 + tasks.size() * 320);
    AppendDeclaration(out, encoding);
    AppendLine(out, 0, "<tasks>");
    for (const DemoTask& task : tasks) {
        AppendTask(out, task, textBytes);
    }
    AppendLine(out, 0, "</tasks>");
    return out;
}

std::string ReportDocument(const DemoTask& task, int rowCount, std::string_view encoding) {
    std::string out;
    out.reserve(64 + static_cast<std::size_t>(rowCount > 0 ? rowCount : 0) * 220);
    AppendDeclaration(out, encoding);
    AppendLine(out, 0, "<report>");
    // Counts down to get the oldest day first: 3 rows use distances 2, 1 and 0, which are
    // 2026-12-13 to 2026-12-15. A count of 0 or less leaves the report element empty.
    for (int daysBeforeLast = rowCount - 1; daysBeforeLast >= 0; --daysBeforeLast) {
        AppendReportRow(out, task, daysBeforeLast);
    }
    AppendLine(out, 0, "</report>");
    return out;
}

namespace {

// Appends the escape of c when it is one of the five XML special characters.
bool AppendMarkupEscape(std::string& out, char c) {
    switch (c) {
        case '&':
            out += "&amp;";
            return true;
        case '<':
            out += "&lt;";
            return true;
        case '>':
            out += "&gt;";
            return true;
        case '"':
            out += "&quot;";
            return true;
        case '\'':
            out += "&apos;";
            return true;
        default:
            // Nothing has been appended in this case, so the caller must write the character
            // itself.
            return false;
    }
}

}  // namespace

std::string EscapeXmlMarkup(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // Going byte by byte is enough for UTF-8, because the bytes of multi-byte characters are all
    // 0x80 or higher and cannot equal a markup character.
    for (const char c : text) {
        if (!AppendMarkupEscape(escaped, c)) {
            escaped += c;
        }
    }
    return escaped;
}

std::string EscapeXmlText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            default:
                // Without the cast, the bytes of Chinese text would be negative where char is
                // signed and would be dropped as control characters.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
                    escaped += c;
                }
                break;
        }
    }
    return escaped;
}

}  // namespace zarvo::demo
