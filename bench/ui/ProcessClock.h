// Time since the process was created, as the system recorded it: what a
// process spends before its own code runs (loading, imports, run-time
// start-up) shows as the first reading.
#pragma once

#include <windows.h>

inline double MillisecondsSinceProcessStart() {
    FILETIME creation, exited, kernel, user, now;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exited, &kernel, &user)) return -1;
    GetSystemTimeAsFileTime(&now);
    auto ticks = [](const FILETIME& time) {
        return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return static_cast<double>(ticks(now) - ticks(creation)) / 10000.0;
}
