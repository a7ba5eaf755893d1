/*
 * Builds the errors and messages services on TLogService, each with its own list, a module-service
 * data interface registered while started, and conversion of its list to and from script arrays.
 * Read results come in through TakeOver, which hands off to the shared merge functions. A restore
 * replaces the whole list inside ChangeList, so clients see a single change. RegisterLogServices
 * publishes both classes by name with the device manager, and the Find functions return the first
 * service of the given type on a device.
 */
#include "logs/log_services.h"

#include <filesystem>

#include "devices/device.h"
#include "devices/device_manager.h"
#include "logs/error_reference.h"
#include "modules/module_service.h"
#include "platform/ui.h"
#include "script/objects/typed_access.h"
#include "platform/atomic_file.h"
#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::logs {

namespace {

void Register(devices::TDevice& device, modules::TDataInterface& data_interface, bool& registered) {
    // The flag prevents double registration; without a module service the flag stays false, so a
    // later start tries again.
    if (registered) return;
    if (modules::TModuleService* modules = modules::FindModuleService(device)) {
        modules->RegisterDataInterface(data_interface);
        registered = true;
    }
}

void Unregister(devices::TDevice& device, modules::TDataInterface& data_interface, bool& registered) {
    if (!registered) return;
    // The flag is cleared even when the module service is gone, so the destructor after Stopping
    // does nothing.
    if (modules::TModuleService* modules = modules::FindModuleService(device)) modules->UnregisterDataInterface(data_interface);
    registered = false;
}

const std::string* StringField(const script::TSLDictionary& d, const char* name) {
    // A missing name or a value of another type gives nullptr.
    const auto* s = d.HasName(name) ? script::TryCast<script::TSLString>(d.GetObjWithName(name)) : nullptr;
    return s ? &s->Text() : nullptr;
}

std::optional<int64_t> IntegerField(const script::TSLDictionary& d, const char* name) {
    const auto* i = d.HasName(name) ? script::TryCast<script::TSLLongint>(d.GetObjWithName(name)) : nullptr;
    return i ? std::optional<int64_t>(i->Value()) : std::nullopt;
}

// The help texts of a stored entry, found again through its source caption and text.
THelpTexts HelpFound(const std::vector<TLogSource>& sources, const std::string& source, const std::string& text) {
    // The first source whose caption matches and which holds a record for the text wins; with
    // none, the help is empty.
    for (const TLogSource& s : sources)
        if (s.caption == source)
            if (const script::TSLDictionary* record = RecordByCaption(s, text)) return HelpTextsOf(*record);
    return {};
}

}  // namespace

TErrorsService::TErrorsService(devices::TDevice& device, script::TSLDictionary& profile)
    : TLogService(device, profile, TLogKind::Errors) {
    TreeNode().caption = TreeNode().text = "Errors";
    TreeNode().view_kind = kErrorsView;
}

const TError& TErrorsService::Error(int index) const {
    if (index < 0 || index >= ErrorCount()) throw Exception(Format("%s.ErrAtIndex: Index out of bound.", ClassName()));
    return errors_[static_cast<size_t>(index)];
}

std::string TErrorsService::WriteReference(const std::string& directory, int layer, const std::string& language) {
    const TReferenceLayer* row = ReferenceLayer(layer);
    // Unknown layers are refused before anything is written.
    if (!row) throw Exception(Format("%s.WriteReference: no layer %d", ClassName(), layer));
    std::string name;
    bool handled = false;
    // The name stays empty when there is no parameter service or it does not answer
    // "ParameterText:<upid>".
    if (devices::TDeviceService* params = Device().FindService("ParameterService"))
        params->GetInfo("ParameterText:" + std::to_string(row->name_upid), name, handled);
    std::error_code failed;
    // The error_code overload turns a failure into this service's Exception with the system's
    // message; existing folders are not an error.
    std::filesystem::create_directories(directory, failed);
    if (failed) throw Exception(Format("Cannot create folder '%s': %s", directory, failed.message()));
    const std::string path = (std::filesystem::path(directory) / ReferenceFileName(*row, name)).string();
    // The document is written atomically, then opened in the UI, and its path is returned.
    platform::TAtomicFile file(path);
    file.Write(ReferenceDocument(*row, name, Sources(), language));
    file.Commit();
    platform::CurrentUI().OpenDocument(path);
    return path;
}

// Unregisters in case the service is destroyed while still started.
TErrorsService::~TErrorsService() { Unregister(Device(), data_interface_, registered_); }

void TErrorsService::Started() { Register(Device(), data_interface_, registered_); }

void TErrorsService::Stopping() { Unregister(Device(), data_interface_, registered_); }

// Help texts are not stored; RestoreList finds them again through HelpFound.
script::Ref<script::TSLArray> TErrorsService::StoreList() const {
    const auto list = script::New<script::TSLArray>();
    for (const TError& e : errors_) {
        const auto d = script::New<script::TSLDictionary>();
        script::SetStr(*d, "Time", e.time);
        script::SetStr(*d, "Source", e.source);
        script::SetStr(*d, "Caption", e.message);
        script::SetInt(*d, "ErrorCode", e.code);
        script::SetInt(*d, "SourceID", e.source_id);
        list->Add(d.get());
    }
    return list;
}

