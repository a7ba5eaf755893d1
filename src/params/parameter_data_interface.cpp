/*
 * Exposes each of the parameter service's top directories as a data item of a single type, so that
 * the configuration can be saved to and loaded from stored items. Save and Load each take two
 * steps of the same control. Step 0 starts an asynchronous gather or apply through tree_data_,
 * sets Step to 1, asks to run again and waits. The completion from ContinueControl then resumes
 * the control, and step 1 stores or discards the collected data and sets Step back to 0.
 * tree_data_ is the one buffer that carries the data between the two steps.
 */
#include "params/parameter_data_interface.h"

#include "debuglog/debug_manager.h"
#include "modules/import_warnings.h"
#include "params/parameter_service.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/typed_access.h"

namespace tarvik::params {

using modules::TDataOperation;

TParameterDataInterface::TParameterDataInterface(TParameterService& service)
    : TDataInterface(kTypeName), service_(service) {}

// The interface has a single type, so only index 0 is valid.
std::string TParameterDataInterface::TypeName(int index) const {
    if (index != 0) throw Exception("index out of bounds");
    return kTypeName;
}

int TParameterDataInterface::ItemCount() const { return service_.TopDirectoryCount(); }

// The item's Name is the directory caption, which Save later uses to find the directory.
void TParameterDataInterface::DescribeItem(int index, modules::TDataItem& item) {
    if (index < 0 || index >= service_.TopDirectoryCount()) throw Exception("index out of bounds");
    script::TSLDictionary& info = item.GetInfoDict();
    script::SetStr(info, "Type", kTypeName);
    script::SetInt(info, "Version", kVersion);
    script::SetStr(info, "Name", service_.TopDirectory(index).Caption());
    script::SetStr(info, "Path", "Configuration");
}

// again is cleared first, so only a Save or Load step that sets it is run again; a control without
// an item does nothing.
void TParameterDataInterface::Execute(modules::TDataControl& control) {
    control.again = false;
    if (!control.Item) return;
    if (control.Kind == TDataOperation::Save) Save(control);
    else if (control.Kind == TDataOperation::Load) Load(control);
}

// The completion holds control by reference, so the control must outlive the pending tree
// operation. It resumes the control only while it is still waiting.
TParameterTreeData::TCompletion TParameterDataInterface::ContinueControl(modules::TDataControl& control) {
    return [this, &control](TParameterTreeData&) {
        if (control.Waiting()) control.Continue(this);
    };
}

// In step 0, an item whose name matches no top directory raises before anything is started.
void TParameterDataInterface::Save(modules::TDataControl& control) {
    if (control.Step == 0) {
        const std::string name = control.Item->Name();
        control.Message("Get Parameter Data " + name);
        TDirectoryParameter* directory = service_.FindTopDirectory(name);
        if (!directory) throw Exception(Format("%s.Execute: no parameter directory '%s'", ClassName(), name));
        control.Step = 1;
        control.again = true;
        control.Wait(this);
        tree_data_.GetData(service_, *directory, ContinueControl(control));
        return;
    }
    tree_data_.StoreTo(control.Item->Data());
    tree_data_.Clear();
    control.Step = 0;
}

// A parse failure in step 0 returns with Step still 0 and again false, so this item is skipped and
// the others still load.
void TParameterDataInterface::Load(modules::TDataControl& control) {
    if (control.Step == 0) {
        const std::string name = control.Item->Name();
        control.Message("Set Parameter Data " + name);
        try {
            tree_data_.LoadFrom(control.Item->Data());
        } catch (const std::exception& e) {
            // A damaged item must not end the load of the others: it is passed over, and said so.
            debuglog::LogError(Format("couldn't load parameters '%s' (%s)", name, e.what()));
            modules::ImportWarnings().AddWarning(modules::TImpWarnKind::Warning, name, e.what(), 0);
            return;
        }
        control.Step = 1;
        control.again = true;
        control.Wait(this);
        tree_data_.SetData(service_, name, ContinueControl(control));
        return;
    }
    // The values were applied by SetData; step 1 only frees the buffer.
    tree_data_.Clear();
    control.Step = 0;
}

}  // namespace tarvik::params
