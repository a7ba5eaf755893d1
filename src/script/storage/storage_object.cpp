// Format and access names, and the plug-in's convenience opens.
#include "script/storage/storage_object.h"

#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::script {

// Case is ignored, so "ascii" and "Ascii" both give kFormatASCII; any other text throws instead of
// falling back to kFormatUnknown.
int ParseStorageFormat(std::string_view name) {
    if (EqualsIgnoreCase(name, "ASCII")) return kFormatASCII;
    if (EqualsIgnoreCase(name, "EASCII")) return kFormatEASCII;
    if (EqualsIgnoreCase(name, "UNKNOWN")) return kFormatUnknown;
    throw Exception(Format("unknown storage object format '%s'", name));
}

// Only these three names, in any case, are accepted; "RW" maps to its own value kAccessReadWrite
// (2), not to a combination of read and write.
int ParseStorageAccess(std::string_view name) {
    if (EqualsIgnoreCase(name, "R")) return kAccessRead;
    if (EqualsIgnoreCase(name, "W")) return kAccessWrite;
    if (EqualsIgnoreCase(name, "RW")) return kAccessReadWrite;
    throw Exception(Format("illegal access attribute '%s'", name));
}

// Open and OpenAccess supply what the caller leaves out (read access, the plug-in's default_debug)
// and pass on to OpenEx.
Ref<TSLStorageObject> TStoragePluginInterface::Open(const std::string& name) {
    return OpenEx(name, kAccessRead, default_debug);
}

Ref<TSLStorageObject> TStoragePluginInterface::OpenAccess(const std::string& name, int access) {
    return OpenEx(name, access, default_debug);
}

}  // namespace tarvik::script
