// Port paths from the command line reach the port-name table; other ports keep their defaults.
#include <gtest/gtest.h>

#include "app/port_options.h"

namespace tarvik::app {
namespace {

TEST(PortOptionsTest, CommandLinePathsWinAndTheRestKeepTheirDefaults) {
    TCommandLine options = ParseCommandLine({"-com2:/dev/pts/7", "-CAN:/dev/ttyUSB3", "-Other:x"}, false);
    links::TPortNames ports;
    ApplyPortOptions(options, ports);
    EXPECT_EQ(ports.Resolve("COM2"), "/dev/pts/7");
    EXPECT_EQ(ports.Resolve("can"), "/dev/ttyUSB3");
    EXPECT_EQ(ports.Resolve("COM1"), "/dev/ttyS0");
    EXPECT_EQ(ports.Resolve("/dev/pts/9"), "/dev/pts/9");
}

}  // namespace
}  // namespace tarvik::app
