// The variables' data interface: user sections saved into and loaded from configurations.
#include "variables/variable_data_interface.h"

#include "debuglog/debug_manager.h"
#include "devices/service_pool.h"
#include "modules/import_warnings.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/typed_access.h"
#include "variables/variable_service.h"

namespace tarvik::variables {

TVariableDataInterface::TVariableDataInterface(TVariableService& service)
    : TDataInterface(kTypeName), service_(service) {}

// Abort clears waiting_ and continues a control still waiting on this interface, so a pending load
// is not left waiting on a destroyed object.
TVariableDataInterface::~TVariableDataInterface() { Abort(); }

std::string TVariableDataInterface::TypeName(int index) const {
    // Only one type is offered, so index 0 is the only valid one.
    if (index != 0) throw Exception(Format("%s.TypeName: index %d out of bounds", ClassName(), index));
    return kTypeName;
}

int TVariableDataInterface::ItemCount() const {
    int count = 0;
    const TVariableSections& sections = service_.Sections();
    for (int i = 0; i < sections.Count(); ++i) {
        const TDirItem& dir = sections.At(i);
        // This filter must match the one in SavedSection exactly: user kind, not deleted, at least
        // one item. Otherwise indexes 0..ItemCount()-1 would not map onto sections.
        if (dir.Kind() == TDirKind::User && !dir.Deleted() && dir.ItemCount() > 0) ++count;
    }
    return count;
}

TDirItem& TVariableDataInterface::SavedSection(int index) const {
    const TVariableSections& sections = service_.Sections();
    int k = 0;
    for (int i = 0; i < sections.Count(); ++i) {
        TDirItem& dir = sections.At(i);
        // k counts only matching sections. With sections [user A, system S, user B], index 1 skips
        // S and returns B.
        if (dir.Kind() == TDirKind::User && !dir.Deleted() && dir.ItemCount() > 0 && k++ == index) return dir;
    }
    throw Exception(Format("%s: item index %d out of bounds", ClassName(), index));
}

void TVariableDataInterface::DescribeItem(int index, modules::TDataItem& item) {
    script::TSLDictionary& info = item.GetInfoDict();
    script::SetStr(info, "Type", kTypeName);
    script::SetInt(info, "Version", kVersion);
    script::SetStr(info, "Name", SavedSection(index).Name());
    script::SetStr(info, "Path", "Configuration");
}

void TVariableDataInterface::Execute(modules::TDataControl& control) {
    control.again = false;
    if (!control.Item) return;
    if (control.Kind == modules::TDataOperation::Save) {
        TDirItem* dir = service_.FindDir(control.Item->Name());
        if (!dir) throw Exception(Format("%s: variable section '%s' not found", ClassName(), control.Item->Name()));
        script::Ref<script::TSLDictionary> data = TVariableSections::ExportSection(*dir);
        // Only the "Items" entry of the exported dictionary is copied into the data item. Any
        // other exported keys are dropped.
        control.Item->Data().SetObjWithName("Items", data->GetObjWithName("Items"));
        return;
    }
    // A load is started only at step 0. The next call sees step 1 and returns with again false
    // (set above), which ends the operation.
    if (control.Kind != modules::TDataOperation::Load || control.Step != 0) return;
    // The items change in the provider's turn: through a client of its queue.
    control.Step = 1;
    control.again = true;
    // waiting_ is set right after Wait, so that Abort, from the client below or from the service
    // stopping, is what resumes the control.
    control.Wait(this);
    waiting_ = &control;
    modules::TDataItem* item = control.Item;
    devices::RequestServiceClient(service_.Pool(), service_.Provider(), [this, item](devices::TServiceClient& client) {
        // If Abort ran before this client got its turn, waiting_ is null and the import is
        // skipped. The client is still released.
        if (waiting_) {
            try {
                Import(*item);
            } catch (const std::exception& e) {
                debuglog::LogError(e.what());
                // A failed import becomes an import warning under "Variables\<name>" instead of
                // leaving the client callback.
                modules::ImportWarnings().AddWarning(modules::TImpWarnKind::Warning, "Variables\\" + item->Name(), e.what(), 0);
            }
        }
        client.Release();
        // Runs after the import. Clearing waiting_ and continuing the control lets the load
        // operation finish.
        Abort();
    });
}

void TVariableDataInterface::Import(modules::TDataItem& item) {
    const std::vector<std::string> warnings = service_.ImportSection(item.Name(), item.Data());
    for (const std::string& w : warnings)
        modules::ImportWarnings().AddWarning(modules::TImpWarnKind::Warning, "Variables\\" + item.Name(), w, 0);
}

void TVariableDataInterface::Abort() {
    modules::TDataControl* control = waiting_;
    // waiting_ is cleared before Continue, so a second Abort, for example from the destructor,
    // does nothing.
    waiting_ = nullptr;
    if (control && control->Waiting()) control->Continue(this);
}

}  // namespace tarvik::variables
