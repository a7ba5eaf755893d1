// tarvik-sim: the simulated controller on a pseudo-terminal.
#include <iostream>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "pty_runner.h"

int main(int argc, char** argv) {
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        return tarvik::sim::RunSimulator(tarvik::sim::ParseSimOptions(args), std::cout, std::cerr);
    } catch (const tarvik::Exception& e) {
        std::cerr << e.Message() << "\n";
        return 2;
    }
}