std::vector<std::string> TErrorsService::RestoreList(const script::TSLArray& stored) {
    std::vector<std::string> warnings;
    std::vector<TError> restored;
    // Invalid items are left out with a warning naming their index; the list is replaced even when
    // every item is invalid.
    for (int32_t i = 0; i < stored.GetCount(); ++i) {
        const auto* d = script::TryCast<script::TSLDictionary>(stored.GetObjAtIndex(i));
        const std::string *time = d ? StringField(*d, "Time") : nullptr, *source = d ? StringField(*d, "Source") : nullptr,
                          *caption = d ? StringField(*d, "Caption") : nullptr;
        const std::optional<int64_t> code = d ? IntegerField(*d, "ErrorCode") : std::nullopt;
        const std::optional<int64_t> id = d ? IntegerField(*d, "SourceID") : std::nullopt;
        // An item that is not a dictionary also ends up here, since all its fields stay null.
        if (!time || !source || !caption || !code || !id) {
            warnings.push_back(Format("stored error %d is not valid and was left out", i));
            continue;
        }
        restored.push_back(TError{*time, *source, *caption, static_cast<int32_t>(*code), static_cast<int32_t>(*id),
                                  HelpFound(Sources(), *source, *caption)});
    }
    // The whole restore forms one change for the clients.
    ChangeList([&] { errors_ = std::move(restored); });
    return warnings;
}

size_t TErrorsService::TakeOver(const std::vector<TRawEntry>& entries, size_t skip) {
    return TakeOverErrors(errors_, entries, skip, Sources());
}

TMessagesService::TMessagesService(devices::TDevice& device, script::TSLDictionary& profile)
    : TLogService(device, profile, TLogKind::Messages) {
    TreeNode().caption = TreeNode().text = "Messages";
    TreeNode().view_kind = kMessagesView;
}

const TMessage& TMessagesService::Message(int index) const {
    if (index < 0 || index >= MessageCount()) throw Exception(Format("%s.MsgAtIndex: Index out of bound.", ClassName()));
    return messages_[static_cast<size_t>(index)];
}

TMessagesService::~TMessagesService() { Unregister(Device(), data_interface_, registered_); }

void TMessagesService::Started() { Register(Device(), data_interface_, registered_); }

void TMessagesService::Stopping() { Unregister(Device(), data_interface_, registered_); }

// Only the three strings are stored; help is found again on restore.
script::Ref<script::TSLArray> TMessagesService::StoreList() const {
    const auto list = script::New<script::TSLArray>();
    for (const TMessage& m : messages_) {
        const auto d = script::New<script::TSLDictionary>();
        script::SetStr(*d, "Time", m.time);
        script::SetStr(*d, "Source", m.source);
        script::SetStr(*d, "Caption", m.text);
        list->Add(d.get());
    }
    return list;
}

std::vector<std::string> TMessagesService::RestoreList(const script::TSLArray& stored) {
    std::vector<std::string> warnings;
    std::vector<TMessage> restored;
    for (int32_t i = 0; i < stored.GetCount(); ++i) {
        const auto* d = script::TryCast<script::TSLDictionary>(stored.GetObjAtIndex(i));
        const std::string *time = d ? StringField(*d, "Time") : nullptr, *source = d ? StringField(*d, "Source") : nullptr,
                          *caption = d ? StringField(*d, "Caption") : nullptr;
        // Any missing or mistyped field rejects the whole item.
        if (!time || !source || !caption) {
            warnings.push_back(Format("stored message %d is not valid and was left out", i));
            continue;
        }
        restored.push_back(TMessage{*time, *source, *caption, HelpFound(Sources(), *source, *caption)});
    }
    ChangeList([&] { messages_ = std::move(restored); });
    return warnings;
}

size_t TMessagesService::TakeOver(const std::vector<TRawEntry>& entries, size_t skip) {
    return TakeOverMessages(messages_, entries, skip, Sources());
}

void RegisterLogServices(devices::TDeviceManager& manager) {
    // These are the names under which the device manager knows the two classes.
    manager.RegisterDeviceService("ErrorsService", devices::ServiceClassOf<TErrorsService>());
    manager.RegisterDeviceService("MessagesService", devices::ServiceClassOf<TMessagesService>());
}

namespace {

template <typename T>
T* FindService(devices::TDevice& device) {
    // Returns the first service that casts to T, and nullptr when none does.
    for (int i = 0; i < device.ServiceCount(); ++i)
        if (auto* s = dynamic_cast<T*>(&device.ServiceAt(i))) return s;
    return nullptr;
}

}  // namespace

TErrorsService* FindErrorsService(devices::TDevice& device) { return FindService<TErrorsService>(device); }
TMessagesService* FindMessagesService(devices::TDevice& device) { return FindService<TMessagesService>(device); }

}  // namespace tarvik::logs
