// The variable lookup of the oscilloscope service: the sections of the variable service, taken
// as they are at each lookup (sections come and go while the device runs).
#include "scope/osci_service_variables.h"

#include <vector>

#include "devices/device.h"
#include "scope/section_lookup.h"
#include "variables/variable_service.h"

namespace tarvik::scope {

namespace {

class TVariableServiceLookup final : public TOsciVariableLookup {
public:
    explicit TVariableServiceLookup(const variables::TVariableService* service) : service_(service) {}

    std::vector<TOsciSectionChoice> Choices() const override { return service_ ? Sections().Choices() : std::vector<TOsciSectionChoice>{}; }
    std::optional<std::string> FindDirCaption(std::string_view dir_name) const override {
        return service_ ? Sections().FindDirCaption(dir_name) : std::nullopt;
    }
    std::optional<TOsciVariableInfo> FindVariable(std::string_view dir_name, std::string_view var_name) const override {
        return service_ ? Sections().FindVariable(dir_name, var_name) : std::nullopt;
    }

private:
    TSectionLookup Sections() const {
        std::vector<const variables::TDirItem*> dirs;
        const variables::TVariableSections& sections = service_->Sections();
        for (int i = 0; i < sections.Count(); ++i) dirs.push_back(&sections.At(i));
        return TSectionLookup(std::move(dirs), service_);
    }
    const variables::TVariableService* service_;
};

}  // namespace

std::unique_ptr<TOsciVariableLookup> NewVariableLookup(devices::TDevice& device) {
    return std::make_unique<TVariableServiceLookup>(
        dynamic_cast<const variables::TVariableService*>(device.FindService("VariableService")));
}

}  // namespace tarvik::scope
