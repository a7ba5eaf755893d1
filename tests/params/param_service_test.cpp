// The parameter service against tarvik-sim and offline: the start that reads the whole tree, the
// tree and its top directories, the client protocol, the read and write procedure with its
// request bytes, failed reads and writes, the firmware guard, the offline procedure, GetInfo.
#include <map>
#include <set>

#include "param_service_fixture.h"
#include "params/int_parameters.h"
#include "platform/text_format.h"
#include "support/short_response_time.h"
#include "support/test_support.h"

namespace tarvik::params::testing {
namespace {

using tarvik::testing::MessageOf;

// Types whose parameters hold no value of their own to read: directories and the children of radio
// and enum groups. The start test expects no read request for them. The match is on the exact type
// name.
bool ValueLess(const TParameter& p) {
    static const std::set<std::string> kTypes = {"Directory", "ClassDir", "RadioChild", "RadioChildBit", "EnumChild16",
                                                 "EnumChild8"};
    return kTypes.count(p.TypeName()) > 0;
}

// The UPID of a parameter request line ("88 00 01 12" is 4609).
int RequestUPID(const std::string& line) {
    // The low byte sits at characters 6-7 and the high byte at 9-10, after the command and the
    // mode byte, so 01h | 12h << 8 gives 1201h.
    return static_cast<int>(std::stoul(line.substr(6, 2), nullptr, 16) | (std::stoul(line.substr(9, 2), nullptr, 16) << 8));
}

// Every line starting "88 " that the simulator saw is a read request. The test checks three
// things: each UPID is asked at most once; the asked set is exactly the readable, value-bearing
// parameters with two-byte UPIDs; and each request carries the mode byte of its read bits.
TEST_F(ParamServiceTest, TheStartReadsEveryReadableParameterOnceWithItsModeByte) {
    TParameterService& s = Login();
    ASSERT_EQ(s.State(), devices::TServiceState::Started);
    EXPECT_EQ(device_->State(), devices::TDeviceState::Started);
    EXPECT_EQ(s.ModuleNames(), (std::vector<std::string>{"OS_TK40_V2S4", "MC_TK40_V3S2", "IF_TK40_V1S1", "APP_TK40_V1S0"}));

    std::map<int, std::string> asked;  // UPID -> request
    for (const std::string& line : ParameterRequests("88 ")) {
        // emplace returns false in second when the UPID is already in the map, which is how a
        // repeated read shows up.
        EXPECT_TRUE(asked.emplace(RequestUPID(line), line).second) << "asked twice: " << line;
    }
    int expected = 0;
    for (int i = 0; i < s.ParameterCount(); ++i) {
        TParameter& p = s.ParameterAt(i);
        // ListIndex must match the parameter's position in the service's list.
        EXPECT_EQ(p.ListIndex(), i);
        // A parameter counts as readable when its address usage has a RAM or a ROM read bit.
        const bool readable = (p.AddrUsage() & (kReadRam | kReadRom)) != 0;
        // Skipped here: value-less types, UPIDs too large for the request's two bytes, and
        // parameters with no read bit.
        if (ValueLess(p) || p.UPID() > 65534 || !readable) {
            // For a skipped parameter with a UPID up to 65534 the expected count is 0, so no
            // request may carry its UPID.
            EXPECT_EQ(asked.count(p.UPID() & 0xFFFF), p.UPID() > 65534 ? asked.count(p.UPID() & 0xFFFF) : 0u) << p.GetPath();
            continue;
        }
        ++expected;
        // Each expected parameter must have been asked exactly once.
        ASSERT_EQ(asked.count(p.UPID()), 1u) << p.GetPath();
        // The ROM bit wins. A parameter readable from both is asked with mode 00, and one readable
        // only from RAM with 01.
        const std::string mode = (p.AddrUsage() & kReadRom) ? "00" : "01";
        // Characters 3-4 of the request line are the mode byte.
        EXPECT_EQ(asked[p.UPID()].substr(3, 2), mode) << p.GetPath();
        EXPECT_TRUE(p.IsValid()) << p.GetPath();
    }
    // Equal sizes mean no request went out for a UPID outside the expected set.
    EXPECT_EQ(static_cast<int>(asked.size()), expected);
    // A lower bound, so the test cannot pass on a tree that loaded only a few parameters.
    EXPECT_GT(expected, 1500);
    // Failures()[0] is evaluated only when the expectation fails, that is, only when the list is
    // not empty.
    EXPECT_TRUE(s.Failures().empty()) << s.Failures()[0].message;
    // After the start, UPID 1 carries neither an update mark nor a change mark.
    EXPECT_FALSE(s.FindParameter(1)->TestFlags(kFlagUpdatePending | kFlagChanged));

    // The fixed entries, the device named by UPID 1000, the service information.
    EXPECT_EQ(s.GetServiceInfo("ParameterValue:8"), "4000");
    // UPID 1000 holds the device's name, which also becomes the device caption checked below.
    EXPECT_EQ(s.GetServiceInfo("ParameterText:1000"), "TK40 Axis");
    EXPECT_EQ(s.GetServiceInfo("ParameterText:4352"), "0.15");
    // ParameterValue gives the stored value as decimal text, here -1.
    EXPECT_EQ(s.GetServiceInfo("ParameterValue:4609"), "-1");
    // A UPID not in the list gives an empty string instead of an error.
    EXPECT_EQ(s.GetServiceInfo("ParameterValue:123456"), "");
    // A key that is not a number also gives an empty string.
    EXPECT_EQ(s.GetServiceInfo("ParameterValue:x"), "");
    EXPECT_EQ(s.GetServiceInfo("ServiceStatus"), "Started");
    EXPECT_EQ(device_->Caption(), "TK40 Axis");
}

TEST_F(ParamServiceTest, TheTreeItsTopDirectoriesAndItsNodes) {
    TParameterService& s = Login();
    // Top directories: the level-1 directories in the list's order (the UPIDs' decimal texts).
    std::vector<std::string> tops;
    // TopDirectoryCount and TopDirectory(i) walk the same order that the expected list below
    // spells out.
    for (int i = 0; i < s.TopDirectoryCount(); ++i) tops.push_back(s.TopDirectory(i).Caption());
    EXPECT_EQ(tops, (std::vector<std::string>{"Interface", "System", "Application", "Motion Control"}));
    // FindTopDirectory returns the very object that TopDirectory(3) returns.
    EXPECT_EQ(s.FindTopDirectory("Motion Control"), &s.TopDirectory(3));
    // Caption lookup is case-sensitive.
    EXPECT_EQ(s.FindTopDirectory("motion control"), nullptr);
    // rfind with position 0 tests for a prefix. The path starts with the root caption and
    // separates levels with backslashes.
    EXPECT_EQ(s.FindParameter(4352)->GetPath().rfind("Parameters\\Motion Control\\", 0), 0u) << s.FindParameter(4352)->GetPath();
    // An unknown UPID gives nullptr.
    EXPECT_EQ(s.FindParameter(999999), nullptr);
    // The root's node, captioned by the profile, under the device's node; the top directories
    // a USER may read below it.
    devices::TModelItem* root = s.Root().TreeNode();
    EXPECT_EQ(root->caption, "Parameters");
    // The root's model node hangs among the children of the device's node.
    EXPECT_NE(std::find(device_->Node().children.begin(), device_->Node().children.end(), root), device_->Node().children.end());
    EXPECT_FALSE(root->children.empty());
    int walked = 0;
    // The callback ignores the bool& argument, so the walk visits the whole list, and each
    // parameter it reaches must have a parent.
    s.ForEachParameter([&](TParameter& p, bool&) {
        ++walked;
        EXPECT_TRUE(p.Parent() != nullptr);
    });
    // The count shows the walk covers exactly the listed parameters, no more and no fewer.
    EXPECT_EQ(walked, s.ParameterCount());
    // Stopping takes the node away.
    StopDevice(*device_);
    EXPECT_EQ(s.State(), devices::TServiceState::Stopped);
    EXPECT_EQ(std::find(device_->Node().children.begin(), device_->Node().children.end(), root), device_->Node().children.end());
}

TEST_F(ParamServiceTest, ReadsAskOnlyInvalidParametersAndAnEmptyListEndsAtOnce) {
    TParameterService& s = Login();
    // The request count after the start, used as the baseline for the reads below.
    const size_t before = ParameterRequests("88 ").size();
    // Valid parameters are not asked again; an empty work list continues the client at once.
    RunProcedure(s, TProcedureClient::Kind::Update, {s.FindParameter(1), s.FindParameter(8)});
    RunProcedure(s, TProcedureClient::Kind::Update, {});
    EXPECT_EQ(ParameterRequests("88 ").size(), before);
    // Invalidated, they are read again, once each however often they are selected.
    Read(s, {s.FindParameter(8), s.FindParameter(8), s.FindParameter(1)});
    const auto requests = ParameterRequests("88 ");
    ASSERT_EQ(requests.size(), before + 2);
    // UPID 8 goes out with mode 00, the ROM mode.
    EXPECT_EQ(requests[before], "88 00 08 00");
    EXPECT_EQ(requests[before + 1], "88 00 01 00");
    EXPECT_TRUE(s.FindParameter(8)->IsValid());
}

TEST_F(ParamServiceTest, WritesSendTheModeOfTheirWriteBitsAndReadBack) {
    TParameterService& s = Login();
    TParameter& polarity = *s.FindParameter(4608);  // UInt8, RAM and ROM
    TParameter& source = *s.FindParameter(5022);    // UInt16, RAM only, writable while running
    // Binary 00000110 is 6. The text is parsed into the new value, which the write below sends.
    polarity.SetValueText("00000110", TUnitSystem::SI, values::TValueFormat::Bin);
    source.SetValueText("$1234", TUnitSystem::SI, values::TValueFormat::Hex);
    // polarity is listed twice but written once.
    Write(s, {&polarity, &source, &polarity});
    // Each write is 89, the mode, the UPID low byte first, then the value low byte first in the
    // type's width. polarity goes with mode 02 (RAM and ROM), UPID 1200h and the single byte 06.
    // source goes with mode 01 (RAM only), UPID 139Eh (5022) and 1234h as the bytes 34 12.
    EXPECT_EQ(ParameterRequests("89 "), (std::vector<std::string>{"89 02 00 12 06", "89 01 9E 13 34 12"}));
    // The write procedure reads the value back, so the decimal text already shows 6.
    EXPECT_EQ(Text(polarity, TUnitSystem::SI, values::TValueFormat::Dec), "6");
    EXPECT_TRUE(s.Failures().empty());
    // A fresh read from the simulator returns the written values.
    Read(s, {&polarity, &source});
    EXPECT_EQ(polarity.GetValue(), 6);
    EXPECT_EQ(source.GetValue(), 0x1234);
    // Neither the modify mark nor the update mark remains once the procedures end.
    EXPECT_FALSE(polarity.TestFlags(kFlagModifyPending | kFlagUpdatePending));
}

TEST_F(ParamServiceTest, RefusedReadsAndWritesAreLoggedAndListedAndTheProcedureEnds) {
    // The options make the simulator answer requests for 4609 with status 9 and for 4608 with
    // status 7.
    TParameterService& s = Login("upid=4609:9,upid=4608:7");
    // The start read everything else.
    ASSERT_EQ(s.State(), devices::TServiceState::Started);
    // The refused parameter stays invalid, while its neighbour 4610 reads normally.
    EXPECT_FALSE(s.FindParameter(4609)->IsValid());
    EXPECT_TRUE(s.FindParameter(4610)->IsValid());
    // 4609 (1201h) is listed before 4608 (1200h), so the list follows the tree, not the UPIDs.
    ASSERT_EQ(s.Failures().size(), 2u);  // in tree order
    EXPECT_EQ(s.Failures()[0].message, "parameter 1201h: read failed (status 09h)");
    EXPECT_EQ(s.Failures()[1].message, "parameter 1200h: read failed (status 07h)");
    // Each failure is also logged as a warning.
    EXPECT_TRUE(Logged("***WARNING: parameter 1201h: read failed (status 09h)"));
    // An invalid parameter has no text to give.
    EXPECT_EQ(s.GetServiceInfo("ParameterText:4609"), "");

    TParameter& offset = *s.FindParameter(4609);
    TParameter& position = *s.FindParameter(4352);
    offset.SetValueText("$10", TUnitSystem::SI, values::TValueFormat::Hex);
    // With this parameter's unit, 0.2 becomes 2000000 counts, as checked below.
    position.SetValueText("0.2", TUnitSystem::SI, values::TValueFormat::Scaled);
    Write(s, {&offset, &position});
    // The write procedure's failures replace the two left by the start, so only the refused write
    // is listed.
    ASSERT_EQ(s.Failures().size(), 1u);
    EXPECT_TRUE(s.Failures()[0].write);
    EXPECT_EQ(s.Failures()[0].status, 9);
    EXPECT_EQ(s.Failures()[0].message, "parameter 1201h: write failed (status 09h)");
    // A refused write leaves the parameter invalid.
    EXPECT_FALSE(offset.IsValid());
    // The refusal of 4609 did not stop the procedure: position, written after it, holds its new
    // value.
    EXPECT_EQ(position.GetValue(), 2000000);
}

TEST_F(ParamServiceTest, ASilentControllerFailsThatReadOnlyAndTheStartGoesOn) {
    // The 1000th request goes unanswered: a read in the middle of the start's.
    server_->SetResponseTime(tarvik::testing::kShortResponseTimeMs);
    // Which UPID the 1000th request carries depends on the order of the start's reads, so the
    // checks below take it from the failure itself.
    TParameterService& s = Login("silent=1000");
    ASSERT_EQ(s.State(), devices::TServiceState::Started);
    ASSERT_EQ(s.Failures().size(), 1u);
    const TParameterFailure& failure = s.Failures()[0];
    EXPECT_FALSE(failure.write);
    EXPECT_GE(failure.status, 0x80);  // a link status: the time-out
    // The message is rebuilt from the failure's own UPID and status, in the same form as a refused
    // read.
    EXPECT_EQ(failure.message, "parameter " + UPIDText(failure.upid, true) + ": read failed (status " +
                                   HexByte(failure.status) + "h)");
    EXPECT_FALSE(s.FindParameter(failure.upid)->IsValid());
    // 4352 must be valid unless it happens to be the silent one.
    EXPECT_TRUE(s.FindParameter(4352)->IsValid() || failure.upid == 4352);
    // Read again, it is answered.
    Read(s, {s.FindParameter(failure.upid)});
    EXPECT_TRUE(s.FindParameter(failure.upid)->IsValid());
    EXPECT_TRUE(s.Failures().empty());
}

// current is served first. Inside its serve it calls methods out of order, collects each thrown
// message, then releases, so that queued gets served next.
TEST_F(ParamServiceTest, TheClientProtocolRefusesOtherClientsAndWrongStates) {
    TParameterService& s = Login();
    devices::TServiceClient current, queued;
    std::string in_serve;
    current.OnServe = [&](devices::TServiceClient& c) {
        // ExecuteUpdate with no prepared update is refused.
        in_serve = MessageOf([&] { s.ExecuteUpdate(&c); });
        // Once a modify is prepared, PrepareUpdate is refused as well.
        s.PrepareModify(&c);
        in_serve += "|" + MessageOf([&] { s.PrepareUpdate(&c); });
        // queued is connected but is not the current client while current is served.
        in_serve += "|" + MessageOf([&] { s.ExecuteUpdate(&queued); });
        // The prepared modify is discarded before release, so the service ends up idle, as checked
        // below.
        s.DiscardModify(&c);
        c.Release();
    };
    current.Connect(s.Provider());
    queued.Connect(s.Provider());
    // current asks first, so queued waits until current releases.
    current.Request();
    queued.OnServe = [](devices::TServiceClient& c) { c.Release(); };
    queued.Request();
    // The loop runs until both clients have been served and released.
    RunUntil([&] { return !current.Pending() && !queued.Pending(); });
    EXPECT_EQ(in_serve,
              "TParameterService.ExecuteUpdate: not allowed in current state|"
              "TParameterService.PrepareUpdate: not allowed in current state|"
              "TParameterService.ExecuteUpdate: caller isn't the current client");
    // After both released, queued is no longer current, so PrepareSave is refused too.
    EXPECT_EQ(MessageOf([&] { s.PrepareSave(&queued); }), "TParameterService.PrepareSave: caller isn't the current client");
    // None of the refused calls leaves a procedure behind.
    EXPECT_EQ(s.Procedure(), TParameterProcedure::Idle);
}

TEST_F(ParamServiceTest, TheRunningFirmwareBlocksWritesUntilItStops) {
    TParameterService& s = Login({}, true);
    // The simulated firmware reports itself valid and running, which blocks writes to parameters
    // that are not writable while running.
    Status().status = modules::TFirmwareStatus::kValid | modules::TFirmwareStatus::kRunning;
    TParameter& polarity = *s.FindParameter(4608);  // not while running
    TParameter& position = *s.FindParameter(4352);  // writable while running
    TParameter& offset = *s.FindParameter(4609);    // not while running, after the blocked one
    polarity.SetValueText("1", TUnitSystem::SI, values::TValueFormat::Dec);
    position.SetValueText("0.1", TUnitSystem::SI, values::TValueFormat::Scaled);
    offset.SetValueText("2", TUnitSystem::SI, values::TValueFormat::Dec);
    // The order matters: position comes before the blocked polarity, and offset comes after it.
    Write(s, {&position, &polarity, &offset});
    // Only position was sent, with mode 02, UPID 1100h and 0F4240h, which is 1000000 counts for
    // 0.1.
    EXPECT_EQ(ParameterRequests("89 "), (std::vector<std::string>{"89 02 00 11 40 42 0F 00"}));
    // One message box names the blocked parameter. offset, after it, is neither sent nor shown.
    ASSERT_EQ(ui_.MessageBoxCalls().size(), 1u);
    EXPECT_EQ(ui_.MessageBoxCalls()[0].text, "Digital Inputs Polarity: Before changing this parameter stop the controller firmware.");
    // Both parameters that were not written lose their modify marks.
    EXPECT_FALSE(polarity.TestFlags(kFlagModifyPending));
    EXPECT_FALSE(offset.TestFlags(kFlagModifyPending));
    // Stopped, the same write goes through: nothing kept a stale mark.
    Status().StopFirmware();
    Write(s, {&polarity, &offset});
    // One write request from before, plus two now.
    EXPECT_EQ(ParameterRequests("89 ").size(), 3u);
    EXPECT_EQ(polarity.GetValue(), 1);
    EXPECT_EQ(offset.GetValue(), 2);
}

// One parameter record: its type and the values of the type's keys.
struct Rec {
    // The type name, which selects the key list in kKeys.
    std::string type;
    // The record's values as notation text, in the order of that type's keys.
    std::string values;
};
// A module description with these records: the first record of a type spells its dictionary
// out, later ones name it, as the shipped descriptions do.
std::string Description(const std::vector<Rec>& records, const std::string& flags = "") {
    // Key lists with placeholder values for each type the helpers use. Gadget is not a parameter
    // class, so a record of it is refused when the tree loads.
    static const std::map<std::string, std::string> kKeys = {
        {"Directory", "/UPID 0 /Level 1 /Caption '' /Permission 0 /AddrUsage 0 /UseVFlag ''"},
        {"Bool", "/UPID 0 /Level 1 /Caption '' /Permission 0 /AddrUsage 0 /UseVFlag '' /DefValue 0 /SetVFlag [A ]"},
        {"UInt16", "/UPID 0 /Level 1 /Caption '' /Permission 0 /AddrUsage 0 /UUID 0 /MinValue 0 /MaxValue 0 /DefValue 0"},
        {"String", "/UPID 0 /Level 1 /Caption '' /Permission 0 /AddrUsage 0 /DefValue '' /MaxSize 0"},
        {"Gadget", "/UPID 0 /Level 1"}};
    // Types already spelled out in this description.
    std::set<std::string> spelled;
    // Each description opens with its module info and the visibility flags passed in, then the
    // parameter records.
    std::string text = "[D /ModuleInfo [D /TreeLevel 1 ] /VisibilityFlags [A " + flags + " ] /ParameterArray [A ";
    for (const Rec& r : records) {
        // insert's second is true only for the first record of a type, which gets the full
        // "[D:Type ...]" dictionary. Later records of that type refer back with "@Type".
        const std::string type = spelled.insert(r.type).second ? "[D:" + r.type + " " + kKeys.at(r.type) + " ]" : "@" + r.type;
        text += "[R " + type + " [A " + r.values + " ] ] ";
    }
    // Closes the parameter array and the outer dictionary.
    return text + "] ]";
}
Rec Dir(int upid, int level, const std::string& caption, const std::string& flag = "") {
    // A directory with permission 63, no address usage and, optionally, the visibility flag that
    // shows it.
    return {"Directory", std::to_string(upid) + " " + std::to_string(level) + " '" + caption + "' 63 0 '" + flag + "'"};
}
Rec U16(int upid, int level, const std::string& caption, int def = 7) {
    // Permission 63, address usage 15, unit 0, limits 0..100, and the given default, which is 7
    // unless stated.
    return {"UInt16", std::to_string(upid) + " " + std::to_string(level) + " '" + caption + "' 63 15 0 0 100 " + std::to_string(def)};
}
// A String record whose default 'Offline Axis' becomes the device's name when the record sits at
// UPID 1000.
Rec Name(int upid, int level) { return {"String", std::to_string(upid) + " " + std::to_string(level) + " 'Name' 63 15 'Offline Axis' 32"}; }

TEST_F(ParamServiceTest, OfflineTheTreeLoadsLevelByLevelAndTakesTheDefaults) {
    // Description A holds directory 10 with 11 and 12 below it, then directory 20 with 1000 and
    // 70000 below it. Description B holds 30 and directory 40, both at level 1.
    TParameterService& s = Offline({{"A_X_V1S0", Description({Dir(10, 1, "A"), U16(11, 2, "a1"), U16(12, 2, "a2"), Dir(20, 1, "B"),
                                                              Name(1000, 2), U16(70000, 2, "host")})},
                                    {"B_X_V1S0", Description({U16(30, 1, "c"), Dir(40, 1, "D")})}});
    ASSERT_EQ(s.State(), devices::TServiceState::Started);
    EXPECT_EQ(s.FindParameter(11)->Parent(), s.FindParameter(10));
    EXPECT_EQ(s.FindParameter(12)->Parent(), s.FindParameter(10));
    // Being at level 1, 20 hangs from the root again rather than under 10.
    EXPECT_EQ(s.FindParameter(20)->Parent(), &s.Root());
    EXPECT_EQ(s.FindParameter(30)->Parent(), &s.Root());  // each description starts at the root
    // ModuleIndex counts descriptions from 0, and B is the second.
    EXPECT_EQ(s.FindParameter(30)->ModuleIndex(), 1);
    // The three top directories are 10, 20 and 40. 30 is at level 1 but is not a directory.
    ASSERT_EQ(s.TopDirectoryCount(), 3);
    EXPECT_EQ(s.TopDirectory(0).Caption(), "A");
    EXPECT_EQ(s.TopDirectory(1).Caption(), "B");
    EXPECT_EQ(s.TopDirectory(2).Caption(), "D");
    // Offline, the start's read gave every value its default; UPID 1000 named the device; a
    // UPID above 65534 is left alone.
    EXPECT_EQ(s.FindParameter(11)->GetValue(), 7);
    EXPECT_EQ(s.GetServiceInfo("ParameterText:1000"), "Offline Axis");
    EXPECT_EQ(device_->Caption(), "Offline Axis");
    // UPID 70000 gets no default at the start and stays invalid.
    EXPECT_FALSE(s.FindParameter(70000)->IsValid());
    // Offline, no read request reaches the simulator.
    EXPECT_TRUE(ParameterRequests("88 ").empty());

    // A modify commits locally, the program's own UPIDs too.
    TParameter& a1 = *s.FindParameter(11);
    TParameter& host = *s.FindParameter(70000);
    a1.SetValueText("42", TUnitSystem::SI, values::TValueFormat::Dec);
    host.SetValueText("9", TUnitSystem::SI, values::TValueFormat::Dec);
    // UPID 70000, above 65534, is committed as well.
    Write(s, {&a1, &host});
    EXPECT_EQ(a1.GetValue(), 42);
    EXPECT_EQ(host.GetValue(), 9);
    Read(s, {&a1});
    // Offline, a read takes the default again, so 42 goes back to 7.
    EXPECT_EQ(a1.GetValue(), 7);
}

TEST_F(ParamServiceTest, BadDescriptionsAreReportedAndWhatLoadedStays) {
    // A's only record is at level 2 with no level-1 directory to hang from. B contains a record of
    // the unknown class Gadget. C reuses UPID 21, which B already loaded.
    TParameterService& s = Offline({
        {"A_X_V1S0", Description({U16(11, 2, "deep")})},
        {"B_X_V1S0", Description({Dir(20, 1, "B"), U16(21, 2, "b1"), {"Gadget", "22 2"}, U16(23, 2, "b3")})},
        {"C_X_V1S0", Description({Dir(30, 1, "C"), Dir(21, 2, "dup"), U16(31, 3, "under dup"), U16(32, 2, "c2")})},
    });
    ASSERT_EQ(s.State(), devices::TServiceState::Started);
    std::vector<std::string> shown;
    for (const auto& call : ui_.MessageBoxCalls()) shown.push_back(call.text);
    // The messages come in load order, one for each bad record.
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "TParameterService.LoadTree: can't insert parameter 'deep' at level 2",
                         "TParameterManager.GetParameterClass: parameter class with name Gadget doesn't exist",
                         "TParameterService.LoadTree: duplicate UPID 21 for 'dup'"}));
    EXPECT_EQ(s.FindParameter(11), nullptr);
    EXPECT_NE(s.FindParameter(21), nullptr);  // before the unknown type
    EXPECT_NE(s.FindParameter(23), nullptr);  // after it: only the bad record is left out
    // The first holder of UPID 21 keeps it, so the caption is b1, not dup.
    EXPECT_EQ(s.FindParameter(21)->Caption(), "b1");
    // The record below the refused duplicate has nothing to hang from and is left out with it.
    EXPECT_EQ(s.FindParameter(31), nullptr);  // below the duplicate
    ASSERT_NE(s.FindParameter(32), nullptr);  // the rest loads
    // 32, at level 2, goes under 30 once the duplicate's subtree is dropped.
    EXPECT_EQ(s.FindParameter(32)->Parent(), s.FindParameter(30));
    EXPECT_EQ(s.FindParameter(32)->GetValue(), 7);
}

