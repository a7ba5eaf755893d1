// Date-time formatting with the format codes scripts use.
#include <gtest/gtest.h>

#include "support/test_support.h"

#include <ctime>

#include "platform/datetime_format.h"

namespace {

namespace pf = tarvik::platform;

// At takes the weekday before the time fields but passes it last to LocalTm. The month is given as
// shown on a calendar: 3 formats as "03" and "Mar".
std::tm At(int year, int month, int day, int wday, int hour, int minute, int second) {
    return tarvik::testing::LocalTm(year, month, day, hour, minute, second, wday);
}

TEST(DateTimeFormatTest, Codes) {
    // A weekday of 2 is Tuesday, since std::tm counts from Sunday as 0.
    const std::tm t = At(2024, 3, 5, 2, 14, 7, 9);  // a Tuesday
    struct Case {
        const char* format;
        const char* text;
    };
    // "/" writes the date separator, which formats here as ".". The 45 passed below is the value
    // the z codes print: "z" gives 45, "zzz" pads it to 045, and "zz" is read as z twice, giving
    // 4545. "ddddd" is read as dddd followed by d.
    const Case cases[] = {
        {"dd/mm/yyyy", "05.03.2024"},
        {"d/m/yy", "5.3.24"},
        {"DD.MM.YYYY", "05.03.2024"},  // codes ignore case; "." is literal
        {"ddd dddd", "Tue Tuesday"},
        {"mmm mmmm", "Mar March"},
        {"ddddd", "Tuesday5"},  // longest code first
        {"y yyy", "24 2024"},
        {"hh:nn:ss", "14:07:09"},
        {"h:n:s", "14:7:9"},
        {"z zzz zz", "45 045 4545"},
        {"hh am/pm", "02 pm"},
        {"h AM/PM", "2 PM"},
        {"'dd' dd", "dd 05"},
        {"\"yyyy's\" yyyy", "yyyy's 2024"},
        {"yyyy 'open", "2024 open"},  // an unclosed quote runs to the end
        {"'am/pm' hh", "am/pm 14"},   // quoted am/pm is no clock switch
        {"at #1!", "at #1!"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(pf::FormatDateTime(c.format, t, 45), c.text) << c.format;
}

// Hour 0 shows as 12 am and hour 12 as 12 pm. The am/pm text copies the letter case written in the
// format, so "Am/pM" with hour 23 yields "pM".
TEST(DateTimeFormatTest, TwelveHourClockAroundMidnightAndNoon) {
    EXPECT_EQ(pf::FormatDateTime("h am/pm", At(2024, 1, 1, 1, 0, 0, 0), 0), "12 am");
    EXPECT_EQ(pf::FormatDateTime("h am/pm", At(2024, 1, 1, 1, 12, 0, 0), 0), "12 pm");
    EXPECT_EQ(pf::FormatDateTime("h Am/pM", At(2024, 1, 1, 1, 23, 0, 0), 0), "11 pM");
}

// The settings replace "/" and ":" in the output: "/" becomes '-' and ":" becomes '.'.
TEST(DateTimeFormatTest, SeparatorsComeFromTheSettings) {
    pf::TDateTimeSettings s;
    s.date_separator = '-';
    s.time_separator = '.';
    EXPECT_EQ(pf::FormatDateTime("yyyy/mm/dd hh:nn", At(2005, 12, 31, 6, 9, 30, 0), 0, s), "2005-12-31 09.30");
}

// tm_mon 12 and tm_wday -1 have no names, so each name code writes "?", while m still prints
// tm_mon+1 = 13. tm_year -1905 is year -5: yy gives 95 and yyyy gives -0005.
TEST(DateTimeFormatTest, FieldsOutOfRangeWriteNoName) {
    std::tm t = At(2024, 1, 1, 1, 0, 0, 0);
    t.tm_mon = 12;
    t.tm_wday = -1;
    EXPECT_EQ(pf::FormatDateTime("mmm mmmm ddd dddd m", t, 0), "? ? ? ? 13");
    t.tm_year = -1905;  // year -5
    EXPECT_EQ(pf::FormatDateTime("yy yyyy", t, 0), "95 -0005");
}

}  // namespace
