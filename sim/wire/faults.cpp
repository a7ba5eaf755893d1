// Parsing of the fault list; numbers through from_chars, so the locale never matters.
#include "sim/wire/faults.h"

#include <charconv>
#include <string>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "sim/logs/log_rings.h"

namespace tarvik::sim {

namespace {

// Parses all of `text` as T, refusing a partial parse, an empty text and a value that does not fit
// T (300 into uint8_t is out of range). In base 16 a leading "0x" or "0X" is dropped only when
// more follows, so "0x" alone leaves the 'x' unparsed and fails.
template <typename T>
bool Number(std::string_view text, T& value, int base = 10) {
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return ec == std::errc() && end == text.data() + text.size();
}

// Refuses anything outside 0 to 1 inclusive; a parsed NaN fails both comparisons and is refused
// too.
bool Probability(std::string_view text, double& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value >= 0 &&
           value <= 1;
}

// Splits at the first colon only, so "32:08:3" would leave "08:3" for the value and fail; callers
// cut a third field off before calling.
bool Pair(std::string_view text, uint8_t& command, unsigned& value, int value_base) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    return Number(text.substr(0, colon), command, 16) &&
           Number(text.substr(colon + 1), value, value_base);
}

}  // namespace

FaultPlan ParseFaults(std::string_view list) {
    FaultPlan faults;
    // An empty item (a doubled or trailing comma) is refused like any other bad one.
    bool more = !list.empty();
    while (more) {
        size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        more = comma != std::string_view::npos;
        list = more ? list.substr(comma + 1) : std::string_view();
        // An item without '=' keeps the whole item as key and an empty value, which the numeric
        // parses refuse.
        size_t eq = item.find('=');
        std::string_view key = item.substr(0, eq);
        std::string_view value = eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
        uint8_t command = 0;
        unsigned number = 0;
        int64_t gap_ms = 0;
        bool ok = false;
        if (key == "silent") ok = Number(value, faults.silent_every) && faults.silent_every > 0;
        else if (key == "badsum") ok = Number(value, faults.badsum_every) && faults.badsum_every > 0;
        else if (key == "status") {
            // CMD:CODE, or CMD:CODE:N for the first N requests of CMD.
            const size_t limit_at = value.find(':', value.find(':') + 1);
            // For "32:08:3", limit_at is 5, Pair sees "32:08" (command 0x32, code 0x08) and the
            // limit is 3. Codes 0 and 1 are refused by number > 1.
            unsigned limit = 0;
            ok = Pair(value.substr(0, limit_at), command, number, 16) && number > 1 && number <= 0xFF &&
                 (limit_at == std::string_view::npos || (Number(value.substr(limit_at + 1), limit) && limit > 0));
            if (ok) faults.status[command] = static_cast<uint8_t>(number);
            if (ok && limit) faults.status_limit[command] = limit;
        } else if (key == "busy") {
            // The count is decimal here; "busy=10:0" is accepted and stores zero answers.
            ok = Pair(value, command, number, 10) && number <= 1000;
            if (ok) faults.busy[command] = number;
        } else if (key == "busygap") {
            // The upper bound is an hour, at most 3600000000 microseconds. The assignment happens
            // before ok is checked, but a refused value throws below.
            ok = Number(value, gap_ms) && gap_ms >= 0 && gap_ms <= 3600000;
            faults.busy_gap_us = gap_ms * 1000;
        } else if (key == "push") {
            ok = Pair(value, command, number, 10) && number > 0;
            if (ok) faults.push[command] = number;
        } else if (key == "dup") ok = Number(value, faults.duplicate_every) && faults.duplicate_every > 0;
        else if (key == "short") {
            ok = Number(value, command, 16);
            if (ok) faults.short_answer.insert(command);
        } else if (key == "cut") {
            // At most 253 bytes can be cut; the session never cuts into the command and status
            // bytes.
            ok = Pair(value, command, number, 10) && number > 0 && number <= 253;
            if (ok) faults.cut[command] = number;
        } else if (key == "upid") {
            const size_t colon = value.find(':');
            uint16_t upid = 0;
            // The UPID is decimal and must fit 16 bits, so 65536 is refused; the code is
            // hexadecimal and above 1.
            ok = colon != std::string_view::npos && Number(value.substr(0, colon), upid) &&
                 Number(value.substr(colon + 1), number, 16) && number > 1 && number <= 0xFF;
            if (ok) faults.upid_status[upid] = static_cast<uint8_t>(number);
        } else if (key == "upidstatus") {
            // UPID:CODE, or UPID:CODE:N for the first N requests of that UPID.
            const size_t colon = value.find(':'), limit_at = value.find(':', colon + 1);
            uint16_t upid = 0;
            unsigned limit = 0;
            // Without a third field limit_at is npos, and the huge length makes substr take the
            // rest of the value; for "6007:05:1" it takes the two characters "05".
            ok = colon != std::string_view::npos && Number(value.substr(0, colon), upid) &&
                 Number(value.substr(colon + 1, limit_at - colon - 1), number, 16) && number > 1 && number <= 0xFF &&
                 (limit_at == std::string_view::npos || (Number(value.substr(limit_at + 1), limit) && limit > 0));
            if (ok) faults.upid_ram_status[upid] = static_cast<uint8_t>(number);
            if (ok && limit) faults.upid_ram_status_limit[upid] = limit;
        } else if (key == "upidsize") {
            const size_t colon = value.find(':');
            uint16_t upid = 0;
            ok = colon != std::string_view::npos && Number(value.substr(0, colon), upid) &&
                 Number(value.substr(colon + 1), number) && number <= 253;
            if (ok) faults.upid_size[upid] = number;
        } else if (key == "pin") {
            const size_t colon = value.find(':');
            uint16_t upid = 0;
            uint64_t pinned = 0;
            // Hexadecimal is chosen only by a "0x" prefix with digits after it: "6006:0x0700" pins
            // 0x700, which is 1792, while "6006:0700" pins decimal 700.
            const std::string_view text = colon == std::string_view::npos ? std::string_view() : value.substr(colon + 1);
            const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
            ok = colon != std::string_view::npos && Number(value.substr(0, colon), upid) && Number(text, pinned, hex ? 16 : 10);
            if (ok) faults.pin[upid] = pinned;
        } else if (key == "drop") ok = Probability(value, faults.drop);
        else if (key == "garble") ok = Probability(value, faults.garble);
        else if (key == "seed") ok = Number(value, faults.seed);
        else if (key == "lograce") ok = Number(value, faults.lograce) && faults.lograce > 0 && faults.lograce <= kLogSlots;
        else if (key == "logfail") ok = Number(value, faults.logfail) && faults.logfail > 0;
        else if (key == "scope") ok = ParseScopeFault(value, faults.scope);
        else if (key == "mute") {
            // CMD:N:M, requests N to N+M-1 of CMD counted from 1.
            const size_t second = value.find(':', value.find(':') + 1);
            unsigned count = 0;
            ok = second != std::string_view::npos && Pair(value.substr(0, second), command, number, 10) && number > 0 &&
                 Number(value.substr(second + 1), count) && count > 0;
            if (ok) faults.mute[command] = FaultPlan::Mute{number, count};
        } else if (key == "swap") ok = Number(value, faults.swap) && faults.swap > 0;
        // An unknown key also ends here with ok still false; the message quotes the whole item,
        // key included.
        if (!ok) throw Exception(Format("tarvik-sim: bad fault '%s'", item));
    }
    // Later items overwrite earlier ones for the same key and command, so "silent=2,silent=3"
    // keeps 3.
    return faults;
}

}  // namespace tarvik::sim
