// The variable lookup over variable sections: what fitting an oscilloscope to a controller
// resolves its channels and triggers with, taken from the sections and items of the variables
// library.
#pragma once

#include <vector>

#include "scope/fitting.h"
#include "variables/dir_item.h"

namespace tarvik::scope {

class TSectionLookup final : public TOsciVariableLookup {
public:
    // The sections are searched in order; `owner` scales UPID items through their device units
    // (none: they scale 1:1).
    TSectionLookup(std::vector<const variables::TDirItem*> sections, const variables::TVarItemOwner* owner)
        : sections_(std::move(sections)), owner_(owner) {}

    std::vector<TOsciSectionChoice> Choices() const override;
    std::optional<std::string> FindDirCaption(std::string_view dir_name) const override;
    // Only the types a recording can sample resolve.
    std::optional<TOsciVariableInfo> FindVariable(std::string_view dir_name, std::string_view var_name) const override;

private:
    const variables::TDirItem* FindDir(std::string_view name) const;
    std::vector<const variables::TDirItem*> sections_;
    const variables::TVarItemOwner* owner_;
};

}  // namespace tarvik::scope
