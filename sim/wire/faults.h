// Fault injection of the simulated controller, parsed from "silent=N,badsum=N,...".
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string_view>

#include "sim/scope/scope_faults.h"

namespace tarvik::sim {

struct FaultPlan {
    unsigned silent_every = 0;               // ignore every Nth request
    unsigned badsum_every = 0;               // corrupt the checksum of every Nth answer
    std::map<uint8_t, uint8_t> status;       // command -> error status to answer with
    std::map<uint8_t, unsigned> status_limit;  // command -> how many requests get it (none: all)
    std::map<uint8_t, unsigned> busy;        // command -> "still working" answers first
    int64_t busy_gap_us = 0;                 // time between those answers
    std::map<uint8_t, unsigned> push;        // command -> an unsolicited "CMD 00" before every Nth answer
    unsigned duplicate_every = 0;            // send every Nth answer twice
    std::set<uint8_t> short_answer;          // commands answered with the command byte alone
    std::map<uint8_t, unsigned> cut;         // command -> bytes its successful answer loses at the end
    std::map<uint16_t, uint8_t> upid_status; // UPID -> status its parameter reads and writes answer
    std::map<uint16_t, uint8_t> upid_ram_status;      // UPID -> status its RAM-mode reads and writes answer
    std::map<uint16_t, unsigned> upid_ram_status_limit;  // UPID -> how many requests get it (none: all)
    std::map<uint16_t, unsigned> upid_size;  // UPID -> data bytes its successful reads answer
    std::map<uint16_t, uint64_t> pin;        // UPID -> value its successful reads answer
    double drop = 0;                         // probability of dropping an answer byte
    double garble = 0;                       // probability of flipping an answer byte
    uint32_t seed = 1;
    uint32_t lograce = 0;                    // entries logged into a ring while the host reads it
    uint32_t logfail = 0;                    // the Nth 04 03 answers status 05
    struct Mute {
        unsigned first = 0, count = 0;       // requests first to first+count-1 of the command
    };
    std::map<uint8_t, Mute> mute;            // command -> requests left unanswered
    unsigned swap = 0;                       // the Nth status answer on brings another identity
    ScopeFaults scope;                       // "scope=NAME[:N]" items (scope_faults.h)
};

// Commands and codes are hexadecimal ("status=10:05", "short=10"; "status=32:08:3" for the first
// three requests only), counts and UPIDs decimal
// ("upid=4609:09", "upidstatus=6007:05:1", "upidsize=6007:2", "mute=03:2:3", "swap=4"; a pinned value decimal or "0x" and hex, "pin=6006:0x0700"), probabilities decimal from 0 to 1, busygap in milliseconds. Raises tarvik::Exception "tarvik-sim: bad fault '%s'".
FaultPlan ParseFaults(std::string_view list);

}  // namespace tarvik::sim
