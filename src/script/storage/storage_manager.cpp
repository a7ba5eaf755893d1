// TStorageManager: plug-in dispatch, file search, the shared notation.
#include "script/storage/storage_manager.h"

#include "platform/app_context.h"
#include "platform/exception.h"
#include "platform/files.h"
#include "platform/text_format.h"
#include "script/objects/array.h"
#include "script/objects/dictionary.h"
#include "script/storage/archive_storage.h"
#include "script/storage/clipboard_storage.h"
#include "script/storage/file_storage.h"

namespace tarvik::script {

namespace pf = tarvik::platform;

// The search starts with the program directory as its first search path.
TStorageManager::TStorageManager(std::string program_dir) : search_(program_dir), imports_(New<TSLDictionary>()) {}

TStorageManager::~TStorageManager() = default;

void TStorageManager::AddStandardPlugins() {
    // Order matters: names without a scheme go to the file plug-in first and then to the archive
    // plug-in; the clipboard is reachable only through its scheme.
    AddPlugin(std::make_unique<TFileStoragePlugin>(search_, notation_), true);
    AddPlugin(std::make_unique<TArchiveStoragePlugin>(notation_, search_.GetProgramDir()), true);
    AddPlugin(std::make_unique<TClipboardStoragePlugin>(notation_), false);
}

void TStorageManager::AddPlugin(std::unique_ptr<TStoragePluginInterface> plugin, bool is_default) {
    // Each plug-in starts with the manager's current debug default; SetDefaultDebug later updates
    // all of them.
    plugin->default_debug = default_debug_;
    // defaults_ holds non-owning pointers; the plug-ins are owned by plugins_ and live as long as
    // the manager.
    if (is_default) defaults_.push_back(plugin.get());
    plugins_.push_back(std::move(plugin));
}

void TStorageManager::SetDefaultDebug(bool debug) noexcept {
    default_debug_ = debug;
    for (auto& p : plugins_) p->default_debug = debug;
}

TStoragePluginInterface* TStorageManager::PluginForScheme(const std::string& name, std::string& rest) const {
    for (const auto& p : plugins_) {
        const std::string scheme = p->GetScheme();
        if (name.size() >= scheme.size() && EqualsIgnoreCase(std::string_view(name).substr(0, scheme.size()), scheme)) {
            rest = name.substr(scheme.size());
            return p.get();
        }
    }
    return nullptr;
}

Ref<TSLStorageObject> TStorageManager::GetObject(const std::string& name) {
    return GetObject(name, kAccessRead, default_debug_);
}

Ref<TSLStorageObject> TStorageManager::GetObject(const std::string& name, int access) {
    return GetObject(name, access, default_debug_);
}

Ref<TSLStorageObject> TStorageManager::GetObject(const std::string& name, int access, bool debug) {
    std::string rest;
    // With a scheme, only that plug-in is asked, and its OpenEx throws when the name is missing.
    if (TStoragePluginInterface* p = PluginForScheme(name, rest)) return p->OpenEx(rest, access, debug);
    // Each default plug-in looks for the name once and opens what it found.
    for (TStoragePluginInterface* p : defaults_)
        if (Ref<TSLStorageObject> found = p->OpenIfExists(name, access, debug)) return found;
    throw Exception(Format("%s.GetObject: object with name '%s' not found", kClassName, name));
}

TScriptTaskInterface* TStorageManager::CreateScriptTask() {
    // A task factory must be installed before any task can be created.
    if (!task_factory_) throw Exception(Format("%s.CreateScriptTask: no ScriptClassFactory announced", kClassName));
    return task_factory_->CreateScriptTask();
}

Ref<TSLStorageObject> TStorageManager::CreateObject(const std::string& name) {
    std::string rest;
    // With a scheme, the manager does not call CanCreate first; the plug-in's CreateObject does
    // its own check and throws.
    if (TStoragePluginInterface* p = PluginForScheme(name, rest)) return p->CreateObject(rest);
    for (TStoragePluginInterface* p : defaults_)
        if (p->CanCreate(name)) return p->CreateObject(name);
    throw Exception(Format("%s.CreateObject: could not create object '%s'", kClassName, name));
}

bool TStorageManager::ObjectExists(const std::string& name) {
    std::string rest;
    if (TStoragePluginInterface* p = PluginForScheme(name, rest)) return p->Exists(rest);
    for (TStoragePluginInterface* p : defaults_)
        if (p->Exists(name)) return true;
    return false;
}

TStorageManager& CurrentStorageManager() {
    // A manager registered in the application context takes precedence over the built-in default.
    if (TStorageManager* manager = pf::AppContext().Find<TStorageManager>()) return *manager;
    // Initialised once, on first use, with the standard plug-ins, and kept for the rest of the
    // program; C++ makes this one-time initialisation of a local static thread-safe.
    static TStorageManager* const default_manager = [] {
        auto* m = new TStorageManager(pf::ProgramDir());
        m->AddStandardPlugins();
        return m;
    }();
    return *default_manager;
}

}  // namespace tarvik::script
