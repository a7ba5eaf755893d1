// TStorageManager: plug-in dispatch, file search, import, contexts, the shared notation.
#include "script/storage/storage_manager.h"

#include "platform/exception.h"
#include "platform/files.h"
#include "platform/path_lookup.h"
#include "platform/paths.h"
#include "platform/text_format.h"
#include "script/builtins/builtin_table.h"
#include "script/context_impl.h"
#include "script/lookahead_stream.h"
#include "script/notation.h"
#include "script/storage/archive_storage.h"
#include "script/storage/clipboard_storage.h"
#include "script/storage/file_storage.h"

namespace tarvik::script {

namespace pf = tarvik::platform;

namespace {

std::string WithDelimiter(std::string dir) {
    if (!dir.empty() && !pf::IsPathDelimiter(dir.back())) dir += '/';
    return dir;
}

bool IsAbsoluteName(const std::string& name) { return !name.empty() && pf::IsPathDelimiter(name.front()); }

}  // namespace

TStorageManager::TStorageManager(std::string program_dir)
    : program_dir_(WithDelimiter(pf::NativePath(program_dir))),
      decoder_(CreateStandardDecoder()),
      encoder_(New<TSLStreamEncoder>()),
      imports_(New<TSLDictionary>()) {
    search_paths_.push_back(program_dir_);
    decoder_->SetStorageNameResolver([this](uint16_t id) { return ids_.NameOf(id); });
}

TStorageManager::~TStorageManager() = default;

void TStorageManager::AddStandardPlugins() {
    AddPlugin(std::make_unique<TFileStoragePlugin>(*this), true);
    AddPlugin(std::make_unique<TArchiveStoragePlugin>(*this), true);
    AddPlugin(std::make_unique<TClipboardStoragePlugin>(*this), false);
}

void TStorageManager::AddPlugin(std::unique_ptr<TStoragePluginInterface> plugin, bool is_default) {
    plugin->default_debug = default_debug_;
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
    if (TStoragePluginInterface* p = PluginForScheme(name, rest)) return p->OpenEx(rest, access, debug);
    for (TStoragePluginInterface* p : defaults_)
        if (p->Exists(name)) return p->OpenEx(name, access, debug);
    throw Exception(Format("%s.GetObject: object with name '%s' not found", kClassName, name));
}

Ref<TSLStorageObject> TStorageManager::CreateObject(const std::string& name) {
    std::string rest;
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

bool TStorageManager::FindFile(const std::string& name, std::string& full_path) const {
    full_path.clear();
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    const auto try_path = [&full_path](const std::string& candidate) {
        std::string found = pf::FindExistingPath(candidate);
        if (found.empty() || !pf::FileExists(found)) return false;
        full_path = std::move(found);
        return true;
    };
    const std::string native = pf::NativePath(name);
    if (IsAbsoluteName(name)) return try_path(native);
    if (try_path(pf::JoinPath(pf::GetCurrentDir(), native))) return true;
    for (const std::string& dir : search_paths_)
        if (try_path(dir + native)) return true;
    return false;
}

void TStorageManager::AddSearchPath(std::string dir) { search_paths_.push_back(WithDelimiter(pf::NativePath(dir))); }

Ref<TSLContextImplementation> TStorageManager::CreateContext(bool with_debug) {
    Ref<TSLContextImplementation> context = script::CreateContext();
    context->debug = with_debug;
    return context;
}

void TStorageManager::ImportIntoContext(const std::string& name, TSLContextImplementation& context) {
    if (auto* known = TryCast<TSLDictionary>(imports_->Find(name))) {
        context.AddNamespace(name, known);
        return;
    }
    const std::string object_name = name + ".stx";
    if (!ObjectExists(object_name))
        throw Exception(std::string(kClassName) + ".ImportIntoContext: No storage object with name:" +
                        Format("%s found", name));
    Ref<TSLStorageObject> storage = GetObject(object_name, kAccessRead, context.debug);
    auto* dict = TryCast<TSLDictionary>(storage->GetData());
    if (!dict)
        throw Exception(Format("%s.ImportIntoContext: root object of '%s' is not a dictionary", kClassName, name));
    context.AddNamespace(pf::ExtractFileName(name), dict);
}

void TStorageManager::AddProcedure(const std::string& name, TSLObject* procedure) {
    SystemDictionary().AddObject(name, procedure);
}

Ref<TSLObject> TStorageManager::DecodeString(const std::string& text) {
    Ref<TSLStringStream> stream = New<TSLStringStream>(text);
    return DecodeStream(*stream, false);
}

std::string TStorageManager::EncodeToString(const TSLObject* obj) { return encoder_->EncodeToText(obj); }

Ref<TSLObject> TStorageManager::DecodeStream(TSLCharStream& stream, bool with_debug, int64_t pos_offset) {
    Ref<TSLLookaheadStream> lookahead = New<TSLLookaheadStream>(&stream);
    lookahead->SetPosOffset(pos_offset);
    return decoder_->DecodeChecked(*lookahead, with_debug);
}

namespace {
TStorageManager* g_installed = nullptr;
}

TStorageManager& CurrentStorageManager() {
    if (g_installed) return *g_installed;
    static TStorageManager* const default_manager = [] {
        auto* m = new TStorageManager(pf::ProgramDir());
        m->AddStandardPlugins();
        return m;
    }();
    return *default_manager;
}

void SetCurrentStorageManager(TStorageManager* manager) noexcept { g_installed = manager; }

}  // namespace tarvik::script
