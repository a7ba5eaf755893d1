// The clipboard plug-in ("clipboard://"): one storage object, "cb.data", that exchanges an array
// of objects as notation text in the program's private clipboard format.
#pragma once

#include <string>

#include "script/storage/storage_object.h"

namespace tarvik::script {

class TStorageNotation;

inline constexpr const char* kClipboardFormat = "ZizadozEvu QVR";
inline constexpr const char* kClipboardObjectName = "cb.data";

class TSLClipboardStorageObject final : public TSLStorageObject {
    TSL_CLASS(TSLClipboardStorageObject, TSLStorageObject)

    explicit TSLClipboardStorageObject(TStorageNotation& notation) : notation_(notation) {}

    std::string GetName() const override { return kClipboardObjectName; }
    int GetFormat() const override { return kFormatASCII; }
    // Only plain text is supported.
    void SetFormat(int format) override;
    TSLObject* GetData() override { return root_.get(); }
    void SetData(TSLObject* obj) override { root_ = obj; }
    // The clipboard text up to its terminating zero, read as the elements of an array.
    void Read() override;
    // The root object's text with a terminating zero replaces the clipboard's content.
    void Write() override;

private:
    TStorageNotation& notation_;
    Ref<TSLObject> root_;
};

class TClipboardStoragePlugin final : public TStoragePluginInterface {
public:
    static constexpr const char* kClassName = "TClipboardStoragePlugin";

    explicit TClipboardStoragePlugin(TStorageNotation& notation) : notation_(notation) {}
    bool Exists(const std::string& name) override;
    // Reads at once unless the access is write-only, as files do.
    Ref<TSLStorageObject> OpenEx(const std::string& name, int access, bool debug) override;
    bool CanCreate(const std::string& name) override { return name == kClipboardObjectName; }
    Ref<TSLStorageObject> CreateObject(const std::string& name) override;
    std::string GetScheme() const override { return "clipboard://"; }

private:
    TStorageNotation& notation_;
};

}  // namespace tarvik::script
