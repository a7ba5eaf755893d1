// Test fixture for devices and services: fake clock, runtime, a main scheduler and a debug log
// whose lines the test can read.
#pragma once

#include <gtest/gtest.h>

#include "support/fake_runtime.h"
#include "support/log_lines.h"

namespace tarvik::devices::testing {

using tarvik::testing::LogLines;

class DevicesTest : public ::testing::Test, public tarvik::testing::FakeRuntime {};

}  // namespace tarvik::devices::testing
