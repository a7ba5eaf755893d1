// A whole parameter read over a link whose controller repeats answers or sends frames of its own
// ahead of them: every value stored is the one a fault-free read stores; what the link spoilt is
// a failure, listed and logged.
#include <map>

#include "param_service_fixture.h"
#include "platform/text_format.h"

namespace tarvik::params::testing {
namespace {

class ParamLinkFaultsTest : public ParamServiceTest {
protected:
    // UPID -> stored value of every valid parameter after a login with `faults`.
    std::map<int32_t, std::string> ReadAll(const std::string& faults) {
        TearDownServer();
        TParameterService& s = Login(faults);
        EXPECT_EQ(s.State(), devices::TServiceState::Started) << faults;
        std::map<int32_t, std::string> values;
        for (int i = 0; i < s.ParameterCount(); ++i) {
            TParameter& p = s.ParameterAt(i);
            if (p.IsValid()) values[p.UPID()] = s.GetServiceInfo("ParameterValue:" + std::to_string(p.UPID()));
        }
        failures_ = s.Failures().size();
        manager_->DeleteDevice(device_);
        RunUntil([] { return true; });
        return values;
    }
    size_t failures_ = 0;
};

TEST_F(ParamLinkFaultsTest, AFullReadStoresOnlyTheFaultFreeValues) {
    const std::map<int32_t, std::string> clean = ReadAll("");
    ASSERT_GT(clean.size(), 1500u);
    ASSERT_EQ(failures_, 0u);
    for (const char* faults : {"dup=3", "push=88:3", "dup=2,push=88:5,busy=88:1"}) {
        const std::map<int32_t, std::string> read = ReadAll(faults);
        size_t wrong = 0;
        for (const auto& [upid, value] : read) {
            auto it = clean.find(upid);
            if (it == clean.end() || it->second != value) ++wrong;
            EXPECT_TRUE(it != clean.end() && it->second == value)
                << faults << ": UPID " << upid << " stored " << value << ", fault-free " << (it == clean.end() ? "-" : it->second);
        }
        EXPECT_EQ(wrong, 0u) << faults;
        EXPECT_GT(read.size(), clean.size() / 4) << faults;
        if (read.size() < clean.size()) {
            EXPECT_GT(failures_, 0u) << faults;
        }
        // The frame pushed ahead of an answer lacks the value: that read fails, logged and listed.
        if (std::string(faults).find("push=88") != std::string::npos) {
            EXPECT_GT(failures_, 0u) << faults;
            EXPECT_TRUE(Logged("read failed (answer too short)")) << faults;
        }
    }
}

}  // namespace
}  // namespace tarvik::params::testing