// One bad entry does not take a module: a unit with scale 0 is left out alone, a limit beyond the
// type's width is cut, and a description whose tree fails keeps the flags and units it defined
// for the description after it.
TEST_F(ParamServiceTest, ADescriptionAfterAFailedOneFindsTheFlagsAndUnitsItReliesOn) {
    // The unit's key order: a name, then a caption, an offset and a scale for each system.
    const std::string unit_keys =
        "/UUID 0 /UnitName '' /SICaption '' /SIOffset 0.0 /SIScale 1.0 /MetricCaption '' /MetricOffset 0.0 /MetricScale 1.0 "
        "/ImperialCaption '' /ImperialOffset 0.0 /ImperialScale 1.0";
    const std::string int_keys =
        "/UPID 0 /Level 1 /Caption '' /Permission 0 /AddrUsage 0 /UseVFlag '' /DisplayMode 'DEC' /UUID 0 /MinValue 0 "
        "/MaxValue 0 /DefValue 0";
    // Unit 40 has MetricScale 0.0 and is dropped with a log line, while unit 41 loads. Parameter
    // 11's MaxValue -1 does not fit UInt32 and is cut. Directory 12 at level 5 cannot be inserted
    // below the level-1 directory.
    const std::string first =
        "[D /ModuleInfo [D /TreeLevel 1 ]"
        " /Units [A [R [D:DeviceUnit " + unit_keys + " ] [A 40 'Broken' 's' 0.0 1.0 'ms' 0.0 0.0 'ms' 0.0 1.0 ] ]"
        "  [R @DeviceUnit [A 41 'Length' 'm' 0.0 0.001 'mm' 0.0 1.0 'in' 0.0 0.03937 ] ] ]"
        " /VisibilityFlags [A [D /Type 'B' /Name 'Expert' /Equation [A ] ] ]"
        " /ParameterArray [A"
        "  [R [D:Directory /UPID 0 /Level 1 /Caption '' /Permission 0 /AddrUsage 0 /UseVFlag '' ] [A 10 1 'A' 63 0 '' ] ]"
        "  [R [D:UInt32 " + int_keys + " ] [A 11 2 'Wide' 63 15 '' 'DEC' 41 0 -1 5 ] ]"
        "  [R @Directory [A 12 5 'Too Deep' 63 0 '' ] ] ] ]";
    // Declares 'Expert' again and uses it on directory 20. Parameter 21 uses unit 41 from the
    // first description.
    const std::string second =
        "[D /ModuleInfo [D /TreeLevel 1 ]"
        " /VisibilityFlags [A [D /Type 'I' /Name 'Expert' /Equation [A ] ] ]"
        " /ParameterArray [A"
        "  [R [D:Directory /UPID 0 /Level 1 /Caption '' /Permission 0 /AddrUsage 0 /UseVFlag '' ] [A 20 1 'B' 63 0 'Expert' ] ]"
        "  [R [D:UInt16 " + int_keys + " ] [A 21 2 'Distance' 63 15 '' 'SCALED' 41 0 1000 5 ] ] ] ]";
    TParameterService& s = Offline({{"A_X_V1S0", first}, {"B_X_V1S0", second}});
    ASSERT_EQ(s.State(), devices::TServiceState::Started);
    std::vector<std::string> shown;
    for (const auto& call : ui_.MessageBoxCalls()) shown.push_back(call.text);
    // Only the level-5 insert reaches the user. The unit and limit problems show up only in the
    // log.
    EXPECT_EQ(shown, std::vector<std::string>{"TParameterService.LoadTree: can't insert parameter 'Too Deep' at level 5"});
    // Pushes pending log entries out so Logged can find them.
    log_.DeliverPending();
    EXPECT_TRUE(Logged("Device unit 40 'Broken': MetricScale is 0; the unit is left out"));
    EXPECT_TRUE(Logged("Parameter 11: MaxValue -1 is outside 0..4294967295, taken as 4294967295"));
    // The first module up to its fault.
    ASSERT_NE(s.FindParameter(11), nullptr);
    // -1 cut to UInt32's width gives 4294967295.
    EXPECT_EQ(s.FindParameter(11)->GetMax(), 4294967295);
    EXPECT_EQ(s.FindParameter(12), nullptr);
    // The second module whole, with the first one's unit and flag.
    ASSERT_NE(s.FindParameter(21), nullptr);
    // Unit 41's captions reach the second description's parameter: mm in Metric, m in SI.
    EXPECT_EQ(s.FindParameter(21)->GetUnitInfo(TUnitSystem::Metric).caption, "mm");
    EXPECT_EQ(s.FindParameter(21)->GetUnitInfo(TUnitSystem::SI).caption, "m");
    EXPECT_FALSE(s.FindParameter(20)->IsVisible());  // 'Expert' is off
}

