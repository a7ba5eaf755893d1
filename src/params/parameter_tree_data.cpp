/*
 * Takes a snapshot of the parameter values below a directory and writes stored values back to the
 * device. GetData gathers the valid parameters below the directory that have a value. They must
 * all come from one module description. It then connects its own client to the service's provider.
 * Serve advances through state_ and step_: it reads the parameters that are not valid, then
 * collects their texts, or imports for SetData. Finish returns to Idle and calls the completion
 * once. StoreTo and LoadFrom convert the items to and from a "ParameterTreeData" dictionary
 * holding "DataArray" records and "TreeName".
 */
#include "params/parameter_tree_data.h"

#include "debuglog/debug_manager.h"
#include "params/int_parameters.h"
#include "params/parameter_service.h"
#include "params/parameter_values.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "platform/ui.h"
#include "runtime/task.h"
#include "script/objects/record.h"
#include "script/objects/typed_access.h"

namespace tarvik::params {

namespace {

// The record type of the stored items, its fields in their stored order.
script::Ref<script::TSLDictionary> ItemType() {
    // The zero and empty values only set the kind of each field. StoreTo builds every record on
    // this type.
    auto type = script::New<script::TSLDictionary>();
    script::SetInt(*type, "UPID", 0);
    for (const char* key : {"Caption", "Data", "Default", "Min", "Max"}) script::SetStr(*type, key, "");
    script::SetInt(*type, "UUID", 0);
    script::SetInt(*type, "Attribute", 0);
    return type;
}

// The item number in the message is 1-based. For example, Attribute 70000 at index 2 gives
// "Attribute 70000 of item 3 is out of range".
int64_t FieldInRange(const script::TSLNamedCollection& record, const char* key, int64_t lo, int64_t hi, size_t index) {
    const int64_t value = script::GetInt(record, key);
    if (value < lo || value > hi)
        throw Exception(Format("TParameterTreeData.LoadFrom: %s %d of item %d is out of range", key, value, index + 1));
    return value;
}

TParameterDataItem ItemOf(const script::TSLObject* element, size_t index) {
    const auto* record = script::TryCast<script::TSLNamedCollection>(element);
    if (!record) throw Exception(Format("TParameterTreeData.LoadFrom: item %d is no record", index + 1));
    TParameterDataItem item;
    // The range checks make the narrowing casts below lossless. A negative UPID, or an Attribute
    // above 65535, rejects the whole load.
    item.upid = static_cast<int32_t>(FieldInRange(*record, "UPID", 0, INT32_MAX, index));
    item.caption = script::GetStr(*record, "Caption");
    item.data = script::GetStr(*record, "Data");
    item.default_text = script::GetStr(*record, "Default");
    item.min = script::GetStr(*record, "Min");
    item.max = script::GetStr(*record, "Max");
    item.uuid = static_cast<int32_t>(FieldInRange(*record, "UUID", INT32_MIN, INT32_MAX, index));
    item.attribute = static_cast<uint16_t>(FieldInRange(*record, "Attribute", 0, UINT16_MAX, index));
    return item;
}

}  // namespace

TParameterTreeData::TParameterTreeData() {
    client_.OnServe = [this](devices::TServiceClient& client) { Serve(client); };
    client_.OnNotify = [](devices::TServiceClient& client, devices::TDeviceService*) { client.Continue(); };
    // The service went with the operation unfinished: it ends here, so nobody waits for it.
    client_.OnProviderGone = [this](devices::TServiceClient&) {
        // With service_ cleared, a later Serve finishes at once.
        service_ = nullptr;
        if (state_ != TState::Idle) Finish();
    };
}

TParameterTreeData::~TParameterTreeData() {
    // Cleared first, so no provider-gone callback, which calls Finish and the completion, reaches
    // this object from here on.
    client_.OnProviderGone = nullptr;
    client_.Disconnect();
}

void TParameterTreeData::Clear() {
    // Items cannot change while an operation runs, because Serve and Collect read them.
    if (state_ != TState::Idle) throw Exception(Format("%s.Clear: is not allowed in this state", ClassName()));
    items_.clear();
    tree_name_.clear();
}

void TParameterTreeData::GetData(TParameterService& service, TParameter& directory, TCompletion done) {
    if (state_ != TState::Idle) throw Exception(Format("%s.GetData: wrong state", ClassName()));
    // The previous snapshot is discarded before the walk.
    Clear();
    const std::vector<std::string>& modules = service.ModuleNames();
    std::string tree;
    bool mixed = false;
    directory.ForEachDescendant(false, [&](TParameter& p, bool& stop) {
        if (!p.IsValid() || !TakenIntoSnapshot(p)) return;
        // A module index beyond the list gives an empty name. All such parameters count as one
        // tree.
        const std::string module = p.ModuleIndex() < modules.size() ? modules[p.ModuleIndex()] : std::string();
        if (items_.empty()) {
            tree = module;
        } else if (module != tree) {
            mixed = true;
            stop = true;
            return;
        }
        TParameterDataItem item;
        item.upid = p.UPID();
        item.caption = p.GetPath();
        items_.push_back(std::move(item));
    });
    if (mixed) {
        items_.clear();
        throw Exception(kMixedModules);
    }
    tree_name_ = tree;
    Start(service, std::move(done), TState::Getting);
}

void TParameterTreeData::SetData(TParameterService& service, const std::string& top_directory, TCompletion done) {
    if (state_ != TState::Idle) throw Exception(Format("%s.SetData: wrong state", ClassName()));
    top_directory_ = top_directory;
    Start(service, std::move(done), TState::Setting);
}

void TParameterTreeData::Start(TParameterService& service, TCompletion done, TState state) {
    service_ = &service;
    done_ = std::move(done);
    // Disconnecting first drops any connection left from an earlier service.
    client_.Disconnect();
    client_.Connect(service.Provider());
    state_ = state;
    // Request leads to Serve, which picks its work from state_ and step_ starting at 0.
    step_ = 0;
    client_.Request();
}

void TParameterTreeData::Serve(devices::TServiceClient& client) {
    try {
        // The provider went away during the operation, so it ends with what it has.
        if (!service_) return Finish();
        TParameterService& service = *service_;
        if (state_ == TState::Getting && step_ == 0) {
            service.PrepareUpdate(&client);
            for (const TParameterDataItem& item : items_)
                if (TParameter* p = service.FindParameter(item.upid); p && !p->IsValid()) p->Update(&client);
            step_ = 1;
            // The wait is set before ExecuteUpdate, so a notification during it continues the
            // client into step 1.
            client.Wait(runtime::kNoTimeout);
            service.ExecuteUpdate(&client);
        } else if (state_ == TState::Getting) {
            Collect();
            Finish();
        } else if (state_ == TState::Setting && step_ == 0) {
            step_ = 1;
            Import(client);  // waits for the writes when it made any
        } else {
            Finish();
        }
    } catch (const std::exception& e) {
        // A procedure the service refused: the operation ends with what it has.
        debuglog::LogError(Format("%s: %s", ClassName(), e.what()));
        Finish();
    }
}

bool TakenIntoSnapshot(const TParameter& parameter) {
    // A parameter needs a UPID and a value kind to be snapshotted.
    return parameter.HasUPID() && ValueKindOf(parameter) != TValueKind::None;
}

void TParameterTreeData::Collect() {
    // A parameter that cannot give its texts is named and passed over; the others are collected.
    std::string failures;
    for (TParameterDataItem& item : items_) {
        const TParameter* p = service_->FindParameter(item.upid);
        if (!p || !p->IsValid()) continue;
        try {
            values::TValueText text;
            p->GetValueText(text, units::TUnitSystem::SI, values::TValueFormat::Scaled);
            item.data = text.value;
            p->GetDefaultText(text, units::TUnitSystem::SI, values::TValueFormat::Scaled);
            item.default_text = text.value;
            // Only integer parameters fill Min, Max and UUID; others keep empty limits and UUID 0.
            if (const auto* integer = dynamic_cast<const TGenericIntParameter*>(p)) {
                p->GetMinText(text, units::TUnitSystem::SI, values::TValueFormat::Scaled);
                item.min = text.value;
                p->GetMaxText(text, units::TUnitSystem::SI, values::TValueFormat::Scaled);
                item.max = text.value;
                item.uuid = integer->UUID();
            }
            item.attribute = p->AddrUsage();
        } catch (const std::exception& e) {
            // The reset keeps the UPID and caption and sets the attribute to 0, so StoreTo leaves
            // this item out.
            item = TParameterDataItem{.upid = item.upid, .caption = item.caption, .data = {}, .default_text = {},
                                      .min = {}, .max = {}, .uuid = 0, .attribute = 0};
            failures += Format("%d: %s\r", item.upid, e.what());
        }
    }
    // Every failure is shown in one message box, one "upid: message" per line separated by "\r".
    if (!failures.empty())
        platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, failures, {platform::TMsgDlgButton::OK});
}

