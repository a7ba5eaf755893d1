// Fixture for the log services against tarvik-sim: the device class fixture with the variable
// classes and services and the log services registered.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "logs/log_services.h"
#include "scriptclasses/device_class_fixture.h"
#include "variables/variable_manager.h"
#include "variables/variable_service.h"

namespace tarvik::scriptclasses::testing {

class LogServicesTest : public DeviceClassTest {
protected:
    LogServicesTest() {
        variables::RegisterVariableClasses(variable_manager_);
        variable_manager_entry_.emplace(platform::Provide<variables::TVariableManager>(variable_manager_));
        variables::RegisterVariableServices(*manager_);
        logs::RegisterLogServices(*manager_);
    }
    ~LogServicesTest() override {
        manager_.reset();
        variable_manager_entry_.reset();
    }

    void ReadLog(logs::TLogService& s) {
        const uint64_t before = s.ReadsDone();
        ASSERT_TRUE(s.Read());
        RunUntil([&] { return s.ReadsDone() > before; });
        EXPECT_EQ(s.LastResult(), "");
    }

    variables::TVariableManager variable_manager_;
    std::optional<platform::TContextEntry> variable_manager_entry_;
};

// Four errors: a known one at 1 h 131072 ms, one of the interface, an unknown code and an unknown
// source.
inline const char* const kFourErrors =
    "/ErrorLog [A [D /ID 4097 /Code 33 /Hours 1 /Ms 131072 ] [D /ID 4098 /Code 193 /Ms 5 ] "
    "[D /ID 4097 /Code 4660 /Ms 6 ] [D /ID 77 /Code 1 /Ms 7 ] ]";

}  // namespace tarvik::scriptclasses::testing
