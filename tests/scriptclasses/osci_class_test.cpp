// "OsciService" on an offline device (settings, files, values, the failures) and against
// tarvik-sim (a recording waited for and exported).
#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>

#include "device_class_fixture.h"
#include "modules/configuration_file.h"
#include "platform/app_context.h"
#include "scope/chan_data.h"
#include "scope/osci_client.h"
#include "scope/osci_data_interface.h"
#include "scope/osci_manager.h"
#include "scope/osci_service.h"
#include "scope/subsystem.h"
#include "script/objects/typed_access.h"
#include "variables/subsystem.h"
#include "variables/variable_manager.h"
#include "variables/variable_service.h"

namespace tarvik::scriptclasses::testing {
namespace {

// Fixture for the "OsciService" tests: each test gets the default oscilloscope settings below and
// the variables and scope subsystems already started, then makes devices through Offline or Login
// and drives them with scripts through Run.
class OsciClassTest : public DeviceClassTest {
protected:
    OsciClassTest() {
        // The shipped default: the actual position on channel 0, no trigger.
        if (config_.Root().HasName("Oscilloscope")) config_.Root().RemoveObject("Oscilloscope");
        // Any "Oscilloscope" node left in config_ is removed first, so every test starts from this
        // one-channel default and not from a node an earlier test stored.
        config_.Root().SetObjWithName("Oscilloscope", script::DecodeText(
            "[D /DefaultSettings [D /GeneralSettings [D /Channels [A [D /ChannelOn #1 /DirName '6090' /VarName "
            "'6007' ] ] ] /DisplaySettings [D ] ] ]").get());
        // Both subsystems are started before any test creates a device through Offline or Login.
        subsystems_->StartAll(std::array{&variables::kSubsystem, &scope::kSubsystem});
        // Import logs of configuration loads go to the test's folder.
        module_environment_.emplace(modules::TModuleEnvironment{"Tarvik", std::string(TARVIK_DATA_DIR) + "/", (dir_ / "").string(), nullptr, {}});
    }
    // Resets the factory given to scope::SetOsciDataInterfaceFactory when each test ends, so the
    // next fixture starts without one.
    ~OsciClassTest() override { scope::SetOsciDataInterfaceFactory(nullptr); }

