// Hands the port paths given on the command line (-COM1:PATH … -CAN:PATH) to the table the
// links resolve port names through.
#pragma once

#include "app/command_line.h"
#include "links/port_names.h"

namespace tarvik::app {

// Every port name of the system that has a -<port>:PATH option gets that path.
void ApplyPortOptions(const TCommandLine& command_line, links::TPortNames& ports);

}  // namespace tarvik::app
