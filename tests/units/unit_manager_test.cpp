// The units table: read from temporary files and as shipped, with its errors shown and what was
// read before them kept; the current unit system and its listeners.
#include <gtest/gtest.h>
#include <optional>

#include "platform/app_context.h"
#include "platform/headless_ui.h"
#include "script/storage/storage_manager.h"
#include "support/temp_dir.h"
#include "units/unit_manager.h"

namespace tarvik::units {
namespace {

class UnitManagerTest : public ::testing::Test {
protected:
    UnitManagerTest() : storage_(dir_.Path().string()) {
        storage_.AddStandardPlugins();
        storage_entry_.emplace(platform::Provide<script::TStorageManager>(storage_));
        ui_entry_.emplace(platform::Provide<platform::TUserInterface>(ui_));
    }
    // The UI entry goes first, reversing the order in which the entries were added.
    ~UnitManagerTest() override {
        ui_entry_.reset();
        storage_entry_.reset();
    }
    // Each call rewrites the same Units.stx and returns the errors Load collected, one text per
    // problem.
    std::vector<std::string> LoadText(const std::string& text) {
        dir_.Write("Units.stx", text);
        return manager_.Load("file://" + (dir_ / "Units.stx"));
    }

    tarvik::testing::TempDir dir_;
    script::TStorageManager storage_;
    platform::THeadlessUI ui_;
    TUnitManager manager_;
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> storage_entry_;
    std::optional<platform::TContextEntry> ui_entry_;
};

// One problem per base unit: 'ms' has scale 0, 'deg' names the system 'metric' in lower case,
// 'TIME' repeats 'Time' in another case, and 'Length' is correct.
const char* const kTable = R"([D /BaseUnitsArr [A
  [D /Name 'Time' /Caption 'Time' /DisplayUnits [A
      [D /Name 's' /Offset 0.0 /Scale 1.0 /UnitSystem 'SI' ]
      [D /Name 'ms' /Offset 0.0 /Scale 0.0 /UnitSystem 'SI' ]
      [D /Name 'us' /Offset 0.0 /Scale 0.000001 /UnitSystem 'Metric' ] ] ]
  [D /Name 'Angle' /Caption 'Angle' /DisplayUnits [A [D /Name 'deg' /Offset 0.0 /Scale 0.5 /UnitSystem 'metric' ] ] ]
  [D /Name 'TIME' /Caption 'Second time' /DisplayUnits [A ] ]
  [D /Name 'Length' /Caption 'Length' /DisplayUnits [A [D /Name 'mm' /Offset 0.0 /Scale 0.001 /UnitSystem 'Metric' ] ] ]
] ])";

// The errors come in table order and each is also shown once as a message box; the repeated 'TIME'
// adds no error.
TEST_F(UnitManagerTest, ARepeatedNameIsSkippedAndRefusedDisplayUnitsAreNamedWhileTheOthersLoad) {
    const auto errors = LoadText(kTable);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "TUnitManager.Load: display unit 'ms' of base unit 'Time' has scale 0");
    EXPECT_EQ(errors[1],
              "TUnitManager.Load: display unit 'deg' of base unit 'Angle': StrToUnitSystem: unit system with ID 'metric' not found");
    ASSERT_EQ(ui_.MessageBoxCalls().size(), 2u);
    EXPECT_EQ(ui_.MessageBoxCalls()[0].text, errors[0]);

    // Three base units remain because 'TIME' is dropped as a repeat of 'Time', while 'Angle' stays
    // with none of its display units; sorted, they are Angle, Length, Time.
    ASSERT_EQ(manager_.BaseUnitCount(), 3);
    // Sorted by name; looked up without regard to case; the first "Time" kept.
    EXPECT_EQ(manager_.BaseUnitAt(0).Name(), "Angle");
    EXPECT_EQ(manager_.BaseUnitAt(2).Name(), "Time");
    const TBaseUnit* time = manager_.GetBaseUnit("time");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->Caption(), "Time");
    // Of 's', 'ms' and 'us' only 'ms' was refused, so 'us' moves up to index 1.
    ASSERT_EQ(time->DisplayUnitCount(), 2);
    EXPECT_EQ(time->DisplayUnitAt(1).Name(), "us");
    ASSERT_NE(time->GetDisplayUnit("US"), nullptr);
    // 1500 * 0.000001 = 0.0015 in the base unit.
    EXPECT_DOUBLE_EQ(time->GetDisplayUnit("us")->ToBase(1500), 0.0015);
    EXPECT_EQ(time->GetDisplayUnit("ms"), nullptr);
    EXPECT_EQ(manager_.GetBaseUnit("Angle")->DisplayUnitCount(), 0);
    EXPECT_EQ(manager_.GetBaseUnit("Mass"), nullptr);
}

