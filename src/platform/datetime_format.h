// Date and time as text: the format codes scripts use, with English day and month names, and
// the process-wide short date and long time formats.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace tarvik::platform {

struct TDateTimeSettings {
    std::string short_date_format = "dd/mm/yyyy";
    std::string long_time_format = "hh:nn:ss";
    char date_separator = '.';  // what "/" in a format writes
    char time_separator = ':';  // what ":" in a format writes
};

// The settings `date` and `time` use; main thread only.
const TDateTimeSettings& DateTimeSettings() noexcept;
void SetDateTimeSettings(TDateTimeSettings settings);

// Formats a local time. Codes, matched without regard to case, longest first:
//   d dd ddd dddd   day of month, two digits, short day name, full day name
//   m mm mmm mmmm   month, two digits, short month name, full month name
//   yy yyyy         two-digit and four-digit year ("y" and "yyy" write the same as "yy" and "yyyy")
//   h hh            hour; on a 12-hour clock when the format holds "am/pm"
//   n nn  s ss      minute, second; z zzz milliseconds (zzz with three digits)
//   am/pm           "am" or "pm", in the letter case of the code
//   /  :            the date and the time separator of the settings
//   '...' "..."     the text between the quotes as it is (an unclosed quote runs to the end)
// Every other character is written as it is. Fields out of their range never index past a name
// table: they write "?" instead of a name.
std::string FormatDateTime(std::string_view format, const std::tm& local, int millisecond,
                           const TDateTimeSettings& settings = DateTimeSettings());

}  // namespace tarvik::platform
