// TStorageManager: the process-wide entry point that finds storage objects by name through its
// plug-ins ("file://", "archive://", "clipboard://"), keeps the storage IDs, the shared decoder
// and encoder, the search paths and the import dictionary, and creates interpreter contexts.
//
// Storage names keep "\" as separator; they become OS paths only when a plug-in touches the
// file system. A name without a scheme is looked for as a file (current directory, program
// directory, search paths) before it is looked for in archives. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "script/storage/storage_ids.h"
#include "script/storage/storage_object.h"

namespace tarvik::script {

class TSLContextImplementation;
class TSLDictionary;
class TSLStreamDecoder;
class TSLStreamEncoder;
class TSLCharStream;
class TSLArray;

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

    // Whether a file of that name exists, and its native path: an absolute name as it is, else
    // below the current directory, then below each search path in order. Each try matches the
    // exact name first and then ignoring case.
    bool FindFile(const std::string& name, std::string& full_path) const;
    // dir ends with its delimiter (one is appended otherwise).
    void AddSearchPath(std::string dir);
    const std::string& GetProgramDir() const noexcept { return program_dir_; }

    // A context with the namespaces System, Create and Global and the given debug flag.
    Ref<TSLContextImplementation> CreateContext(bool with_debug);
    // Registers the dictionary of name (import dictionary first, else the object name + ".stx")
    // as a namespace of the context.
    void ImportIntoContext(const std::string& name, TSLContextImplementation& context);
    TSLDictionary& GetImportDictionary() noexcept { return *imports_; }
    void AddProcedure(const std::string& name, TSLObject* procedure);

    // Checked decode of text with the shared decoder; the root object (nil for none).
    Ref<TSLObject> DecodeString(const std::string& text);
    std::string EncodeToString(const TSLObject* obj);
    // Checked decode of a stream with the shared decoder: syntax errors name the stream's
    // storage ID; positions count from pos_offset.
    Ref<TSLObject> DecodeStream(TSLCharStream& stream, bool with_debug, int64_t pos_offset = 0);
    TSLStreamEncoder& GetEncoder() noexcept { return *encoder_; }

    TStorageIDManager& GetIDManager() noexcept { return ids_; }
    bool GetDefaultDebug() const noexcept { return default_debug_; }
    void SetDefaultDebug(bool debug) noexcept;

private:
    // The plug-in whose scheme begins name (rest: the name without it), or nullptr.
    TStoragePluginInterface* PluginForScheme(const std::string& name, std::string& rest) const;

    std::string program_dir_;
    std::vector<std::string> search_paths_;
    Ref<TSLStreamDecoder> decoder_;
    Ref<TSLStreamEncoder> encoder_;
    Ref<TSLDictionary> imports_;
    std::vector<std::unique_ptr<TStoragePluginInterface>> plugins_;
    std::vector<TStoragePluginInterface*> defaults_;
    TStorageIDManager ids_;
    bool default_debug_ = false;
};

// The process-wide storage manager: one for the program directory of the running program with
// the standard plug-ins, created on first use, until another is installed.
TStorageManager& CurrentStorageManager();
// Installs manager (nullptr: back to the default one). The caller keeps it alive while installed.
void SetCurrentStorageManager(TStorageManager* manager) noexcept;

}  // namespace tarvik::script
