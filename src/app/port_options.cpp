// The command line's port paths into the port-name table.
#include "app/port_options.h"

namespace tarvik::app {

void ApplyPortOptions(const TCommandLine& command_line, links::TPortNames& ports) {
    static const char* const kPorts[] = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6",
                                         "COM7", "COM8", "OTP1", "OTP2", "CAN"};
    for (const char* port : kPorts) {
        const std::string path = command_line.PortDevicePath(port);
        if (!path.empty()) ports.SetPath(port, path);
    }
}

}  // namespace tarvik::app
