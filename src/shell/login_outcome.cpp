// The login's rule over its device's services.
#include "shell/login_outcome.h"

#include "devices/device.h"
#include "modules/module_service.h"
#include "params/parameter_service.h"
#include "platform/text_format.h"
#include "talk/basic_talk_service.h"

namespace tarvik::shell {
namespace {

// Without these there is nothing a login could show: no link, no modules, no values.
constexpr const char* kLoginServices[] = {"TalkService", "ModuleService", "ParameterService"};

bool IsLoginService(const std::string& name) {
    for (const char* login : kLoginServices)
        if (EqualsIgnoreCase(name, login)) return true;
    return false;
}

}  // namespace

std::string LoginFailureText(const devices::TDevice& device) {
    for (const char* name : kLoginServices) {
        const devices::TDeviceService* service = device.FindService(name);
        if (!service || service->State() != devices::TServiceState::Error) continue;
        // A parameter service left out by its profile (a service it needs is missing) is only
        // not started; one that failed on the controller's values says why.
        if (EqualsIgnoreCase(name, "ParameterService") && service->FailureText().empty()) continue;
        if (const auto* talk = dynamic_cast<const talk::TBasicTalkService*>(service); talk && !talk->ErrorText().empty())
            return talk->ErrorText();
        if (!service->FailureText().empty()) return service->FailureText();
        return "Service " + service->Name() + " not started!";
    }
    return {};
}

std::string LoginDegradation(const devices::TDevice& device) {
    std::string not_started;
    for (int i = 0; i < device.ServiceCount(); ++i) {
        const devices::TDeviceService& service = device.ServiceAt(i);
        if (service.State() == devices::TServiceState::Started || IsLoginService(service.Name())) continue;
        not_started += (not_started.empty() ? "" : ", ") + service.Name();
    }
    std::string text = not_started.empty() ? std::string() : "Services not started: " + not_started;
    const auto* module_service = dynamic_cast<const modules::TModuleService*>(device.FindService("ModuleService"));
    if (module_service && module_service->State() == devices::TServiceState::Started &&
        device.Type() == devices::TDeviceType::Online && module_service->ModuleCount() == 0)
        text += std::string(text.empty() ? "" : "; ") + "the controller names no modules";
    if (const auto* parameters = dynamic_cast<const params::TParameterService*>(device.FindService("ParameterService"))) {
        if (const size_t failed = parameters->FailedReads(); failed > 0)
            text += Format("%s%d of %d parameter reads failed", text.empty() ? "" : "; ", failed, parameters->ReadsSent());
    }
    return text;
}

}  // namespace tarvik::shell
