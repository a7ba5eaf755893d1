/*
 * Exposes one configuration item per log service. Describing it fills fixed info keys, saving
 * stores the store's list under "Data", and loading feeds the stored array back through the store.
 * A save of an online device takes two steps: step 0 starts a read and parks the control, a
 * read-end subscription resumes it, and step 1 stores the list.
 */
#include "logs/log_data_interface.h"

#include "debuglog/debug_manager.h"
#include "logs/log_service.h"
#include "modules/import_warnings.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/typed_access.h"

namespace tarvik::logs {

namespace {

constexpr int64_t kVersion = 1;

}  // namespace

TLogDataInterface::TLogDataInterface(TLogService& service, TLogListStore& store, std::string type, std::string caption)
    : TDataInterface(type), service_(service), store_(store), type_(std::move(type)), caption_(std::move(caption)) {}

std::string TLogDataInterface::TypeName(int index) const {
    // Only index 0 exists, matching the single type and item; any other index raises.
    if (index != 0) throw Exception(Format("%s.TypeName: index (%d) out of bounds (1)", ClassName(), index));
    return type_;
}

void TLogDataInterface::DescribeItem(int index, modules::TDataItem& item) {
    if (index != 0) throw Exception(Format("%s.DescribeItem: index (%d) out of bounds (1)", ClassName(), index));
    script::TSLDictionary& info = item.GetInfoDict();
    script::SetStr(info, "Type", type_);
    script::SetInt(info, "Version", kVersion);
    script::SetStr(info, "Name", type_);
    script::SetStr(info, "Caption", caption_);
    script::SetStr(info, "Path", "Configuration");
}

void TLogDataInterface::Execute(modules::TDataControl& control) {
    control.again = false;
    if (!control.Item) return;
    if (control.Kind == modules::TDataOperation::Save) return Save(control);
    // A load on an online device leaves the list as it is.
    if (control.Kind == modules::TDataOperation::Load && !service_.Online()) Load(*control.Item);
}

// Two passes: an online device's log is read first; the second pass stores the list.
void TLogDataInterface::Save(modules::TDataControl& control) {
    if (control.Step == 0 && service_.Online()) {
        control.Step = 1;
        control.again = true;
        // The awaited count is taken before Read starts, so the subscription waits for this read's
        // end rather than an earlier one's.
        const uint64_t awaited = service_.EndOfNextRead();
        // If Read refuses, Step stays 1 with again set, so the next pass stores the list without
        // reading.
        if (!service_.Read()) return;
        control.Wait(this);
        waiting_ = &control;
        // Every end of a read goes on, so a controller that fails cannot hold the save.
        read_watch_ = service_.ReadEnded.Subscribe([this, awaited] {
            // Ends of earlier reads (ReadsDone below the awaited count) are ignored, and so is any
            // call after the control has been taken.
            if (service_.ReadsDone() < awaited || !waiting_) return;
            modules::TDataControl* waiting = waiting_;
            waiting_ = nullptr;
            // Clearing waiting_ and the subscription before continuing makes the resume happen
            // only once.
            read_watch_.Reset();
            if (waiting->Waiting()) waiting->Continue(this);
        });
        return;
    }
    // Step goes back to 0, so a later save starts by reading again.
    control.Step = 0;
    const auto data = script::New<script::TSLDictionary>();
    data->SetObjWithName(store_.ArrayKey(), store_.StoreList().get());
    control.Item->Data().SetObjWithName("Data", data.get());
}

void TLogDataInterface::Load(modules::TDataItem& item) {
    const auto* data = script::TryCast<script::TSLDictionary>(item.Data().Find("Data"));
    const auto* list = data && data->HasName(store_.ArrayKey())
                           ? script::TryCast<script::TSLArray>(data->GetObjWithName(store_.ArrayKey()))
                           : nullptr;
    if (!list) {
        modules::ImportWarnings().AddWarning(modules::TImpWarnKind::Warning, type_, Format("no %s stored", store_.ArrayKey()), 0);
        return;
    }
    for (const std::string& w : store_.RestoreList(*list))
        modules::ImportWarnings().AddWarning(modules::TImpWarnKind::Warning, type_, w, 0);
}

}  // namespace tarvik::logs
