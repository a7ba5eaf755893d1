// The start-up's units, parameter types, variable classes and oscilloscope manager: the units
// table loaded, the unit and drive service kinds, the parameter types and the variable classes
// registered, the shipped default oscilloscope settings taken, the view configuration's unit
// system applied at start and written back at close.
#include <gtest/gtest.h>

#include "params/parameter_manager.h"
#include "platform/app_context.h"
#include "scope/general_settings.h"
#include "scope/osci_manager.h"
#include "shell_fixture.h"
#include "units/unit_manager.h"
#include "variables/variable_manager.h"

namespace tarvik::shell::testing {
namespace {

TEST_F(ShellTest, TheUnitSystemOfTheViewConfigurationIsAppliedAndTheChosenOneWrittenBack) {
    program_.Write("ViewConfig.ini", Replace(program_.Read("ViewConfig.ini"), "/UnitSystem 'Metric'", "/UnitSystem 'Imperial'"));
    Start({"-NoAuto"});
    ASSERT_TRUE(RunUntil([this] { return windows_.OpenWindowCount() == 1; }));
    EXPECT_TRUE(ui_.MessageBoxCalls().empty()) << ui_.MessageBoxCalls()[0].text;

    // The subsystems' managers are in the application context while the application runs.
    units::TUnitManager& units = platform::AppContext().Get<units::TUnitManager>();
    EXPECT_EQ(units.UnitSystem(), units::TUnitSystem::Imperial);
    ASSERT_NE(units.GetBaseUnit("Temperature"), nullptr);
    EXPECT_NE(units.GetBaseUnit("Time")->GetDisplayUnit("us"), nullptr);
    EXPECT_NO_THROW(app_.DeviceManager().GetServiceClass("UnitService"));
    EXPECT_NO_THROW(app_.DeviceManager().GetServiceClass("DriveService"));
    EXPECT_EQ(platform::AppContext().Get<params::TParameterManager>().ParameterTypes().size(), 19u);
    // The shipped default oscilloscope records the actual position on channel 0, untriggered.
    scope::TGeneralSettings general;
    EXPECT_EQ(general.ReadFrom(*script::Cast<script::TSLDictionary>(
                  platform::AppContext().Get<scope::TOsciManager>().DefaultSettings().GetObjWithName("GeneralSettings"))),
              "");
    ASSERT_EQ(general.ChannelCount(), 1);
    EXPECT_TRUE(general.Channel(0).ChannelOn);
    EXPECT_EQ(general.Channel(0).DirName, "6090");
    EXPECT_EQ(general.Channel(0).VarName, "6007");
    EXPECT_EQ(general.TrigCond, scope::TTrigCond::None);
    EXPECT_EQ(general.NrOfSamples, 100);
    EXPECT_EQ(platform::AppContext().Get<variables::TVariableManager>().ClassNames().size(), 14u);

    units.SetUnitSystem(units::TUnitSystem::SI);
    windows_.CloseProjectWindow(0);
    ASSERT_TRUE(RunToClose());
    EXPECT_NE(program_.Read("ViewConfig.ini").find("/UnitSystem 'SI'"), std::string::npos) << program_.Read("ViewConfig.ini");
}

TEST_F(ShellTest, AUnitsTableThatCannotBeReadIsShownAndStartUpGoesOn) {
    std::filesystem::remove(program_.Path() / "Archives/UnitService.sla");
    Start({"-NoForm", "-NoAuto"});
    ASSERT_EQ(ui_.MessageBoxCalls().size(), 1u);
    EXPECT_NE(ui_.MessageBoxCalls()[0].text.find("Units.stx"), std::string::npos) << ui_.MessageBoxCalls()[0].text;
    EXPECT_EQ(platform::AppContext().Get<units::TUnitManager>().BaseUnitCount(), 0);
    ASSERT_TRUE(RunToClose());
}

}  // namespace
}  // namespace tarvik::shell::testing
