// TParameterDataInterface ("Parameters"): a device's top parameter directories as data items of
// the module service, so a saved configuration carries the parameters' values and a loaded one
// writes them back, each through a parameter snapshot.
#pragma once

#include <string>

#include "modules/data_interface.h"
#include "params/parameter_tree_data.h"

namespace tarvik::params {

class TParameterService;

class TParameterDataInterface final : public modules::TDataInterface {
public:
    static constexpr const char* kTypeName = "Parameters";
    static constexpr int kVersion = 2;

    explicit TParameterDataInterface(TParameterService& service);
    const char* ClassName() const override { return "TParameterDataInterface"; }

    int TypeCount() const override { return 1; }
    // Raises "index out of bounds" for an index other than 0.
    std::string TypeName(int index) const override;
    // One item per top directory.
    int ItemCount() const override;
    // Type "Parameters", Version 2, Name the top directory's caption, Path "Configuration".
    void DescribeItem(int index, modules::TDataItem& item) override;
    // Save (2) takes a snapshot of the item's directory into its dictionary; load (3) writes the
    // item's snapshot to the device; every other kind does nothing.
    void Execute(modules::TDataControl& control) override;

    const TParameterTreeData& TreeData() const noexcept { return tree_data_; }

private:
    void Save(modules::TDataControl& control);
    void Load(modules::TDataControl& control);
    // Continues the control once the snapshot's operation ended.
    TParameterTreeData::TCompletion ContinueControl(modules::TDataControl& control);

    TParameterService& service_;
    TParameterTreeData tree_data_;
};

}  // namespace tarvik::params
