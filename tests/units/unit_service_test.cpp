// The unit service's device units from several descriptions, and the drive service's ports,
// motors and mapping in module order, on devices started by the device manager.
#include <gtest/gtest.h>

#include <algorithm>

#include "units/drive_service.h"
#include "units/unit_service.h"
#include "units_fixture.h"

namespace tarvik::units::testing {
namespace {

// One device unit description with the given UUID, name, SI caption and SI scale; the Metric and
// Imperial columns are the same in every entry.
std::string UnitEntry(int uuid, const std::string& name, const std::string& si_caption, const std::string& si_scale) {
    return "[D /UUID " + std::to_string(uuid) + " /UnitName '" + name + "' /SICaption '" + si_caption +
           "' /SIOffset 0.0 /SIScale " + si_scale + " /MetricCaption 'mm' /MetricOffset 0.0 /MetricScale 0.0001" +
           " /ImperialCaption 'in' /ImperialOffset 0.0 /ImperialScale 0.000003937007874015748 ]";
}

// Unit 7, ports X1 and X2, motor M1, and M1's mapping of two unit names to a container and a
// device unit name each.
const std::string kFirst = "[D /Units [A " + UnitEntry(7, "Position", "m", "0.0000001") + " ]"
    " /Ports [A [D /Name 'X1' /Caption 'Port 1' /ID 1 ] [D /Name 'X2' /Caption 'Port 2' /ID 2 ] ]"
    " /Motors [A [D /Name 'M1' /Caption 'Motor 1' /ID 1 ] ]"
    " /MotorUnitMapping [D /M1 [A [D /UnitName 'Position' /DeviceUnitContainer 'Units' /DeviceUnitName 'Position' ]"
    "                            [D /UnitName 'Velocity' /DeviceUnitContainer 'Units' /DeviceUnitName 'Speed' ] ] ] ]";
// Repeats UUID 7 under another name and adds unit 8, port X3, motor M2 and a mapping for M2.
const std::string kSecond = "[D /Units [A " + UnitEntry(7, "Other", "km", "1.0") + " " + UnitEntry(8, "Speed", "m/s", "0.000001") + " ]"
    " /Ports [A [D /Name 'X3' /Caption 'Port 3' /ID 3 ] ]"
    " /Motors [A [D /Name 'M2' /Caption 'Motor 2' /ID 2 ] ]"
    " /MotorUnitMapping [D /M2 [A [D /UnitName 'Position' /DeviceUnitContainer 'Axis2' /DeviceUnitName 'Pos2' ] ] ] ]";

// True only when exactly one child has the caption, so a node added twice fails as well as a
// missing one.
bool HasChild(const devices::TModelItem& node, const std::string& caption) {
    return std::count_if(node.children.begin(), node.children.end(),
                         [&](const devices::TModelItem* c) { return c->caption == caption; }) == 1;
}

// StartDevice runs the Box device's start; the started UnitService shows its 'Units' node under
// the device.
TEST_F(UnitsServiceTest, TheFirstDescriptionOfAUUIDWinsAndABadEntryIsLeftOutAlone) {
    devices::TDevice& d = StartDevice("BOX1", "Box");
    auto& units = dynamic_cast<TUnitService&>(d.GetService("UnitService"));
    EXPECT_EQ(units.State(), devices::TServiceState::Started);
    EXPECT_TRUE(HasChild(d.Node(), "Units"));

    // kFirst is added before kSecond, so its 'Position' keeps UUID 7 and 'Other' is ignored; the
    // count is 2, for units 7 and 8.
    for (const std::string* text : {&kFirst, &kSecond}) {
        script::Ref<script::TSLObject> description = script::DecodeText(*text);
        units.AddUnits(*script::Cast<script::TSLDictionary>(description.get()));
    }
    ASSERT_EQ(units.DeviceUnitCount(), 2);
    ASSERT_NE(units.FindDeviceUnit(7), nullptr);
    EXPECT_EQ(units.FindDeviceUnit(7)->UnitName(), "Position");
    // 15 * 0.0000001 = 1.5E-6, shown with an exponent since it is below 1E-5.
    EXPECT_EQ(units.FindDeviceUnit(7)->RawToText(TUnitSystem::SI, 15), "1.5E-6");
    EXPECT_EQ(units.FindDeviceUnit(8)->GetCaption(TUnitSystem::SI), "m/s");
    EXPECT_EQ(units.FindDeviceUnit(9), nullptr);

    script::Ref<script::TSLObject> bad = script::DecodeText(
        "[D /Units [A " + UnitEntry(9, "Good", "s", "1.0") + " " + UnitEntry(10, "Bad", "s", "0.0") + " " +
        UnitEntry(11, "After", "s", "1.0") + " ] ]");
    // Scale 0 leaves that unit out alone, with a warning naming it; the units after it load.
    units.AddUnits(*script::Cast<script::TSLDictionary>(bad.get()));
    // Delivers the pending log lines so the warning can be found in lines_.
    log_.DeliverPending();
    EXPECT_TRUE(Logged("[0001] ***WARNING: Device unit 10 'Bad': SIScale is 0; the unit is left out"))
        << ::testing::PrintToString(lines_.lines);
    EXPECT_NE(units.FindDeviceUnit(9), nullptr);
    EXPECT_EQ(units.FindDeviceUnit(10), nullptr);
    EXPECT_NE(units.FindDeviceUnit(11), nullptr);
    // A description without units adds none.
    script::Ref<script::TSLObject> none = script::DecodeText("[D /Ports [A ] ]");
    units.AddUnits(*script::Cast<script::TSLDictionary>(none.get()));
    // Units 7, 8, 9 and 11.
    EXPECT_EQ(units.DeviceUnitCount(), 4);

    // Shutting down stops the service and takes its 'Units' node away.
    RunSequence(d, &devices::TDevice::ShutDownServices);
    EXPECT_EQ(units.State(), devices::TServiceState::Stopped);
    EXPECT_FALSE(HasChild(d.Node(), "Units"));
}

// Descriptions are added before StartDevice because it writes the trees into the configuration
// file in the order added; ports and motors come out in that module order, X1 and X2 before X3.
TEST_F(UnitsServiceTest, TheDriveDataOfAllDescriptionsInModuleOrder) {
    AddDescription("ONE_T_V1S0", kFirst);
    AddDescription("TWO_T_V1S0", kSecond);
    devices::TDevice& d = StartDevice("BOX1", "Box");
    auto& drive = dynamic_cast<TDriveService&>(d.GetService("DriveService"));
    ASSERT_EQ(drive.State(), devices::TServiceState::Started);

    ASSERT_EQ(drive.PortCount(), 3);
    EXPECT_EQ(drive.PortAt(0).name, "X1");
    EXPECT_EQ(drive.PortAt(1).caption, "Port 2");
    EXPECT_EQ(drive.PortAt(2).id, 3);
    ASSERT_EQ(drive.MotorCount(), 2);
    EXPECT_EQ(drive.MotorAt(0).name, "M1");
    EXPECT_EQ(drive.MotorAt(1).caption, "Motor 2");

    // Motor names match without regard to case ('m2'), unit names with it ('position'); M2 has no
    // 'Velocity' entry and M3 does not exist, and each miss gives an empty container and name.
    struct Case {
        const char* motor;
        const char* unit;
        const char* container;
        const char* name;
    } cases[] = {
        {"M1", "Position", "Units", "Position"}, {"M1", "Velocity", "Units", "Speed"}, {"m2", "Position", "Axis2", "Pos2"},
        {"M2", "Velocity", "", ""},              {"M3", "Position", "", ""},          {"M1", "position", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drive.GetUnitContainer(c.motor, c.unit), c.container) << c.motor << " " << c.unit;
        EXPECT_EQ(drive.GetDeviceUnitName(c.motor, c.unit), c.name) << c.motor << " " << c.unit;
    }

    // A restart reads the data again instead of adding it twice, and shows the node again.
    RunSequence(d, &devices::TDevice::ShutDownServices);
    // Shutdown removes the 'Drive' node, captioned from SP\Drive.
    EXPECT_FALSE(HasChild(d.Node(), "Drive"));
    RunSequence(d, &devices::TDevice::StartupServices);
    EXPECT_EQ(drive.State(), devices::TServiceState::Started);
    EXPECT_EQ(drive.PortCount(), 3);
    EXPECT_EQ(drive.MotorCount(), 2);
    EXPECT_EQ(drive.Mapping().size(), 2u);
    EXPECT_TRUE(HasChild(d.Node(), "Drive"));
}

// The 'Lonely' profile lists only DriveService, so there is no module service to take descriptions
// from and the start ends in Error.
TEST_F(UnitsServiceTest, WithoutAModuleServiceTheDriveServiceFailsWithItsLine) {
    devices::TDevice& d = StartDevice("BOX1", "Lonely");
    EXPECT_EQ(d.GetService("DriveService").State(), devices::TServiceState::Error);
    EXPECT_TRUE(Logged("[0002] ***ERROR: couldn't start drive service: module service does not exist")) << lines_.lines.size();
}

// The second description gives ID as the text '9', so reading it fails and the whole drive service
// goes to Error, though kFirst alone is correct.
TEST_F(UnitsServiceTest, ADescriptionWithWrongKindsFailsTheDriveServiceNamingTheKey) {
    AddDescription("ONE_T_V1S0", kFirst);
    AddDescription("BAD_T_V1S0", "[D /Ports [A [D /Name 'X9' /Caption 'Port 9' /ID '9' ] ] ]");
    devices::TDevice& d = StartDevice("BOX1", "Box");
    auto& drive = dynamic_cast<TDriveService&>(d.GetService("DriveService"));
    EXPECT_EQ(drive.State(), devices::TServiceState::Error);
    EXPECT_TRUE(Logged("[0002] ***ERROR: Invalid class typecast: key 'ID'"));
}

}  // namespace
}  // namespace tarvik::units::testing
