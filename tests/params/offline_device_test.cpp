// An offline device from the shipped module descriptions of the simulated TK40 controller: its
// fixed device units in every unit system, its ports, motors and motor unit mapping, and every
// parameter of every description created through the registry with its device unit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "params/int_parameters.h"
#include "params/parameter_manager.h"
#include "params/dir_parameters.h"
#include "units/description_keys.h"
#include "units/drive_service.h"
#include "units/unit_service.h"
#include "units/units_fixture.h"

namespace tarvik::params::testing {
namespace {

using units::TUnitSystem;
namespace fs = std::filesystem;

// The parameter list of the device, as its parameter service keeps it.
class TDeviceParameters : public TParameterOwner {
public:
    // Keeps the unit service by reference, so the service must outlive this owner. Here it is the
    // started device's UnitService.
    explicit TDeviceParameters(const units::TUnitService& units) : units_(units) {}
    // The map owns the parameter, and the reference into it is handed back; std::map nodes do not
    // move, so the reference stays valid. A key seen twice throws before anything is stored, and
    // the first parameter stays in place.
    TParameter& AddParameter(const std::string& key, std::unique_ptr<TParameter> parameter) override {
        if (list.count(key)) throw Exception("duplicate UPID " + key);
        TParameter& p = *parameter;
        list[key] = std::move(parameter);
        return p;
    }
    // Update, modify, invalidate and the queued transfers do nothing here, because these offline
    // parameters only take their defaults.
    void ParameterUpdate(devices::TServiceClient*, TParameter&) override {}
    void ParameterModify(devices::TServiceClient*, TParameter&) override {}
    void ParameterInvalidate(devices::TServiceClient*, TParameter&) override {}
    void QueueRead(TParameter&, std::vector<uint8_t>) override {}
    void QueueWrite(TParameter&, std::vector<uint8_t>) override {}
    // Integer parameters resolve their UUIDs to device units through this call, which forwards to
    // the unit service.
    const units::TDeviceUnit* FindDeviceUnit(int32_t uuid) const override { return units_.FindDeviceUnit(uuid); }
    std::string UserName() const override { return "USER"; }
    void ChangeDeviceName(const std::string&) override {}

