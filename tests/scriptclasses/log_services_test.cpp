// The errors and messages services against tarvik-sim: the start, reads through the shipped
// reader script, the take-over with the race fault, a failed start, the controller time, going
// offline, a configuration that carries both lists, and a new login.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "logs/log_services.h"
#include "logs/log_view_model.h"
#include "modules/data_interface.h"
#include "modules/module_service.h"
#include "platform/exception.h"
#include "script/notation/notation.h"
#include "script/objects/typed_access.h"
#include "scriptclasses/log_services_fixture.h"

namespace tarvik::scriptclasses::testing {
namespace {

TEST_F(LogServicesTest, BothLogsReadIntoTheirLists) {
    devices::TDevice& d = Login({}, std::string("[D ") + kFourErrors +
                                        " /MessageLog [A [D /ID 4097 /Code 259 /Ms 9 /Ext [A 1234 ] ] "
                                        "[D /ID 4097 /Code 260 /Ms 10 /Ext [A 3 ] ] [D /ID 99 /Code 1 ] ] ]");
    logs::TErrorsService* errors = logs::FindErrorsService(d);
    logs::TMessagesService* messages = logs::FindMessagesService(d);
    ASSERT_NE(errors, nullptr);
    ASSERT_NE(messages, nullptr);
    RunUntil([&] { return errors->State() == devices::TServiceState::Started && messages->State() == devices::TServiceState::Started; });
    EXPECT_EQ(errors->Geometry().entry_size, 16u);
    EXPECT_EQ(errors->Geometry().buffer_size, 1024u);
    EXPECT_EQ(errors->SourceCount(), 4);
    EXPECT_EQ(errors->Source(1).caption, "Motion Control");

    ReadLog(*errors);
    ASSERT_EQ(errors->ErrorCount(), 4);
    EXPECT_EQ(errors->Error(0).time, "000001:02:11.072");
    EXPECT_EQ(errors->Error(0).message, "Following error");
    EXPECT_EQ(errors->Error(0).source, "Motion Control");
    EXPECT_EQ(errors->Error(1).message, "Fieldbus timeout");
    EXPECT_EQ(errors->Error(1).source, "Interface");
    EXPECT_EQ(errors->Error(2).message, "");  // unknown code, kept empty
    EXPECT_EQ(errors->Error(3).source_id, 77);
    EXPECT_EQ(logs::HelpIn(errors->Error(0).help, "German").substr(0, 16), "Die Istposition ");
    ReadLog(*errors);
    EXPECT_EQ(errors->ErrorCount(), 4);  // nothing twice

    ReadLog(*messages);
    ASSERT_EQ(messages->MessageCount(), 3);  // source 99 is dropped
    EXPECT_EQ(messages->Message(0).text, "Target reached after 1234 ms");
    EXPECT_EQ(messages->Message(1).text, "Homing started, mode 3");
    EXPECT_EQ(messages->Message(2).text, "Firmware started");
    EXPECT_EQ(messages->Message(2).source, "System");

    // Cleared when idle; the next read brings the ring again.
    EXPECT_TRUE(errors->Clear());
    EXPECT_EQ(errors->ErrorCount(), 0);
    ReadLog(*errors);
    EXPECT_EQ(errors->ErrorCount(), 4);
    EXPECT_THROW(errors->Error(4), Exception);
    EXPECT_THROW(errors->Source(4), Exception);
}

// A configuration carries the list: an online save reads the log first; a load replaces the list
// of an offline device only, entries of wrong kinds becoming warnings.
TEST_F(LogServicesTest, TheDataInterfaceReadsBeforeItSaves) {
    devices::TDevice& d = Login({}, std::string("[D ") + kFourErrors + " ]");
    logs::TErrorsService* errors = logs::FindErrorsService(d);
    RunUntil([&] { return errors->State() == devices::TServiceState::Started; });
    logs::TLogDataInterface& data = errors->DataInterface();
    EXPECT_EQ(data.TypeName(0), "Errors");
    modules::TDataItem item;
    data.DescribeItem(0, item);
    EXPECT_EQ(script::GetStr(item.GetInfoDict(), "Caption"), "Errors List");
    modules::TDataControl control;
    control.Kind = modules::TDataOperation::Save;
    control.Item = &item;
    data.Execute(control);
    ASSERT_TRUE(control.again);
    EXPECT_TRUE(control.Waiting());
    RunUntil([&] { return !control.Waiting(); });
    data.Execute(control);
    EXPECT_FALSE(control.again);
    const auto* stored = script::TryCast<script::TSLDictionary>(item.Data().Find("Data"));
    ASSERT_NE(stored, nullptr);
    const auto* list = script::TryCast<script::TSLArray>(stored->GetObjWithName("ErrArray"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 4);
    const auto& first = *script::Cast<script::TSLDictionary>(list->GetObjAtIndex(0));
    EXPECT_EQ(script::GetStr(first, "Time"), "000001:02:11.072");
    EXPECT_EQ(script::GetStr(first, "Caption"), "Following error");
    EXPECT_EQ(script::GetInt(first, "ErrorCode"), 33);
    EXPECT_EQ(script::GetInt(first, "SourceID"), 4097);

    // Online, a load changes nothing.
    errors->Clear();
    control.Kind = modules::TDataOperation::Load;
    data.Execute(control);
    EXPECT_EQ(errors->ErrorCount(), 0);
    // The stored list taken back, help texts found again; a wrong entry is left out.
    script::Ref<script::TSLObject> bad = script::DecodeText(
        "[A [D /Time 't' /Source 'Motion Control' /Caption 'Following error' /ErrorCode 33 /SourceID 4097 ] "
        "[D /Time 5 ] 7 ]");
    const std::vector<std::string> warnings = errors->RestoreList(*script::Cast<script::TSLArray>(bad.get()));
    EXPECT_EQ(warnings.size(), 2u);
    ASSERT_EQ(errors->ErrorCount(), 1);
    EXPECT_EQ(logs::HelpIn(errors->Error(0).help, "English").substr(0, 11), "The actual ");
}

// A read that fails (its pointer request; a read sends two) keeps the list and tells why; a save waiting for it goes on with the list as
// it stands, and the next read works.
TEST_F(LogServicesTest, AFailedReadKeepsTheListAndEndsTheWait) {
    devices::TDevice& d = Login({"--faults", "logfail=3"}, std::string("[D ") + kFourErrors + " ]");
    logs::TErrorsService* errors = logs::FindErrorsService(d);
    RunUntil([&] { return errors->State() == devices::TServiceState::Started; });
    ReadLog(*errors);
    ASSERT_EQ(errors->ErrorCount(), 4);
    modules::TDataItem item;
    errors->DataInterface().DescribeItem(0, item);
    modules::TDataControl control;
    control.Kind = modules::TDataOperation::Save;
    control.Item = &item;
    errors->DataInterface().Execute(control);
    RunUntil([&] { return !control.Waiting(); });
    EXPECT_EQ(errors->LastResult(), "Actor Result = 5");
    EXPECT_EQ(errors->ProtocolState(), logs::TLogService::kIdle);
    EXPECT_EQ(errors->ErrorCount(), 4);
    errors->DataInterface().Execute(control);
    const auto* stored = script::TryCast<script::TSLDictionary>(item.Data().Find("Data"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(script::Cast<script::TSLArray>(stored->GetObjWithName("ErrArray"))->GetCount(), 4);
    ReadLog(*errors);
    EXPECT_EQ(errors->ErrorCount(), 4);
}

// A full ring, and the controller logs two entries while the script reads: the two oldest of
// what the script returns were overwritten and are skipped; the next read brings the new ones.
TEST_F(LogServicesTest, EntriesOverwrittenDuringTheReadAreSkipped) {
    std::string log = "[D /ErrorLog [A";
    for (int i = 0; i < 64; ++i) log += " [D /ID 4097 /Code 49 /Hours 2 /Ms " + std::to_string(i) + " ]";
    devices::TDevice& d = Login({"--faults", "lograce=2"}, log + " ] ]");
    logs::TErrorsService* errors = logs::FindErrorsService(d);
    RunUntil([&] { return errors->State() == devices::TServiceState::Started; });
    ReadLog(*errors);
    ASSERT_EQ(errors->ErrorCount(), 62);
    EXPECT_EQ(errors->Error(0).time, "000002:00:00.002");
    ReadLog(*errors);
    ASSERT_EQ(errors->ErrorCount(), 64);
    EXPECT_EQ(errors->Error(63).message, "Following error");
}

// A failed answer during the start ends it failed; nothing is left open.
TEST_F(LogServicesTest, AFailedStartEndsInTheErrorState) {
    devices::TDevice& d = Login({"--faults", "status=04:05:2"});
    logs::TErrorsService* errors = logs::FindErrorsService(d);
    logs::TMessagesService* messages = logs::FindMessagesService(d);
    RunUntil([&] { return errors->State() != devices::TServiceState::Starting && messages->State() != devices::TServiceState::Starting; });
    EXPECT_EQ(errors->State(), devices::TServiceState::Error);
    EXPECT_EQ(messages->State(), devices::TServiceState::Error);
    EXPECT_EQ(errors->Provider().State(), devices::TServiceProvider::TState::Idle);
}

// With a client the service polls 6080 and 6081; a read asked for meanwhile is not lost.
TEST_F(LogServicesTest, TheControllerTimeIsPolledWhileClientsWatch) {
    devices::TDevice& d = Login({}, "[D /OperatingHours 12 ]");
    logs::TErrorsService* errors = logs::FindErrorsService(d);
    RunUntil([&] { return errors->State() == devices::TServiceState::Started; });
    EXPECT_EQ(errors->ControllerTime(), "");
    devices::TServiceClient client;
    client.Connect(errors->Provider());
    RunUntil([&] { return !errors->ControllerTime().empty(); });
    EXPECT_EQ(errors->ControllerTime().substr(0, 7), "000012:");
    // A read asked for as a poll ends starts at once, not after the next poll.
    const uint64_t reads = errors->ReadsDone();
    bool asked = false;
    runtime::TSubscription poll = errors->TimePolled.Subscribe([&] {
        if (!asked) asked = errors->Read();
    });
    RunUntil([&] { return errors->ReadsDone() > reads; });
    EXPECT_TRUE(asked);
    poll.Reset();
    client.Disconnect();
    RunUntil([&] { return errors->ControllerTime().empty(); });
}


// The controller time cannot be read: the poll clears it and GetTime answers ''.
TEST_F(LogServicesTest, GetTimeAnswersNothingWhileTheTimeCannotBeRead) {
    devices::TDevice& d = Login({"--faults", "upidstatus=6081:09"}, "[D /OperatingHours 12 ]");
    logs::TErrorsService* errors = logs::FindErrorsService(d);
    RunUntil([&] { return errors->State() == devices::TServiceState::Started; });
    int polls = 0;
    runtime::TSubscription watch = errors->TimePolled.Subscribe([&] { ++polls; });
    EXPECT_EQ(Run("ErrorsService /e exch def 'BOX1' e.Connect e.GetTime"), "[S '' ]");
    EXPECT_GE(polls, 1);  // answered by a poll, not by the time limit
    EXPECT_EQ(errors->ControllerTime(), "");
}

// Gone offline, the service keeps its list, refuses reads and forgets the controller time; a
// configuration it saves carries both lists to an offline device, which takes them with their
// help texts (a view open on it shows them); a new login on the same line reads the rings again.
TEST_F(LogServicesTest, AfterGoingOfflineTheListsTravelAndALaterLoginReadsAgain) {
    const std::string model = std::string("[D /OperatingHours 5 ") + kFourErrors +
                              " /MessageLog [A [D /ID 4097 /Code 259 /Ms 9 /Ext [A 1234 ] ] ] ]";
    devices::TDevice& box = Login({}, model);
    logs::TErrorsService* errors = logs::FindErrorsService(box);
    logs::TMessagesService* messages = logs::FindMessagesService(box);
    RunUntil([&] { return errors->State() == devices::TServiceState::Started && messages->State() == devices::TServiceState::Started; });
    ReadLog(*errors);
    ReadLog(*messages);
    ASSERT_EQ(errors->ErrorCount(), 4);
    ASSERT_EQ(messages->MessageCount(), 2);
    devices::TServiceClient watcher;
    watcher.Connect(errors->Provider());
    RunUntil([&] { return !errors->ControllerTime().empty(); });

    bool offline = false;
    box.ChangeToOffline([&](devices::TDevice&) { offline = true; });
    RunUntil([&] { return offline; });
    EXPECT_EQ(errors->State(), devices::TServiceState::Started);
    EXPECT_FALSE(errors->Read());
    EXPECT_EQ(errors->ErrorCount(), 4);
    RunUntil([&] { return errors->ControllerTime().empty(); });
    watcher.Disconnect();

    // A whole configuration saved offline and loaded into another offline device.
    const std::string file = (dir_ / "logs.tkc").string();
    auto run = [&](devices::TDevice& device, bool save) {
        modules::TModuleService& modules = *modules::FindModuleService(device);
        std::optional<bool> ok;
        modules.SetConfigFileName(file);
        modules.SetCompletion([&](modules::TModuleService&, bool done) { ok = done; });
        if (save) modules.Save();
        else modules.Load();
        RunUntil([&] { return ok.has_value(); });
        EXPECT_TRUE(ok.value_or(false));
    };
    run(box, true);
    devices::TDevice& copy = manager_->CreateDevice("OFF1", "TarvikOffline");
    copy.SetVariable("ConfigFile", file);
    copy.CreateServices();
    StartDevice(copy);
    logs::TErrorsService* copied_errors = logs::FindErrorsService(copy);
    logs::TMessagesService* copied_messages = logs::FindMessagesService(copy);
    ASSERT_NE(copied_errors, nullptr);
    ASSERT_NE(copied_messages, nullptr);
    logs::TLogViewModel view(*copied_errors, nullptr);  // a view open while the import runs
    run(copy, false);
    RunUntil([&] { return view.RowCount() == 4; });
    EXPECT_EQ(view.CellText(0, 2), "Following error");
    ASSERT_EQ(copied_errors->ErrorCount(), 4);
    EXPECT_EQ(copied_errors->Error(0).time, "000001:02:11.072");
    EXPECT_EQ(copied_errors->Error(0).code, 33);
    EXPECT_EQ(logs::HelpIn(copied_errors->Error(0).help, "English").substr(0, 11), "The actual ");
    ASSERT_EQ(copied_messages->MessageCount(), 2);
    EXPECT_EQ(copied_messages->Message(0).text, "Target reached after 1234 ms");
    EXPECT_EQ(copied_messages->Message(1).source, "System");

    // Logged in again, the rings are read afresh.
    manager_->DeleteDevice(&box);
    devices::TDevice& again = Online("BOX1", {{"PortName", "COM1"}});
    StartDevice(again);
    logs::TErrorsService* errors_again = logs::FindErrorsService(again);
    ASSERT_NE(errors_again, nullptr);
    RunUntil([&] { return errors_again->State() == devices::TServiceState::Started; });
    ReadLog(*errors_again);
    EXPECT_EQ(errors_again->ErrorCount(), 4);
}

}  // namespace
}  // namespace tarvik::scriptclasses::testing