    // Builds an offline device named `name` over a configuration file with the four trees and no
    // items, starts it and checks that the device and its oscilloscope service both reached
    // Started; the device is created by manager_ and returned by reference.
    devices::TDevice& Offline(const std::string& name) {
        std::string trees;
        // Each tree becomes one "[D /TreeLevel 0 /TreeName '...' ] " entry; the trailing space
        // separates the entries inside the "[A ... ]" written below.
        for (const char* tree : {"OS_TK40_V2S4", "MC_TK40_V3S2", "IF_TK40_V1S1", "APP_TK40_V1S0"})
            trees += std::string("[D /TreeLevel 0 /TreeName '") + tree + "' ] ";
        const std::string file = (dir_ / (name + ".tkc")).string();
        // The temporary ofstream is destroyed at the end of this statement, so the file is flushed
        // and closed before the device is pointed at it.
        std::ofstream(file) << "[D /Info [D /Type 'Tarvik configuration' /Version 3 /Trees [A " << trees
                            << "] ] /Items [A ] ]";
        devices::TDevice& d = manager_->CreateDevice(name, "TarvikOffline");
        d.SetVariable("ConfigFile", file);
        d.CreateServices();
        StartDevice(d);
        // EXPECT rather than ASSERT: a device that did not start is still returned, and the test
        // goes on to report its own failures.
        EXPECT_EQ(d.State(), devices::TDeviceState::Started);
        EXPECT_EQ(scope::FindOsciService(d)->State(), devices::TServiceState::Started);
        return d;
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // Reads the file in binary mode, so "\r\n" line ends reach the CSV comparisons as written.
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

};

TEST_F(OsciClassTest, SettingsAreReadAndChangedAsAtConnect) {
    Offline("OFF1");
    // Every Run is a separate script, but the client named 'Default' stays in the device's service
    // between runs, so settings changed in one run are seen by the next.
    const std::string connect = "Create:OsciService /o exch def 'OFF1' 'Default' o.Connect ";
    // Stack trace: the dictionary is duplicated, the first copy answers NrOfSamples (100), exch
    // brings the second copy up, and it answers IncrTime, leaving 100 and 0.0003124.
    EXPECT_EQ(Run(connect + "o.GetSettings /GeneralSettings get dup /NrOfSamples get exch /IncrTime get"),
              "[S 100 0.0003124 ]");
    // The file's base period is not the controller's: the controller's stays.
    EXPECT_EQ(Run(connect + "[D /GeneralSettings [D /NrOfSamples 50 /IncrTime 5.0 ] /DisplaySettings [D /AxisXInfo "
                            "[D /DivWidth 0.25 ] ] ] o.SetSettings o.GetSettings /s exch def s /GeneralSettings get /NrOfSamples get "
                            "s /GeneralSettings get /IncrTime get s /DisplaySettings get /AxisXInfo get /DivWidth get"),
              "[S 50 0.0003124 0.25 ]");
    // Settings that cannot be recorded are refused and change nothing.
    EXPECT_EQ(Run(connect + "[D /GeneralSettings [D /NrOfSamples 1 ] ] o.SetSettings"),
              "error: Invalid number of samples");
    // A value of the wrong type is refused with the key named in the message.
    EXPECT_EQ(Run(connect + "[D /GeneralSettings [D /NrOfSamples 'x' ] ] o.SetSettings"),
              "error: Invalid class typecast: key 'NrOfSamples'");
    // Both refused SetSettings calls above left the 50 from the accepted call in place.
    EXPECT_EQ(Run(connect + "o.GetSettings /GeneralSettings get /NrOfSamples get"), "[S 50 ]");
    // A second name adds a second oscilloscope from the default settings.
    EXPECT_EQ(Run("Create:OsciService /o exch def 'OFF1' 'Second' o.Connect o.GetSettings /GeneralSettings get "
                  "/NrOfSamples get"),
              "[S 100 ]");
    // 'Default' and 'Second' are two clients of the same service, one per name connected.
    EXPECT_EQ(scope::FindOsciService(manager_->GetDevice("OFF1"))->ClientCount(), 2);
}

TEST_F(OsciClassTest, FilesCarryTheDataBetweenOscilloscopes) {
    Offline("OFF1");
    const std::string tko = Path("in.tko");
    // Three samples over three channels, the middle one switched off; the two data arrays show up
    // as channels 0 and 2, as the GetValues calls below read them.
    std::ofstream(tko) << "[D /GeneralSettings [D /NrOfSamples 3 /RecTime 0.0006248 /Channels [A [D /ChannelOn #1 /VarType 1 "
                          "/VarScale 0.5 /VarUnit 'mm' ] [D ] [D /ChannelOn #1 /VarType 7 /BitValue 2 ] ] ] "
                          "/DisplaySettings [D /AxisXInfo [D /Offset -0.001 ] ] "
                          "/ChanDataArray [A [D /DataArray [A -1.5 0 2.5 ] ] [D /DataArray [A 1 0 1 ] ] ] ]";
    const std::string out = Path("out.tko");
    const std::string csv = Path("out.csv");
    // GetTimeAxis pushes the offset from the file's display settings (-0.001) and the increment
    // (0.0003124), after the two value arrays.
    EXPECT_EQ(Run("Create:OsciService /o exch def 'OFF1' 'Default' o.Connect '" + tko + "' o.LoadFile 0 o.GetValues "
                  "2 o.GetValues o.GetTimeAxis '" + out + "' o.SaveFile '" + csv + "' o.ExportCSV"),
              "[S [A -1.5 0.0 2.5 ] [A 1.0 0.0 1.0 ] -0.001 0.0003124 ]");
    // Each row's time is the offset plus the row index times the increment: -0.001, -0.001 +
    // 0.0003124 = -0.0006876, and -0.0003752; the header carries the first channel's unit, mm.
    EXPECT_EQ(ReadText(csv), "Time(s), - (mm), - ,\r\n-0.001,-1.5,1,\r\n-0.0006876,0,0,\r\n-0.0003752,2.5,1,\r\n");
    // A fresh client 'Copy' loading the saved file gets the same values and time axis, so SaveFile
    // wrote the data together with the offset.
    EXPECT_EQ(Run("Create:OsciService /o exch def 'OFF1' 'Copy' o.Connect '" + out + "' o.LoadFile 0 o.GetValues "
                  "2 o.GetValues o.GetTimeAxis"),
              "[S [A -1.5 0.0 2.5 ] [A 1.0 0.0 1.0 ] -0.001 0.0003124 ]");
}

TEST_F(OsciClassTest, FailuresAreScriptErrors) {
    Offline("OFF1");
    const std::string connect = "Create:OsciService /o exch def 'OFF1' 'Default' o.Connect ";
    std::ofstream(Path("bad.tko")) << "[D /ChanDataArray [A [D /DataArray [A 'x' ] ] ] ]";
    // Each script must end in exactly this error text; the bound of the channel index is reported
    // in parentheses.
    const std::pair<std::string, std::string> cases[] = {
        {"Create:OsciService /o exch def 0 o.GetValues", "TOsciScriptObject.GetValues: not connected"},
        {"Create:OsciService /o exch def 'NOBOX' 'Default' o.Connect",
         "TDeviceManager.GetDevice: device with name 'NOBOX' not found"},
        {connect + "4 o.GetValues", "TOsciScriptObject.GetValues: channel (4) out of bounds (4)"},
        {connect + "'" + Path("bad.tko") + "' o.LoadFile", "Invalid class typecast: key 'DataArray'"},
        {connect + "5 o.SetSettings", "Invalid class typecast"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(Run(text), "error: " + message) << text;
    // Only the "error: " prefix is checked for a file that does not exist.
    EXPECT_EQ(Run(connect + "'" + Path("missing.tko") + "' o.LoadFile").rfind("error: ", 0), 0u);
    // Nothing records: WaitDone answers at once.
    EXPECT_EQ(Run(connect + "100000 o.WaitDone o.GetStatusText"), "[S 0 '' ]");
}

// The "Oscilloscope" data interface: a saved configuration carries every oscilloscope with its
// data, and loading it adds them to another device's.
TEST_F(OsciClassTest, AConfigurationCarriesTheOscilloscopes) {
    devices::TDevice& source = Offline("OFF1");
    scope::TOsciService& osci = *scope::FindOsciService(source);
    const script::Ref<script::TSLObject> saved = script::DecodeText(
        "[D /GeneralSettings [D /NrOfSamples 3 /Channels [A [D /ChannelOn #1 /VarType 1 /VarScale 0.5 ] ] ] "
        "/DisplaySettings [D /AxisXInfo [D /Offset 0.25 ] ] /ChanDataArray [A [D /DataArray [A -1.5 0 2.5 ] ] ] ]");
    // Adds a client "Run" holding three samples and a time offset of 0.25, which the load below
    // must reproduce on the other device.
    osci.AddClient("Run", *script::Cast<script::TSLDictionary>(saved.get()));
    // Counts every client of the source service, not only "Run", since the saved configuration
    // must hold them all.
    const int before = osci.ClientCount();
    ASSERT_NE(osci.DataInterface(), nullptr);

    // Saves or loads the device's configuration through osci.tkc and pumps the event loop until
    // the completion callback has run; the callback is set before Save or Load starts.
    auto run = [&](devices::TDevice& device, bool save) {
        modules::TModuleService& modules = *modules::FindModuleService(device);
        bool done = false;
        modules.SetConfigFileName(Path("osci.tkc"));
        modules.SetCompletion([&](modules::TModuleService&, bool ok) {
            EXPECT_TRUE(ok);
            done = true;
        });
        if (save) modules.Save();
        else modules.Load();
        RunUntil([&] { return done; });
    };
    run(source, true);
    const modules::TConfigurationContent content = modules::ReadConfiguration(Path("osci.tkc"));
    int oscilloscopes = 0;
    // Counts the items whose Info type is "Oscilloscope", which should be one per client of the
    // source.
    for (const auto& item : content.items) {
        const auto* info = script::Cast<script::TSLDictionary>(item->Find("Info"));
        if (script::GetStr(*info, "Type") == "Oscilloscope") ++oscilloscopes;
    }
    EXPECT_EQ(oscilloscopes, before);

    devices::TDevice& target = Offline("OFF2");
    scope::TOsciService& other = *scope::FindOsciService(target);
    // The target's own clients are counted first, since loading adds to them rather than replacing
    // them.
    const int had = other.ClientCount();
    run(target, false);
    ASSERT_EQ(other.ClientCount(), had + before);
    // IndexOfClient answers a negative index for a missing name, which is why the index is checked
    // before Client is called.
    const int index = other.IndexOfClient("Run");
    ASSERT_GE(index, 0);
    const scope::TOsciClient& run_copy = other.Client(index);
    EXPECT_EQ(run_copy.Channel(0).ScaledValues(), (std::vector<double>{-1.5, 0.0, 2.5}));
    EXPECT_EQ(run_copy.TimeAxisOffset, 0.25);
}

// Against the simulator: a recording of the motor's actual position waited for, read and exported;
// WaitDone's time-out and a later wait for the same recording; Abort.
TEST_F(OsciClassTest, RecordWaitsForTheDataAndExportsThem) {
    devices::TDevice& box = Login();
    // The simulator device's oscilloscope service is waited for until it is Started, before any
    // script connects to it.
    RunUntil([&] { return scope::FindOsciService(box)->State() == devices::TServiceState::Started; });
    // The motor's actual position by its UPID (a signed 32-bit variable).
    const std::string channel = "/Channels [A [D /ChannelOn #1 /DirName '' /VarName '' /VarUPID 6007 /VarType 3 "
                                "/VarSize 4 ] ] ";
    const std::string connect = "Create:OsciService /o exch def 'BOX1' 'Default' o.Connect "
                                "[D /GeneralSettings [D /RecTime 0.05 /NrOfSamples 50 " + channel + "] ] o.SetSettings ";
    const std::string csv = Path("run.csv");
    // Stack trace: Record answers 2 for a finished recording, count gives 50 values, the status
    // text is 'Ready', and exch pop drops the time offset and keeps the increment, 0.05 s / 50 =
    // 0.001.
    EXPECT_EQ(Run(connect + "10000 o.Record 0 o.GetValues count o.GetStatusText o.GetTimeAxis exch pop '" + csv +
                  "' o.ExportCSV"),
              "[S 2 50 'Ready' 0.001 ]");  // the simulator's base period of 0.25 ms, 4 per sample
    const std::string text = ReadText(csv);
    EXPECT_EQ(text.rfind("Time(s),", 0), 0u);
    // 51 line ends: the header line plus one line per sample.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 51);
    EXPECT_NE(text.find("\r\n0,"), std::string::npos);  // no trigger: the first sample at 0

    // A wait that times out answers 0; the recording goes on and a second wait gets its end.
    EXPECT_EQ(Run("Create:OsciService /o exch def 'BOX1' 'Default' o.Connect "
                  "[D /GeneralSettings [D /RecTime 0.5 /NrOfSamples 50 " + channel + "] ] o.SetSettings o.Start 1 o.WaitDone "
                  "10000 o.WaitDone"),
              "[S 0 2 ]");
    // An aborted recording ends the wait with 1, where a wait that times out answers 0 and
    // finished data answers 2.
    EXPECT_EQ(Run(connect + "o.Start o.Abort 10000 o.WaitDone"), "[S 1 ]");
    // Nothing changes the oscilloscope while it records; another object waits for its end.
    EXPECT_EQ(Run(connect + "o.Start '" + Path("run.tko") + "' o.LoadFile"),
              "error: TOsciClient.LoadFile: recording in progress");
    // The recording started in the run before is still in progress on the 'Default' client, so a
    // new script object connecting to it is refused as well.
    EXPECT_EQ(Run("Create:OsciService /o exch def 'BOX1' 'Default' o.Connect [D ] o.SetSettings"),
              "error: TOsciScriptObject.SetSettings: recording in progress");
    // This new object waits for that same recording and reads its 50 values.
    EXPECT_EQ(Run("Create:OsciService /o exch def 'BOX1' 'Default' o.Connect 10000 o.WaitDone 0 o.GetValues count"),
              "[S 2 50 ]");
}

// A window follows the oscilloscope a script records with: both are told of the end, and the
// window leaving meanwhile takes nothing from the script.
TEST_F(OsciClassTest, AWindowAndAScriptFollowOneOscilloscope) {
    devices::TDevice& box = Login();
    RunUntil([&] { return scope::FindOsciService(box)->State() == devices::TServiceState::Started; });
    // The same 'Default' client the scripts below connect to, so the window's subscriptions see
    // the script's recordings.
    scope::TOsciClient& client = scope::FindOsciService(box)->FindOrAddClient("Default");
    std::vector<int> window_states;
    std::vector<std::string> window_texts;
    runtime::TSubscription window_state = client.OnRecordState.Subscribe([&](int state) { window_states.push_back(state); });
    runtime::TSubscription window_status;
    window_status = client.OnStatusText.Subscribe([&](const std::string& text) {
        window_texts.push_back(text);
        // The subscription resets itself from inside its own callback, so only the first status
        // text is kept.
        window_status.Reset();  // the window closes at its first status line
    });
    const std::string record = "Create:OsciService /o exch def 'BOX1' 'Default' o.Connect [D /GeneralSettings [D "
                               "/RecTime 0.05 /NrOfSamples 50 /Channels [A [D /ChannelOn #1 /DirName '' /VarName '' "
                               "/VarUPID 6007 /VarType 3 /VarSize 4 ] ] ] ] o.SetSettings 10000 o.Record ";
    EXPECT_EQ(Run(record), "[S 2 ]");
    // The window saw the start and then the data ready, in that order, for the same recording that
    // the script waited for.
    EXPECT_EQ(window_states, (std::vector<int>{scope::kRecordStarted, scope::kRecordDataReady}));
    EXPECT_EQ(window_texts.size(), 1u);
    // After the state subscription is reset, a second recording adds no states, while the script
    // still gets 2.
    window_state.Reset();
    EXPECT_EQ(Run(record), "[S 2 ]");
    EXPECT_EQ(window_states.size(), 2u);
}

// A recording waited for without a time limit ends failed when the device goes meanwhile.
TEST_F(OsciClassTest, AWaitForARecordingEndsWhenTheDeviceGoes) {
    devices::TDevice& box = Login();
    RunUntil([&] { return scope::FindOsciService(box)->State() == devices::TServiceState::Started; });
    // The wait is 2147483647, the largest 32-bit value, for a 60 s recording; deleting the device
    // meanwhile ends the wait with 1.
    EXPECT_EQ(RunDeletingDevice("Create:OsciService /o exch def 'BOX1' 'Default' o.Connect [D /GeneralSettings [D "
                                "/RecTime 60.0 /NrOfSamples 50 /Channels [A [D /ChannelOn #1 /DirName '' /VarName '' "
                                "/VarUPID 6007 /VarType 3 /VarSize 4 ] ] ] ] o.SetSettings 2147483647 o.Record",
                                &box),
              "[S 1 ]");
}

}  // namespace
}  // namespace tarvik::scriptclasses::testing
