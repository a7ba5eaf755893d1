// TVariableDataInterface, registered with the module service as "Variables": the user sections
// that hold items travel in configuration files, one data item per section whose dictionary's
// "Items" holds the item descriptions. A load replaces the section's items (or creates it as a
// user section) through a client of the service's provider, so it never meets a running cycle.
#pragma once

#include <string>

#include "modules/data_interface.h"

namespace tarvik::variables {

class TDirItem;
class TVariableService;

class TVariableDataInterface final : public modules::TDataInterface {
public:
    static constexpr const char* kTypeName = "Variables";
    static constexpr int64_t kVersion = 1;

    explicit TVariableDataInterface(TVariableService& service);
    ~TVariableDataInterface() override;
    const char* ClassName() const override { return "TVariableDataInterface"; }

    int TypeCount() const override { return 1; }
    std::string TypeName(int index) const override;
    int ItemCount() const override;
    void Execute(modules::TDataControl& control) override;
    void DescribeItem(int index, modules::TDataItem& item) override;

    // The service stops: a load waiting for its turn goes on without it.
    void Abort();

private:
    // The index-th user section that holds items.
    TDirItem& SavedSection(int index) const;
    void Import(modules::TDataItem& item);

    TVariableService& service_;
    modules::TDataControl* waiting_ = nullptr;
};

}  // namespace tarvik::variables
