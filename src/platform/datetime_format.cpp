// Date-time formatting with the format codes scripts use.
#include "platform/datetime_format.h"

#include <array>

#include "platform/text_format.h"

namespace tarvik::platform {
namespace {

TDateTimeSettings g_settings;

constexpr std::array<const char*, 7> kShortDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 7> kLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kShortMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> kLongMonths = {"January", "February", "March",     "April",
                                                     "May",     "June",     "July",      "August",
                                                     "September", "October", "November", "December"};

template <size_t N>
const char* NameAt(const std::array<const char*, N>& names, int index) {
    // A field out of range, such as a tm_wday of 7, yields "?" instead of reading past the table.
    return index >= 0 && static_cast<size_t>(index) < N ? names[static_cast<size_t>(index)] : "?";
}

// The decimal digits of v, at least `width` of them.
void AppendNumber(std::string& out, long long v, size_t width) {
    // Digits are padded after the sign: -5 with width 2 gives "-05", 7 gives "07", and a width of
    // 0 or 1 adds no zeros.
    std::string digits = std::to_string(v < 0 ? -v : v);
    if (v < 0) out += '-';
    if (digits.size() < width) out.append(width - digits.size(), '0');
    out += digits;
}

// How many times c repeats from pos on (ignoring case), at most max.
size_t RunLength(std::string_view f, size_t pos, char c, size_t max) {
    size_t n = 0;
    while (pos + n < f.size() && n < max && FoldCase(f[pos + n]) == c) ++n;
    return n;
}

bool IsAmPm(std::string_view f, size_t pos) {
    // The five characters must fit before the end; the case of "am/pm" is ignored here.
    return pos + 5 <= f.size() && EqualsIgnoreCase(f.substr(pos, 5), "am/pm");
}

// Whether the format holds "am/pm" outside quoted text.
bool UsesTwelveHours(std::string_view f) {
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '\'' || f[i] == '"') {
            const size_t close = f.find(f[i], i + 1);
            // An unclosed quote makes the rest literal, so an "am/pm" after it does not switch to
            // 12 hours.
            if (close == std::string_view::npos) return false;
            i = close;
        } else if (IsAmPm(f, i)) {
            return true;
        }
    }
    return false;
}

}  // namespace

const TDateTimeSettings& DateTimeSettings() noexcept { return g_settings; }

void SetDateTimeSettings(TDateTimeSettings settings) { g_settings = std::move(settings); }

std::string FormatDateTime(std::string_view f, const std::tm& t, int millisecond, const TDateTimeSettings& settings) {
    // The clock is chosen before the loop because "h" usually comes before "am/pm": in "h:nn
    // am/pm" at 15:05 the hour is already written as 3.
    const bool twelve = UsesTwelveHours(f);
    // tm_year counts from 1900.
    const long long year = static_cast<long long>(t.tm_year) + 1900;
    std::string out;
    size_t i = 0;
    while (i < f.size()) {
        const char c = f[i];
        const char folded = FoldCase(c);
        if (c == '\'' || c == '"') {
            const size_t close = f.find(c, i + 1);
            const size_t end = close == std::string_view::npos ? f.size() : close;
            out.append(f.substr(i + 1, end - i - 1));
            i = close == std::string_view::npos ? f.size() : close + 1;
        } else if (IsAmPm(f, i)) {
            const bool pm = t.tm_hour >= 12;
            // The letters come from the format: "AM/PM" at 15:00 writes "PM", and "am/pm" at 09:00
            // writes "am".
            out += pm ? f[i + 3] : f[i];
            out += pm ? f[i + 4] : f[i + 1];
            i += 5;
        } else if (folded == 'D') {
            // Runs stop at four, so "ddddd" reads as "dddd" followed by "d".
            const size_t n = RunLength(f, i, 'D', 4);
            if (n <= 2)
                AppendNumber(out, t.tm_mday, n);
            else
                out += n == 3 ? NameAt(kShortDays, t.tm_wday) : NameAt(kLongDays, t.tm_wday);
            i += n;
        } else if (folded == 'M') {
            const size_t n = RunLength(f, i, 'M', 4);
            if (n <= 2)
                AppendNumber(out, static_cast<long long>(t.tm_mon) + 1, n);
            else
                out += n == 3 ? NameAt(kShortMonths, t.tm_mon) : NameAt(kLongMonths, t.tm_mon);
            i += n;
        } else if (folded == 'Y') {
            // The year run has no limit: "yyyyy" writes four digits, as "yyyy" does.
            const size_t n = RunLength(f, i, 'Y', f.size());
            if (n <= 2)
                AppendNumber(out, ((year % 100) + 100) % 100, 2);
            else
                AppendNumber(out, year, 4);
            i += n;
        } else if (folded == 'H') {
            const size_t n = RunLength(f, i, 'H', 2);
            int hour = t.tm_hour;
            // On a 12-hour clock, hour 0 and hour 12 both show 12, and 13 shows 1.
            if (twelve) hour = hour % 12 == 0 ? 12 : hour % 12;
            AppendNumber(out, hour, n);
            i += n;
        } else if (folded == 'N' || folded == 'S') {
            const size_t n = RunLength(f, i, folded, 2);
            AppendNumber(out, folded == 'N' ? t.tm_min : t.tm_sec, n);
            i += n;
        } else if (folded == 'Z') {
            // Only a run of three is "zzz"; any other run is read one z at a time, so "zz" at 7 ms
            // writes "77".
            const size_t n = RunLength(f, i, 'Z', 3) == 3 ? 3 : 1;
            AppendNumber(out, millisecond, n);
            i += n;
        } else if (c == '/') {
            // With the default settings, "/" writes '.', so "dd/mm" writes two fields joined by a
            // dot.
            out += settings.date_separator;
            ++i;
        } else if (c == ':') {
            out += settings.time_separator;
            ++i;
        } else {
            // Any other character, including letters that are not codes, is copied as it is.
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace tarvik::platform
