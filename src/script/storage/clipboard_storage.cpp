// The clipboard plug-in and its storage object over the platform clipboard.
#include "script/storage/clipboard_storage.h"

#include "platform/exception.h"
#include "platform/clipboard.h"
#include "platform/text_format.h"
#include "script/storage/storage_notation.h"

namespace tarvik::script {

namespace pf = tarvik::platform;

// The plain format is the only one accepted, and accepting it changes nothing.
void TSLClipboardStorageObject::SetFormat(int format) {
    if (format != kFormatASCII)
        throw Exception(Format("%s.SetFormat: format %d is not supported", ClassName(), format));
}

void TSLClipboardStorageObject::Read() {
    const std::optional<std::string> data = pf::CurrentClipboard().GetFormatData(kClipboardFormat);
    // An empty optional means the clipboard holds nothing in the program's format; such data is
    // reported as an error, never decoded as an empty array.
    if (!data) throw Exception(Format("%s.Read: the clipboard is empty", ClassName()));
    // The text ends at its zero byte, or with the data when the zero is missing.
    const size_t end = data->find('\0');
    // When no zero byte is present, find returns npos and substr keeps the whole data.
    const std::string text = data->substr(0, end);
    // The text is wrapped as an array literal, so clipboard text "1 2" is decoded from "[A 1 2 ]"
    // and each item becomes an element.
    root_ = notation_.DecodeString("[A " + text + " ]");
}

void TSLClipboardStorageObject::Write() {
    std::string text = notation_.EncodeToString(root_.get());
    // The trailing zero is the terminator that Read cuts at.
    text.push_back('\0');
    pf::CurrentClipboard().SetFormatData(kClipboardFormat, text);
}

bool TClipboardStoragePlugin::Exists(const std::string& name) {
    // The name must match and the clipboard must also hold data in the format, so OpenEx on an
    // empty clipboard fails with "not found".
    return name == kClipboardObjectName && pf::CurrentClipboard().GetFormatData(kClipboardFormat).has_value();
}

Ref<TSLStorageObject> TClipboardStoragePlugin::OpenEx(const std::string& name, int access, bool) {
    if (!Exists(name)) throw Exception(Format("%s error: no object named %s found", kClassName, name));
    Ref<TSLClipboardStorageObject> obj = New<TSLClipboardStorageObject>(notation_);
    // The debug flag is not used; the object is always decoded from the current clipboard content.
    if (access != kAccessWrite) obj->Read();
    return obj;
}

Ref<TSLStorageObject> TClipboardStoragePlugin::CreateObject(const std::string& name) {
    if (!CanCreate(name)) throw Exception(Format("%s.CreateObject: can not create object with name '%s'", kClassName, name));
    // Nothing touches the clipboard until Write, and the root stays empty until SetData.
    return New<TSLClipboardStorageObject>(notation_);
}

}  // namespace tarvik::script
