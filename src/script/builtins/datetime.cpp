// Built-ins for the current date and time as text.
#include "platform/clock.h"
#include "platform/datetime_format.h"
#include "script/builtins/builtin_support.h"
#include "script/builtins/builtins.h"

namespace tarvik::script::builtins {
namespace {

namespace pf = tarvik::platform;

// Reads the local time and the milliseconds from the one Clock::Current() instance and formats
// both with the given format text.
std::string Now(std::string_view format) {
    pf::Clock& clock = pf::Clock::Current();
    return pf::FormatDateTime(format, clock.LocalTime(), clock.Millisecond());
}

}  // namespace

void DoDate(TSLContextImplementation& c) { PushStr(c, Now(pf::DateTimeSettings().short_date_format)); }

void DoTime(TSLContextImplementation& c) { PushStr(c, Now(pf::DateTimeSettings().long_time_format)); }

// The format is the string on top of the stack. It is formatted before Drop because Text() is a
// reference into that string object.
void DoDateTime(TSLContextImplementation& c) {
    std::string text = Now(PeekAs<TSLString>(c, 0)->Text());
    Drop(c, 1);
    PushStr(c, std::move(text));
}

}  // namespace tarvik::script::builtins
