// Where a task's outages fall on the days of its report chart, whose day x covers [x - 0.5,
// x + 0.5) of the date axis from local midnight to local midnight.
#pragma once

#include "history/history_store.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::history {

struct AxisSpan {
    double left = 0;
    double right = 0;
    bool operator==(const AxisSpan&) const = default;
};

// The local midnight that begins date "YYYY-MM-DD", or none for any other text.
std::optional<Seconds> LocalDayStart(std::string_view date);

// The parts of `outages` (oldest first, not overlapping) that fall on the days `dates`, in axis
// units; an outage without an end lasts until `now`. The parts of one outage on consecutive days
// are joined into one span. Days whose label is no date get none.
std::vector<AxisSpan> OutageSpansOnDays(const std::vector<std::string>& dates,
                                        const std::vector<Outage>& outages, Seconds now);

}  // namespace zarvo::history
