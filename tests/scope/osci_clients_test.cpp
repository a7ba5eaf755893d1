// The oscilloscope service without recordings: its start (offline description, missing services,
// a failed description read), the list of oscilloscopes with unique names, change flags and tree
// items, loaded data, the client's operation errors and the abort of a waiting request.
#include "osci_service_fixture.h"
#include "platform/exception.h"

namespace tarvik::scope::testing {
namespace {

// Offline description text with a directory whose caption is 'Motion' and a SINT32 variable with
// UPID 6007 captioned 'Actual Position'. The connect test finds both through channel 0.
const char* kDescription =
    "[D /ModuleInfo [D /TreeLevel 1 ] /VariableArray [A "
    "[R [D:DIRECTORY /UPID 0 /Level 0 /Caption '' /Permission 0 ] [A 6090 1 'Motion' 21 ] ] "
    "[D:SINT32 /UPID 6007 /Caption 'Actual Position' /DisplayMode 'DEC' ] ] ]";

class OsciClientsTest : public OsciServiceTest {
protected:
    // Starts an offline device that carries kDescription and returns its oscilloscope service,
    // checked to be started. EXPECT is used because gtest's ASSERT macros need a function
    // returning void.
    TOsciService& OfflineScope() {
        Offline({{"MC_TEST_V1S0", kDescription}});
        TOsciService* s = FindOsciService(*device_);
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(s->State(), devices::TServiceState::Started);
        return *s;
    }
};

TEST_F(OsciClientsTest, OfflineStartTakesTheOfflineDescriptionAndShowsItsTreeItem) {
    TOsciService& s = OfflineScope();
    // Offline, the service keeps a default description even though the device carries
    // kDescription.
    EXPECT_EQ(s.Description(), TOsciDescription{});
    EXPECT_EQ(s.ClientCount(), 0);
    EXPECT_EQ(s.TreeNode().caption, "Oscilloscopes");
    const auto& children = device_->Node().children;
    // The service's tree item hangs under the device while it runs. children is a reference, so
    // the search after StopDevice sees the list with the item gone.
    EXPECT_NE(std::find(children.begin(), children.end(), &s.TreeNode()), children.end());
    StopDevice(*device_);
    EXPECT_EQ(std::find(children.begin(), children.end(), &s.TreeNode()), children.end());
}

TEST_F(OsciClientsTest, UniqueNamesChangeFlagsAndTreeItems) {
    TOsciService& s = OfflineScope();
    int updates = 0;
    std::vector<uint8_t> flags;
    devices::TServiceClient view;
    // ChangeFlags are recorded at the moment each update arrives, before the service clears them.
    view.OnUpdate = [&](devices::TServiceClient&) {
        ++updates;
        flags.push_back(s.ChangeFlags());
    };
    view.Connect(s.Provider());
    // Changes before the clients are told come in one update.
    TOsciClient& a = s.AddDefaultClient("Default");
    TOsciClient& b = s.AddDefaultClient("Default");
    // Both adds land in this first update; the second "Default" became "Default (2)".
    RunUntil([&] { return updates >= 1; });
    EXPECT_EQ(a.Name(), "Default");
    EXPECT_EQ(b.Name(), "Default (2)");
    EXPECT_EQ(flags.front() & TOsciService::kClientAdded, TOsciService::kClientAdded);
    EXPECT_EQ(s.ChangeFlags(), 0) << "cleared once the clients were told";
    ASSERT_EQ(s.TreeNode().children.size(), 2u);
    EXPECT_EQ(s.TreeNode().children[1]->caption, "Default (2)");
    // IndexOfClient matches the name without regard to case: "default (2)" finds index 1.
    EXPECT_EQ(s.IndexOfClient("default (2)"), 1);

    // A rename follows the same rule, so two oscilloscopes never share a name.
    s.RenameClient(1, "Default");
    RunUntil([&] { return updates >= 2; });
    EXPECT_EQ(b.Name(), "Default (2)");
    EXPECT_EQ(flags.back(), TOsciService::kClientRenamed);
    // With no other client named "Axis", the given "(4)" is not kept, and both the client and its
    // tree item read "Axis".
    s.RenameClient(1, "Axis (4)");
    EXPECT_EQ(s.Client(1).Name(), "Axis");
    EXPECT_EQ(s.TreeNode().children[1]->caption, "Axis");

    // Waiting for the rename's update first means the next update carries only kClientRemoved.
    RunUntil([&] { return updates >= 3; });
    s.RemoveClient(0);
    RunUntil([&] { return updates >= 4; });
    EXPECT_EQ(flags.back(), TOsciService::kClientRemoved);
    ASSERT_EQ(s.ClientCount(), 1);
    EXPECT_EQ(s.Client(0).Name(), "Axis");
    ASSERT_EQ(s.TreeNode().children.size(), 1u);
    // No client is named "Default" any more, so one is added and the count rises to 2.
    EXPECT_EQ(s.FindOrAddClient("Default").Name(), "Default");
    EXPECT_EQ(s.ClientCount(), 2);
    view.Disconnect();
}

// Connecting fits the settings to the description: four channels and two triggers. Channel 0 is
// resolved to UPID 6007, four bytes wide, in the directory captioned "Motion".
TEST_F(OsciClientsTest, ConnectFitsTheSettingsAndResolvesChannelsInTheVariableSections) {
    TOsciService& s = OfflineScope();
    TOsciClient& c = s.AddDefaultClient("Default");
    EXPECT_TRUE(c.Connected());
    EXPECT_EQ(c.Settings().ChannelCount(), 4);
    EXPECT_EQ(c.Settings().TriggerCount(), 2);
    EXPECT_EQ(c.ChannelCount(), 4);
    const TChannelSettings& ch = c.Settings().Channel(0);
    EXPECT_TRUE(ch.ChannelOn);
    EXPECT_EQ(ch.VarUPID, 6007);
    EXPECT_EQ(ch.VarSize, 4);
    EXPECT_EQ(ch.DirCaption, "Motion");
    EXPECT_DOUBLE_EQ(c.Settings().IncrTime, 0.0003124);
    // The recording copy: 1.0 s over 100 samples of 0.3124 ms is a divider of 32.
    EXPECT_EQ(c.Timing().timeDivider, 32);
    // A recorded sample lasts the divider times the increment: 32 × 0.3124 ms = 9.9968 ms.
    EXPECT_DOUBLE_EQ(c.Channel(0).SampleTime, 32 * 0.0003124);
    EXPECT_EQ(c.Channel(0).Caption, "Actual Position");  // the variable's caption, not its numbers
    // A file keeps no captions: a loaded channel takes its variable's, and keeps its recorded scale.
    script::Ref<script::TSLDictionary> file = Saved(
        "/GeneralSettings [D /NrOfSamples 2 /Channels [A [D /ChannelOn #1 /DirName '6090' /VarName '6007' /VarUPID 6007 "
        "/VarType 3 /VarSize 4 /VarScale 0.5 ] ] ] /ChanDataArray [A [D /DataArray [A 1.0 2.0 ] ] ]");
    // The file carries no captions: channel 0 takes its variable's caption from the lookup and
    // keeps the scale 0.5 from the file.
    c.LoadData(*file);
    EXPECT_EQ(c.Channel(0).Caption, "Actual Position");
    EXPECT_EQ(c.Channel(0).Scale, 0.5);
    EXPECT_EQ(c.Settings().Channel(0).DirCaption, "Motion");

    // Each misuse throws Exception with the method named in its text: here a Connect of a client
    // that is already connected.
    try {
        c.Connect(s);
        FAIL() << "connected twice";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TOsciClient.Connect: already connected");
    }
    try {
        c.Release();
        FAIL() << "released without being current";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TOsciClient.Release: not current client");
    }
    // twin is built from an empty saved dictionary under the same name as c; the service refuses a
    // second connected client of that name.
    script::Ref<script::TSLDictionary> empty = Saved("");
    TOsciClient twin("Default", *empty);
    try {
        twin.Connect(s);
        FAIL() << "a second client of the same name";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TOsciService.ClientConnect: already connected");
    }
    try {
        // twin was never connected, so Request throws instead of returning false.
        twin.Request();
        FAIL() << "requested without a service";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TOsciClient.Request: not connected");
    }
    c.Disconnect();
    try {
        c.Disconnect();
        FAIL() << "disconnected twice";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TOsciClient.Disconnect: not connected");
    }
}

// AddClient with a saved dictionary imports its description and data. The second channel is off,
// so the data entries fill channels 0 and 2. -1.5 / 0.5 stores raw -3. Channel 2 is type 7 with
// BitValue 2, so value 1 stores mask 4. FirstSampleTime takes the axis offset -0.25.
TEST_F(OsciClientsTest, ImportOfflineTakesTheSavedDescriptionAndData) {
    TOsciService& s = OfflineScope();
    script::Ref<script::TSLDictionary> saved = Saved(
        "/GeneralSettings [D /NrOfSamples 3 /Channels [A [D /ChannelOn #1 /VarUPID 5 /VarType 1 /VarSize 2 /VarScale 0.5 ] "
        "[D /ChannelOn #0 ] [D /ChannelOn #1 /VarUPID 6 /VarType 7 /BitValue 2 /VarSize 2 ] ] ] "
        "/DisplaySettings [D /AxisXInfo [D /Offset -0.25 ] ] "
        "/OsciDescription [D /AddrRes 3 /IncrTime 0.001 /MaxBufSize 1000 /ChanCount 3 /TrigChanCount 1 ] "
        "/ChanDataArray [A [D /DataArray [A -1.5 0.0 2.5 ] ] [D /DataArray [A 1 0 1 ] ] ]");
    TOsciClient& c = s.AddClient("Default", *saved);
    EXPECT_EQ(s.Description().ChanCount, 3);
    EXPECT_DOUBLE_EQ(s.Description().IncrTime, 0.001);
    ASSERT_EQ(c.ChannelCount(), 3);
    EXPECT_TRUE(c.HasData());
    EXPECT_DOUBLE_EQ(c.TimeAxisOffset, -0.25);
    // Entry k goes to the k-th channel that is on: the second entry to channel 2.
    ASSERT_EQ(c.Channel(0).ValueCount(), 3);
    EXPECT_EQ(c.Channel(0).Raw(0), -3);
    EXPECT_DOUBLE_EQ(c.Channel(0).Value(2), 2.5);
    EXPECT_DOUBLE_EQ(c.Channel(0).FirstSampleTime, -0.25);
    ASSERT_EQ(c.Channel(2).ValueCount(), 3);
    EXPECT_EQ(c.Channel(2).Raw(0), 4);
    EXPECT_DOUBLE_EQ(c.Channel(2).Value(1), 0.0);

    // A second import of the same name is another oscilloscope; bad data adds none.
    EXPECT_EQ(s.AddClient("Default", *saved).Name(), "Default (2)");
    script::Ref<script::TSLDictionary> bad = Saved("/ChanDataArray [A [D /DataArray [A 'x' ] ] ]");
    EXPECT_THROW(s.AddClient("Bad", *bad), Exception);
    EXPECT_EQ(s.ClientCount(), 2);
}

// Channel 1 has neither a UPID nor a directory. The recorder sees only kRecordFailed and the run
// state stays idle. The message numbers channels from 1, and the check of Sent shows the refusal
// comes before any request goes out.
TEST_F(OsciClientsTest, UnrecordableSettingsAreRefusedBeforeAnythingIsSent) {
    TOsciService& s = LoginScope();
    TOsciClient& c = s.AddDefaultClient("Default");
    TClientRecorder r(c);
    c.Settings().Channel(0).VarUPID = -1;
    c.Settings().Channel(0).DirName = "";
    EXPECT_FALSE(c.Request());
    EXPECT_EQ(r.states, std::vector<int>{kRecordFailed});
    EXPECT_FALSE(c.Requested());
    EXPECT_EQ(c.RunState(), kRunIdle);
    ASSERT_EQ(MessageBoxTexts().size(), 1u);
    EXPECT_EQ(MessageBoxTexts()[0], "Channel 1 has no variable");
    for (const std::string& line : Sent()) EXPECT_NE(line.rfind("86", 0), 0u) << "nothing sent: " << line;
}

// Offline, Request fails at once with a status text and the protocol stays idle. The Abort that
// follows adds no state, so only the one kRecordFailed is recorded.
TEST_F(OsciClientsTest, OfflineRecordingIsRefused) {
    TOsciService& s = OfflineScope();
    TOsciClient& c = s.AddDefaultClient("Default");
    TClientRecorder r(c);
    EXPECT_FALSE(c.Request());
    EXPECT_EQ(r.states, std::vector<int>{kRecordFailed});
    EXPECT_EQ(c.StatusText(), "Recording needs a controller: the device is not online");
    EXPECT_EQ(s.ProtocolState(), TOsciService::kIdle);
    c.Abort();  // nothing to abort
    EXPECT_EQ(r.states.size(), 1u);
}

// The simulated controller's option makes the description read fail. The service goes to Error,
// logs the result and holds no clients.
TEST_F(OsciClientsTest, AFailedDescriptionReadPutsTheServiceInError) {
    TOsciService& s = LoginScope("status=84:05");
    EXPECT_EQ(s.State(), devices::TServiceState::Error);
    EXPECT_TRUE(Logged("couldn't start oscilloscope service: Actor Result = 5"));
    EXPECT_EQ(s.ClientCount(), 0);
}

TEST_F(OsciClientsTest, OnlineTheControllersDescriptionStaysAndEvent3ChangesThePeriod) {
    TOsciService& s = LoginScope("scope=period:500000");
    ASSERT_EQ(s.State(), devices::TServiceState::Started);
    // The period arrives asynchronously, so events run until the description shows it.
    RunUntil([&] { return s.Description().IncrTime == 500000e-9; });
    script::Ref<script::TSLDictionary> saved =
        Saved("/OsciDescription [D /IncrTime 0.001 /ChanCount 2 /TrigChanCount 1 /MaxBufSize 10 /AddrRes 2 ]");
    TOsciClient& c = s.AddClient("Imported", *saved);
    EXPECT_EQ(s.Description().ChanCount, 4);
    EXPECT_EQ(s.Description().MaxBufSize, 8192);
    EXPECT_DOUBLE_EQ(s.Description().IncrTime, 500000e-9);
    EXPECT_EQ(c.ChannelCount(), 4);
    EXPECT_DOUBLE_EQ(c.Settings().IncrTime, 500000e-9);
}

TEST_F(OsciClientsTest, AMissingVariableServiceIsNamed) {
    // A profile named NoVariables is added whose services list lacks a variable service. A device
    // using it starts its oscilloscope service in Error and logs why.
    auto* profiles = script::Cast<script::TSLDictionary>(
        script::Cast<script::TSLDictionary>(config_.Root().Find("Devices"))->Find("Profiles"));
    script::Ref<script::TSLObject> profile = script::DecodeText(
        "[D /DeviceType 'Online' /Services [A [D /Name 'TalkService' /Profile 'ServiceProfiles\\TalkService' ] "
        "[D /Name 'ModuleService' /Profile 'ServiceProfiles\\ModuleService' ] "
        "[D /Name 'UnitService' /Profile 'ServiceProfiles\\UnitService' ] "
        "[D /Name 'OsciService' /Profile 'ServiceProfiles\\OsciService' ] ] ]");
    profiles->SetObjWithName("NoVariables", profile.get());
    StartSim({"--firmware", std::string(TARVIK_DATA_DIR) + "/Firmware"});
    devices::TDevice& d = Online("BOX1", {{"PortName", "COM1"}}, "NoVariables");
    StartDevice(d);
    TOsciService* s = FindOsciService(d);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->State(), devices::TServiceState::Error);
    EXPECT_TRUE(Logged("couldn't start oscilloscope service: variable service does not exist"));
}

}  // namespace
}  // namespace tarvik::scope::testing
