// The "Parameters" items of configuration files: values saved from the simulated controller and
// written back to it, the file opened offline, and the import of a snapshot from another device
// with every deviation recorded as a warning.
#include <algorithm>
#include <fstream>
#include <map>

#include "device_class_fixture.h"
#include "modules/configuration_file.h"
#include "modules/import_warnings.h"
#include "params/parameter_data_interface.h"
#include "params/parameter_service.h"
#include "script/objects/typed_access.h"

namespace tarvik::scriptclasses::testing {
namespace {

using modules::TImpWarnKind;

class ParameterConfigurationTest : public DeviceClassTest {
protected:
    // Runs a save or a load of the device's module service to its end.
    void RunConfiguration(devices::TDevice& device, bool save, const std::string& file) {
        modules::TModuleService& modules = *modules::FindModuleService(device);
        bool done = false;
        modules.SetConfigFileName(file);
        modules.SetCompletion([&](modules::TModuleService&, bool ok) {
            EXPECT_TRUE(ok);
            done = true;
        });
        if (save) modules.Save();
        else modules.Load();
        RunUntil([&] { return done; });
    }
    // Writes values through the "ParameterService" class.
    void Set(const std::string& device, const std::vector<std::pair<int, std::string>>& values) {
        std::string script = "Create:ParameterService /ps exch def '" + device + "' ps.Connect ps.PrepareModify ";
        for (const auto& [upid, text] : values) script += std::to_string(upid) + " '" + text + "' ps.SetParameterValue ";
        EXPECT_EQ(Run(script + "ps.ExecuteModify 'ok'"), "[S 'ok' ]");
    }
    std::string Value(devices::TDevice& device, int upid) {
        std::string value;
        bool handled = false;
        params::FindParameterService(device)->GetInfo("ParameterText:" + std::to_string(upid), value, handled);
        return value;
    }
    // A device offline over the shipped descriptions, opened from `file` as the login opens it.
    devices::TDevice& OpenOffline(const std::string& name, const std::string& file) {
        devices::TDevice& d = manager_->CreateDevice(name, "TarvikOffline");
        d.SetVariable("ConfigFile", file);
        d.CreateServices();
        StartDevice(d);
        EXPECT_EQ(d.State(), devices::TDeviceState::Started);
        RunConfiguration(d, false, file);
        return d;
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    static std::string Trees() {
        std::string trees;
        for (const char* tree : {"OS_TK40_V2S4", "MC_TK40_V3S2", "IF_TK40_V1S1", "APP_TK40_V1S0"})
            trees += std::string("[D /TreeLevel 0 /TreeName '") + tree + "' ] ";
        return trees;
    }
};

// 'Proportional Gain' (UInt16, 0 to 32767), 'Pole Pairs' (UInt8, 1 to 64), 'Axis Label' (a
// caption directory): changed, saved, changed again, loaded back, read from the controller.
TEST_F(ParameterConfigurationTest, ValuesSavedFromTheControllerAreWrittenBackAndOpenOffline) {
    devices::TDevice& box = Login();
    Set("BOX1", {{4114, "900"}, {4102, "5"}, {19, "Saved Axis"}});
    const std::string file = Path("box.tkc");
    RunConfiguration(box, true, file);

    // One item per top directory, each a snapshot of its tree.
    const modules::TConfigurationContent content = modules::ReadConfiguration(file);
    std::vector<std::string> names;
    std::string gain;
    for (const auto& item : content.items) {
        const auto* info = script::Cast<script::TSLDictionary>(item->Find("Info"));
        if (script::GetStr(*info, "Type") != "Parameters") continue;
        EXPECT_EQ(script::GetInt(*info, "Version"), 2);
        names.push_back(script::GetStr(*info, "Name"));
        const auto* tree = script::Cast<script::TSLDictionary>(item->Find("ParameterTreeData"));
        const auto* array = script::Cast<script::TSLArray>(tree->GetObjWithName("DataArray"));
        for (int32_t i = 0; i < array->GetCount(); ++i) {
            const auto* record = script::Cast<script::TSLNamedCollection>(array->GetObjAtIndex(i));
            if (script::GetInt(*record, "UPID") != 4114) continue;
            EXPECT_EQ(script::GetStr(*info, "Name"), "Motion Control");
            EXPECT_EQ(script::GetStr(*tree, "TreeName"), "MC_TK40_V3S2");
            gain = script::GetStr(*record, "Data") + " " + script::GetStr(*record, "Default") + " " +
                   script::GetStr(*record, "Min") + ".." + script::GetStr(*record, "Max") + " " +
                   std::to_string(script::GetInt(*record, "Attribute"));
        }
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(params::FindParameterService(box)->TopDirectoryCount()));
    EXPECT_EQ(gain, "900 800 0..32767 271");

    Set("BOX1", {{4114, "950"}, {4102, "7"}, {19, "Other"}});
    RunConfiguration(box, false, file);
    for (const auto& [upid, text] : std::vector<std::pair<int, std::string>>{{4114, "900"}, {4102, "5"}, {19, "Saved Axis"}})
        EXPECT_EQ(Value(box, upid), text) << upid;
    // The controller has them: the last write of the gain carries 900.
    const std::vector<std::string> sent = Sent();
    const auto last = std::find_if(sent.rbegin(), sent.rend(), [](const std::string& s) { return s.rfind("89 02 12 10", 0) == 0; });
    ASSERT_NE(last, sent.rend());
    EXPECT_EQ(*last, "89 02 12 10 84 03");
    // A snapshot of the same device records nothing.
    EXPECT_EQ(modules::ImportWarnings().WarningCount(), 0u);

    devices::TDevice& offline = OpenOffline("OFF1", file);
    EXPECT_EQ(Value(offline, 4114), "900");
    EXPECT_EQ(Value(offline, 19), "Saved Axis");
}

// A snapshot from another device: values beyond the destination's limits, changed limits and
// units, missing parameters, long strings, unknown radio members, texts that do not parse.
TEST_F(ParameterConfigurationTest, AnImportRecordsEveryDeviation) {
    const std::string record_type =
        "[D:Item /UPID 0 /Caption '' /Data '' /Default '' /Min '' /Max '' /UUID 0 /Attribute 0 ]";
    const std::string items[] = {
        "[R " + record_type + " [A 4114 'Gain' '40000' '800' '0' '65535' 0 271 ] ]",       // too big, max changed
        "[R @Item [A 4102 'Pole Pairs' '0' '4' '0' '64' 7 15 ] ]",                          // too small, min, unit
        "[R @Item [A 4109 'Motor Type' '9' '0' '' '' 0 15 ] ]",                              // a member: not written
        "[R @Item [A 4108 'Motor Type' '9' '0' '' '' 0 15 ] ]",                              // no member 9
        "[R @Item [A 4116 'Other Gain' '12' '12' '0' '32767' 0 271 ] ]",                     // default differs
        "[R @Item [A 4352 'Maximal Position' 'many' '0' '-200000' '200000' 0 271 ] ]",       // does not parse
        "[R @Item [A 9999 'Gone\\Parameter' '1' '1' '' '' 0 15 ] ]",                        // missing
    };
    std::string array;
    for (const std::string& item : items) array += item + " ";
    const std::string file = Path("other.tkc");
    std::ofstream(file) << "[D /Info [D /Type 'Tarvik configuration' /Version 3 /Trees [A " << Trees()
                        << "] ] /Items [A [D /Info [D /Type 'Parameters' /Version 2 /Name 'Motion Control' /Path "
                           "'Configuration' ] /ParameterTreeData [D /TreeName 'MC_TK40_V3S2' /DataArray [A "
                        << array << "] ] ] [D /Info [D /Type 'Parameters' /Version 2 /Name 'System' /Path "
                           "'Configuration' ] /ParameterTreeData [D /TreeName 'OS_TK40_V2S4' /DataArray [A 'x' ] ] ] ] ]";
    devices::TDevice& d = OpenOffline("OFF1", file);
    EXPECT_EQ(Value(d, 4114), "32767");
    EXPECT_EQ(Value(d, 4102), "1");
    EXPECT_EQ(Value(d, 4108), "0");

    std::map<uint32_t, std::vector<std::pair<TImpWarnKind, std::string>>> by_upid;
    size_t defaults = 0;
    for (const modules::TImpWarnItem& w : modules::ImportWarnings().Items()) {
        if (w.message.rfind("The parameter exists in the destination system but not in the source system.", 0) == 0) {
            ++defaults;
            continue;
        }
        by_upid[w.upid].push_back({w.kind, w.message});
    }
    using W = std::vector<std::pair<TImpWarnKind, std::string>>;
    EXPECT_EQ(by_upid[4114], (W{{TImpWarnKind::Info, "Maximal value has changed!"},
                                {TImpWarnKind::Change, "Parameter value too big! It has been set to the maximal value!"}}));
    EXPECT_EQ(by_upid[4102], (W{{TImpWarnKind::Info, "Minimal value has changed!"},
                                {TImpWarnKind::Change, "Parameter value too small! It has been set to the minimal value!"},
                                {TImpWarnKind::Info, "Unit changed!"}}));
    EXPECT_EQ(by_upid[4108], (W{{TImpWarnKind::Change, "The selected child in the source system does not exist in the "
                                                       "destination system! The parameter has been set to default!"}}));
    EXPECT_EQ(by_upid[4116].size(), 1u);
    EXPECT_EQ(by_upid[4116].front().first, TImpWarnKind::Warning);
    EXPECT_EQ(by_upid[9999], (W{{TImpWarnKind::Warning, "Parameter does not exist in the destination system!"}}));
    EXPECT_FALSE(by_upid.count(4109));
    EXPECT_TRUE(Logged("can't set parameter 'Maximal Position': "));
    // A damaged item is passed over with a warning; the other was loaded.
    EXPECT_EQ(by_upid[0], (W{{TImpWarnKind::Warning, "TParameterTreeData.LoadFrom: item 1 is no record"}}));
    // Everything else of the tree with "Write ROM" went back to its default.
    EXPECT_GT(defaults, 100u);
    EXPECT_EQ(Value(d, 4116), "12") << "the snapshot's value, not the destination's default";
}

}  // namespace
}  // namespace tarvik::scriptclasses::testing
