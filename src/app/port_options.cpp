// The command line's port paths into the port-name table.
#include "app/port_options.h"

namespace tarvik::app {

// Each of the eleven ports takes its command-line path first and the configured path only when the
// command line gives none; a port with neither leaves its entry in the table as it was.
void ApplyPortOptions(const TProgramRegistry* main_config, const TCommandLine& command_line, links::TPortNames& ports) {
    static const char* const kPorts[] = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6",
                                         "COM7", "COM8", "OTP1", "OTP2", "CAN"};
    // Stays null without a registry, or when COMMUNICATION or PortPaths is missing or not a
    // dictionary; a PortPaths entry that is not a string is ignored.
    const script::TSLDictionary* configured = nullptr;
    if (main_config)
        if (auto* communication = script::TryCast<script::TSLDictionary>(main_config->Root().Find("COMMUNICATION")))
            configured = script::TryCast<script::TSLDictionary>(communication->Find("PortPaths"));
    for (const char* port : kPorts) {
        std::string path = command_line.PortDevicePath(port);
        if (path.empty() && configured)
            if (auto* text = script::TryCast<script::TSLString>(configured->Find(port))) path = text->Text();
        if (!path.empty()) ports.SetPath(port, path);
    }
}

}  // namespace tarvik::app
