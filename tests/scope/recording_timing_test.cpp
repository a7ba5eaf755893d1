// The derived quantities of a recording, the trigger event lists, and the fitting of settings to
// a controller's channels and variables.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>

#include "fake_variables.h"
#include "scope/fitting.h"
#include "scope/osci_types.h"
#include "scope/recording_timing.h"
#include "scope/section_lookup.h"
#include "variables/variable_manager.h"
#include "support/test_support.h"

namespace tarvik::scope {
namespace {

// 0.9896832 s = 32 × 0.0003124 s × 99 intervals, and PrepareRecording writes both the divider and
// this effective time back into the settings. Ten sample times of pretrigger put the trigger at
// sample −10.
TEST(RecordingTimingTest, DividerEffectiveTimeAndTriggerOffset) {
    TGeneralSettings s;
    s.IncrTime = 0.0003124;
    s.Pretrigger = true;
    TRecordingTiming t = PrepareRecording(s);
    EXPECT_EQ(t.timeDivider, 32);
    EXPECT_EQ(s.TimeDivider, 32);
    EXPECT_DOUBLE_EQ(s.RecTime, 0.9896832);
    EXPECT_DOUBLE_EQ(t.sampleTime, 32 * 0.0003124);
    EXPECT_DOUBLE_EQ(t.pretriggerTime, 10 * t.sampleTime);
    EXPECT_EQ(t.triggerOffset, -10);

    // A delay is a whole number of sample times (halves to even); it moves the offset back.
    s.IncrTime = 0.5;
    // 99 intervals of 0.5 s are exactly 49.5 s, so the divider is 1.
    s.RecTime = 49.5;  // divider 1
    s.Delay = true;
    // 2.5 sample times round to 2, giving a delay of 1 s. The pretrigger stays at ten samples (5
    // s), and the offset becomes −10 + 2 = −8.
    s.DelValue = 1.25;  // 2.5 sample times
    t = ComputeRecordingTiming(s);
    EXPECT_EQ(t.timeDivider, 1);
    EXPECT_EQ(t.delayTime, 1.0);
    EXPECT_EQ(t.pretriggerTime, 5.0);
    EXPECT_EQ(t.triggerOffset, -8);
}

// Ten intervals of 0.1 s make one second. 2.5 s rounds to 2 and 3.5 s to 4 (halves to even). 0,
// 0.4 and negative times all clamp to a divider of 1.
TEST(RecordingTimingTest, RoundsHalvesToEvenAndNeverDividesByLessThanOne) {
    TGeneralSettings s;
    s.NrOfSamples = 11;
    s.IncrTime = 0.1;  // one interval set is 1 s
    struct Case {
        double recTime;
        int32_t divider;
    };
    for (const Case c : {Case{2.5, 2}, Case{3.5, 4}, Case{0.0, 1}, Case{0.4, 1}, Case{-5.0, 1}}) {
        s.RecTime = c.recTime;
        EXPECT_EQ(ComputeRecordingTiming(s).timeDivider, c.divider) << c.recTime;
    }
}

// Each refusal is a thrown message. The settings keep their RecTime and a TimeDivider of 0, so
// nothing is half-prepared.
TEST(RecordingTimingTest, SettingsThatCannotBeRecordedAreRefusedWithoutChangingTheCopy) {
    struct Case {
        double incr;
        int32_t samples;
        double recTime;
        const char* message;
    };
    const Case cases[] = {
        {0.0, 100, 1.0, "Invalid base sample period"},
        {-0.001, 100, 1.0, "Invalid base sample period"},
        {0.001, 1, 1.0, "Invalid number of samples"},
        {0.001, 0, 1.0, "Invalid number of samples"},
        {1e-300, 100, 1.0, "Invalid recording time"},
    };
    for (const Case& c : cases) {
        TGeneralSettings s;
        s.IncrTime = c.incr;
        s.NrOfSamples = c.samples;
        s.RecTime = c.recTime;
        EXPECT_EQ(testing::MessageOf([&] { PrepareRecording(s); }), c.message);
        EXPECT_EQ(s.RecTime, c.recTime);
        EXPECT_EQ(s.TimeDivider, 0);
    }
}

// Types 1, 2, 3, 4, 11 and 12 offer the eight numeric events, types 7 and 10 the five bit events,
// and the other listed types offer none.
TEST(TriggerEventsTest, ListsAndNamesByVariableType) {
    auto codes = [](int32_t type) {
        std::vector<int32_t> v;
        for (const TTriggerEvent& e : TriggerEventsOffered(type)) v.push_back(e.code);
        return v;
    };
    const std::vector<int32_t> numeric{16, 1, 17, 8, 2, 12, 6, 4};
    const std::vector<int32_t> bits{16, 1, 17, 64, 32};
    for (int32_t type : {1, 2, 3, 4, 11, 12}) EXPECT_EQ(codes(type), numeric) << type;
    for (int32_t type : {7, 10}) EXPECT_EQ(codes(type), bits) << type;
    for (int32_t type : {0, 5, 6, 8, 9, 13, 16}) EXPECT_TRUE(codes(type).empty()) << type;

    // Names depend on the type and the code, not on what is offered: type 5 names code 12, while
    // code 64 has no name on numeric type 3 and code 16 none on type 9.
    EXPECT_EQ(TriggerEventName(5, 12), "Greater or equal");  // named, though not offered
    EXPECT_EQ(TriggerEventName(3, 64), "");
    EXPECT_EQ(TriggerEventName(10, 64), "True");
    EXPECT_EQ(TriggerEventName(7, 8), "");
    EXPECT_EQ(TriggerEventName(9, 16), "");
    EXPECT_EQ(TriggerEventName(12, 99), "");
}

// Resolved entries take captions, address mode, UPID or RAM address, scale, unit, type and size
// from the lookup. An unknown variable or a missing group leaves the entry as it was. Surplus
// channels remain but are disabled, and the trigger list grows to two, the added one with scale 0.
TEST(FittingTest, EntriesGrowToTheControllerAndNamedVariablesResolve) {
    FakeVariables lookup;
    lookup.dirs["6090"] = "Motion";
    lookup.vars[{"6090", "6007"}] = {"Actual position", false, 0, 6007, 0.001, 0.0, "mm", 3, 0, 4};
    lookup.vars[{"6090", "6030"}] = {"Demo motion", true, 0x1234, -1, 1.0, 0.0, "", 10, 0, 2};

    TGeneralSettings s;
    TChannelSettings& resolved = s.AddChannel();
    resolved.DirName = "6090";
    resolved.VarName = "6007";
    TChannelSettings& unknown = s.AddChannel();
    unknown.DirName = "6090";
    unknown.VarName = "9999";
    unknown.VarUnit = "kept";
    unknown.VarType = 2;
    TChannelSettings& half = s.AddChannel();
    half.VarName = "6007";  // no group
    for (int i = 0; i < 5; ++i) s.AddChannel();  // surplus entries stay
    s.AddTrigger().DirName = "6090";
    s.Trigger(0).VarName = "6030";

    FitToController(s, 4, 2, lookup);
    EXPECT_EQ(s.ChannelCount(), 8);
    EXPECT_EQ(s.TriggerCount(), 2);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s.Channel(i).Enabled, i < 4) << i;
    const TChannelSettings& c0 = s.Channel(0);
    EXPECT_EQ(c0.DirCaption, "Motion");
    EXPECT_EQ(c0.VarCaption, "Actual position");
    EXPECT_EQ(c0.VarUPID, 6007);
    EXPECT_EQ(c0.UseRamAddr, 0);
    EXPECT_EQ(c0.VarScale, 0.001);
    EXPECT_EQ(c0.VarUnit, "mm");
    EXPECT_EQ(c0.VarType, 3);
    EXPECT_EQ(c0.VarSize, 4);
    EXPECT_EQ(s.Channel(1).VarUnit, "kept");
    EXPECT_EQ(s.Channel(1).VarType, 2);
    EXPECT_EQ(s.Channel(1).DirCaption, "");
    EXPECT_EQ(s.Channel(2).VarCaption, "");
    const TTriggerSettings& t0 = s.Trigger(0);
    EXPECT_EQ(t0.VarCaption, "Demo motion");
    EXPECT_EQ(t0.UseRamAddr, 1);
    EXPECT_EQ(t0.VarRamAddr, 0x1234);
    EXPECT_EQ(t0.VarType, 10);
    EXPECT_EQ(s.Trigger(1).VarScale, 0.0);
}

// Settings from a file carry no captions: they take the variable's from the variables service (and
// nothing else: the recorded scaling stays), else the ones known for the same variable.
TEST(FittingTest, LoadedSettingsTakeTheCaptionsWhereverTheyAreKnown) {
    FakeVariables lookup;
    lookup.dirs["6090"] = "Motion";
    lookup.vars[{"6090", "6007"}] = {"Actual Position", false, 0, 6007, 0.001, 0.0, "mm", 3, 0, 4};
    TGeneralSettings known;
    for (const char* name : {"6007", "6009", "6009"}) {
        TChannelSettings& c = known.AddChannel();
        c.DirName = "6090";
        c.VarName = name;
        c.DirCaption = "Motor";
        c.VarCaption = std::string("Known ") + name;
    }
    known.AddTrigger().DirName = "6090";
    known.Trigger(0).VarName = "6009";
    known.Trigger(0).VarCaption = "Known trigger";

    TGeneralSettings loaded;
    for (const char* name : {"6007", "6009", "6010", "6009"}) {
        TChannelSettings& c = loaded.AddChannel();
        c.DirName = "6090";
        c.VarName = name;
        c.VarScale = 0.5;  // as recorded
    }
    loaded.AddTrigger().DirName = "6090";
    loaded.Trigger(0).VarName = "6009";
    // Captions from `known` apply only at the same position and for the same group and variable:
    // loaded channel 2 differs from known channel 2, and loaded channel 3 has no known
    // counterpart.
    TakeCaptions(loaded, known, &lookup);
    EXPECT_EQ(loaded.Channel(0).VarCaption, "Actual Position");  // resolved
    EXPECT_EQ(loaded.Channel(0).DirCaption, "Motion");
    EXPECT_EQ(loaded.Channel(0).VarScale, 0.5) << "the recorded scaling stays";
    EXPECT_EQ(loaded.Channel(0).VarUPID, -1);
    EXPECT_EQ(loaded.Channel(1).VarCaption, "Known 6009");  // known for the same variable
    EXPECT_EQ(loaded.Channel(1).DirCaption, "Motor");
    EXPECT_EQ(loaded.Channel(2).VarCaption, "");  // another variable than the known one
    EXPECT_EQ(loaded.Channel(3).VarCaption, "");  // beyond the known channels
    EXPECT_EQ(loaded.Trigger(0).VarCaption, "Known trigger");

    TGeneralSettings offline;
    offline.AddChannel().DirName = "6090";
    offline.Channel(0).VarName = "6007";
    // Without a lookup the known caption is used even where a lookup would have resolved one.
    TakeCaptions(offline, known, nullptr);
    EXPECT_EQ(offline.Channel(0).VarCaption, "Known 6007");
}

// Supplies device unit 7 with three choices under the SI system. A variable with UUID 7 resolves
// to "m" with factor 0.001.
class UnitOwner : public variables::TVarItemOwner {
public:
    UnitOwner() : unit_(7, "Position", {"m", 0.0, 0.001}, {"mm", 0.0, 1.0}, {"in", 0.0, 0.0254}) {}
    const units::TDeviceUnit* FindDeviceUnit(int32_t uuid) const override { return uuid == 7 ? &unit_ : nullptr; }
    units::TUnitSystem UnitSystem() const override { return units::TUnitSystem::SI; }

private:
    units::TDeviceUnit unit_;
};

// Group and variable names match case-insensitively ("user defined", "READY"). A string variable
// is not resolved. A bit variable addressed by RAM carries its address, bit 5, type 7 and size 2.
// An integer variable's own scale and unit are copied.
TEST(FittingTest, ChannelsResolveInVariableSections) {
    using namespace variables;
    TVariableManager m;
    RegisterVariableClasses(m);
    UnitOwner owner;
    TDirItem motion("6090", "Motion", TDirKind::Declared, 1);
    TVarItem& position = motion.AddItem(m, "6007", "Actual position", TAddressing::ByUPID, -1, "SInt32", &owner);
    position.UPID = 6007;
    position.UUID = 7;
    motion.AddItem(m, "6034", "Motor name", TAddressing::ByUPID, -1, "String", &owner);
    TDirItem user("User Defined", "User Defined", TDirKind::User, 255);
    TVarItem& bit = user.AddItem(m, "ready", "Ready", TAddressing::ByAddress, -1, "Bool16");
    bit.Address = {0x00120340, 5};
    TVarItem& word = user.AddItem(m, "word", "Word", TAddressing::ByAddress, -1, "SInt16");
    static_cast<TIntVarItem&>(word).Scale = 0.5;
    static_cast<TIntVarItem&>(word).UnitStr = "V";

    TGeneralSettings s;
    const char* names[][2] = {{"6090", "6007"}, {"6090", "6034"}, {"user defined", "READY"}, {"User Defined", "word"}};
    for (auto [dir, var] : names) {
        TChannelSettings& c = s.AddChannel();
        c.DirName = dir;
        c.VarName = var;
    }
    FitToController(s, 4, 2, TSectionLookup({&motion, &user}, &owner));
    const TChannelSettings& p = s.Channel(0);
    EXPECT_EQ(p.DirCaption, "Motion");
    EXPECT_EQ(p.VarCaption, "Actual position");
    EXPECT_EQ(p.VarUPID, 6007);
    EXPECT_EQ(p.UseRamAddr, 0);
    EXPECT_EQ(p.VarScale, 0.001);
    EXPECT_EQ(p.VarUnit, "m");
    EXPECT_EQ(p.VarType, 3);
    EXPECT_EQ(p.VarSize, 4);
    EXPECT_EQ(s.Channel(1).VarCaption, "");  // a string cannot be recorded
    const TChannelSettings& b = s.Channel(2);
    EXPECT_EQ(b.UseRamAddr, 1);
    EXPECT_EQ(b.VarRamAddr, 0x00120340);
    EXPECT_EQ(b.BitValue, 5);
    EXPECT_EQ(b.VarType, 7);
    EXPECT_EQ(b.VarSize, 2);
    EXPECT_EQ(s.Channel(3).VarScale, 0.5);
    EXPECT_EQ(s.Channel(3).VarUnit, "V");
}

}  // namespace
}  // namespace tarvik::scope