TEST_F(ParamServiceTest, ABooleanShowsTheDirectoryItsFlagHidesAndTheLoginsLevelHidesOthers) {
    // 50 is a boolean whose value drives the flag 'Feature'. Directory 60 uses that flag and holds
    // 61. Directory 70 uses no flag. Directory 80 has permission 48 instead of 63.
    TParameterService& s = Offline({{"A_X_V1S0", Description({{"Bool", "50 1 'Feature On' 63 15 '' 0 [A 'Feature' ]"},
                                                              Dir(60, 1, "Feature Settings", "Feature"), U16(61, 2, "gain"),
                                                              Dir(70, 1, "Always"), {"Directory", "80 1 'Experts' 48 0 ''"}},
                                                             "[D /Type 'B' /Name 'Feature' ]")}});
    ASSERT_EQ(s.State(), devices::TServiceState::Started);
    // The captions of the root node's children, in their order, which is what the tree shows.
    auto shown = [&] {
        std::vector<std::string> captions;
        for (const devices::TModelItem* node : s.Root().TreeNode()->children) captions.push_back(node->caption);
        return captions;
    };
    // Off by default: the directory and what it holds are hidden; "Experts" needs a DEVELOPER.
    EXPECT_FALSE(s.FindParameter(60)->IsVisible());
    EXPECT_FALSE(s.FindParameter(61)->IsVisible());
    // 60 is hidden by its flag and 80 by the login's level, which leaves only 70.
    EXPECT_EQ(shown(), std::vector<std::string>{"Always"});
    // Switched on, the procedure's change evaluates visibility again: the node comes back in
    // its place.
    TParameter& feature = *s.FindParameter(50);
    // "ON" as scaled text sets the boolean true.
    feature.SetValueText("ON", TUnitSystem::SI, values::TValueFormat::Scaled);
    Write(s, {&feature});
    EXPECT_TRUE(s.FindParameter(61)->IsVisible());
    // The directory reappears before Always, at its position in the list.
    EXPECT_EQ(shown(), (std::vector<std::string>{"Feature Settings", "Always"}));
}

