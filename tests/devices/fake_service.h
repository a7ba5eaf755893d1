// A fake service kind for device tests: its service profile says what it needs and how it
// behaves (Requires: names; Mode: "Now", "Pending", "Error" or "Throw"), and every call is
// recorded.
#pragma once

#include <string>
#include <vector>

#include "devices/device.h"
#include "devices/device_service.h"
#include "platform/exception.h"
#include "script/objects/object.h"
#include "script/objects/typed_access.h"

namespace tarvik::devices::testing {

// Each Start, Stop and ChangeToOffline call appends a line to the static Calls() list that all
// instances share, so a test can check order across services. Kill and GetInfo are not recorded.
class TFakeService : public TDeviceService {
public:
    TFakeService(TDevice& device, script::TSLDictionary& profile) : TDeviceService(device, profile) {
        // A profile entry of another type is ignored, so a missing or non-string Mode keeps the
        // default "Now".
        if (const auto* mode = script::TryCast<script::TSLString>(profile.Find("Mode"))) mode_ = mode->Text();
        // Requires names are read by index in their array order, which is the order Start checks
        // them in.
        if (const auto* req = script::TryCast<script::TSLArray>(profile.Find("Requires")))
            for (int32_t i = 0; i < req->GetCount(); ++i) requires_.push_back(script::GetStr(*req, i));
    }
    const char* ClassName() const override { return "TFakeService"; }

    // What a real service reads at this point: the device variables its caller set.
    void Initialize() override { port_at_initialize_ = Device().GetVariable("PortName"); }

    void Start(bool& pending) override {
        // Only a Stopped or Starting service goes on. Any other state returns before the call is
        // recorded, so a repeated Start after success leaves no trace.
        if (State() != TServiceState::Stopped && State() != TServiceState::Starting) return;
        Calls().push_back("start " + Name());
        // Throw and Error take effect after the call is recorded but before any requirement is
        // checked, so they apply even when a required service is missing.
        if (mode_ == "Throw") throw Exception("TFakeService.Start: no controller");
        if (mode_ == "Error") return SetState(TServiceState::Error);
        // The first unmet requirement ends the pass. A missing service is passed alone to
        // RequiredServicesExist. One that is present but not Started leaves the state unchanged,
        // so a later Start can try again.
        for (const auto& r : requires_) {
            if (!Device().HasService(r)) {
                RequiredServicesExist({r.c_str()});
                return;
            }
            if (Device().GetService(r).State() != TServiceState::Started) return;  // a later pass
        }
        // Pending mode leaves the service Starting and reports the start as unfinished through the
        // out flag. Starting still passes the guard above.
        if (mode_ == "Pending") {
            SetState(TServiceState::Starting);
            pending = true;
        } else {
            SetState(TServiceState::Started);
        }
    }
    // Stop has no state guard and is recorded on every call.
    void Stop(bool& pending) override {
        Calls().push_back("stop " + Name());
        if (mode_ == "Pending") {
            SetState(TServiceState::Stopping);
            pending = true;
        } else {
            SetState(TServiceState::Stopped);
        }
    }
    // Kill is not recorded and ignores Mode, going straight to Stopped.
    void Kill() override { SetState(TServiceState::Stopped); }
    void ChangeToOffline(bool& pending) override {
        Calls().push_back("offline " + Name());
        // The flag is true only in Pending mode. The state is not changed here.
        pending = mode_ == "Pending";
    }
    void GetInfo(const std::string& name, std::string& value, bool& handled) override {
        // The base class answers first, and the two names below then overwrite whatever it set.
        TDeviceService::GetInfo(name, value, handled);
        if (name == "Mode") {
            value = mode_;
            handled = true;
        } else if (name == "PortAtInitialize") {
            value = port_at_initialize_;
            handled = true;
        }
    }

    static std::vector<std::string>& Calls() {
        // A function-local static that lives for the whole test process and is never cleared here,
        // so entries stay until a caller clears them.
        static std::vector<std::string> calls;
        return calls;
    }

private:
    // Kept when the profile has no string Mode.
    std::string mode_ = "Now";
    // Empty until Initialize copies PortName from the device.
    std::string port_at_initialize_;
    std::vector<std::string> requires_;
};

}  // namespace tarvik::devices::testing