    // Owns every parameter created through the registry.
    std::map<std::string, std::unique_ptr<TParameter>> list;

private:
    const units::TUnitService& units_;
};

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class OfflineDeviceTest : public units::testing::UnitsServiceTest {
protected:
    // Each description is read from TARVIK_DATA_DIR/Firmware/TK40/<name>.IN2, and its text is
    // passed on byte for byte.
    OfflineDeviceTest() {
        // The modules of the shipped example configuration, in its order.
        for (const char* name : {"OS_TK40_V2S4", "MC_TK40_V3S2", "IF_TK40_V1S1", "APP_TK40_V1S0"})
            AddDescription(name, ReadText(fs::path(TARVIK_DATA_DIR) / "Firmware/TK40" / (std::string(name) + ".IN2")));
        RegisterParameterTypes(types_);
    }
    TParameterManager types_;
};

TEST_F(OfflineDeviceTest, UnitsDriveDataAndEveryParameterFromTheShippedDescriptions) {
    devices::TDevice& d = StartDevice("BOX1", "Box");
    auto& units = dynamic_cast<units::TUnitService&>(d.GetService("UnitService"));
    auto& drive = dynamic_cast<units::TDriveService&>(d.GetService("DriveService"));
    ASSERT_EQ(drive.State(), devices::TServiceState::Started);
    // There is one description per module added in the constructor. All of them give their units
    // to the unit service before any unit lookup below.
    const auto descriptions = Descriptions(d);
    ASSERT_EQ(descriptions.size(), 4u);
    for (const auto* description : descriptions) units.AddUnits(*description);

    // The fixed units: caption, scale and offset per system; English shows raw values.
    struct Fixed {
        int uuid;
        const char* name;
        units::TUnitInfo si, metric, imperial;
    } fixed[] = {
        {1, "Time", {"s", 0, 0.001}, {"ms", 0, 1}, {"ms", 0, 1}},
        {2, "Position", {"m", 0, 1E-7}, {"mm", 0, 0.0001}, {"in", 0, 3.937007874015748E-6}},
        {3, "Velocity", {"m/s", 0, 1E-6}, {"mm/s", 0, 0.001}, {"in/s", 0, 3.937007874015748E-5}},
        {4, "Current", {"A", 0, 0.001}, {"A", 0, 0.001}, {"A", 0, 0.001}},
        {5, "Temperature", {"K", 273.15, 0.1}, {"C", 0, 0.1}, {"F", 32, 0.18}},
    };
    // Each unit is checked in SI, Metric and Imperial. English is not in the table because it
    // shows raw values with no caption, which the last two expectations of the loop check.
    for (const Fixed& f : fixed) {
        const units::TDeviceUnit* unit = units.FindDeviceUnit(f.uuid);
        ASSERT_NE(unit, nullptr) << f.uuid;
        EXPECT_EQ(unit->UnitName(), f.name);
        const std::pair<TUnitSystem, const units::TUnitInfo*> systems[] = {
            {TUnitSystem::SI, &f.si}, {TUnitSystem::Metric, &f.metric}, {TUnitSystem::Imperial, &f.imperial}};
        for (const auto& [system, expected] : systems) {
            const units::TUnitInfo info = unit->GetUnitInfo(system);
            EXPECT_EQ(info.caption, expected->caption) << f.name << " " << units::UnitSystemName(system);
            EXPECT_EQ(info.scale, expected->scale) << f.name << " " << units::UnitSystemName(system);
            EXPECT_EQ(info.offset, expected->offset) << f.name << " " << units::UnitSystemName(system);
        }
        EXPECT_EQ(unit->RawToText(TUnitSystem::English, 1234), "1234");
        EXPECT_EQ(unit->GetCaption(TUnitSystem::English), "");
    }
    // With Imperial's 0.18 and 32, raw 250 gives 250 × 0.18 + 32 = 77.
    EXPECT_EQ(units.FindDeviceUnit(5)->RawToText(TUnitSystem::Imperial, 250), "77");
    // One raw position step at SI's 1E-7 is printed in exponent form, not as a long decimal.
    EXPECT_EQ(units.FindDeviceUnit(2)->RawToText(TUnitSystem::SI, 1), "1E-7");

    // Ports and motors in module order; a motor without a record for a unit maps it to nothing.
    std::vector<std::string> ports;
    for (int i = 0; i < drive.PortCount(); ++i) ports.push_back(drive.PortAt(i).name);
    EXPECT_EQ(ports, (std::vector<std::string>{"RS232", "CAN1", "ENC1", "ENC2", "PWM", "DIO", "AIN"}));
    ASSERT_GE(drive.MotorCount(), 2);
    EXPECT_EQ(drive.MotorAt(0).name, "Motor1");
    EXPECT_EQ(drive.MotorAt(1).caption, "Auxiliary Motor");
    // Motor1's Position unit comes from the OS_TK40_V2S4 module. Motor2 has no Temperature record,
    // so both its container and its unit name are empty.
    EXPECT_EQ(drive.GetUnitContainer("Motor1", "Position"), "OS_TK40_V2S4");
    EXPECT_EQ(drive.GetDeviceUnitName("Motor1", "Torque"), "Torque");
    EXPECT_EQ(drive.GetUnitContainer("Motor2", "Temperature"), "");
    EXPECT_EQ(drive.GetDeviceUnitName("Motor2", "Temperature"), "");

    // Every parameter through the registry, each below the last one of a lower level.
    TDeviceParameters owner(units);
    TRootDirParameter root(owner, "Parameters");
    int created = 0;
    for (const auto* description : descriptions) {
        const auto& array = units::DescriptionArray(*description, "ParameterArray");
        // previous restarts at the root for each description, so the first record of every module
        // must sit at most one level below the root.
        TParameter* previous = &root;
        for (int32_t i = 0; i < array.GetCount(); ++i) {
            const auto* record = script::Cast<script::TSLNamedCollection>(array.GetObjAtIndex(i));
            TParameter* p = nullptr;
            try {
                // The registry builds each record by the type name it carries. A record it cannot
                // build is reported and skipped, and previous stays at the last parameter created.
                p = &types_.CreateParameter(record->GetName(), owner, record);
            } catch (const Exception& e) {
                ADD_FAILURE() << record->GetName() << " #" << i << ": " << e.Message();
                continue;
            }
            // The level may drop by any amount but rise by at most one. For example, 1, 2, 3, 1
            // passes, but 1 followed by 3 fails.
            ASSERT_TRUE(p->Level() > 0 && p->Level() <= previous->Level() + 1) << p->GetPath();
            TParameter* parent = previous;
            while (parent->Level() >= p->Level()) parent = parent->Parent();
            parent->AddChild(*p);
            previous = p;
            ++created;
        }
    }
    // Across the four descriptions, more than 500 parameters must have been built.
    EXPECT_GT(created, 500);

    // Offline, every parameter takes its default; integers show it through their unit.
    int with_unit = 0;
    root.ForEachDescendant(false, [&](TParameter& p, bool&) {
        const std::string where = p.GetPath() + " (" + p.ListKey() + ")";
        if (auto* integer = dynamic_cast<TGenericIntParameter*>(&p)) {
            // A UUID of 0 names no unit. Any other UUID must resolve, and with_unit counts those
            // integers.
            if (integer->UUID() != 0) {
                EXPECT_NE(integer->DeviceUnit(), nullptr) << where << " names unit " << integer->UUID();
                ++with_unit;
            }
        }
        // Directories hold no value, so SetToDefault and the text checks are skipped for them.
        if (p.TypeName() == "Directory" || p.TypeName() == "ClassDir") return;  // no value
        try {
            p.SetToDefault(TUnitSystem::Metric);
        } catch (const Exception& e) {
            ADD_FAILURE() << where << ": " << e.Message();
            return;
        }
        // A parameter that still has no value after defaulting shows nothing to compare.
        if (!p.HasValue()) return;
        for (int s = 0; s < units::kUnitSystemCount; ++s)
            for (values::TValueFormat f : {values::TValueFormat::Scaled, values::TValueFormat::Dec, values::TValueFormat::Hex, values::TValueFormat::Bin}) {
                values::TValueText text;
                p.GetValueText(text, static_cast<TUnitSystem>(s), f);
                EXPECT_FALSE(text.value.empty()) << where;
                // Shown text reads back to the same value.
                // (HEX and BIN text is read back as a non-negative number, DEC and HEX within 32 bits.)
                auto* integer = dynamic_cast<TGenericIntParameter*>(&p);
                if (integer && f != values::TValueFormat::Scaled && integer->GetValue() <= 2147483647 &&
                    (f == values::TValueFormat::Dec || integer->GetValue() >= 0)) {
                    std::string input = text.value;
                    // Hex text ends in "h", as in "0302h", so the last character is dropped and
                    // "$" is put in front to give "$0302". Bin and Dec text is fed back exactly as
                    // shown.
                    if (f == values::TValueFormat::Hex) input = "$" + input.substr(0, input.size() - 1);
                    p.SetValueText(input, static_cast<TUnitSystem>(s), f);
                    // SetValueText fills only the new value, which must equal the defaulted value
                    // that GetValue reports.
                    EXPECT_EQ(integer->NewValue(), integer->GetValue()) << where << " " << input;
                }
            }
    });
    EXPECT_GT(with_unit, 50);
    // Destroys every parameter here, while root and owner are still alive. Those two go at the end
    // of scope in reverse declaration order.
    owner.list.clear();
}

}  // namespace
}  // namespace tarvik::params::testing