TEST_F(ParamServiceTest, AVisibilityThatDoesNotSettleIsLoggedAndTheStartGoesOn) {
    // Each true boolean shows the next one: every pass reveals one more, so 22 of them need more
    // than 20 passes.
    std::vector<Rec> records;
    std::string flags;
    // Boolean i has default 1, sets flag Fi and uses F(i-1) as its visibility flag. The first one
    // uses no flag.
    for (int i = 1; i <= 22; ++i) {
        const std::string flag = "F" + std::to_string(i);
        const std::string shown_by = i == 1 ? "" : "F" + std::to_string(i - 1);
        records.push_back({"Bool", std::to_string(100 + i) + " 1 'B" + std::to_string(i) + "' 63 15 '" + shown_by +
                                       "' 1 [A '" + flag + "' ]"});
        // Each flag is declared as a boolean flag.
        flags += "[D /Type 'B' /Name '" + flag + "' ] ";
    }
    // A plain parameter after the chain, showing that the start still gives later records their
    // defaults.
    records.push_back(U16(200, 1, "last"));
    TParameterService& s = Offline({{"A_X_V1S0", Description(records, flags)}});
    EXPECT_EQ(s.State(), devices::TServiceState::Started);
    // The start logs the error with this exact text and carries on.
    EXPECT_TRUE(Logged("***ERROR: Visibility update needs to many recursions!"));
    EXPECT_EQ(s.FindParameter(200)->GetValue(), 7);
    // Procedures still end.
    TParameter& b1 = *s.FindParameter(101);
    // Clearing the first boolean changes the chain again, yet the write procedure still completes.
    b1.SetValueText("0", TUnitSystem::SI, values::TValueFormat::Dec);
    Write(s, {&b1});
    EXPECT_FALSE(b1.GetBool());
}

