// Built-ins that load and save objects and import namespaces from notation files, until the
// storage manager takes these over.
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_format.h"
#include "script/builtins/builtin_support.h"
#include "script/builtins/builtins.h"
#include "script/decode_command.h"
#include "script/lookahead_stream.h"
#include "script/notation.h"

namespace tarvik::script::builtins {
namespace {

namespace pf = tarvik::platform;

// The class the failures of storage lookups are reported under.
constexpr const char* kStorageManager = "TStorageManager";
// The storage ID the decoder knows the file by, so that syntax errors name it.
constexpr uint16_t kLoadedFileID = 1;

// The root object of a notation file (nil when the file holds none).
Ref<TSLObject> DecodeFile(const std::string& native_path, bool with_debug_info) {
    Ref<TSLStringStream> stream = New<TSLStringStream>(ReadWholeFile(native_path));
    stream->SetStorageID(kLoadedFileID);
    Ref<TSLLookaheadStream> lookahead = New<TSLLookaheadStream>(stream.get());
    Ref<TSLStreamDecoder> decoder = CreateStandardDecoder();
    decoder->SetStorageNameResolver(
        [&native_path](uint16_t id) { return id == kLoadedFileID ? native_path : std::string(); });
    return decoder->DecodeChecked(*lookahead, with_debug_info);
}

bool IsAccessName(std::string_view access) {
    return EqualsIgnoreCase(access, "R") || EqualsIgnoreCase(access, "W") || EqualsIgnoreCase(access, "RW");
}

}  // namespace

void DoLoadObj(TSLContextImplementation& c) {
    const std::string& name = PeekAs<TSLString>(c, 0)->Text();
    const std::string native = pf::NativePath(name);
    if (!pf::FileExists(native))
        throw Exception(Format("%s.GetObject: object with name '%s' not found", kStorageManager, name));
    Ref<TSLObject> root = DecodeFile(native, c.debug);
    if (!root) throw Exception(Format("loadobj: storage object '%s' holds no object", name));
    Drop(c, 1);
    Push(c, root.get());
}

void DoSaveObj(TSLContextImplementation& c) {
    const std::string& name = PeekAs<TSLString>(c, 1)->Text();
    const std::string text = EncodeToString(Peek(c, 0));
    const std::string native = pf::NativePath(name);
    const std::string dir = pf::ExtractFilePath(native);
    if (native.empty() || (!dir.empty() && !pf::DirectoryExists(dir)))
        throw Exception(Format("%s.CreateObject: could not create object '%s'", kStorageManager, name));
    pf::WriteFileAtomically(native, text);
    Drop(c, 2);
}

// Registers the dictionary of name + ".stx" as the namespace named by the name's file part.
void DoImport(TSLContextImplementation& c) {
    const std::string& name = PeekAs<TSLString>(c, 0)->Text();
    const std::string native = pf::NativePath(name + ".stx");
    if (!pf::FileExists(native))
        throw Exception(Format("%s.ImportIntoContext: No storage object with name:%s found", kStorageManager, name));
    Ref<TSLObject> root = DecodeFile(native, c.debug);
    auto* dict = TryCast<TSLDictionary>(root.get());
    if (!dict)
        throw Exception(
            Format("%s.ImportIntoContext: root object of '%s' is not a dictionary", kStorageManager, name));
    c.AddNamespace(pf::ExtractFileName(name), dict);
    Drop(c, 1);
}

void DoLoadStoObj(TSLContextImplementation& c) {
    const std::string& access = PeekAs<TSLString>(c, 0)->Text();
    PeekAs<TSLString>(c, 1);
    if (!IsAccessName(access)) throw Exception(Format("illegal access attribute '%s'", access));
    throw Exception("loadstoobj: storage objects are not available");
}

}  // namespace tarvik::script::builtins
