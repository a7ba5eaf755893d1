// The `tarvik-sim` program's work: options, a pseudo-terminal as the controller's serial port,
// wire-time pacing, and the loop that runs a Session until stdin closes or a signal ends it;
// the same loop on a thread for a program that carries its own simulated controller.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/controller/model.h"
#include "sim/wire/faults.h"

namespace tarvik::sim {

struct SimOptions {
    std::string link;             // symbolic link to the port, if any
    uint32_t baud = 38400;
    bool pace = false;
    int64_t turnaround_us = 500;  // only with pacing
    std::string transcript;       // file name, if any
    FaultPlan faults;
    Model model = DefaultModel();  // --model FILE over the defaults, with --firmware DIR
    std::string write_image;      // --write-image FILE: write the model's firmware image and end
};

// Parses the program's arguments (without argv[0]); raises tarvik::Exception with the usage
// problem.
SimOptions ParseSimOptions(const std::vector<std::string>& args);

// Opens the pseudo-terminal, prints its port path as the first line of `out`, and serves until
// standard input closes or SIGTERM/SIGINT arrives. Returns the exit status.
int RunSimulator(const SimOptions& options, std::ostream& out, std::ostream& err);

// The simulated controller inside another program: a pseudo-terminal served on a thread of its
// own until Stop (or destruction). Signals are left to the program.
class SimRunner {
public:
    // Opens the pseudo-terminal and starts serving; raises tarvik::Exception when it cannot.
    explicit SimRunner(const SimOptions& options);
    ~SimRunner();
    SimRunner(const SimRunner&) = delete;
    SimRunner& operator=(const SimRunner&) = delete;

    // The port path a client opens.
    const std::string& Path() const;
    // Stops serving and joins the thread; answers the error that ended it early, or "".
    std::string Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarvik::sim