void TParameterTreeData::Finish() {
    // The state is reset before the completion, so the completion can start another operation.
    state_ = TState::Idle;
    step_ = 0;
    client_.Disconnect();
    const TCompletion done = std::move(done_);
    // Moving a std::function leaves it in an unspecified state. Clearing it makes the completion
    // run at most once per operation.
    done_ = nullptr;
    if (done) done(*this);
}

void TParameterTreeData::StoreTo(script::TSLDictionary& dictionary) const {
    const script::Ref<script::TSLDictionary> type = ItemType();
    auto array = script::New<script::TSLArray>();
    for (const TParameterDataItem& item : items_) {
        // Large UPIDs stay on the controller; an item whose value could not be collected is no
        // value to write back.
        if (item.upid > kMaxStoredUPID || item.attribute == 0) continue;
        auto record = script::New<script::TSLRecord>(type.get());
        script::SetInt(*record, "UPID", item.upid);
        script::SetStr(*record, "Caption", item.caption);
        script::SetStr(*record, "Data", item.data);
        script::SetStr(*record, "Default", item.default_text);
        script::SetStr(*record, "Min", item.min);
        script::SetStr(*record, "Max", item.max);
        script::SetInt(*record, "UUID", item.uuid);
        script::SetInt(*record, "Attribute", item.attribute);
        array->Add(record.get());
    }
    auto tree = script::New<script::TSLDictionary>();
    tree->SetObjWithName("DataArray", array.get());
    script::SetStr(*tree, "TreeName", tree_name_);
    dictionary.SetObjWithName("ParameterTreeData", tree.get());
}

void TParameterTreeData::LoadFrom(const script::TSLDictionary& dictionary) {
    if (state_ != TState::Idle) throw Exception(Format("%s.Clear: is not allowed in this state", ClassName()));
    const auto* tree = script::Cast<script::TSLDictionary>(dictionary.GetObjWithName("ParameterTreeData"));
    const std::string name = script::GetStr(*tree, "TreeName");
    const auto* array = script::Cast<script::TSLArray>(tree->GetObjWithName("DataArray"));
    // All items are parsed into a local list before Clear, so a bad item raises and leaves the
    // current data unchanged.
    std::vector<TParameterDataItem> items;
    for (int32_t i = 0; i < array->GetCount(); ++i) items.push_back(ItemOf(array->GetObjAtIndex(i), static_cast<size_t>(i)));
    Clear();
    items_ = std::move(items);
    // An empty array leaves the tree name empty, as Clear set it.
    if (!items_.empty()) tree_name_ = name;
}

}  // namespace tarvik::params
