// TSLStorageObject, a named container of one root object read from and written to a medium,
// and TStoragePluginInterface, the plug-in that finds and creates them for one kind of medium.
#pragma once

#include <string>
#include <string_view>

#include "script/objects/object.h"

namespace tarvik::script {

enum TStorageFormat : int { kFormatUnknown = 0, kFormatASCII = 1, kFormatEASCII = 2 };
enum TStorageAccess : int { kAccessRead = 0, kAccessWrite = 1, kAccessReadWrite = 2 };

// "ASCII", "EASCII", "UNKNOWN" ignoring case, else "unknown storage object format '%s'".
int ParseStorageFormat(std::string_view name);
// "R", "W", "RW" ignoring case, else "illegal access attribute '%s'".
int ParseStorageAccess(std::string_view name);

class TSLStorageObject : public TSLObject {
    TSL_CLASS(TSLStorageObject, TSLObject)

    using TSLObject::TSLObject;
    virtual std::string GetName() const = 0;
    virtual int GetFormat() const = 0;
    virtual void SetFormat(int format) = 0;
    // The root object held; nil when there is none.
    virtual TSLObject* GetData() = 0;
    virtual void SetData(TSLObject* obj) = 0;
    virtual void Read() = 0;
    virtual void Write() = 0;
};

class TStoragePluginInterface {
public:
    virtual ~TStoragePluginInterface() = default;
    virtual bool Exists(const std::string& name) = 0;
    Ref<TSLStorageObject> Open(const std::string& name);
    Ref<TSLStorageObject> OpenAccess(const std::string& name, int access);
    // A storage object for an existing name.
    virtual Ref<TSLStorageObject> OpenEx(const std::string& name, int access, bool debug) = 0;
    // OpenEx when the name exists, else nullptr; a plug-in that finds by searching overrides it
    // to search once.
    virtual Ref<TSLStorageObject> OpenIfExists(const std::string& name, int access, bool debug) {
        return Exists(name) ? OpenEx(name, access, debug) : Ref<TSLStorageObject>();
    }
    virtual bool CanCreate(const std::string& name) = 0;
    // A storage object for writing; the medium is created on Write.
    virtual Ref<TSLStorageObject> CreateObject(const std::string& name) = 0;
    // The prefix that selects this plug-in ("file://").
    virtual std::string GetScheme() const = 0;
    // The debug flag used when a caller does not say.
    bool default_debug = false;
};

}  // namespace tarvik::script
