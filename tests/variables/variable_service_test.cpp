// The variable service against tarvik-sim through the Talk server: its start, the telegrams of a
// cycle by UPID and by address, failed answers, the update bracket, jobs, items made from
// parameters, user sections through a configuration file, and an offline device.
#include <filesystem>
#include <optional>

#include "modules/module_service.h"
#include "params/param_service_fixture.h"
#include "paramvars/variable_from_parameter.h"
#include "platform/app_context.h"
#include "platform/exception.h"
#include "support/test_support.h"
#include "script/objects/typed_access.h"
#include "variables/variable_data_interface.h"
#include "variables/variable_manager.h"
#include "variables/variable_service.h"
#include "variables/watch_list.h"

namespace tarvik::variables::testing {
namespace {

using values::TValueFormat;

// Adds three things to the parameter service fixture: the variable classes, the variable manager
// in the application context and the variable services.
class VariableServiceTest : public params::testing::ParamServiceTest {
protected:
    VariableServiceTest() {
        RegisterVariableClasses(variable_manager_);
        // The entry is kept in an optional so the destructor can remove it at a chosen moment.
        variable_manager_entry_.emplace(platform::Provide<variables::TVariableManager>(variable_manager_));
        RegisterVariableServices(*manager_);
    }
    ~VariableServiceTest() override {
        // The device manager goes first, so the devices and their services are gone while the
        // variable manager is still provided; the entry is removed in the body, before
        // variable_manager_ itself is destroyed with the members.
        manager_.reset();
        variable_manager_entry_.reset();
    }

    TVariableService& LoginVariables(const std::string& faults = {}) {
        // faults is passed on to Login; tests use it to make the controller answer wrongly, and an
        // empty string means no faults.
        Login(faults);
        TVariableService* s = FindVariableService(*device_);
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(s->State(), devices::TServiceState::Started);
        return *s;
    }
    // A UPID item of the user section.
    TVarItem& UPIDItem(TVariableService& s, int32_t upid, const char* type, TValueFormat mode = TValueFormat::Dec) {
        // The item is named by the UPID's decimal text and given no caption.
        TVarItem& item = s.AddItem(User(s), std::to_string(upid), "", TAddressing::ByUPID, -1, type);
        item.UPID = upid;
        item.SetDisplayMode(mode);
        return item;
    }
    TVarItem& AddressItem(TVariableService& s, const std::string& name, const char* address, const char* type) {
        TVarItem& item = s.AddItem(User(s), name, name, TAddressing::ByAddress, -1, type);
        item.Address = ParseAddressText(address, item.TypeCode() == 7);
        item.SetDisplayMode(TValueFormat::Dec);
        return item;
    }
    static TDirItem& User(TVariableService& s) { return *s.FindDir("User Defined"); }
    static std::vector<TVarWrite> AsWritten(const std::vector<TVarItem*>& items) {
        std::vector<TVarWrite> writes;
        // Each item is paired with a copy of the bytes it holds now.
        for (TVarItem* item : items) writes.push_back({item, {item->Data().begin(), item->Data().end()}});
        return writes;
    }

    // Runs one read or write of the items to its end; answers its result. A write sends the
    // items' data as they are.
    bool Cycle(TVariableService& s, std::vector<TVarItem*> items, bool write = false) {
        // result is set only by the completion; RunUntil keeps the loop going until the completion
        // has run, and a missing call counts as a failure.
        std::optional<bool> result;
        auto done = [&](bool ok) { result = ok; };
        if (write) s.Write(AsWritten(items), done);
        else s.Read(std::move(items), done);
        RunUntil([&] { return result.has_value(); });
        // By the time the completion runs, the cycle must be over.
        EXPECT_FALSE(s.CycleRunning());
        return result.value_or(false);
    }

