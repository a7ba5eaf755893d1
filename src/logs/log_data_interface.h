// The data interface of a log service: a configuration carries the device's error or message
// list. Saving reads the log first when the device is online (the save goes on when that read
// ends, failed or not, with the list as it stands); loading replaces the list of an offline
// device only.
#pragma once

#include <string>
#include <vector>

#include "modules/data_interface.h"
#include "runtime/observer.h"
#include "script/objects/array.h"

namespace tarvik::logs {

class TLogService;

// What the interface needs of its service's list.
class TLogListStore {
public:
    virtual ~TLogListStore() = default;
    // "ErrArray" or "MsgArray", and the list as stored.
    virtual const char* ArrayKey() const = 0;
    virtual script::Ref<script::TSLArray> StoreList() const = 0;
    // Replaces the list with the stored entries; answers a warning per entry it could not take.
    virtual std::vector<std::string> RestoreList(const script::TSLArray& stored) = 0;
};

class TLogDataInterface final : public modules::TDataInterface {
public:
    // `type` "Errors" or "Messages", `caption` "Errors List" or "Messages List".
    TLogDataInterface(TLogService& service, TLogListStore& store, std::string type, std::string caption);
    const char* ClassName() const override { return "TLogDataInterface"; }

    int TypeCount() const override { return 1; }
    std::string TypeName(int index) const override;
    int ItemCount() const override { return 1; }
    void Execute(modules::TDataControl& control) override;
    void DescribeItem(int index, modules::TDataItem& item) override;

private:
    void Save(modules::TDataControl& control);
    void Load(modules::TDataItem& item);

    TLogService& service_;
    TLogListStore& store_;
    std::string type_, caption_;
    modules::TDataControl* waiting_ = nullptr;
    runtime::TSubscription read_watch_;
};

}  // namespace tarvik::logs