// Each case loads into a new manager; kept counts the base units read before the error, so a bad
// second entry leaves 'A' in place, and a table without BaseUnitsArr loads nothing and reports
// nothing.
TEST_F(UnitManagerTest, AnErrorIsShownAndTheUnitsReadBeforeItStay) {
    struct Case {
        const char* text;
        const char* error;
        int kept;
    } cases[] = {
        {"[A 1 2 ]", "TUnitManager.Load: 'file://%s' is not a dictionary", 0},
        {"[D /BaseUnitsArr 7 ]", "Invalid class typecast: key 'BaseUnitsArr'", 0},
        {"[D /BaseUnitsArr [A [D /Name 'A' /Caption 'a' /DisplayUnits [A ] ] 5 [D /Name 'B' /Caption 'b' /DisplayUnits [A ] ] ] ]",
         "Invalid class typecast: key 'BaseUnitsArr[1]'", 1},
        {"[D /BaseUnitsArr [A [D /Name 'A' /Caption 'a' /DisplayUnits [A ] ] [D /Name 'B' /DisplayUnits [A ] ] ] ]",
         "TSLDictionary error: no object named Caption", 1},
        {"[D /BaseUnitsArr [A [D /Name 'A' /Caption 'a' /DisplayUnits [A ] ] "
         "[D /Name 'B' /Caption 'b' /DisplayUnits [A [D /Name 'x' /Offset '0' /Scale 1.0 /UnitSystem 'SI' ] ] ] ] ]",
         "Invalid class typecast: key 'Offset'", 1},
        {"[D /Other 1 ]", nullptr, 0},
    };
    for (const Case& c : cases) {
        TUnitManager manager;
        dir_.Write("Units.stx", c.text);
        const std::string name = "file://" + (dir_ / "Units.stx");
        const auto errors = manager.Load(name);
        if (c.error) {
            ASSERT_EQ(errors.size(), 1u) << c.text;
            std::string expected = c.error;
            if (const size_t at = expected.find("file://%s"); at != std::string::npos) expected.replace(at, 9, name);
            EXPECT_EQ(errors[0], expected);
        } else {
            EXPECT_TRUE(errors.empty()) << c.text;
        }
        EXPECT_EQ(manager.BaseUnitCount(), c.kept) << c.text;
    }
    // A file that does not exist is an error like any other.
    TUnitManager manager;
    EXPECT_EQ(manager.Load("file://" + (dir_ / "Nowhere.stx")).size(), 1u);
}

// The manager starts in Metric; a listener hears only changes, so the repeated Imperial is not
// reported, and after RemoveListener the switch to English is not either.
TEST_F(UnitManagerTest, SettingTheUnitSystemTellsTheListenersOfAChange) {
    EXPECT_EQ(manager_.UnitSystem(), TUnitSystem::Metric);
    std::vector<TUnitSystem> told;
    const int id = manager_.AddListener([&](TUnitSystem s) { told.push_back(s); });
    manager_.SetUnitSystem(TUnitSystem::Imperial);
    manager_.SetUnitSystem(TUnitSystem::Imperial);
    manager_.SetUnitSystem(TUnitSystem::SI);
    manager_.RemoveListener(id);
    manager_.SetUnitSystem(TUnitSystem::English);
    EXPECT_EQ(told, (std::vector<TUnitSystem>{TUnitSystem::Imperial, TUnitSystem::SI}));
    EXPECT_EQ(manager_.UnitSystem(), TUnitSystem::English);
}

// The shipped table is read through a storage manager rooted at TARVIK_BIN_DIR; its context entry
// is removed right after Load, before the checks, which read only the manager.
TEST(ShippedUnits, TheTableLoadsWithoutErrorsWithTheBaseUnitsInEverySystem) {
    script::TStorageManager storage(TARVIK_BIN_DIR);
    storage.AddStandardPlugins();
    std::optional<platform::TContextEntry> storage_entry_;
    storage_entry_.emplace(platform::Provide<script::TStorageManager>(storage));
    TUnitManager manager;
    const auto errors = manager.Load(TUnitManager::kUnitsTable);
    storage_entry_.reset();
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
    for (const char* name : {"Time", "Length", "Velocity", "Acceleration", "Force", "Current", "Voltage", "Temperature",
                             "Frequency", "Angle", "Mass"}) {
        const TBaseUnit* base = manager.GetBaseUnit(name);
        ASSERT_NE(base, nullptr) << name;
        // One flag per unit system, indexed by StrToUnitSystem, which throws on an unknown system
        // name; every flag must end up set, so each listed base unit has a display unit in each
        // system.
        bool systems[kUnitSystemCount] = {};
        for (int i = 0; i < base->DisplayUnitCount(); ++i) {
            const TDisplayUnit& unit = base->DisplayUnitAt(i);
            EXPECT_NE(unit.Scale(), 0.0) << name << " " << unit.Name();
            systems[StrToUnitSystem(unit.UnitSystem())] = true;
        }
        for (bool has : systems) EXPECT_TRUE(has) << name;
    }
    const TBaseUnit* time = manager.GetBaseUnit("Time");
    ASSERT_NE(time->GetDisplayUnit("us"), nullptr);
    // 1.5 s must come out as 1500 ms.
    EXPECT_DOUBLE_EQ(time->GetDisplayUnit("ms")->FromBase(1.5), 1500);
}

}  // namespace
}  // namespace tarvik::units