TEST_F(ParamServiceTest, AfterGoingOfflineProceduresWorkOnTheLocalValues) {
    TParameterService& s = Login();
    // At login, 4352 reads 0.15, which is 1500000 counts.
    TParameter& position = *s.FindParameter(4352);
    position.SetValueText("0.2", TUnitSystem::SI, values::TValueFormat::Scaled);
    Write(s, {&position});
    ASSERT_EQ(position.GetValue(), 2000000);
    bool offline = false;
    // The callback marks the end of the switch, and RunUntil waits for it.
    device_->ChangeToOffline([&](devices::TDevice&) { offline = true; });
    RunUntil([&] { return offline; });
    ASSERT_EQ(device_->Type(), devices::TDeviceType::Offline);
    // The request counts at the switch. Neither may grow afterwards.
    const size_t reads = ParameterRequests("88 ").size(), writes = ParameterRequests("89 ").size();
    position.SetValueText("0.3", TUnitSystem::SI, values::TValueFormat::Scaled);
    Write(s, {&position});
    // Offline, the write commits locally.
    EXPECT_EQ(position.GetValue(), 3000000);
    Read(s, {&position});
    // Offline, a read replaces the value with the default.
    EXPECT_EQ(position.GetValue(), 1500000);  // its default
    EXPECT_EQ(ParameterRequests("88 ").size(), reads);
    EXPECT_EQ(ParameterRequests("89 ").size(), writes);
}

