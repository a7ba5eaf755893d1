// The curve definitions as shipped (every wizard and type, class codes, limits, units that
// exist) and definitions of the wrong shape refused entry by entry.
#include <gtest/gtest.h>

#include "curves/curve.h"
#include "curves/curves_fixture.h"
#include "curves/wizards.h"

namespace tarvik::curves {
namespace {

// Relies on the CurvesTest fixture for manager_, units_, errors_ and ui_.
class CurveDefinitionsTest : public testing::CurvesTest {};

TEST_F(CurveDefinitionsTest, ShippedWizardsMatchTheirClassesAndUnits) {
    // The streamed errors_[0] is evaluated only when the assertion fails, so an empty list is
    // never indexed.
    ASSERT_TRUE(errors_.empty()) << errors_[0];
    EXPECT_EQ(manager_.ActualVersion(), 3);
    ASSERT_EQ(manager_.WizardCount(), 14);
    // Wizards are compared by index, so the manager must hold them in the order WizardClasses
    // lists them.
    const auto classes = WizardClasses();
    for (int i = 0; i < manager_.WizardCount(); ++i) {
        TCurveWizard& wizard = manager_.GetWizard(i);
        SCOPED_TRACE(wizard.Name());
        EXPECT_EQ(wizard.Name(), classes[static_cast<size_t>(i)].name);
        EXPECT_EQ(wizard.TypeCode(), wizard.ClassTypeCode());
        EXPECT_GT(wizard.ParameterCount(), 0);
        // Exactly the wizards whose names start with FromFile take a file.
        EXPECT_EQ(wizard.TakesFile(), wizard.Name().starts_with("FromFile"));
        for (const TWizardPar& par : wizard.Parameters()) {
            EXPECT_NE(units_.FindDeviceUnit(par.ParUUID), nullptr) << par.Caption;
            EXPECT_LE(par.MinValue, par.DefaultValue) << par.Caption;
            EXPECT_LE(par.DefaultValue, par.MaxValue) << par.Caption;
            // What divides: times, velocities, accelerations, jerks, master lengths.
            const bool divides = par.ParUUID != 2 && par.Caption.find(" Length") == std::string::npos;
            if (divides || par.Caption == "Master Length") {
                EXPECT_GT(par.MinValue, 0.0) << par.Caption;
            }
        }
        for (const TInfoValue& info : wizard.InfoValues())
            EXPECT_NE(units_.FindDeviceUnit(info.ParUUID), nullptr) << info.Caption;
        // The defaults, shown in a unit system and read back, make a curve.
        EXPECT_EQ(wizard.Validate(wizard.DefaultTexts(&units_, units::TUnitSystem::Imperial), &units_,
                                  units::TUnitSystem::Imperial),
                  std::nullopt);
    }
    EXPECT_EQ(manager_.FindWizard("SinPosTime")->Parameters()[0].Caption, "Time");
    EXPECT_EQ(manager_.FindWizard("ConvSyncPosInc")->Parameters()[4].Caption, "Acceleration Distance");
    EXPECT_EQ(manager_.FindWizard("ConvSyncPosInc")->Parameters()[5].Caption, "Deceleration Distance");
    EXPECT_EQ(manager_.FindWizard("Nothing"), nullptr);
    // Index 14 is one past the last of the 14 wizards.
    EXPECT_FAILS_WITH(manager_.GetWizard(14), "TCurveManager.GetWizard: Index out of bound.");
    // A second wizard created under the name SinPosTime is refused because that name is already
    // registered.
    std::unique_ptr<TCurveWizard> second = WizardClasses()[0].make();
    const script::Ref<script::TSLObject> definition = script::DecodeText(
        "[D /WizardTypeArray [A [D /Name 'SinPosTime' /Caption 'Sine' /ID 3 /Parameters [A ] /UserInfo [A ] ] ] ]");
    second->Create(definition.get(), "SinPosTime");
    EXPECT_FAILS_WITH(manager_.RegisterCurveWizard(std::move(second)),
                      "TCurveManager.RegisterCurveWizard: curve wizard already registered");
}

TEST_F(CurveDefinitionsTest, ShippedTypes) {
    ASSERT_EQ(manager_.TypeCount(), 3);
    EXPECT_EQ(manager_.TypeCaption(1), "Position over Time");
    EXPECT_EQ(manager_.TypeCaption(2), "Position over Master");
    EXPECT_EQ(manager_.TypeCaption(3), "Short Position over Time");
    // Type 9 does not exist, so it gets the caption "Unknown", size 0 and index -1.
    EXPECT_EQ(manager_.TypeCaption(9), "Unknown");
    EXPECT_EQ(manager_.DataTypeSize(3), 2);
    EXPECT_EQ(manager_.DataTypeSize(9), 0);
    EXPECT_EQ(manager_.IndexOfType(9), -1);
    EXPECT_EQ(manager_.ManualWizardCode(1), 257);
    EXPECT_EQ(manager_.ManualWizardCode(2), 4353);
    EXPECT_TRUE(manager_.TypeListsWizard(2, "FromFileInc"));
    EXPECT_FALSE(manager_.TypeListsWizard(2, "SinPosTime"));
    for (int i = 0; i < manager_.TypeCount(); ++i) {
        const TCurveType& type = manager_.TypeAt(i);
        EXPECT_NE(units_.FindDeviceUnit(type.XDimUUID), nullptr) << type.Caption;
        EXPECT_NE(units_.FindDeviceUnit(type.YDimUUID), nullptr) << type.Caption;
        // Every shipped type lists seven wizards.
        EXPECT_EQ(type.Wizards.size(), 7u) << type.Caption;
    }
}

TEST_F(CurveDefinitionsTest, EntriesOfTheWrongShapeAreRefusedAndTheOthersLoad) {
    // One valid wizard and four types, of which only type 6 is valid: 256 exceeds 255, size 3 is
    // not 1, 2 or 4, and 'Nowhere' names no wizard.
    const std::string wizard = "[D /Name 'ManualTime' /Caption 'Manual' /ID 1 /Parameters [A "
                               "[D /Name 'T' /Caption 'Time' /ParUUID 30 /DefaultValue 1 /MinValue 0.1 /MaxValue 2 ] ]"
                               " /UserInfo [A ] ]";
    // Builds the text of one curve type entry from its ID, its DataTypeSize and its wizard list.
    const auto type = [](const std::string& id, const std::string& size, const std::string& wizards) {
        return "[D /ID " + id + " /Caption 'T" + id + "' /XDimCaption 'x' /YDimCaption 'y' /DefaultCurveName 'c'"
               " /XDimUUID 30 /YDimUUID 2 /DataTypeSize " + size + " /ManualWizard 'ManualTime' /Wizards [A " +
               wizards + " ] ]";
    };
    const std::string text = "[D /WizardTypeArray [A " + wizard + " ] /CurveTypeArray [A " +
                             type("256", "4", "") + type("4", "3", "") + type("5", "4", "'Nowhere'") +
                             type("6", "4", "'ManualTime'") + " ] ]";
    const script::Ref<script::TSLObject> definitions = script::DecodeText(text);
    const script::Ref<script::TSLObject> info = script::DecodeText("[D /ActualVersion 3 ]");
    TCurveManager manager;
    const std::vector<std::string> errors = manager.LoadDefinitions(definitions.get(), info.get(), "test");
    // Bad entries are skipped rather than stopping the load, so type 6 is still kept.
    ASSERT_EQ(manager.TypeCount(), 1);
    EXPECT_EQ(manager.TypeAt(0).ID, 6);
    // The earlier messages come from the wizards the file leaves out. The last three are the
    // refused types in entry order, numbered from 1.
    ASSERT_GE(errors.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(errors.end() - 3, errors.end()), (std::vector<std::string>{
                          "TCurveManager.Load: CurveTypeArray entry 1: curve type 256 ('T256'): ID must lie within 1 and 255",
                          "TCurveManager.Load: CurveTypeArray entry 2: curve type 4 ('T4'): DataTypeSize 3 is not 1, 2 or 4",
                          "TCurveManager.Load: CurveTypeArray entry 3: curve type 5 ('T5'): wizard 'Nowhere' is not registered",
                      }));
    // The wizards the file does not define are registered without parameters, each with its message.
    EXPECT_EQ(manager.WizardCount(), 14);
    EXPECT_EQ(manager.FindWizard("SinPosTime")->ParameterCount(), 0);
    // An empty text list against zero parameters makes Validate return a message about the count
    // rather than throw.
    EXPECT_EQ(manager.FindWizard("SinPosTime")->Validate({}, nullptr, units::TUnitSystem::SI),
              "TSineWizard: the definition of 'SinPosTime' has 0 parameters, too few");
    EXPECT_EQ(manager.FindWizard("ManualTime")->ParameterCount(), 1);
    // There are 13 messages for the wizards without a definition (14 minus ManualTime) and 3 for
    // the refused types.
    EXPECT_EQ(ui_.MessageBoxCalls().size(), 13u + 3u);
}

}  // namespace
}  // namespace tarvik::curves
