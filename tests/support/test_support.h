// Small helpers the test suites share: the message of a failure, and local dates and times.
#pragma once

#include <sys/time.h>

#include <ctime>
#include <exception>
#include <functional>
#include <string>

namespace tarvik::testing {

// The message of the exception f raises, or "(no failure)".
inline std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no failure)";
}

// A local date and time (the week day only where a caller gives one).
inline std::tm LocalTm(int year, int month, int day, int hour, int minute, int second, int wday = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_wday = wday;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return t;
}

// Sets a file's modification time to a local date and time; false when the system refuses.
inline bool SetLocalMTime(const std::string& path, int year, int month, int day, int hour, int minute, int second) {
    std::tm t = LocalTm(year, month, day, hour, minute, second);
    const std::time_t when = std::mktime(&t);
    const timeval times[2] = {{when, 0}, {when, 0}};
    return ::utimes(path.c_str(), times) == 0;
}

}  // namespace tarvik::testing