TEST_F(ParamServiceTest, TheConnectionScriptNamesTheDeviceWithTheNotationsEscapes) {
    const std::string name = "Box 'A' @1";
    // Decoding the script shows that the name survives its quotes and @ as one string.
    script::Ref<script::TSLObject> decoded = script::DecodeText(ConnectionScript(name));
    const auto& block = *script::Cast<script::TSLBlock>(decoded.get());
    ASSERT_GE(block.GetCount(), 3);
    // Object 1 of the block is the device name string.
    EXPECT_EQ(script::Cast<script::TSLString>(block.GetObjAtIndex(1))->Text(), name);
    // For a plain name, the exact text: define the name, create and connect the parameter service,
    // then the unit service.
    EXPECT_EQ(ConnectionScript("BOX1"), "[B  /DeviceName 'BOX1' def  /ParSrv Create:ParameterService def  DeviceName "
                                         "ParSrv.Connect  /UniSrv Create:UnitService def  DeviceName UniSrv.Connect]");
}

TEST_F(ParamServiceTest, AProfileWithoutTheModuleServiceLogsBothAndFailsTheServiceOnly) {
    // A profile with only a name and a caption.
    script::Ref<script::TSLObject> profile = script::DecodeText("[D /Name 'ParameterService' /Caption 'Parameters' ]");
    // A new offline device that has no module service.
    devices::TDevice& d = manager_->CreateDevice("LONE", "TarvikOffline");
    auto& s = d.CreateService("ParameterService", *script::Cast<script::TSLDictionary>(profile.get()));
    bool pending = false;
    // pending stays false because the start fails at once instead of waiting.
    s.Start(pending);
    EXPECT_FALSE(pending);
    // The service ends in the Error state.
    EXPECT_EQ(s.State(), devices::TServiceState::Error);
    EXPECT_TRUE(Logged("Service ParameterService requires the service ModuleService, which device 'LONE' does not have"));
}

}  // namespace
}  // namespace tarvik::params::testing
