// "Device", "UnitService", "DriveService" and "LoaderService" against tarvik-sim and offline
// devices: devices created and destroyed by scripts, the lists, units and drive data of the
// shipped descriptions, memory read and hex files loaded through the loader, and the failures.
#include <fstream>

#include "device_class_fixture.h"
#include "loader/hex_writer.h"

namespace tarvik::scriptclasses::testing {
namespace {

// The modules the simulator reports, for offline devices over a configuration file.
const char* const kTrees[] = {"OS_TK40_V2S4", "MC_TK40_V3S2", "IF_TK40_V1S1", "APP_TK40_V1S0"};

// Adds offline devices to the fixture, so that the drive and error cases can set a device built
// from a configuration file beside the one logged in to the simulator.
class DeviceClassesTest : public DeviceClassTest {
protected:
    // An offline device over a configuration file naming the simulator's modules.
    devices::TDevice& Offline(const std::string& name) {
        // Builds one dictionary per name in kTrees, each at tree level 0, in the array's order, so
        // the /Trees array gets the simulator's four modules.
        std::string trees;
        for (const char* tree : kTrees) trees += std::string("[D /TreeLevel 0 /TreeName '") + tree + "' ] ";
        // The file sits in the fixture's directory and takes the device's name, so two offline
        // devices with different names write different files.
        const std::string file = (dir_ / (name + ".tkc")).string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the device is created and reads it; /Items stays empty.
        std::ofstream(file) << "[D /Info [D /Type 'Tarvik configuration' /Version 3 /Trees [A " << trees
                            << "] ] /Items [A ] ]";
        // The configuration file is named on the device before its services are created and the
        // device started.
        devices::TDevice& d = manager_->CreateDevice(name, "TarvikOffline");
        d.SetVariable("ConfigFile", file);
        d.CreateServices();
        StartDevice(d);
        // A device that did not reach Started fails the test here but is still returned, so the
        // caller's own expectations report what differs.
        EXPECT_EQ(d.State(), devices::TDeviceState::Started);
        return d;
    }
};

// CreateDevice takes name/value string pairs, their count, the device name and the profile; the
// MAC id of '5' reaches the device (CanMacId gives 5) even though GetDeviceVar of DeviceMACID
// answers an empty string.
TEST_F(DeviceClassesTest, CreateDeviceLogsInWithTheMacIdAndDestroyDeviceDeletesIt) {
    // No firmware arguments here, unlike Login; the script's device logs in to this simulator on
    // COM1.
    StartSim();
    EXPECT_EQ(Run("Create:Device /dev exch def "
                  "'PortName' 'COM1' 'DeviceMACID' '5' 2 'BOX2' 'TarvikOnline' dev.CreateDevice "
                  "'PortName' dev.GetDeviceVar 'DeviceMACID' dev.GetDeviceVar dev.GetServiceCount 0 dev.GetServiceNames "
                  "'ModuleService' 'ProgramStartAddr' dev.GetServiceVar dev.GetDeviceCount 0 dev.GetDeviceNames"),
              "[S 'COM1' '' 6 'TalkService' '1056768' 1 'BOX2' ]");
    // The device outlives the script's task, which Run deletes together with the script's objects.
    devices::TDevice& box = manager_->GetDevice("BOX2");
    EXPECT_EQ(box.CanMacId(), 5u);
    EXPECT_EQ(box.State(), devices::TDeviceState::Started);
    // The object assigns the existing device, destroys it and then reads a variable; the handler
    // leaves the error's message, so the stack holds 0 devices and that message.
    EXPECT_EQ(Run("Create:Device /dev exch def 'BOX2' dev.AssignDevice dev.DestroyDevice dev.GetDeviceCount "
                  "[B 'UserName' dev.GetDeviceVar ] [B /Msg get ] tryexcept"),
              "[S 0 'Device not assigend' ]");
    EXPECT_FALSE(manager_->DeviceExists("BOX2"));
}

// Every operand is checked before the device is made; a failure after it deletes the device.
TEST_F(DeviceClassesTest, CreateDeviceRefusesBadOperandsBeforeCreating) {
    // Each pair is the operands pushed before CreateDevice and the message without the 'Runtime
    // error: ' prefix that Run strips; a non-string value fails the typecast before any value
    // check.
    const std::pair<std::string, std::string> cases[] = {
        {"'DeviceMACID' '300' 1 'BOX2' 'TarvikOnline'", "TDeviceScriptObject.CreateDevice: invalid DeviceMACID '300'"},
        {"'DeviceMACID' '5x' 1 'BOX2' 'TarvikOnline'", "TDeviceScriptObject.CreateDevice: invalid DeviceMACID '5x'"},
        {"'DeviceMACID' '-1' 1 'BOX2' 'TarvikOnline'", "TDeviceScriptObject.CreateDevice: invalid DeviceMACID '-1'"},
        {"'PortName' 5 1 'BOX2' 'TarvikOnline'", "Invalid class typecast"},
        {"-1 'BOX2' 'TarvikOnline'", "TDeviceScriptObject.CreateDevice: invalid number of variables -1"},
        {"0 'BOX2' 'NoProfile'", "TDeviceManager.CreateDevice: profile with name 'NoProfile' doesn't exist"},
        {"'BaudRate' 'fast' 1 'BOX2' 'TarvikOnline'", "TDeviceScriptObject.CreateDevice: invalid BaudRate 'fast'"},
    };
    for (const auto& [operands, message] : cases) {
        // The first run reports the failure uncaught; the second catches it with a pop handler and
        // then shows the object is still unassigned.
        EXPECT_EQ(Run("Create:Device /dev exch def " + operands + " dev.CreateDevice"), "error: " + message) << operands;
        // The object is left unassigned.
        EXPECT_EQ(Run("Create:Device /dev exch def [B " + operands + " dev.CreateDevice ] [B pop ] tryexcept dev.GetServiceCount"),
                  "error: Device not assigend")
            << operands;
        // No case leaves a device in the manager, so each case starts from none.
        EXPECT_EQ(manager_->DeviceCount(), 0) << operands;
    }
}

// A device whose login fails is no success: the script gets an error, and the object stays
// assigned so that the script can remove the device.
TEST_F(DeviceClassesTest, CreateDeviceReportsAFailedStart) {
    // COM7 has no simulator, so the login fails; because the object stays assigned, DestroyDevice
    // still works and the count drops to 0. @' is how the notation writes a quote inside a string.
    EXPECT_EQ(Run("Create:Device /dev exch def [B 'PortName' 'COM7' 1 'BOX3' 'TarvikOnline' dev.CreateDevice ] "
                  "[B /Msg get ] tryexcept dev.DestroyDevice dev.GetDeviceCount"),
              "[S 'TDeviceScriptObject.CreateDevice: device @'BOX3@' failed to start' 0 ]");
}

TEST_F(DeviceClassesTest, AssignedDevicesAndTheirLists) {
    // Logs in BOX1, so every script below can assign it by name.
    Login();
    // The state check comes first and leaves the operands where they were.
    EXPECT_EQ(Run("Create:Device /dev exch def 'BOX1' dev.AssignDevice 0 'A' 'B' dev.CreateDevice"),
              "error: Device already assigend");
    // GetPortType answers 'Generic' for the simulator's port and an empty string for an unknown
    // one; of the six services, index 5 is the loader service.
    EXPECT_EQ(Run("Create:Device /dev exch def 'BOX1' dev.AssignDevice dev.GetDeviceCount 0 dev.GetDeviceNames "
                  "dev.GetPortCount 0 dev.GetPortNames 'COM1' dev.GetPortType 'COM9' dev.GetPortType "
                  "dev.GetServiceCount 5 dev.GetServiceNames 'UserName' dev.GetDeviceVar"),
              "[S 1 'BOX1' 1 'COM1' 'Generic' '' 6 'LoaderService' 'USER' ]");
    // Indexes count from 0 and the reported bound is the count: with one device index 1 fails, -1
    // fails too, and with six services index 6 fails.
    const std::pair<const char*, const char*> cases[] = {
        {"1 dev.GetDeviceNames", "TDeviceScriptObject.GetDeviceNames: index (1) out of bounds (1)"},
        {"-1 dev.GetPortNames", "TDeviceScriptObject.GetPortNames: index (-1) out of bounds (1)"},
        {"6 dev.GetServiceNames", "TDeviceScriptObject.GetServiceNames: index (6) out of bounds (6)"},
        {"'NoService' 'X' dev.GetServiceVar", "TDevice.GetService: service with name 'NoService' not found"},
        {"'NOBOX' dev.AssignDevice", "TDeviceManager.GetDevice: device with name 'NOBOX' not found"},
    };
    for (const auto& [call, message] : cases)
        EXPECT_EQ(Run(std::string("Create:Device /dev exch def 'BOX1' dev.AssignDevice ") + call),
                  std::string("error: ") + message)
            << call;
    // A device deleted behind an object's back is an error, not a dangling device.
    EXPECT_EQ(Run("Create:Device /a exch def 'BOX1' a.AssignDevice Create:Device /b exch def 'BOX1' b.AssignDevice "
                  "b.DestroyDevice 'UserName' a.GetDeviceVar"),
              "error: TDeviceManager.GetDevice: device with name 'BOX1' not found");
}

// GetScale and GetOffset take a unit system and a unit UUID; for UUID 10 SI gives 0.001 and
// English 1.0, and a second Connect on the same object still answers the caption 'Torque'.
TEST_F(DeviceClassesTest, UnitServiceAnswersTheDeviceUnits) {
    // The units of the shipped descriptions, which the parameter service hands the unit service.
    Login();
    // Before Connect every query fails with the not-connected message.
    EXPECT_EQ(Run("Create:UnitService /us exch def 'SI' 10 us.GetScale"), "error: TUnitScriptObject.GetScale: not connected");
    EXPECT_EQ(Run("Create:UnitService /us exch def 'BOX1' us.Connect 'SI' 10 us.GetScale 'Imperial' 10 us.GetScale "
                  "'Imperial' 10 us.GetOffset 'English' 10 us.GetScale 10 us.GetCaption 10 us.GetSize 10 us.GetBaseUnit "
                  "us.SetOffset us.SetScale us.SetBaseUnit us.SetCaption us.AssignUnit us.ValueToData us.DataToValue "
                  "'BOX1' us.Connect 10 us.GetCaption"),
              "[S 0.001 0.008850745793491 0.0 1.0 'Torque' 'Torque' ]");
    // An unknown UUID names the method that failed, and unit system IDs are case-sensitive: 'si'
    // is refused where 'SI' works.
    const std::pair<const char*, const char*> cases[] = {
        {"99 us.GetCaption", "TUnitScriptObject.GetCaption: unit with UUID 99 not found"},
        {"'SI' 99 us.GetOffset", "TUnitScriptObject.GetOffset: unit with UUID 99 not found"},
        {"'si' 10 us.GetScale", "StrToUnitSystem: unit system with ID 'si' not found"},
        {"us.Disconnect 10 us.GetCaption", "TUnitScriptObject.GetCaption: not connected"},
    };
    for (const auto& [call, message] : cases)
        EXPECT_EQ(Run(std::string("Create:UnitService /us exch def 'BOX1' us.Connect ") + call),
                  std::string("error: ") + message)
            << call;
    // Connecting to an unknown device reports the device manager's message.
    EXPECT_EQ(Run("Create:UnitService /us exch def 'NOBOX' us.Connect"),
              "error: TDeviceManager.GetDevice: device with name 'NOBOX' not found");
}

// The ports and motors of the shipped descriptions, in module order, online and offline.
TEST_F(DeviceClassesTest, DriveServiceListsPortsAndMotors) {
    // One logged-in and one offline device, so the same queries can run on both.
    Login();
    Offline("OFF1");
    // Traced on the expected stack: 7 ports, 'PWM' at index 4 but 'pwm' not found (-1), port ID 33
    // at index 6, port 0 named 'RS232', port 2 with ID 16, 2 motors, 'Motor2' at index 1, motor ID
    // 7 not found (-1), and Jerk without a unit container ('').
    const std::string lists =
        "ds.PortCount 'PWM' ds.IndexOfPortName 'pwm' ds.IndexOfPortName 33 ds.IndexOfPortID 0 ds.PortName 2 ds.PortID "
        "ds.MotorCount 'Motor2' ds.IndexOfMotorName 7 ds.IndexOfMotorID 1 ds.MotorName 0 ds.MotorID "
        "'Motor1' 'Velocity' ds.UnitContainer 'Motor1' 'Velocity' ds.DeviceUnit 'Motor1' 'Jerk' ds.UnitContainer";
    // Both devices must give the same stack, since both rest on the same shipped descriptions for
    // the same modules.
    for (const char* device : {"BOX1", "OFF1"}) {
        EXPECT_EQ(Run(std::string("Create:DriveService /ds exch def '") + device + "' ds.Connect " + lists),
                  "[S 7 4 -1 6 'RS232' 16 2 1 -1 'Motor2' 1 'OS_TK40_V2S4' 'Velocity' '' ]")
            << device;
    }
    EXPECT_EQ(Run("Create:DriveService /ds exch def ds.PortCount"), "error: TDriveScriptObject.PortCount: not connected");
    // With 7 ports the valid indexes are 0 to 6.
    EXPECT_EQ(Run("Create:DriveService /ds exch def 'BOX1' ds.Connect 7 ds.PortName"),
              "error: TDriveScriptObject.PortName: index (7) out of bounds (7)");
    // Disconnect returns the object to the not-connected state.
    EXPECT_EQ(Run("Create:DriveService /ds exch def 'BOX1' ds.Connect ds.Disconnect 0 ds.MotorName"),
              "error: TDriveScriptObject.MotorName: not connected");
}

// An offline device has a Talk service that sends nothing: single operations and block
// transfers refuse to start.
TEST_F(DeviceClassesTest, OfflineDevicesAnswerWithoutAController) {
    Offline("OFF1");
    // Each of the three Talk classes refuses before anything is sent.
    EXPECT_EQ(Run("'OFF1' Create:TalkInterface /ti exch def $1000 ti.ReadMemory"),
              "error: TalkInterface.ReadMemory: device is not online");
    EXPECT_EQ(Run("'OFF1' Create:BlockReader /br exch def $1000 2 br.ReadBlock"),
              "error: TBlockReader.Put: device is not online");
    EXPECT_EQ(Run("'OFF1' Create:BlockWriter /bw exch def $1000 '0102' #0 bw.WriteBlock"),
              "error: TBlockWriter.Put: device is not online");
    // The offline profile has no loader service, so Connect fails at the service lookup.
    EXPECT_EQ(Run("Create:LoaderService /ls exch def 'OFF1' ls.Connect"),
              "error: TDevice.GetService: service with name 'LoaderService' not found");
}

// Every error these classes report is a script error: a run catches each one twice.
TEST_F(DeviceClassesTest, ClassErrorsAreCaughtEveryTime) {
    Offline("OFF1");
    struct Case {
        const char* setup;
        const char* call;
        const char* message;  // as the notation writes it
    };
    // The setup runs once, outside the handlers; only the call is caught.
    const Case cases[] = {
        {"Create:Device /dev exch def", "dev.DestroyDevice", "Device not assigend"},
        {"Create:Device /dev exch def 'OFF1' dev.AssignDevice", "0 'A' 'B' dev.CreateDevice", "Device already assigend"},
        {"Create:Device /dev exch def", "'NOBOX' dev.AssignDevice",
         "TDeviceManager.GetDevice: device with name @'NOBOX@' not found"},
        {"Create:Device /dev exch def 'OFF1' dev.AssignDevice", "9 dev.GetServiceNames",
         "TDeviceScriptObject.GetServiceNames: index (9) out of bounds (5)"},
        {"Create:ParameterService /ps exch def", "ps.ExecuteUpdate", "ExecuteUpdate isn@'t allowed in this state"},
        {"Create:ParameterService /ps exch def 'OFF1' ps.Connect", "99999 ps.GetParameterValue",
         "select parameter before using GetParameterValue"},
        {"Create:ParameterService /ps exch def 'OFF1' ps.Connect ps.PrepareModify", "4114 '70000' ps.SetParameterValue",
         "Value out of range of UInt16 type!"},
        {"Create:UnitService /us exch def", "'SI' 10 us.GetScale", "TUnitScriptObject.GetScale: not connected"},
        {"'OFF1' Create:BlockReader /br exch def", "$1000 2 br.ReadBlock", "TBlockReader.Put: device is not online"},
        {"'OFF1' Create:BlockWriter /bw exch def", "'010' bw.PutData", "HexToBin: length of string must be a multiple of 2"},
        {"", "'NOBOX' Create:TalkInterface", "TDeviceManager.GetDevice: device with name @'NOBOX@' not found"},
    };
    // Each run catches the same call twice, so an error that could be raised only once, or that
    // left the object unable to fail the same way again, shows as a mismatch.
    for (const Case& c : cases) {
        // Each handler pushes the error's Msg, so a passing case leaves exactly two copies of the
        // message.
        const std::string caught = std::string("[B ") + c.call + " ] [B /Msg get ] tryexcept ";
        const std::string message = std::string("'") + c.message + "'";
        EXPECT_EQ(Run(std::string(c.setup) + " " + caught + caught), "[S " + message + " " + message + " ]") << c.call;
    }
}

TEST_F(DeviceClassesTest, LoaderServiceReadsMemoryAndLoadsHexFiles) {
    // The fault option makes the simulator refuse flash writes; BlockWriter writes and loader
    // reads still succeed.
    Login({"--faults", "status=32:0B"});
    EXPECT_EQ(Run("Create:LoaderService /ls exch def $2000 4 ls.ReadMemory"),
              "error: TLoaderScriptObject.ReadMemory: not connected");
    // Result 0 with an empty log marks a successful read; the hex data is the six bytes read back.
    EXPECT_EQ(Run("'BOX1' Create:BlockWriter /bw exch def $2000 '00112233445566778899' #0 bw.WriteBlock "
                  "Create:LoaderService /ls exch def 'BOX1' ls.Connect $2001 6 ls.ReadMemory ls.GetResult ls.GetHexData "
                  "ls.GetLog"),
              "[S 0 '223344556677' [A ] ]");
    // A format error, and flash writes the controller refuses (status 0x0B on 0x32).
    std::ofstream(dir_ / "bad.h86", std::ios::binary) << ":0200000400107B\r\n:02000000GG\r\n";
    // Binary mode keeps the line endings as written; the file is one data record at 0x104000
    // followed by the end record.
    std::ofstream(dir_ / "good.h86", std::ios::binary)
        << loader::HexData(0x104000, "ABCD", 2) + loader::HexEndRecord();
    // Result 1 goes with the format error and 3 with the refused flash write; each GetLog holds
    // only the lines of the load just run.
    EXPECT_EQ(Run("Create:LoaderService /ls exch def 'BOX1' ls.Connect '" + (dir_ / "bad.h86").string() +
                  "' ls.LoadHexFile ls.GetResult ls.GetLog '" + (dir_ / "good.h86").string() +
                  "' ls.LoadHexFile ls.GetResult ls.GetLog"),
              "[S 1 [A 'format error in hex file.' ] 3 [A '*** ERROR: plugin error ***' "
              "'flash write at 104000h failed: status 0Bh' ] ]");
    // A missing file is a script error, not a result code.
    EXPECT_EQ(Run("Create:LoaderService /ls exch def 'BOX1' ls.Connect 'nofile.h86' ls.LoadHexFile"),
              "error: file with name 'nofile.h86' doesn't exist");
    // A negative byte count is refused before any read.
    EXPECT_EQ(Run("Create:LoaderService /ls exch def 'BOX1' ls.Connect 0 -1 ls.ReadMemory"),
              "error: TLoaderScriptObject.ReadMemory: byte count -1 out of range");
}

// A loader dialog whose user presses Abort as soon as a run shows its first action.
class TAbortingDialog final : public ui::TLoaderDialog {
public:
    void Show(std::string_view) override {}
    void Hide() override {}
    // Calls the button handler each time an action text is set, so a run is aborted at its first
    // action; with no handler set nothing happens.
    void SetActionText(std::string_view) override {
        if (OnButton) OnButton();
    }
    void SetProgress(int) override {}
    void ClearLog() override {}
    void AddLogLine(std::string_view) override {}
    void SetButtonCaption(std::string_view) override {}
};

TEST_F(DeviceClassesTest, LoaderServiceRunsAbortedByTheUser) {
    Login();
    // Replaces the fixture's factory, so dialogs_ stays empty in this test.
    ui::SetLoaderDialogFactory([] { return std::make_unique<TAbortingDialog>(); });
    std::ofstream(dir_ / "good.h86", std::ios::binary)
        << loader::HexData(0x104000, "ABCD", 2) + loader::HexData(0x104010, "EF01", 2) + loader::HexEndRecord();
    // The load and the read each end with result 2 and one abort line in the log; the aborted read
    // leaves the hex data empty.
    EXPECT_EQ(Run("Create:LoaderService /ls exch def 'BOX1' ls.Connect '" + (dir_ / "good.h86").string() +
                  "' ls.LoadHexFile ls.GetResult ls.GetLog $2000 4 ls.ReadMemory ls.GetResult ls.GetHexData ls.GetLog"),
              "[S 2 [A 'file loading aborted by user.' ] 2 '' [A 'reading memory aborted by user.' ] ]");
}

}  // namespace
}  // namespace tarvik::scriptclasses::testing
