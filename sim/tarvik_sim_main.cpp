// tarvik-sim: the simulated controller on a pseudo-terminal.
#include <iostream>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/files.h"
#include "sim/firmware/image_files.h"
#include "sim/wire/pty_runner.h"

namespace {

// Printed on standard output for --help or -h, and on standard error after the message of an
// option problem.
constexpr const char* kUsage =
    "usage: tarvik-sim [--link PATH] [--baud N] [--pace] [--turnaround-us N]\n"
    "                  [--transcript FILE] [--faults LIST] [--model FILE] [--firmware DIR]\n"
    "       tarvik-sim [--model FILE] [--firmware DIR] --write-image FILE\n"
    "Plays a controller on a pseudo-terminal whose path is the first line printed; serves until\n"
    "standard input closes or SIGTERM/SIGINT. Options:\n"
    "  --link PATH          also make PATH a symbolic link to the port\n"
    "  --baud N             the baud rate pacing uses (default 38400)\n"
    "  --pace               model the wire: 10 bit times per byte, answers after the turnaround\n"
    "  --turnaround-us N    request to answer with --pace (default 500)\n"
    "  --transcript FILE    one line per telegram\n"
    "  --faults LIST        silent=N, badsum=N, status=CMD:CODE[:N], busy=CMD:N, busygap=MS, push=CMD:N,\n"
    "                       dup=N, short=CMD, cut=CMD:N, upid=UPID:CODE, upidstatus=UPID:CODE[:N],\n"
    "                       upidsize=UPID:N, drop=P, garble=P, seed=S, lograce=N,\n"
    "                       logfail=N, mute=CMD:N:M, swap=N, pin=UPID:VALUE\n"
    "                       (comma-separated); the oscilloscope's: scope=no-start-event[:N],\n"
    "                       scope=end-before-arm[:N], scope=status-error[:N],\n"
    "                       scope=bad-address[:N] (N recordings; all without N), scope=period:NS\n"
    "  --model FILE         a notation dictionary replacing keys of the built-in model\n"
    "  --firmware DIR       where the modules' descriptions are (default: Firmware beside the program)\n"
    "  --write-image FILE   write the firmware image the controller starts with (.H86, .HX2, .GR2\n"
    "                       or .GR3) instead of serving\n"
    "Exit status: 0 when stopped, 1 when the port or a file cannot be set up, 2 for a bad option.\n";

}  // namespace

int main(int argc, char** argv) {
    tarvik::platform::IgnoreFileSizeSignal();
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is looked for before any parsing, so it wins wherever it stands, even beside an option
    // that would be refused, and the program exits 0.
    for (const std::string& arg : args)
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
    tarvik::sim::SimOptions options;
    try {
        // Every usage problem arrives as a tarvik::Exception; status 2 follows, with the usage
        // text after the message.
        options = tarvik::sim::ParseSimOptions(args);
    } catch (const tarvik::Exception& e) {
        std::cerr << e.Message() << "\n" << kUsage;
        return 2;
    }
    // Without --write-image the simulator serves, and its own status becomes the program's: 0 when
    // stopped, 1 when the port or a file cannot be set up.
    if (options.write_image.empty()) return tarvik::sim::RunSimulator(options, std::cout, std::cerr);
    try {
        // The image is built from options.model, which is the built-in model unless --model or
        // --firmware was given; any tarvik::Exception raised here gives status 1.
        tarvik::sim::WriteImageFile(options.model, options.write_image);
        return 0;
    } catch (const tarvik::Exception& e) {
        std::cerr << e.Message() << "\n";
        return 1;
    }
}
