// The shipped module descriptions of the simulated TK40 firmware (data/Firmware/TK40): each
// decodes, keeps the layout rules the program and the raw data export rely on, and holds the
// fixed entries other parts know answers for; the simulator holds every readable value.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "script/notation/notation.h"
#include "script/objects/array.h"
#include "script/objects/dictionary.h"
#include "script/objects/record.h"
#include "script/objects/typed_access.h"
#include "sim/controller/controller.h"
#include "sim/controller/parameter_types.h"

namespace tarvik::sim {
namespace {

using script::GetInt;
using script::GetReal;
using script::GetStr;
using script::TSLArray;
using script::TSLDictionary;
using script::TSLRecord;

// The order matters: a module's index in modules_ is its index here, and the caption, version and
// fixed-entry tables follow it. Index 0, the OS tree, is where the units test looks.
const char* const kTrees[] = {"OS_TK40_V2S4", "MC_TK40_V3S2", "IF_TK40_V1S1", "APP_TK40_V1S0"};
// This is the caption of the single level-1 directory in each tree, in kTrees order.
const char* const kTopCaptions[] = {"System", "Motion Control", "Interface", "Application"};
// These are the types whose MinValue, MaxValue and DefValue are read as integers and checked
// against the simulator's range for the type.
const std::set<std::string> kIntegerTypes = {"UInt8", "SInt8", "UInt16", "SInt16", "UInt32", "SInt32"};
// These are the types that carry a value the controller answers. Directory, ClassDir and the child
// types are left out, so they are neither counted as readable nor queried.
const std::set<std::string> kValueTypes = {"UInt8",  "SInt8",      "UInt16",      "SInt16",    "UInt32",  "SInt32",
                                           "Bool",   "String",     "CapDir",      "RadioDir16", "RadioDirBit",
                                           "EnumDir16", "EnumDir8"};
// These are the only record names allowed, and the layout test also requires each of them to occur
// at least once.
const std::set<std::string> kAllTypes = {
    "UInt8",     "SInt8",      "UInt16",     "SInt16",      "UInt32",     "SInt32",   "Bool",
    "String",    "Directory",  "ClassDir",   "CapDir",      "RadioDir16", "RadioChild", "RadioDirBit",
    "RadioChildBit", "EnumDir16", "EnumDir8", "EnumChild16", "EnumChild8"};

// This is one decoded description: its tree name and its root object. The accessors cast without
// checking, and only Record reports a non-record entry with its tree, key and index.
struct Module {
    std::string tree;
    script::Ref<script::TSLObject> root;
    const TSLDictionary& Dict() const { return *script::TryCast<TSLDictionary>(root.get()); }
    const TSLArray& Array(const char* key) const { return *script::TryCast<TSLArray>(Dict().GetObjWithName(key)); }
    const TSLRecord& Record(const char* key, int32_t i) const {
        const auto* r = script::TryCast<TSLRecord>(Array(key).GetObjAtIndex(i));
        EXPECT_NE(r, nullptr) << tree << " " << key << " " << i;
        return *r;
    }
};

// The four descriptions are decoded once for the whole suite and only read by its tests.
class FirmwareData : public ::testing::Test {
protected:
    // Each tree's .IN2 file is read from TARVIK_FIRMWARE_DIR/TK40 in kTrees order.
    static void SetUpTestSuite() {
        modules_ = new std::vector<Module>;
        for (const char* tree : kTrees) {
            const std::string path = std::string(TARVIK_FIRMWARE_DIR) + "/TK40/" + tree + ".IN2";
            modules_->push_back({tree, script::DecodeText(platform::ReadWholeFile(path))});
        }
    }
    static void TearDownTestSuite() {
        delete modules_;
        modules_ = nullptr;
    }
    // The suite owns this pointer: it is created in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static std::vector<Module>* modules_;
};
std::vector<Module>* FirmwareData::modules_ = nullptr;

TEST_F(FirmwareData, EveryDescriptionHasItsSectionsAndModuleInfo) {
    // This is Version and SubVersion joined by a space, in kTrees order; for example, MC_TK40_V3S2
    // must give "3 2".
    const std::string versions[] = {"2 4", "3 2", "1 1", "1 0"};
    for (size_t m = 0; m < modules_->size(); ++m) {
        const Module& module = (*modules_)[m];
        ASSERT_NE(script::TryCast<TSLDictionary>(module.root.get()), nullptr) << module.tree;
        for (const char* key : {"ModuleInfo", "Units", "VisibilityFlags", "ParameterArray", "Ports", "Motors"})
            EXPECT_NE(script::TryCast<script::TSLCollection>(module.Dict().GetObjWithName(key)), nullptr) << module.tree << key;
        EXPECT_NE(script::TryCast<TSLDictionary>(module.Dict().GetObjWithName("MotorUnitMapping")), nullptr);
        const auto& info = *script::TryCast<TSLDictionary>(module.Dict().GetObjWithName("ModuleInfo"));
        EXPECT_EQ(info.GetCount(), 7);
        for (const char* key : {"BaseName", "SubName", "BetaInfo"}) EXPECT_NO_THROW(GetStr(info, key)) << key;
        for (const char* key : {"Version", "SubVersion", "TreeID", "TreeLevel"}) EXPECT_NO_THROW(GetInt(info, key)) << key;
        EXPECT_EQ(std::to_string(GetInt(info, "Version")) + " " + std::to_string(GetInt(info, "SubVersion")), versions[m]);
        // Cutting the tree name at its last '_' gives, for example, "OS_TK40" from "OS_TK40_V2S4",
        // which must equal BaseName + "_" + SubName.
        EXPECT_EQ(GetStr(info, "BaseName") + "_" + GetStr(info, "SubName"),
                  module.tree.substr(0, module.tree.rfind('_')));
    }
}

// UPIDs once across all modules, string gaps free, 6000..6099 free, the tree well formed with one
// level-1 directory per module, limits within the type, records of a type sharing one type.
TEST_F(FirmwareData, ParameterArraysKeepTheLayoutRules) {
    // The map is shared across all modules, so a UPID reused by another tree is caught, and both
    // holders are named.
    std::map<int64_t, std::string> upids;  // UPID -> what holds it
    std::set<std::string> types;
    int readable = 0, readable_integers = 0;
    // above_wire counts the records whose UPID does not fit in 16 bits; they are kept out of the
    // readable counts.
    int64_t highest_readable = 0, above_wire = 0;
    for (size_t m = 0; m < modules_->size(); ++m) {
        const Module& module = (*modules_)[m];
        const TSLArray& records = module.Array("ParameterArray");
        // The map is reset for each module. Within one module, every record of a given name must
        // point to the same type dictionary, compared by address.
        std::map<std::string, const TSLDictionary*> type_of;
        // Starting at 0 forces the first record to be level 1. Afterwards the level may rise by
        // one and fall by any amount, so 1,2,3,1 passes and 1,3 fails.
        int64_t previous_level = 0;
        int top_level = 0;
        for (int32_t i = 0; i < records.GetCount(); ++i) {
            const TSLRecord& r = module.Record("ParameterArray", i);
            const std::string type = r.GetName();
            const std::string where = module.tree + " " + GetStr(r, "Caption");
            ASSERT_TRUE(kAllTypes.count(type)) << where << " " << type;
            types.insert(type);
            auto [shared, fresh] = type_of.emplace(type, r.Type());
            EXPECT_TRUE(fresh || shared->second == r.Type()) << where << ": a second type dictionary for " << type;
            const int64_t level = GetInt(r, "Level");
            EXPECT_TRUE(level >= 1 && level <= previous_level + 1) << where;
            // Each level-1 record must be a Directory with the module's caption, and top_level
            // must end at exactly one.
            if (level == 1) {
                ++top_level;
                EXPECT_EQ(type, "Directory") << where;
                EXPECT_EQ(GetStr(r, "Caption"), kTopCaptions[m]);
            }
            previous_level = level;
            const int64_t upid = GetInt(r, "UPID");
            const int64_t usage = GetInt(r, "AddrUsage");
            // AddrUsage may use only bits 0-3 and bit 8; Permission may use only its low six bits.
            EXPECT_EQ(usage & ~0x10F, 0) << where;
            EXPECT_EQ(GetInt(r, "Permission") & ~0x3F, 0) << where;
            // A record takes one UPID. String and CapDir also reserve one UPID per four bytes of
            // MaxSize, rounded up: MaxSize 32 takes 1 + 8 = 9 UPIDs (1000..1008), and 16 takes 1 +
            // 4 = 5.
            int64_t span = 1;
            if (type == "String" || type == "CapDir") {
                const int64_t size = GetInt(r, "MaxSize");
                EXPECT_LE(static_cast<int64_t>(GetStr(r, "DefValue").size()), size) << where;
                span += (size + 3) / 4;
            }
            // Every reserved UPID, not only the first, must be unique and must lie outside
            // 6000..6099.
            for (int64_t u = upid; u < upid + span; ++u) {
                auto [at, added] = upids.emplace(u, where);
                EXPECT_TRUE(added) << where << " and " << at->second << " share UPID " << u;
                EXPECT_FALSE(u >= 6000 && u <= 6099) << where;
            }
            // The default must lie within the record's own limits, and those limits within the
            // type's range in the simulator.
            if (kIntegerTypes.count(type)) {
                const int64_t low = GetInt(r, "MinValue"), high = GetInt(r, "MaxValue"), def = GetInt(r, "DefValue");
                EXPECT_TRUE(low <= def && def <= high) << where;
                const SimParameterType* t = FindParameterType(type);
                EXPECT_TRUE(low >= t->low && high <= t->high) << where;
            }
            // A record counts as readable only if its UPID fits the 16-bit address, its type
            // carries a value, and AddrUsage has bit 0 or bit 2 set.
            if (upid > 0xFFFF) ++above_wire;
            else if (kValueTypes.count(type) && (usage & 5)) {
                ++readable;
                readable_integers += kIntegerTypes.count(type) ? 1 : 0;
                highest_readable = std::max(highest_readable, upid);
            }
        }
        EXPECT_EQ(top_level, 1) << module.tree;
    }
    // The totals require some non-integer readable values, a readable UPID of exactly 65534, and
    // at least two records past 16 bits.
    EXPECT_EQ(types, kAllTypes);
    EXPECT_GE(readable_integers, 1500);  // numbers alone, without booleans, texts and choices
    EXPECT_GT(readable, readable_integers);
    EXPECT_EQ(highest_readable, 65534);
    EXPECT_GE(above_wire, 2);
}

// The search walks the modules in order and returns the first record whose starting UPID matches;
// a UPID reserved only inside a string's span is not found. It returns nullptr when nothing
// matches and optionally stores the owning tree.
const TSLRecord* FindUpid(const std::vector<Module>& modules, int64_t upid, std::string* tree = nullptr) {
    for (const Module& module : modules) {
        const TSLArray& records = module.Array("ParameterArray");
        for (int32_t i = 0; i < records.GetCount(); ++i)
            if (const auto* r = script::TryCast<TSLRecord>(records.GetObjAtIndex(i)); r && GetInt(*r, "UPID") == upid) {
                if (tree) *tree = module.tree;
                return r;
            }
    }
    return nullptr;
}

TEST_F(FirmwareData, FixedEntriesAreExact) {
    struct Fixed {
        int64_t upid;
        const char* tree;
        const char* caption;
        const char* type;
        const char* mode;  // "" for strings
        // A usage of -1 skips the AddrUsage check, and a null caption skips the caption check.
        int64_t def, low, high, usage, uuid;
        const char* text;  // strings: the value
        int64_t max_size;
    };
    // The strings at 1070, 1120, 1180 and 1240 hold the four tree names in kTrees order.
    const Fixed fixed[] = {
        {1, "OS_TK40_V2S4", "Firmware Version", "UInt16", "HEX", 770, 0, 65535, -1, 0, "", 0},
        {8, "OS_TK40_V2S4", "Controller Type", "UInt16", "DEC", 4000, 0, 65535, -1, 0, "", 0},
        {1000, "OS_TK40_V2S4", "Device Name", "String", "", 0, 0, 0, -1, 0, "TK40 Axis", 32},
        {1020, "OS_TK40_V2S4", "Device Type", "String", "", 0, 0, 0, -1, 0, "TK40-SIM", 32},
        {1060, "OS_TK40_V2S4", "Firmware Release", "String", "", 0, 0, 0, -1, 0, "TK40 V3.2.0 ", 32},
        {1070, "OS_TK40_V2S4", nullptr, "String", "", 0, 0, 0, -1, 0, "OS_TK40_V2S4", 32},
        {1120, "OS_TK40_V2S4", nullptr, "String", "", 0, 0, 0, -1, 0, "MC_TK40_V3S2", 32},
        {1180, "OS_TK40_V2S4", nullptr, "String", "", 0, 0, 0, -1, 0, "IF_TK40_V1S1", 32},
        {1240, "OS_TK40_V2S4", nullptr, "String", "", 0, 0, 0, -1, 0, "APP_TK40_V1S0", 32},
        {3264, "OS_TK40_V2S4", "User Password", "String", "", 0, 0, 0, -1, 0, "", 16},
        {3269, "OS_TK40_V2S4", "Service Password", "String", "", 0, 0, 0, -1, 0, "", 16},
        {4352, "MC_TK40_V3S2", "Maximal Position", "SInt32", "SCALED", 1500000, -2000000000, 2000000000, 0x010F, 2, "", 0},
        {4608, "MC_TK40_V3S2", "Digital Inputs Polarity", "UInt8", "BIN", 5, 0, 255, 0x000F, 0, "", 0},
        {4609, "MC_TK40_V3S2", "Encoder Offset", "SInt16", "HEX", -1, -32768, 32767, 0x000F, 0, "", 0},
    };
    // Strings compare only DefValue and MaxSize, then skip the numeric fields.
    for (const Fixed& f : fixed) {
        std::string tree;
        const TSLRecord* r = FindUpid(*modules_, f.upid, &tree);
        ASSERT_NE(r, nullptr) << f.upid;
        EXPECT_EQ(tree, f.tree) << f.upid;
        if (f.caption) { EXPECT_EQ(GetStr(*r, "Caption"), f.caption); }
        EXPECT_EQ(r->GetName(), f.type) << f.upid;
        if (f.usage >= 0) { EXPECT_EQ(GetInt(*r, "AddrUsage"), f.usage) << f.upid; }
        if (std::string(f.type) == "String") {
            EXPECT_EQ(GetStr(*r, "DefValue"), f.text) << f.upid;
            EXPECT_EQ(GetInt(*r, "MaxSize"), f.max_size) << f.upid;
            continue;
        }
        EXPECT_EQ(GetStr(*r, "DisplayMode"), f.mode) << f.upid;
        EXPECT_EQ(GetInt(*r, "DefValue"), f.def) << f.upid;
        EXPECT_EQ(GetInt(*r, "MinValue"), f.low) << f.upid;
        EXPECT_EQ(GetInt(*r, "MaxValue"), f.high) << f.upid;
        EXPECT_EQ(GetInt(*r, "UUID"), f.uuid) << f.upid;
    }
}

// The OS module's first five Units records must match this table in order, with UUIDs 1 to 5.
// Scales and offsets are compared exactly, so the decoded doubles must equal these literals bit
// for bit.
TEST_F(FirmwareData, UnitsOfTheOperatingSystemAreTheFixedOnes) {
    struct Unit {
        const char* name;
        const char* si;
        double si_scale, si_offset;
        const char* metric;
        double metric_scale, metric_offset;
        const char* imperial;
        double imperial_scale, imperial_offset;
    };
    const Unit fixed[] = {
        {"Time", "s", 0.001, 0, "ms", 1, 0, "ms", 1, 0},
        {"Position", "m", 1E-7, 0, "mm", 0.0001, 0, "in", 3.937007874015748E-6, 0},
        {"Velocity", "m/s", 1E-6, 0, "mm/s", 0.001, 0, "in/s", 3.937007874015748E-5, 0},
        {"Current", "A", 0.001, 0, "A", 0.001, 0, "A", 0.001, 0},
        {"Temperature", "K", 0.1, 273.15, "C", 0.1, 0, "F", 0.18, 32},
    };
    const Module& os = (*modules_)[0];
    for (int32_t i = 0; i < 5; ++i) {
        const TSLRecord& u = os.Record("Units", i);
        const Unit& f = fixed[i];
        EXPECT_EQ(GetInt(u, "UUID"), i + 1);
        EXPECT_EQ(GetStr(u, "UnitName"), f.name);
        EXPECT_EQ(GetStr(u, "SICaption"), f.si);
        EXPECT_EQ(GetReal(u, "SIScale"), f.si_scale) << f.name;
        EXPECT_EQ(GetReal(u, "SIOffset"), f.si_offset) << f.name;
        EXPECT_EQ(GetStr(u, "MetricCaption"), f.metric);
        EXPECT_EQ(GetReal(u, "MetricScale"), f.metric_scale) << f.name;
        EXPECT_EQ(GetReal(u, "MetricOffset"), f.metric_offset) << f.name;
        EXPECT_EQ(GetStr(u, "ImperialCaption"), f.imperial);
        EXPECT_EQ(GetReal(u, "ImperialScale"), f.imperial_scale) << f.name;
        EXPECT_EQ(GetReal(u, "ImperialOffset"), f.imperial_offset) << f.name;
    }
}

// Every UUID, visibility flag, motor and mapped unit a description names is declared: UUIDs and
// "B"/"C" flags in some module, "I" flags in an earlier one; mapped units where the mapping says.
TEST_F(FirmwareData, NamesUsedAreDeclared) {
    // All units are gathered before any reference is checked, so a record or mapping may name a
    // unit declared in a later module. UUIDs must be unique across all modules, and no scale may
    // be zero.
    std::map<std::string, std::set<std::string>> unit_names;  // tree -> unit names
    std::set<int64_t> uuids;
    // These are the flags of the modules already walked; an "I" flag must name one of them.
    std::set<std::string> earlier_flags;
    int motors = 0;
    bool some_unit_unmapped = false;
    for (const Module& module : *modules_) {
        const TSLArray& units = module.Array("Units");
        for (int32_t i = 0; i < units.GetCount(); ++i) {
            const TSLRecord& u = module.Record("Units", i);
            EXPECT_TRUE(uuids.insert(GetInt(u, "UUID")).second) << module.tree << " UUID " << GetInt(u, "UUID");
            unit_names[module.tree].insert(GetStr(u, "UnitName"));
            for (const char* key : {"SIScale", "MetricScale", "ImperialScale"}) EXPECT_NE(GetReal(u, key), 0.0);
        }
    }
    for (const Module& module : *modules_) {
        // These are the flags of this module declared so far. An equation token longer than one
        // character must name an earlier flag, so a flag cannot use itself or a later flag;
        // one-character tokens go unchecked.
        std::set<std::string> flags;
        const TSLArray& declared = module.Array("VisibilityFlags");
        for (int32_t i = 0; i < declared.GetCount(); ++i) {
            const auto& f = *script::TryCast<TSLDictionary>(declared.GetObjAtIndex(i));
            const std::string kind = GetStr(f, "Type"), name = GetStr(f, "Name");
            if (kind == "I") { EXPECT_TRUE(earlier_flags.count(name)) << module.tree << " " << name; }
            else EXPECT_TRUE(kind == "B" || kind == "C") << module.tree << " " << name;
            const auto& equation = *script::TryCast<TSLArray>(f.GetObjWithName("Equation"));
            for (int32_t t = 0; t < equation.GetCount(); ++t) {
                const std::string token = GetStr(equation, t);
                if (token.size() > 1) {
                    EXPECT_TRUE(flags.count(token)) << module.tree << " " << name << " uses " << token;
                }
            }
            flags.insert(name);
        }
        const TSLArray& records = module.Array("ParameterArray");
        for (int32_t i = 0; i < records.GetCount(); ++i) {
            const TSLRecord& r = module.Record("ParameterArray", i);
            // UseVFlag and SetVFlag are checked against every flag of the module, since all of
            // them are declared by this point.
            const std::string& used = GetStr(r, "UseVFlag");
            if (!used.empty()) { EXPECT_TRUE(flags.count(used)) << module.tree << " " << used; }
            if (r.HasName("SetVFlag")) {
                const auto& set = *script::TryCast<TSLArray>(r.GetObjWithName("SetVFlag"));
                for (int32_t s = 0; s < set.GetCount(); ++s) EXPECT_TRUE(flags.count(GetStr(set, s))) << module.tree;
            }
            // A UUID of 0, or no UUID at all, names no unit.
            if (r.HasName("UUID") && GetInt(r, "UUID") != 0) {
                EXPECT_TRUE(uuids.count(GetInt(r, "UUID"))) << module.tree;
            }
        }
        // This module's flags become available to the "I" flags of the modules after it.
        earlier_flags.insert(flags.begin(), flags.end());
        std::set<std::string> motor_names;
        const TSLArray& motor_list = module.Array("Motors");
        for (int32_t i = 0; i < motor_list.GetCount(); ++i) motor_names.insert(GetStr(module.Record("Motors", i), "Name"));
        motors += motor_list.GetCount();
        const auto& mapping = *script::TryCast<TSLDictionary>(module.Dict().GetObjWithName("MotorUnitMapping"));
        // Each mapping key must be a motor of this module. Each entry must name a unit that the
        // tree given by DeviceUnitContainer declares; an unknown tree yields an empty set, so the
        // check fails instead of throwing.
        for (int32_t i = 0; i < mapping.GetCount(); ++i) {
            EXPECT_TRUE(motor_names.count(mapping.GetNameAtIndex(i))) << mapping.GetNameAtIndex(i);
            const auto& entries = *script::TryCast<TSLArray>(mapping.GetObjAtIndex(i));
            std::set<std::string> mapped;
            for (int32_t e = 0; e < entries.GetCount(); ++e) {
                const auto& entry = *script::TryCast<TSLRecord>(entries.GetObjAtIndex(e));
                EXPECT_TRUE(unit_names[GetStr(entry, "DeviceUnitContainer")].count(GetStr(entry, "DeviceUnitName")));
                mapped.insert(GetStr(entry, "UnitName"));
            }
            // At least one motor's mapping must leave Temperature unmapped.
            some_unit_unmapped |= !mapped.count("Temperature");
        }
    }
    EXPECT_GE(motors, 2);
    EXPECT_TRUE(some_unit_unmapped);
}

// The simulator running the shipped descriptions answers every readable value with its default,
// in the type's size.
TEST_F(FirmwareData, TheSimulatorHoldsEveryReadableValue) {
    // The controller runs on the simulator's own default model built from the shipped firmware
    // directory, not on modules_.
    Controller controller(DefaultModel(TARVIK_FIRMWARE_DIR));
    int checked = 0;
    for (const Module& module : *modules_) {
        const TSLArray& records = module.Array("ParameterArray");
        for (int32_t i = 0; i < records.GetCount(); ++i) {
            const TSLRecord& r = module.Record("ParameterArray", i);
            const int64_t upid = GetInt(r, "UPID"), usage = GetInt(r, "AddrUsage");
            // This is the same readable filter as in the layout test.
            if (!kValueTypes.count(r.GetName()) || upid > 0xFFFF || !(usage & 5)) continue;
            const uint8_t mode = usage & 4 ? 0 : 1;  // ROM when it may be read there
            // The request is 0x88, the mode, then the UPID low byte first: UPID 4609 (0x1201)
            // sends 0x88, mode, 0x01, 0x12.
            const Bytes answer = controller.Answer({0x88, mode, static_cast<uint8_t>(upid), static_cast<uint8_t>(upid >> 8)});
            ASSERT_GE(answer.size(), 2u);
            // Answer byte 1 must be 0; the value starts after the first two bytes.
            ASSERT_EQ(answer[1], 0) << module.tree << " UPID " << upid;
            const Bytes data(answer.begin() + 2, answer.end());
            const std::string type = r.GetName();
            // A string answer is exactly MaxSize bytes, and its text up to the first zero byte
            // must be the default.
            if (type == "String" || type == "CapDir") {
                ASSERT_EQ(static_cast<int64_t>(data.size()), GetInt(r, "MaxSize")) << upid;
                EXPECT_EQ(std::string(data.begin(), std::find(data.begin(), data.end(), 0)), GetStr(r, "DefValue"));
            } else {
                // A number answer is the type's size, least significant byte first. For example,
                // SInt16 default -1 gives FF FF, and UInt8 default 5 gives 05. A Bool default is
                // first reduced to 0 or 1.
                const SimParameterType* t = FindParameterType(type);
                ASSERT_EQ(data.size(), t->size) << upid;
                int64_t def = GetInt(r, "DefValue");
                if (type == "Bool") def = def != 0;
                for (size_t b = 0; b < data.size(); ++b)
                    EXPECT_EQ(data[b], static_cast<uint8_t>(static_cast<uint64_t>(def) >> (8 * b))) << upid;
            }
            ++checked;
        }
    }
    EXPECT_GE(checked, 1500);
}

}  // namespace
}  // namespace tarvik::sim
