// The parameter service's tree: built from the module descriptions, numbered, its top
// directories collected, and its directory nodes shown as visibility and the login allow.
#include <functional>

#include "debuglog/debug_manager.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "modules/module_service.h"
#include "params/parameter_manager.h"
#include "params/parameter_service.h"
#include "platform/app_context.h"
#include "platform/text_format.h"
#include "platform/ui.h"
#include "units/description_keys.h"
#include "units/unit_service.h"

namespace tarvik::params {

namespace {

// A description's failure: logged and shown; the next description follows.
void Report(const std::string& message) {
    debuglog::LogError(message);
    platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, message, {platform::TMsgDlgButton::OK});
}

// The record's caption for a message, without failing on a record that lacks one.
std::string CaptionOf(const script::TSLNamedCollection& record) {
    const auto* caption = script::TryCast<script::TSLString>(record.GetObjWithName("Caption"));
    return caption ? caption->Text() : std::string();
}

// The project tree's updates are bracketed on the device manager's provider, whose clients are
// the project views.
class TTreeUpdate {
public:
    explicit TTreeUpdate(devices::TDevice& device) : provider_(device.Manager().Provider()) { provider_.BeginUpdate(); }
    ~TTreeUpdate() {
        try {
            provider_.EndOfUpdate();
        } catch (const std::exception& e) {
            debuglog::LogError(e.what());
        }
    }
    TTreeUpdate(const TTreeUpdate&) = delete;
    TTreeUpdate& operator=(const TTreeUpdate&) = delete;

private:
    devices::TServiceProvider& provider_;
};

}  // namespace

void TParameterService::ClearTree() {
    // Children first would not matter: each parameter unlinks itself from parent and children.
    top_directories_.clear();
    by_index_.clear();
    work_.clear();
    parameters_.clear();
    module_names_.clear();
    visibility_.Clear();
}

void TParameterService::BuildTree() {
    TTreeUpdate bracket(Device());
    ClearTree();
    if (modules::TModuleService* modules = modules::FindModuleService(Device())) {
        for (int i = 0; i < modules->ModuleCount(); ++i) {
            const modules::TModuleItem& module = modules->Module(i);
            module_names_.push_back(module.TreeName);
            if (!module.Description) continue;
            try {
                LoadDescription(*module.Description, static_cast<uint8_t>(i));
            } catch (const std::exception& e) {
                Report(e.what());
            }
            Renumber();
        }
    }
    visibility_.TreeChanged();
    const bool online = Online();
    ForEachParameter([online](TParameter& p, bool&) { p.Notify(online); });
    EvaluateVisibility();
}

// Units, flags and tree each on their own: a fault in one takes neither of the others, and what a
// failing description defined stays for the descriptions after it.
void TParameterService::LoadDescription(const script::TSLDictionary& description, uint8_t module_index) {
    const auto part = [](const std::function<void()>& load) {
        try {
            load();
        } catch (const std::exception& e) {
            Report(e.what());
        }
    };
    part([&] {
        if (units::TUnitService* units = UnitService()) units->AddUnits(description);
    });
    part([&] { visibility_.AddFlags(description); });
    part([&] { LoadTree(description, module_index); });
}

void TParameterService::LoadTree(const script::TSLDictionary& description, uint8_t module_index) {
    if (!description.HasName("ParameterArray")) return;
    const TParameterManager* types = platform::AppContext().Find<params::TParameterManager>();
    if (!types) throw Exception(Format("%s.LoadTree: no parameter types registered", ClassName()));
    const script::TSLArray& records = units::DescriptionArray(description, "ParameterArray");
    // Each description starts from the root.
    TParameter* previous = &root_;
    // A record refused for its UPID is skipped with the records below it.
    int64_t skip_below = -1;
    for (int32_t i = 0; i < records.GetCount(); ++i) {
        const script::TSLNamedCollection& record = units::DescriptionRecordAt(records, i, "ParameterArray");
        const int64_t level = units::DescriptionInt(record, "Level");
        if (skip_below >= 0) {
            if (level > skip_below) continue;
            skip_below = -1;
        }
        if (level <= 0 || level > previous->Level() + 1)
            throw Exception(Format("%s.LoadTree: can't insert parameter '%s' at level %d", ClassName(), CaptionOf(record), level));
        const int64_t upid = units::DescriptionInt(record, "UPID");
        if (parameters_.count(std::to_string(upid))) {
            Report(Format("%s.LoadTree: duplicate UPID %d for '%s'", ClassName(), upid, CaptionOf(record)));
            skip_below = level;
            continue;
        }
        TParameter* created = nullptr;
        try {
            created = &types->CreateParameter(record.GetName(), *this, &record);
        } catch (const std::exception& e) {
            // A record that cannot be made is left out with the records below it.
            Report(e.what());
            skip_below = level;
            continue;
        }
        TParameter& p = *created;
        p.SetModuleIndex(module_index);
        TParameter* parent = previous;
        while (parent->Level() >= level) parent = parent->Parent();
        parent->AddChild(p);
        previous = &p;
    }
}

void TParameterService::Renumber() {
    by_index_.clear();
    top_directories_.clear();
    for (auto& [key, p] : parameters_) {
        p->SetListIndex(static_cast<int>(by_index_.size()));
        by_index_.push_back(p.get());
        if (p->Level() == 1 && p->Parent() == &root_)
            if (auto* dir = dynamic_cast<TDirectoryParameter*>(p.get())) top_directories_.push_back(dir);
    }
}

void TParameterService::EvaluateVisibility() {
    try {
        visibility_.Evaluate(root_);
    } catch (const std::exception& e) {
        debuglog::LogError(e.what());
    }
    const uint8_t mask = AccessMask();
    TTreeUpdate bracket(Device());
    if (root_visible_ && !root_shown_) {
        root_.ShowNodeUnder(Device().Node());
        root_shown_ = true;
    }
    // Walks the directories from the root; a directory's node is shown under its parent's node,
    // in tree order, when it is visible and the login may read it.
    std::function<void(TParameter&)> show = [&](TParameter& dir) {
        devices::TModelItem* node = dir.TreeNode();
        for (TParameter* child : dir.Children()) {
            auto* child_dir = dynamic_cast<TGenericDirParameter*>(child);
            if (!child_dir) continue;
            if (child->IsVisible() && (mask & child->Permission()) != 0) {
                child_dir->ShowNodeUnder(*node);
                show(*child);
            } else {
                child_dir->HideNode();
            }
        }
    };
    show(root_);
}

}  // namespace tarvik::params
