// The two per-device log services over the shared protocol: TErrorsService ("ErrorsService")
// keeps the error list, TMessagesService ("MessagesService") the message list, both oldest first.
#pragma once

#include <memory>
#include <vector>

#include "logs/log_data_interface.h"
#include "logs/log_lists.h"
#include "logs/log_service.h"

namespace tarvik::devices {
class TDeviceManager;
}

namespace tarvik::logs {

// The view kinds of the two tree items.
inline constexpr const char* kErrorsView = "ErrorLog";
inline constexpr const char* kMessagesView = "MessageLog";

class TErrorsService final : public TLogService, public TLogListStore {
public:
    TErrorsService(devices::TDevice& device, script::TSLDictionary& profile);
    ~TErrorsService() override;
    const char* ClassName() const override { return "TErrorsService"; }

    int ErrorCount() const noexcept { return static_cast<int>(errors_.size()); }
    // Raises "<class>.ErrAtIndex: Index out of bound.".
    const TError& Error(int index) const;
    const std::vector<TError>& Errors() const noexcept { return errors_; }
    TLogDataInterface& DataInterface() noexcept { return data_interface_; }
    // The list as a configuration stores it, and taken back from there.
    const char* ArrayKey() const override { return "ErrArray"; }
    script::Ref<script::TSLArray> StoreList() const override;
    std::vector<std::string> RestoreList(const script::TSLArray& stored) override;
    std::string ListText() const override { return ErrorLogText(errors_); }
    // Writes the reference document of layer 2, 4 or 8 into `directory` (created when missing),
    // named by the layer's name parameter as the device's parameter service tells it, and answers
    // its path. Raises for another layer or a file that cannot be written (nothing is left then).
    std::string WriteReference(const std::string& directory, int layer, const std::string& language);

protected:
    size_t TakeOver(const std::vector<TRawEntry>& entries, size_t skip) override;
    void ClearList() override { errors_.clear(); }
    const char* ServiceWords() const override { return "Errors service"; }
    void Started() override;
    void Stopping() override;

private:
    std::vector<TError> errors_;
    TLogDataInterface data_interface_{*this, *this, "Errors", "Errors List"};
    bool registered_ = false;
};

class TMessagesService final : public TLogService, public TLogListStore {
public:
    TMessagesService(devices::TDevice& device, script::TSLDictionary& profile);
    ~TMessagesService() override;
    const char* ClassName() const override { return "TMessagesService"; }

    int MessageCount() const noexcept { return static_cast<int>(messages_.size()); }
    // Raises "<class>.MsgAtIndex: Index out of bound.".
    const TMessage& Message(int index) const;
    const std::vector<TMessage>& Messages() const noexcept { return messages_; }
    TLogDataInterface& DataInterface() noexcept { return data_interface_; }
    // The list as a configuration stores it, and taken back from there.
    const char* ArrayKey() const override { return "MsgArray"; }
    script::Ref<script::TSLArray> StoreList() const override;
    std::vector<std::string> RestoreList(const script::TSLArray& stored) override;
    std::string ListText() const override { return MessageLogText(messages_); }

protected:
    size_t TakeOver(const std::vector<TRawEntry>& entries, size_t skip) override;
    void ClearList() override { messages_.clear(); }
    const char* ServiceWords() const override { return "Messages service"; }
    void Started() override;
    void Stopping() override;

private:
    std::vector<TMessage> messages_;
    TLogDataInterface data_interface_{*this, *this, "Messages", "Messages List"};
    bool registered_ = false;
};

// Registers "ErrorsService" and "MessagesService".
void RegisterLogServices(devices::TDeviceManager& manager);
TErrorsService* FindErrorsService(devices::TDevice& device);
TMessagesService* FindMessagesService(devices::TDevice& device);

}  // namespace tarvik::logs
