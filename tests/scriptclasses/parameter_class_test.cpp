// "ParameterService" against tarvik-sim and an offline device: the state and selection
// messages, update and modify cycles, and procedures that end without a controller answer.
#include <algorithm>
#include <fstream>

#include "device_class_fixture.h"
#include "params/parameter_service.h"

namespace tarvik::scriptclasses::testing {
namespace {

// 'Proportional Gain' (UInt16, may be written while the firmware runs, 800 by default).
constexpr const char* kGain = "4114";

class ParameterClassTest : public DeviceClassTest {
protected:
    devices::TDevice& OfflineBox() {
        std::string trees;
        for (const char* tree : {"OS_TK40_V2S4", "MC_TK40_V3S2", "IF_TK40_V1S1", "APP_TK40_V1S0"})
            trees += std::string("[D /TreeLevel 0 /TreeName '") + tree + "' ] ";
        const std::string file = (dir_ / "off.tkc").string();
        std::ofstream(file) << "[D /Info [D /Type 'Tarvik configuration' /Version 3 /Trees [A " << trees
                            << "] ] /Items [A ] ]";
        devices::TDevice& d = manager_->CreateDevice("OFF1", "TarvikOffline");
        d.SetVariable("ConfigFile", file);
        d.CreateServices();
        StartDevice(d);
        EXPECT_EQ(d.State(), devices::TDeviceState::Started);
        return d;
    }
};

TEST_F(ParameterClassTest, StateAndSelectionMessages) {
    Login();
    const std::pair<const char*, const char*> cases[] = {
        {"ps.ExecuteUpdate", "ExecuteUpdate isn't allowed in this state"},
        {"4114 ps.GetParameterValue", "GetParameterValue isn't allowed in this state"},
        {"'BOX1' ps.Connect ps.ExecuteUpdate", "ExecuteUpdate isn't allowed in this state"},
        {"'BOX1' ps.Connect ps.DiscardModify", "DiscardModify isn't allowed in this state"},
        {"'BOX1' ps.Connect 4114 '1' ps.SetParameterValue", "SetParameterValue isn't allowed in this state"},
        {"'BOX1' ps.Connect ps.PrepareUpdate 4114 '1' ps.SetParameterValue", "SetParameterValue isn't allowed in this state"},
        {"'BOX1' ps.Connect ps.PrepareModify 4114 ps.UpdateParameter", "UpdateParameter isn't allowed in this state"},
        {"'BOX1' ps.Connect ps.PrepareModify ps.PrepareModify", "PrepareModify isn't allowed in this state"},
        {"'BOX1' ps.Connect 99999 ps.GetParameterValue", "select parameter before using GetParameterValue"},
        {"'BOX1' ps.Connect ps.PrepareModify 99999 '1' ps.SetParameterValue",
         "select parameter before using SetParameterValue"},
        {"'BOX1' ps.Connect 4114 'x' ps.GetIntValue", "Invalid class typecast"},
        {"'NOBOX' ps.Connect", "TDeviceManager.GetDevice: device with name 'NOBOX' not found"},
    };
    for (const auto& [calls, message] : cases)
        EXPECT_EQ(Run(std::string("Create:ParameterService /ps exch def ") + calls), std::string("error: ") + message)
            << calls;
    // A state check leaves the operands where they were.
    EXPECT_EQ(Run("Create:ParameterService /ps exch def 'BOX1' ps.Connect "
                  "[B 4114 '1' ps.SetParameterValue ] [B /Msg get ] tryexcept 4114 ps.GetIntValue"),
              "[S 'SetParameterValue isn@'t allowed in this state' 800 ]");
}

// Values the parameters refuse are script errors: a run catches every one of them.
TEST_F(ParameterClassTest, RefusedValuesAreCaughtEveryTime) {
    Login();
    EXPECT_EQ(Run("Create:ParameterService /p exch def 'BOX1' p.Connect p.PrepareModify "
                  "[B 4609 '70000' p.SetParameterValue ] [B /Msg get ] tryexcept "
                  "[B 4352 '200001' p.SetParameterValue ] [B /Msg get ] tryexcept p.DiscardModify 'after'"),
              "[S 'Value out of range of SInt16 type!' 'Value out of range of SInt32 type!' 'after' ]");
}

TEST_F(ParameterClassTest, ModifyAndUpdateOnline) {
    Login();
    EXPECT_EQ(Run(std::string("Create:ParameterService /ps exch def 'BOX1' ps.Connect ps.PrepareModify ") + kGain +
                  " '900' ps.SetParameterValue ps.ExecuteModify " + kGain + " ps.GetParameterValue ps.Disconnect"),
              "[S '900' ]");
    // A valid parameter adds nothing to an update, which then returns at once.
    EXPECT_EQ(Run(std::string("Create:ParameterService /ps exch def 'BOX1' ps.Connect ps.PrepareUpdate ") + kGain +
                  " ps.UpdateParameter ps.ExecuteUpdate " + kGain + " ps.GetIntValue ps.PrepareUpdate ps.DiscardUpdate"),
              "[S 900 ]");
    // 900 went to the controller (write by UPID: size, UPID and value, little-endian).
    const std::vector<std::string> sent = Sent();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "89 02 12 10 84 03"), sent.end());
}

// Nothing to read: the service serves the client again instead of notifying it.
TEST_F(ParameterClassTest, AnEmptyUpdateReturns) {
    Login();
    EXPECT_EQ(Run("Create:ParameterService /ps exch def 'BOX1' ps.Connect ps.PrepareUpdate ps.ExecuteUpdate "
                  "ps.PrepareModify ps.ExecuteModify 1"),
              "[S 1 ]");
}

// Offline the procedures end inside the call that starts them.
TEST_F(ParameterClassTest, ModifyAndUpdateOffline) {
    OfflineBox();
    EXPECT_EQ(Run(std::string("Create:ParameterService /ps exch def 'OFF1' ps.Connect ps.PrepareModify ") + kGain +
                  " '1234' ps.SetParameterValue ps.ExecuteModify " + kGain + " ps.GetParameterValue "
                  "ps.PrepareUpdate " + kGain + " ps.UpdateParameter ps.ExecuteUpdate " + kGain + " ps.GetIntValue"),
              "[S '1234' 1234 ]");
}

}  // namespace
}  // namespace tarvik::scriptclasses::testing
