// Test fixture for curves: the shipped curve definitions read through a storage manager over
// the build's program folder, the device units of the shipped TK40 descriptions, and a headless
// user interface that records the message boxes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "curves/curve_manager.h"
#include "curves/curve_units.h"
#include "platform/app_context.h"
#include "platform/files.h"
#include "platform/headless_ui.h"
#include "script/notation/notation.h"
#include "script/objects/array.h"
#include "script/objects/dictionary.h"
#include "script/storage/storage_manager.h"
#include "support/test_support.h"
#include "units/description_keys.h"

// The statement fails with exactly this message.
#define EXPECT_FAILS_WITH(statement, message) \
    EXPECT_EQ(::tarvik::testing::MessageOf([&] { (void)(statement); }), message)

namespace tarvik::curves::testing {

// The units of the operating system and motion control modules of the TK40.
inline void AddShippedUnits(TDeviceUnitTable& table) {
    for (const char* file : {"Firmware/TK40/OS_TK40_V2S4.IN2", "Firmware/TK40/MC_TK40_V3S3.IN2"}) {
        const script::Ref<script::TSLObject> root =
            script::DecodeText(platform::ReadWholeFile(std::string(TARVIK_BIN_DIR) + "/" + file));
        const auto& units = units::DescriptionArray(*script::Cast<script::TSLDictionary>(root.get()), "Units");
        for (int32_t i = 0; i < units.GetCount(); ++i)
            table.Add(units::TDeviceUnit::FromDescription(units::DescriptionRecordAt(units, i, "Units")));
    }
}

class CurvesTest : public ::testing::Test {
protected:
    CurvesTest() : storage_(TARVIK_BIN_DIR) {
        storage_.AddStandardPlugins();
        storage_entry_.emplace(platform::Provide<script::TStorageManager>(storage_));
        ui_entry_.emplace(platform::Provide<platform::TUserInterface>(ui_));
        AddShippedUnits(units_);
        errors_ = manager_.Load();
    }

    TCurveWizard& Wizard(const std::string& name) {
        TCurveWizard* wizard = manager_.FindWizard(name);
        if (!wizard) throw std::runtime_error("no wizard " + name);
        return *wizard;
    }

    script::TStorageManager storage_;
    platform::THeadlessUI ui_;
    std::optional<platform::TContextEntry> storage_entry_;
    std::optional<platform::TContextEntry> ui_entry_;
    TDeviceUnitTable units_;
    TCurveManager manager_;
    std::vector<std::string> errors_;
};

}  // namespace tarvik::curves::testing
