// Port paths from the command line reach the port-name table; other ports keep their defaults.
#include <gtest/gtest.h>

#include "app/port_options.h"
#include "script/notation/notation.h"

namespace tarvik::app {
namespace {

using script::Cast;
using script::DecodeText;
using script::Ref;
using script::TSLDictionary;
using script::TSLObject;

TEST(PortOptionsTest, CommandLineWinsOverConfigurationAndTheRestKeepTheirDefaults) {
    // Case does not matter for option names: "-CAN" is later found as "can", and "-com2" replaces
    // the COM2 path that the configuration sets.
    TCommandLine options = ParseCommandLine({"-com2:/dev/pts/7", "-CAN:/dev/ttyUSB3", "-Other:x"}, false);
    TProgramRegistry config;
    // The configuration sets COM2 and COM4 under COMMUNICATION\PortPaths; only its COM4 value
    // survives the command line.
    Ref<TSLObject> root = DecodeText("[D /COMMUNICATION [D /PortPaths [D /COM2 '/dev/ttyUSB0' /COM4 '/dev/ttyACM0' ] ] ]");
    config.Root().AddObject("COMMUNICATION", Cast<TSLDictionary>(root.get())->GetObjWithName("COMMUNICATION"));
    links::TPortNames ports;
    ApplyPortOptions(&config, options, ports);
    EXPECT_EQ(ports.Resolve("COM2"), "/dev/pts/7");
    EXPECT_EQ(ports.Resolve("COM4"), "/dev/ttyACM0");
    EXPECT_EQ(ports.Resolve("can"), "/dev/ttyUSB3");
    // COM1 is set neither in the configuration nor on the command line, so it keeps its default.
    EXPECT_EQ(ports.Resolve("COM1"), "/dev/ttyS0");
    // A name that is already a device path resolves to itself.
    EXPECT_EQ(ports.Resolve("/dev/pts/9"), "/dev/pts/9");

    links::TPortNames without_config;
    // With no configuration only the command line applies, so COM4 falls back to its default
    // /dev/ttyS3.
    ApplyPortOptions(nullptr, options, without_config);
    EXPECT_EQ(without_config.Resolve("COM4"), "/dev/ttyS3");
}

}  // namespace
}  // namespace tarvik::app