    TVariableManager variable_manager_;
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> variable_manager_entry_;
};

TEST_F(VariableServiceTest, StartsWithTheUserSectionAndTheDataInterface) {
    TVariableService& s = LoginVariables();
    TDirItem* user = s.FindDir("User Defined");
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->Kind(), TDirKind::User);
    EXPECT_EQ(user->Permission(), 255);
    EXPECT_EQ(user->Level(), 5);
    modules::TModuleService* modules = modules::FindModuleService(*device_);
    ASSERT_NE(modules, nullptr);
    // On start the service registers its data interface with the module service under "Variables".
    EXPECT_EQ(modules->FindDataInterface("Variables"), s.DataInterface());
    EXPECT_TRUE(s.Online());
    // Stopped, it leaves the module service, so a restart registers again.
    StopDevice(*device_);
    EXPECT_EQ(modules->FindDataInterface("Variables"), nullptr);
}

TEST_F(VariableServiceTest, StartFailsWithoutTheServicesItNeeds) {
    // Profiles made for the test: the variable service with too little beside it.
    auto& profiles = *script::Cast<script::TSLDictionary>(
        script::Cast<script::TSLDictionary>(config_.Root().Find("Devices"))->Find("Profiles"));
    const std::string service = "[D /Name 'VariableService' /Profile 'ServiceProfiles\\VariableService' ]";
    const std::string module = "[D /Name 'ModuleService' /Profile 'ServiceProfiles\\ModuleService' ]";
    // Each case holds the profile's device type, its list of services and the message the failed
    // start must log.
    struct Case {
        std::string type, services, message;
    };
    // The first case has only the variable service, the second adds the module service but no talk
    // service, and the third has both with a device type the service doesn't know.
    const std::vector<Case> cases = {
        {"Online", service, "couldn't start variable service: module service not found"},
        {"Online", module + " " + service, "couldn't start variable service: talk service not found"},
        {"Strange", module + " " + service, "couldn't start variable service: unknown device type"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own profile and device, named Case1, Case2 and so on.
        const std::string name = "Case" + std::to_string(++n);
        profiles.SetObjWithName(name, script::DecodeText("[D /DeviceType '" + c.type + "' /Services [A " + c.services + " ] ]").get());
        devices::TDevice& d = manager_->CreateDevice(name, name);
        d.CreateServices();
        TVariableService* s = FindVariableService(d);
        ASSERT_NE(s, nullptr);
        // Start reports through pending, which the test doesn't check.
        bool pending = false;
        s->Start(pending);
        // c.message is streamed so that a failure shows which case broke.
        EXPECT_EQ(s->State(), devices::TServiceState::Error) << c.message;
        EXPECT_TRUE(Logged(c.message)) << c.message;
    }
}

TEST_F(VariableServiceTest, ReadByUPIDSendsOneTelegramPerItemAndStoresTheAnswers) {
    TVariableService& s = LoginVariables();
    TVarItem& rated = UPIDItem(s, 4100, "UInt32");
    TVarItem& temperature = UPIDItem(s, 4107, "SInt16");
    // A view connected to the provider is told when the values came.
    devices::TServiceClient view;
    int updates = 0;
    view.OnUpdate = [&](devices::TServiceClient&) { ++updates; };
    view.Connect(s.Provider());
    // Connecting makes the provider serve the view; waiting until it is idle and then zeroing
    // updates keeps only the notifications of this cycle.
    RunUntil([&] { return s.Provider().State() == devices::TServiceProvider::TState::Idle; });
    updates = 0;
    // This is the index of the first telegram the cycle will send.
    const size_t before = Sent().size();
    EXPECT_TRUE(Cycle(s, {&rated, &temperature}));
    // The view's update may come after the completion, so the test waits for it too.
    RunUntil([&] { return updates > 0; });
    EXPECT_EQ(rated.GetDisplayString(), "4000");
    EXPECT_EQ(temperature.GetDisplayString(), "300");
    EXPECT_TRUE(rated.TestState(kStateDataChanged));
    EXPECT_FALSE(rated.TestState(kStateReadRunning));
    EXPECT_FALSE(User(s).Pending());
    const std::vector<std::string> sent = Sent();
    // One read goes out per item: "88 01" followed by the UPID low byte first, so 4100 = 1004h
    // gives "04 10" and 4107 = 100Bh gives "0B 10".
    EXPECT_EQ(std::vector<std::string>(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()),
              (std::vector<std::string>{"88 01 04 10", "88 01 0B 10"}));
}

TEST_F(VariableServiceTest, ReadingActualPositionSendsItsUPIDLowByteFirst) {
    TVariableService& s = LoginVariables();
    TVarItem& position = UPIDItem(s, 6007, "SInt32");
    TVarItem& target = UPIDItem(s, 6031, "SInt32");
    EXPECT_TRUE(Cycle(s, {&position, &target}));
    // 6007 = 1777h, so its read carries "77 17".
    EXPECT_EQ(ParameterRequests("88 01 77 17").size(), 1u);
    // The motor's target takes a write by UPID.
    target.SetDisplayString("1000");
    EXPECT_TRUE(Cycle(s, {&target}, true));
    // 6031 = 178Fh, and the value 1000 = 3E8h follows as four bytes, low byte first: "E8 03 00
    // 00".
    EXPECT_EQ(ParameterRequests("89 01 8F 17").back(), "89 01 8F 17 E8 03 00 00");
    // The local value is spoilt before the read, so "1000" can only come from the controller.
    target.SetDisplayString("0");
    EXPECT_TRUE(Cycle(s, {&target}));
    EXPECT_EQ(target.GetDisplayString(), "1000");
}

// Every item of the sections a section of the MC description declares.
std::vector<TVarItem*> ItemsOf(TDirItem& dir) {
    // The pointers follow the section's own order of items.
    std::vector<TVarItem*> items;
    for (int i = 0; i < dir.ItemCount(); ++i) items.push_back(&dir.Item(i));
    return items;
}

TEST_F(VariableServiceTest, TheMotorSectionsOfTheDescriptionsReadWithTheirExactSizes) {
    TVariableService& s = LoginVariables();
    // 6090 and 6091 come from the device's descriptions; the test doesn't create them.
    TDirItem* motion = s.FindDir("6090");
    TDirItem* drive = s.FindDir("6091");
    ASSERT_NE(motion, nullptr);
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(motion->Caption(), "Motion");
    EXPECT_EQ(motion->Kind(), TDirKind::Declared);
    TVarItem* position = s.FindItemByUPID(6007);
    ASSERT_NE(position, nullptr);
    EXPECT_EQ(position->Caption(), "Actual Position");
    std::vector<TVarItem*> items = ItemsOf(*motion);
    for (TVarItem* item : ItemsOf(*drive)) items.push_back(item);
    // One cycle reads both sections; no item in error means each answer had the size its type
    // expects.
    EXPECT_TRUE(Cycle(s, items));
    for (TVarItem* item : items) EXPECT_FALSE(item->TestState(kStateError)) << item->Name();
    // The string item 6034 shows the characters that were answered.
    EXPECT_EQ(s.FindItemByUPID(6034)->GetDisplayString(), "Motor1");
}

TEST_F(VariableServiceTest, AnInjectedErrorStatusMarksOneItemAndTheNextCycleReadsIt) {
    // The fault string sets an error status for 6007; the second cycle below succeeds, so the
    // fault spoils only one answer.
    TVariableService& s = LoginVariables("upidstatus=6007:09:1");
    std::vector<TVarItem*> items = ItemsOf(*s.FindDir("6090"));
    TVarItem& position = *s.FindItemByUPID(6007);
    EXPECT_FALSE(Cycle(s, items));
    // Only the faulty item is marked, and the rest of the cycle is stored.
    for (TVarItem* item : items) EXPECT_EQ(item->TestState(kStateError), item == &position) << item->Name();
    // The next cycle clears the error and marks the value as changed.
    EXPECT_TRUE(Cycle(s, items));
    EXPECT_FALSE(position.TestState(kStateError));
    EXPECT_TRUE(position.TestState(kStateDataChanged));
}

TEST_F(VariableServiceTest, AnAnswerOfTheWrongSizeMarksItsItem) {
    // The answer for 6005 comes back with a wrong size; 6005 lies in the 6091 section.
    TVariableService& s = LoginVariables("upidsize=6005:1");
    std::vector<TVarItem*> items = ItemsOf(*s.FindDir("6091"));
    EXPECT_FALSE(Cycle(s, items));
    for (TVarItem* item : items) EXPECT_EQ(item->TestState(kStateError), item->UPID == 6005) << item->Name();
}

TEST_F(VariableServiceTest, AnErrorStatusOrAWrongSizeMarksOnlyThatItemAndTheNextCycleWorks) {
    // 4101 is refused with status 09h.
    TVariableService& s = LoginVariables("upid=4101:09");
    TVarItem& refused = UPIDItem(s, 4101, "UInt32");
    TVarItem& too_small = UPIDItem(s, 4100, "UInt16");  // the controller answers four bytes
    TVarItem& good = UPIDItem(s, 4102, "UInt8");
    EXPECT_FALSE(Cycle(s, {&refused, &too_small, &good}));
    EXPECT_TRUE(refused.TestState(kStateError));
    EXPECT_TRUE(too_small.TestState(kStateError));
    EXPECT_FALSE(good.TestState(kStateError));
    // The good item is still stored although the two before it failed.
    EXPECT_EQ(good.GetDisplayString(), "4");
    EXPECT_TRUE(Logged("variable 4101: read failed (status 09h)"));
    EXPECT_TRUE(Logged("internal error: data size error"));
    // Nothing stays behind: a new bracket opens and the next cycle reads.
    EXPECT_NO_THROW({
        s.BeginUpdate();
        s.EndOfUpdate();
    });
    EXPECT_TRUE(Cycle(s, {&good}));
    EXPECT_FALSE(good.TestState(kStateError));
}

// A controller that repeats answers, or sends frames of its own just ahead of them: over many
// cycles every value stored is the fault-free one; a spoilt answer marks only its item.
TEST_F(VariableServiceTest, CyclesOverAFaultyLinkStoreOnlyTheFaultFreeValues) {
    // Two UInt32 UPIDs, a UInt8 and an SInt16; the two UInt32s answer different values, which is
    // checked below.
    const std::pair<int32_t, const char*> kItems[] = {{4100, "UInt32"}, {4101, "UInt32"}, {4102, "UInt8"}, {4107, "SInt16"}};
    auto items_of = [&](TVariableService& s) {
        std::vector<TVarItem*> items;
        for (const auto& [upid, type] : kItems) items.push_back(&UPIDItem(s, upid, type));
        return items;
    };
    // The values shown after a fault-free login are the reference for every faulty run.
    std::vector<std::string> clean;
    {
        TVariableService& s = LoginVariables();
        std::vector<TVarItem*> items = items_of(s);
        ASSERT_TRUE(Cycle(s, items));
        for (TVarItem* item : items) clean.push_back(item->GetDisplayString());
        ASSERT_NE(clean[0], clean[1]);  // two words of one size: a swap would show
        // The device is deleted so the next login starts anew.
        manager_->DeleteDevice(device_);
        RunUntil([] { return true; });
    }
    // Three fault settings for the simulated link; the last one combines several.
    for (const char* faults : {"dup=3", "push=88:3", "dup=2,push=88:5,busy=88:1"}) {
        // Each fault setting gets a new server.
        TearDownServer();
        TVariableService& s = LoginVariables(faults);
        ASSERT_EQ(s.State(), devices::TServiceState::Started) << faults;
        std::vector<TVarItem*> items = items_of(s);
        int failed = 0;
        for (int cycle = 0; cycle < 150; ++cycle) {
            Cycle(s, items);
            for (size_t k = 0; k < items.size(); ++k) {
                if (items[k]->TestState(kStateError)) {
                    ++failed;
                    continue;
                }
                // An item not in error must hold exactly the fault-free value, so a repeated or
                // foreign frame stored as another item's answer would show here.
                ASSERT_EQ(items[k]->GetDisplayString(), clean[k]) << faults << ", cycle " << cycle << ", UPID " << kItems[k].first;
            }
        }
        // Fewer than 300 of the 600 reads (150 cycles of 4 items) may fail.
        EXPECT_LT(failed, 150 * 4 / 2) << faults;
        manager_->DeleteDevice(device_);
        RunUntil([] { return true; });
    }
}

TEST_F(VariableServiceTest, WriteByUPIDSendsTheRawDataAndTheValueReadsBack) {
    TVariableService& s = LoginVariables();
    TVarItem& rated = UPIDItem(s, 4100, "UInt32");
    rated.SetDisplayString("5000");
    EXPECT_TRUE(Cycle(s, {&rated}, true));
    // 5000 = 1388h, sent after the UPID low byte first: "88 13 00 00".
    EXPECT_EQ(ParameterRequests("89 ").back(), "89 01 04 10 88 13 00 00");
    // The local value is spoilt so that the read must bring 5000 back.
    rated.SetDisplayString("1");
    EXPECT_TRUE(Cycle(s, {&rated}));
    EXPECT_EQ(rated.GetDisplayString(), "5000");
}

// A write's bytes wait with its request and go into the item at its turn; the item is read back
// in the same cycle.
TEST_F(VariableServiceTest, AWriteTakesItsBytesAtItsTurnAndReadsTheItemBack) {
    TVariableService& s = LoginVariables();
    TVarItem& rated = UPIDItem(s, 4100, "UInt32");
    rated.SetDisplayString("4000");
    // The bytes of 4000 are taken and then the item is set to 1, so its display shows when the
    // bytes go in.
    const std::vector<uint8_t> bytes(rated.Data().begin(), rated.Data().end());
    rated.SetDisplayString("1");
    devices::TServiceClient holder;
    // A client whose serve waits with no timeout keeps the provider busy until Release.
    holder.OnServe = [](devices::TServiceClient& c) { c.Wait(runtime::kNoTimeout); };
    holder.Connect(s.Provider());
    holder.Request();
    // The write is only sent once the provider is Waiting, so it has to queue behind the holder.
    RunUntil([&] { return s.Provider().State() == devices::TServiceProvider::TState::Waiting; });
    std::optional<bool> written;
    s.Write({{&rated, bytes}}, [&](bool ok) { written = ok; });
    // The write waits in the provider's queue, and its bytes aren't in the item yet.
    RunUntil([&] { return s.Provider().QueueLength() == 1; });
    EXPECT_EQ(rated.GetDisplayString(), "1");
    // These counts are taken before the release to compare with the ones after it.
    const size_t reads = ParameterRequests("88 01 04 10").size();
    const uint64_t cycles = s.CyclesSent();
    holder.Release();
    RunUntil([&] { return written.has_value(); });
    EXPECT_TRUE(*written);
    // The write and its read-back travel in one cycle.
    EXPECT_EQ(s.CyclesSent(), cycles + 1);
    // 4000 = 0FA0h, sent low byte first.
    EXPECT_EQ(ParameterRequests("89 ").back(), "89 01 04 10 A0 0F 00 00");
    EXPECT_EQ(ParameterRequests("88 01 04 10").size(), reads + 1);
    EXPECT_EQ(rated.GetDisplayString(), "4000");
}

TEST_F(VariableServiceTest, AddressItemsUseTheBlockAndBitTelegrams) {
    TVariableService& s = LoginVariables();
    TVarItem& word = AddressItem(s, "Word", "0100", "UInt32");
    TVarItem& bit = AddressItem(s, "Bit", "0102.3", "Bool16");
    word.SetDisplayString("305419896");  // 12345678h
    bit.SetDisplayString("TRUE");
    EXPECT_TRUE(Cycle(s, {&word, &bit}, true));
    // The block write carries the address 0100h as four bytes, low byte first, then 12345678h, low
    // byte first.
    EXPECT_EQ(ParameterRequests("31 ").back(), "31 00 01 00 00 78 56 34 12");
    EXPECT_EQ(ParameterRequests("13 ").back(), "13 02 01 00 00 08 00 08 00");
    TVarItem& low = AddressItem(s, "Low", "0100", "UInt16");
    // low and bit are passed in this order, yet the reads follow the section's order of word, bit,
    // low.
    EXPECT_TRUE(Cycle(s, {&low, &bit}));
    // In the order of the section's items.
    const std::vector<std::string> reads = ParameterRequests("30 ");
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(reads[reads.size() - 2], "30 02 01 00 00 02");
    EXPECT_EQ(reads.back(), "30 00 01 00 00 02");
    // The word was written as 78 56 34 12, so its first two bytes read as a UInt16 give 5678h =
    // 22136.
    EXPECT_EQ(low.GetDisplayString(), "22136");  // 5678h
    EXPECT_EQ(bit.GetDisplayString(), "TRUE");
}

TEST_F(VariableServiceTest, TheBracketAndRequestsRefuseWhatTheCycleCannotTake) {
    TVariableService& s = LoginVariables();
    // EndOfUpdate without a BeginUpdate throws.
    EXPECT_EQ(tarvik::testing::MessageOf([&] { s.EndOfUpdate(); }), "TVariableService.EndOfUpdate: missing previous BeginUpdate");
    TVarItem& rated = UPIDItem(s, 4100, "UInt32");
    std::optional<bool> result;
    s.Read({&rated}, [&](bool ok) { result = ok; });
    // While a cycle runs, a new bracket and single requests are refused.
    RunUntil([&] { return s.CycleRunning(); });
    EXPECT_EQ(tarvik::testing::MessageOf([&] { s.BeginUpdate(); }), "TVariableService.BeginUpdate: previous update not completed");
    EXPECT_EQ(tarvik::testing::MessageOf([&] { s.RequestRead(rated); }), "internal error");
    EXPECT_EQ(tarvik::testing::MessageOf([&] { s.RequestWrite(rated); }), "internal error");
    RunUntil([&] { return result.has_value(); });
    EXPECT_TRUE(*result);
    // Nested brackets ask for one cycle at the outermost end.
    const uint64_t cycles = s.CyclesSent();
    devices::TServiceClient client;
    bool served = false;
    // Inside a serve the bracket is used as a client would use it: two BeginUpdates, one request
    // and two EndOfUpdates.
    client.OnServe = [&](devices::TServiceClient& c) {
        s.BeginUpdate();
        s.BeginUpdate();
        s.RequestRead(rated);
        s.EndOfUpdate();
        // The inner end must not have both requested an update and sent its cycle.
        EXPECT_FALSE(s.UpdateRequested() && s.CyclesSent() > cycles);
        s.EndOfUpdate();
        EXPECT_TRUE(s.UpdateRequested());
        // WhenCycleDone calls back when the cycle holding rated ends, and Release then lets the
        // provider go on.
        s.WhenCycleDone({&rated}, [&](bool) { served = true; });
        c.Release();
    };
    client.Connect(s.Provider());
    client.Request();
    RunUntil([&] { return served; });
    // The nested brackets made exactly one cycle.
    EXPECT_EQ(s.CyclesSent(), cycles + 1);
}

TEST_F(VariableServiceTest, StoppingDuringACycleFailsItsItemsAndTellsItsCallers) {
    // The controller keeps its answer to the set-bit telegram (which the login does not use)
    // "still working" for seconds, so the stop meets the cycle under way however slowly this
    // test runs.
    TVariableService& s = LoginVariables("busy=13:200,busygap=20");
    TVarItem& bit = AddressItem(s, "Bit", "0102.3", "Bool16");
    bit.SetDisplayString("TRUE");
    std::optional<bool> written;
    s.Write(AsWritten({&bit}), [&](bool ok) { written = ok; });
    RunUntil([&] { return s.CycleRunning(); });
    // The stop comes while the answer to the set-bit telegram is held back.
    StopDevice(*device_);
    // By the time StopDevice returns, the completion has already run with failure; the item is
    // marked in error and no write is left running.
    ASSERT_TRUE(written.has_value());
    EXPECT_FALSE(*written);
    EXPECT_TRUE(bit.TestState(kStateError));
    EXPECT_FALSE(bit.TestState(kStateWriteRunning));
    EXPECT_FALSE(s.CycleRunning());
    // Stopped, a request is refused at once.
    std::optional<bool> read;
    // Once the device is stopped, Read calls its completion with false before it returns.
    s.Read({&bit}, [&](bool ok) { read = ok; });
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(*read);
}

TEST_F(VariableServiceTest, JobsCreateAndDeleteUserSectionsAndWarnOfOtherTags) {
    TVariableService& s = LoginVariables();
    (new TVariableJob(kJobCreateSection, "Mine"))->Submit(s.Provider());
    // A job with the create tag makes a user section with permission 3.
    RunUntil([&] { return s.FindDir("Mine") != nullptr; });
    EXPECT_EQ(s.FindDir("Mine")->Kind(), TDirKind::User);
    EXPECT_EQ(s.FindDir("Mine")->Permission(), 3);
    (new TVariableJob(9, "Mine"))->Submit(s.Provider());
    (new TVariableJob(kJobDeleteSection, "Mine"))->Submit(s.Provider());
    // Tag 9 matches no job of the service and is only logged; the delete submitted after it still
    // runs.
    RunUntil([&] { return s.FindDir("Mine") == nullptr; });
    EXPECT_TRUE(Logged("undefined job info tag in TVariableService.ProviderExecuteJob"));
    // A second section of a name stays refused, the first untouched.
    s.CreateDir("Twice", "First", TDirKind::User, 3);
    // Creating a name that is taken throws and keeps the first section's caption.
    EXPECT_EQ(tarvik::testing::MessageOf([&] { s.CreateDir("Twice", "Second", TDirKind::User, 3); }),
                     "TVariableService.CreateDir: variable section with name 'Twice' allready exists");
    EXPECT_EQ(s.FindDir("Twice")->Caption(), "First");
}

TEST_F(VariableServiceTest, ItemsFromParametersTakeTheirSettings) {
    params::TParameterService& p = Login();
    TVariableService& s = *FindVariableService(*device_);
    // The item takes the parameter's caption plus the UPID in hex, 4100 = 1004h, and its name from
    // the decimal UPID.
    TVarItem& rated = paramvars::AddItemFromParameter(s, User(s), *p.FindParameter(4100));
    EXPECT_EQ(rated.Caption(), "Rated Current (1004h)");
    EXPECT_EQ(rated.Name(), "4100");
    EXPECT_EQ(rated.UPID, 4100);
    EXPECT_EQ(rated.Permission, 61);
    EXPECT_EQ(rated.AddrUsage, 15);
    EXPECT_EQ(rated.MinValue, 100);
    EXPECT_EQ(rated.MaxValue, 60000);
    EXPECT_EQ(rated.DefValue, 4000);
    EXPECT_EQ(rated.UUID, 4);
    EXPECT_STREQ(rated.VarType(), "UInt32");
    TVarItem& type = paramvars::AddItemFromParameter(s, User(s), *p.FindParameter(4108));
    EXPECT_STREQ(type.VarType(), "UInt16");
    EXPECT_EQ(type.DisplayMode(), TValueFormat::Dec);
    // Read-only parameters make read-only items.
    TVarItem& temperature = paramvars::AddItemFromParameter(s, User(s), *p.FindParameter(4107));
    // Parameter 4107 is read-only, so no write bit stays set.
    EXPECT_EQ(temperature.Permission & kWriteBits, 0);
    EXPECT_THROW(paramvars::AddItemFromParameter(s, User(s), *p.FindParameter(4098)), Exception);  // a directory
    // An 8-bit enumeration travels as a word; a text answers its characters only.
    TVarItem& usage = paramvars::AddItemFromParameter(s, User(s), *p.FindParameter(16586));
    EXPECT_STREQ(usage.VarType(), "EnumDir16");
    TVarItem& device_type = paramvars::AddItemFromParameter(s, User(s), *p.FindParameter(1020));
    // The text parameter 1020 gets a 32-byte item.
    EXPECT_EQ(device_type.DataSize(), 32u);
    // All four items read in one cycle, including the enumeration that was widened to a word.
    EXPECT_TRUE(Cycle(s, {&rated, &temperature, &usage, &device_type}));
    EXPECT_EQ(rated.GetDisplayString(), "4000");
    EXPECT_EQ(device_type.GetDisplayString(), "TK40-SIM");
    EXPECT_FALSE(usage.TestState(kStateError));
}

TEST_F(VariableServiceTest, AUserSectionTravelsThroughAConfigurationWithItsNames) {
    TVariableService& s = LoginVariables();
    TDirItem& mine = s.CreateDir("Mine", "Mine", TDirKind::User, 3);
    TVarItem& speed = s.AddItem(mine, "Speed", "Speed", TAddressing::ByAddress, -1, "SInt16");
    // The address text has a colon, and AddressText gives the same text back after the load.
    speed.Address = ParseAddressText("0012:0340", false);
    speed.SetDisplayMode(TValueFormat::Dec);
    speed.SetDisplayString("-5");
    TVarItem& rated = s.AddItem(mine, "4100", "Rated", TAddressing::ByUPID, -1, "UInt32");
    rated.UPID = 4100;
    modules::TModuleService& modules = *modules::FindModuleService(*device_);
    EXPECT_EQ(s.DataInterface()->ItemCount(), 1);  // "User Defined" holds no items
    // The configuration file is written in the test's folder.
    const std::string file = (folder_.Path() / "vars.tkc").string();
    // The import log goes to the test's folder.
    module_environment_.emplace(modules::TModuleEnvironment{"Tarvik", program_dir_ + "/", (folder_.Path() / "").string(), nullptr, {}});
    std::optional<bool> saved;
    // Save finishes through the completion, which the test waits for.
    modules.SetConfigFileName(file);
    modules.SetCompletion([&](modules::TModuleService&, bool ok) { saved = ok; });
    // The selection of "Mine" is queued for the save to take, and another is queued for the load
    // below.
    windows_.QueueSelection(std::vector<std::string>{"Mine"});
    modules.Save();
    RunUntil([&] { return saved.has_value(); });
    ASSERT_TRUE(*saved);
    ASSERT_TRUE(std::filesystem::exists(file));

    // The section is deleted so that only the load can bring it back.
    s.DeleteDir("Mine");
    RunUntil([&] { return s.FindDir("Mine") == nullptr; });
    std::optional<bool> loaded;
    modules.SetCompletion([&](modules::TModuleService&, bool ok) { loaded = ok; });
    windows_.QueueSelection(std::vector<std::string>{"Mine"});
    modules.Load();
    RunUntil([&] { return loaded.has_value(); });
    ASSERT_TRUE(*loaded);
    TDirItem* back = s.FindDir("Mine");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Kind(), TDirKind::User);
    ASSERT_EQ(back->ItemCount(), 2);
    EXPECT_EQ(back->Item(0).Name(), "Speed");
    EXPECT_EQ(back->Item(0).Addressing(), TAddressing::ByAddress);
    EXPECT_EQ(AddressText(back->Item(0).Address, false), "0012:0340");
    // The value saved with the item comes back as well as its address.
    EXPECT_EQ(back->Item(0).GetDisplayString(), "-5");
    EXPECT_EQ(back->Item(1).Name(), "4100");
    EXPECT_EQ(back->Item(1).Addressing(), TAddressing::ByUPID);
    EXPECT_EQ(back->Item(1).UPID, 4100);
}

TEST_F(VariableServiceTest, OfflineTheSectionsComeFromTheDescriptionsAndCyclesSendNothing) {
    // The description's VariableArray mixes a full DIRECTORY record, a bare dictionary for the
    // SINT32, a DIRECTORY record that points back with "@", and a bare UINT16.
    Offline({{"MC_TEST_V1S0", "[D /ModuleInfo [D /TreeLevel 1 ] /VariableArray [A "
                              "[R [D:DIRECTORY /UPID 0 /Level 0 /Caption '' /Permission 0 ] [A 6090 1 'Motion' 21 ] ] "
                              "[D:SINT32 /UPID 6007 /Caption 'Actual Position' /DisplayMode 'DEC' ] "
                              "[R @DIRECTORY [A 6092 2 'Limits' 1 ] ] "
                              "[D:UINT16 /UPID 6020 /Caption 'Limit' ] ] ]"}});
    TVariableService* s = FindVariableService(*device_);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->State(), devices::TServiceState::Started) << ::testing::PrintToString(lines_.lines);
    EXPECT_FALSE(s->Online());
    ASSERT_NE(s->FindDir("6092"), nullptr);
    // Limits, at level 2, takes Motion's caption as its prefix.
    EXPECT_EQ(s->FindDir("6092")->Caption(), "Motion:Limits");
    TVarItem* position = s->FindItemByUPID(6007);
    ASSERT_NE(position, nullptr);
    // The item found by name and the item found by UPID are the same.
    EXPECT_EQ(s->FindItem("6007"), position);
    position->SetDisplayString("-7");
    // Offline, both the write and the read succeed, the value stays "-7" and no cycle is sent to a
    // controller.
    EXPECT_TRUE(Cycle(*s, {position}, true));
    EXPECT_TRUE(Cycle(*s, {position}));
    EXPECT_EQ(position->GetDisplayString(), "-7");
    EXPECT_EQ(s->CyclesSent(), 0u);
}

