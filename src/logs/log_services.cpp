#include "logs/log_services.h"

#include <filesystem>

#include "devices/device.h"
#include "devices/device_manager.h"
#include "logs/error_reference.h"
#include "platform/atomic_file.h"
#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::logs {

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
    if (!row) throw Exception(Format("%s.WriteReference: no layer %d", ClassName(), layer));
    std::string name;
    bool handled = false;
    if (devices::TDeviceService* params = Device().FindService("ParameterService"))
        params->GetInfo("ParameterText:" + std::to_string(row->name_upid), name, handled);
    std::error_code failed;
    std::filesystem::create_directories(directory, failed);
    if (failed) throw Exception(Format("Cannot create folder '%s': %s", directory, failed.message()));
    const std::string path = (std::filesystem::path(directory) / ReferenceFileName(*row, name)).string();
    platform::TAtomicFile file(path);
    file.Write(ReferenceDocument(*row, name, Sources(), language));
    file.Commit();
    return path;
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

size_t TMessagesService::TakeOver(const std::vector<TRawEntry>& entries, size_t skip) {
    return TakeOverMessages(messages_, entries, skip, Sources());
}

void RegisterLogServices(devices::TDeviceManager& manager) {
    manager.RegisterDeviceService("ErrorsService", devices::ServiceClassOf<TErrorsService>());
    manager.RegisterDeviceService("MessagesService", devices::ServiceClassOf<TMessagesService>());
}

namespace {

template <typename T>
T* FindService(devices::TDevice& device) {
    for (int i = 0; i < device.ServiceCount(); ++i)
        if (auto* s = dynamic_cast<T*>(&device.ServiceAt(i))) return s;
    return nullptr;
}

}  // namespace

TErrorsService* FindErrorsService(devices::TDevice& device) { return FindService<TErrorsService>(device); }
TMessagesService* FindMessagesService(devices::TDevice& device) { return FindService<TMessagesService>(device); }

}  // namespace tarvik::logs
