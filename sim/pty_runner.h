// The `tarvik-sim` program's work: options, a pseudo-terminal as the controller's serial port,
// wire-time pacing, and the loop that runs a Session until stdin closes or a signal ends it.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "faults.h"
#include "model.h"

namespace tarvik::sim {

struct SimOptions {
    std::string link;             // symbolic link to the port, if any
    uint32_t baud = 38400;
    bool pace = false;
    int64_t turnaround_us = 500;  // only with pacing
    std::string transcript;       // file name, if any
    FaultPlan faults;
    Model model = DefaultModel();  // --model FILE over the defaults
};

// Parses the program's arguments (without argv[0]); raises tarvik::Exception with the usage
// problem.
SimOptions ParseSimOptions(const std::vector<std::string>& args);

// Opens the pseudo-terminal, prints its port path as the first line of `out`, and serves until
// standard input closes or SIGTERM/SIGINT arrives. Returns the exit status.
int RunSimulator(const SimOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tarvik::sim