// Watch lists: a declared variable copied into a user section, a parameter by its UPID and an
// item by address read like any other; duplicates and declared sections refused; a removed item
// goes once the views were told.
TEST_F(VariableServiceTest, WatchListsTakeVariablesParametersAndAddressesAndLetThemGo) {
    TVariableService& s = LoginVariables();
    TVarItem* position = s.FindDir("6090") ? s.FindDir("6090")->FindItem("6007") : nullptr;
    ASSERT_NE(position, nullptr);
    // AddWatch copies the declared item into the user section "Watch" and keeps its caption, UPID
    // and UUID.
    TVarItem& copy = AddWatch(s, "Watch", *position);
    EXPECT_EQ(copy.Caption(), position->Caption());
    EXPECT_EQ(copy.UPID, 6007);
    EXPECT_EQ(copy.UUID, position->UUID);
    // The copy starts with no known value because the declared item was never read.
    EXPECT_FALSE(copy.Known()) << "the declared item was never read";
    TVarItem& gain = AddWatchByUPID(s, "Watch", 4114, "Proportional Gain", "UInt16", 0);
    TVarItem& word = AddWatchByAddress(s, "Watch", "Word", "0100", "UInt16");
    // One cycle reads the copy, the parameter and the address item together.
    EXPECT_TRUE(Cycle(s, {&copy, &gain, &word}));
    EXPECT_EQ(gain.GetDisplayString(), "800");
    EXPECT_TRUE(copy.Known());
    // The copy is read through its UPID 6007 (1777h).
    EXPECT_NE(ParameterRequests("88 01 77 17").size(), 0u) << "6007 read by its UPID";

    // Each call must throw with its message: a duplicate, a declared section as the target, an
    // unregistered class, a removal from a declared section and an unknown item.
    const std::pair<std::function<void()>, std::string> refused[] = {
        {[&] { AddWatch(s, "Watch", *position); }, "'Watch' already holds '6007'"},
        {[&] { AddWatch(s, "6090", gain); }, "'6090' is not a user section"},
        {[&] { AddWatchByAddress(s, "Watch", "Other", "0100", "Int99"); },
         "TVariableManager.CreateItem: variable class 'Int99' not registered"},
        {[&] { RemoveWatch(s, "6090", "6007"); }, "'6090' is not a user section"},
        {[&] { RemoveWatch(s, "Watch", "Nothing"); }, "TDirItem.RemoveItem: item 'Nothing' not found"},
    };
    for (const auto& [call, message] : refused) EXPECT_EQ(tarvik::testing::MessageOf(call), message);

    // The item goes only after the views have been told, so the test waits until the count drops
    // to 2.
    RemoveWatch(s, "Watch", "4114");
    RunUntil([&] { return s.FindDir("Watch")->ItemCount() == 2; });
    EXPECT_EQ(s.FindDir("Watch")->FindItem("4114"), nullptr);
    // The remaining items still cycle.
    EXPECT_TRUE(Cycle(s, {&copy}));
}

}  // namespace
}  // namespace tarvik::variables::testing
