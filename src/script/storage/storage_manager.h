// TStorageManager: the process-wide entry point that finds storage objects by name through its
// plug-ins ("file://", "archive://", "clipboard://"), and keeps what they share: the file search,
// the notation (decoder, encoder, storage IDs) and the import dictionary. It creates no
// contexts: the interpreter's libraries sit above it.
//
// Storage names keep "\" as separator; they become OS paths only when a plug-in touches the
// file system. A name without a scheme is looked for as a file (current directory, program
// directory, search paths) before it is looked for in archives. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "script/storage/file_search.h"
#include "script/storage/storage_notation.h"
#include "script/storage/storage_object.h"

namespace tarvik::scripttasks {
class TScriptTaskInterface;
}

namespace tarvik::script {

class TSLDictionary;
using scripttasks::TScriptTaskInterface;

// Makes script tasks: the libraries above announce one, so that whoever holds the storage
// manager can start a script without knowing the task library.
class TScriptTaskFactoryInterface {
public:
    virtual ~TScriptTaskFactoryInterface() = default;
    // A new task in state Idle; the caller owns it (or lets it free itself, SetAutoFree).
    virtual TScriptTaskInterface* CreateScriptTask() = 0;
};

class TStorageManager {
public:
    static constexpr const char* kClassName = "TStorageManager";

    // program_dir: the directory of the program file, the first search path and the base of
    // archive names; "/" is appended when it lacks a delimiter.
    explicit TStorageManager(std::string program_dir);
    ~TStorageManager();
    TStorageManager(const TStorageManager&) = delete;
    TStorageManager& operator=(const TStorageManager&) = delete;

    // The file, archive and clipboard plug-ins in that order; file and archive are defaults.
    void AddStandardPlugins();
    void AddPlugin(std::unique_ptr<TStoragePluginInterface> plugin, bool is_default);

    Ref<TSLStorageObject> GetObject(const std::string& name);
    Ref<TSLStorageObject> GetObject(const std::string& name, int access);
    Ref<TSLStorageObject> GetObject(const std::string& name, int access, bool debug);
    Ref<TSLStorageObject> CreateObject(const std::string& name);
    bool ObjectExists(const std::string& name);

    // Whether a file of that name exists, and its native path (see TFileSearch).
    bool FindFile(const std::string& name, std::string& full_path) const { return search_.FindFile(name, full_path); }
    // dir ends with its delimiter (one is appended otherwise).
    void AddSearchPath(const std::string& dir) { search_.AddSearchPath(dir); }
    const std::string& GetProgramDir() const noexcept { return search_.GetProgramDir(); }
    // The file search and the notation the plug-ins work with; they never call back here.
    const TFileSearch& Search() const noexcept { return search_; }
    TStorageNotation& Notation() noexcept { return notation_; }

    // The dictionaries that "import" finds by name before it looks for a storage object.
    TSLDictionary& GetImportDictionary() noexcept { return *imports_; }

    Ref<TSLObject> DecodeString(const std::string& text) { return notation_.DecodeString(text); }
    std::string EncodeToString(const TSLObject* obj) { return notation_.EncodeToString(obj); }
    TStorageIDManager& GetIDManager() noexcept { return notation_.GetIDManager(); }

    // Replaces (and frees) the factory announced before.
    void AnnounceTaskFactory(std::unique_ptr<TScriptTaskFactoryInterface> factory) noexcept {
        task_factory_ = std::move(factory);
    }
    // A new task from the announced factory; the caller owns it. None announced:
    // "%s.CreateScriptTask: no ScriptClassFactory announced".
    TScriptTaskInterface* CreateScriptTask();
    bool GetDefaultDebug() const noexcept { return default_debug_; }
    void SetDefaultDebug(bool debug) noexcept;

private:
    // The plug-in whose scheme begins name (rest: the name without it), or nullptr.
    TStoragePluginInterface* PluginForScheme(const std::string& name, std::string& rest) const;

    TFileSearch search_;
    TStorageNotation notation_;
    Ref<TSLDictionary> imports_;
    std::vector<std::unique_ptr<TStoragePluginInterface>> plugins_;
    std::vector<TStoragePluginInterface*> defaults_;
    bool default_debug_ = false;
    std::unique_ptr<TScriptTaskFactoryInterface> task_factory_;
};

// The storage manager in the application context; while there is none, one for the program
// directory of the running program with the standard plug-ins, created on first use.
TStorageManager& CurrentStorageManager();

}  // namespace tarvik::script
