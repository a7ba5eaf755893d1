// Hands the port paths of the main configuration (COMMUNICATION\PortPaths) and of the command
// line (-COM1:PATH … -CAN:PATH, which win) to the table the links resolve port names through.
#pragma once

#include "app/command_line.h"
#include "app/program_registry.h"
#include "links/port_names.h"

namespace tarvik::app {

// Every port name of the system named in the configuration's COMMUNICATION\PortPaths (a
// dictionary of port name to path string) or given a -<port>:PATH option gets that path.
void ApplyPortOptions(const TProgramRegistry* main_config, const TCommandLine& command_line, links::TPortNames& ports);

}  // namespace tarvik::app
