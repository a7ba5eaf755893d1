// Test fixture for the oscilloscope service: the parameter service fixture (tarvik-sim on COM1
// through the Talk server, the shipped module descriptions, a stand-in status service) with the
// variable and oscilloscope services registered, the oscilloscope manager over the shipped
// configuration's default settings, and a recorder of a client's callbacks.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "params/param_service_fixture.h"
#include "platform/app_context.h"
#include "scope/chan_data.h"
#include "scope/osci_manager.h"
#include "scope/osci_service.h"
#include "script/notation/notation.h"
#include "variables/variable_manager.h"
#include "variables/variable_service.h"

namespace tarvik::scope::testing {

// What a client reported through its three callbacks, in order.
struct TClientRecorder {
    explicit TClientRecorder(TOsciClient& client)
        : activate_(client.OnActivate.Subscribe([this](TOsciClient&) { events.push_back("activate"); })),
          status_(client.OnStatusText.Subscribe([this](const std::string& text) { texts.push_back(text); })),
          state_(client.OnRecordState.Subscribe([this](int state) {
              states.push_back(state);
              events.push_back("state " + std::to_string(state));
          })) {}
    bool Ended() const { return !states.empty() && states.back() != kRecordStarted; }
    int Count(int state) const {
        int n = 0;
        for (int s : states) n += s == state;
        return n;
    }
    bool Saw(const std::string& text) const {
        for (const auto& t : texts)
            if (t == text) return true;
        return false;
    }
    std::vector<std::string> events;
    std::vector<std::string> texts;
    std::vector<int> states;

private:
    runtime::TSubscription activate_, status_, state_;
};

class OsciServiceTest : public params::testing::ParamServiceTest {
protected:
    OsciServiceTest() {
        variables::RegisterVariableClasses(variable_manager_);
        variable_manager_entry_.emplace(platform::Provide<variables::TVariableManager>(variable_manager_));
        variables::RegisterVariableServices(*manager_);
        RegisterOsciServices(*manager_);
        osci_manager_ = std::make_unique<TOsciManager>(script::TryCast<script::TSLDictionary>(config_.Root().Find("Oscilloscope")));
        osci_manager_entry_.emplace(platform::Provide<scope::TOsciManager>(*osci_manager_));
    }
    ~OsciServiceTest() override {
        manager_.reset();
        osci_manager_entry_.reset();
        variable_manager_entry_.reset();
    }

    // The oscilloscope service of a device logged in to the simulator started with `faults`.
    TOsciService& LoginScope(const std::string& faults = {}) {
        Login(faults, true);
        TOsciService* s = FindOsciService(*device_);
        // A missing service fails the test that asked, not the whole test program.
        if (!s) throw std::runtime_error("the device has no oscilloscope service");
        return *s;
    }
    // Settings of a saved oscilloscope in the notation (the text inside "[D ... ]").
    static script::Ref<script::TSLDictionary> Saved(const std::string& text) {
        script::Ref<script::TSLObject> root = script::DecodeText("[D " + text + " ]");
        return script::Ref<script::TSLDictionary>(script::Cast<script::TSLDictionary>(root.get()));
    }
    // Runs a requested recording of `client` until it ended (OnRecordState 1 or 2).
    void Record(TOsciClient& client, TClientRecorder& recorder, int ms = 20000) {
        ASSERT_TRUE(client.Request());
        RunUntil([&] { return recorder.Ended(); }, ms);
    }
    // The scope telegrams the simulator received (84, 85, 86), as text.
    std::vector<std::string> ScopeRequests() {
        std::vector<std::string> found;
        for (const std::string& line : Sent())
            if (line.rfind("84", 0) == 0 || line.rfind("85", 0) == 0 || line.rfind("86", 0) == 0) found.push_back(line);
        return found;
    }
    std::vector<std::string> MessageBoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& call : ui_.MessageBoxCalls()) texts.push_back(call.text);
        return texts;
    }

    variables::TVariableManager variable_manager_;
    std::unique_ptr<TOsciManager> osci_manager_;
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> variable_manager_entry_;
    std::optional<platform::TContextEntry> osci_manager_entry_;
};

}  // namespace tarvik::scope::testing
