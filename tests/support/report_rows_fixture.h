// Rows of report documents for the tests of the report views.
#pragma once

#include <string>

namespace zarvo::test {

// One report row holding `fields` (elements as text).
inline std::string Row(const std::string& fields) {
    return "<row>" + fields + "</row>";
}

// A row with every field of a day.
inline std::string FullRow(const char* date, const char* uptime, const char* average,
                           const char* minimum, const char* maximum) {
    return Row(std::string("<date>") + date + "</date><uptime_percent>" + uptime +
               "</uptime_percent><resp_time_avg>" + average + "</resp_time_avg><resp_time_min>" +
               minimum + "</resp_time_min><resp_time_max>" + maximum + "</resp_time_max>");
}

}  // namespace zarvo::test
