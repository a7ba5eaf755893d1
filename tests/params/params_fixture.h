// Test fixture for the parameter types: an owner that keeps the parameters, records what they ask
// of it and knows a few device units, and helpers that build parameters from description text.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "params/parameter_manager.h"
#include "platform/exception.h"
#include "script/notation/notation.h"
#include "support/test_support.h"
#include "units/device_unit.h"

namespace tarvik::params::testing {

using tarvik::testing::MessageOf;

class TRecordingOwner : public TParameterOwner {
public:
    TRecordingOwner() {
        // 1 "Time": SI seconds, metric and imperial milliseconds; 5 "Temperature" in tenths of a degree.
        AddUnit(1, "Time", {"s", 0.0, 0.001}, {"ms", 0.0, 1.0}, {"ms", 0.0, 1.0});
        AddUnit(5, "Temperature", {"K", 273.15, 0.1}, {"C", 0.0, 0.1}, {"F", 32.0, 0.18});
        AddUnit(6, "Position", {"m", 0.0, 1e-7}, {"mm", 0.0, 1e-4}, {"in", 0.0, 3.937007874015748E-6});
    }
    void AddUnit(int32_t uuid, std::string name, units::TUnitInfo si, units::TUnitInfo metric, units::TUnitInfo imperial) {
        units_[uuid] = std::make_unique<units::TDeviceUnit>(uuid, std::move(name), std::move(si), std::move(metric),
                                                            std::move(imperial));
    }

    TParameter& AddParameter(const std::string& key, std::unique_ptr<TParameter> parameter) override {
        if (list.count(key)) throw Exception("duplicate key " + key);
        TParameter& p = *parameter;
        list[key] = std::move(parameter);
        return p;
    }
    void ParameterUpdate(devices::TServiceClient*, TParameter& p) override { calls.push_back("update " + p.ListKey()); }
    void ParameterModify(devices::TServiceClient*, TParameter& p) override { calls.push_back("modify " + p.ListKey()); }
    void ParameterInvalidate(devices::TServiceClient*, TParameter& p) override {
        calls.push_back("invalidate " + p.ListKey());
        p.ClearFlags(kFlagValid);
    }
    void QueueRead(TParameter&, std::vector<uint8_t> request) override { reads.push_back(std::move(request)); }
    void QueueWrite(TParameter&, std::vector<uint8_t> request) override { writes.push_back(std::move(request)); }
    const units::TDeviceUnit* FindDeviceUnit(int32_t uuid) const override {
        const auto at = units_.find(uuid);
        return at == units_.end() ? nullptr : at->second.get();
    }
    std::string UserName() const override { return user; }
    void ChangeDeviceName(const std::string& caption) override { renames.push_back(caption); }

    std::map<std::string, std::unique_ptr<TParameter>> list;
    std::vector<std::string> calls;
    std::vector<std::vector<uint8_t>> reads;
    std::vector<std::vector<uint8_t>> writes;
    std::vector<std::string> renames;
    std::string user = "USER";

private:
    std::map<int32_t, std::unique_ptr<units::TDeviceUnit>> units_;
};

struct TypeRange {
    const char* type;
    int size;
    int64_t min;
    int64_t max;
};
inline constexpr TypeRange kIntTypes[] = {{"UInt8", 1, 0, 255},         {"SInt8", 1, -128, 127},
                                          {"UInt16", 2, 0, 65535},      {"SInt16", 2, -32768, 32767},
                                          {"UInt32", 4, 0, 4294967295}, {"SInt32", 4, -2147483648LL, 2147483647}};
inline const TypeRange& RangeOf(const std::string& type) {
    for (const TypeRange& r : kIntTypes)
        if (type == r.type) return r;
    throw Exception("no integer type " + type);
}

class ParamsTest : public ::testing::Test {
protected:
    ParamsTest() { RegisterParameterTypes(types_); }

    // A parameter of a registered type from the keys of its description record.
    TParameter& Make(const std::string& type, const std::string& keys) {
        script::Ref<script::TSLObject> description = script::DecodeText("[D " + keys + " ]");
        return types_.CreateParameter(type, owner_, script::Cast<script::TSLDictionary>(description.get()));
    }
    // An integer parameter with a unit and limits; UPID 100 unless given.
    TParameter& MakeInt(const std::string& type, int64_t min, int64_t max, int64_t def, int uuid = 1, int upid = 100,
                        int addr_usage = 15) {
        return Make(type, "/UPID " + std::to_string(upid) + " /Level 1 /Caption 'Value' /Permission 255 /AddrUsage " +
                              std::to_string(addr_usage) + " /UUID " + std::to_string(uuid) + " /MinValue " +
                              std::to_string(min) + " /MaxValue " + std::to_string(max) + " /DefValue " +
                              std::to_string(def));
    }
    // An integer parameter over its type's whole range.
    TParameter& MakeFull(const std::string& type, int upid, int addr_usage = 15, int uuid = 1) {
        const TypeRange& r = RangeOf(type);
        return MakeInt(type, r.min, r.max, r.min, uuid, upid, addr_usage);
    }
    // Sets the current value as an answer from the controller would.
    static void Receive(TParameter& p, std::vector<uint8_t> data) { p.ReadDone(false, data); }

    TRecordingOwner owner_;
    TParameterManager types_;
};

// The little-endian bytes of a value.
inline std::vector<uint8_t> Bytes(uint64_t value, int size) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return bytes;
}

}  // namespace tarvik::params::testing
