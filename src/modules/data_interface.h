// TDataInterface and TDataItem: the data of one kind (parameters, curves, the command table, ...)
// that the module service saves into a configuration file and loads back, and the control that
// carries one step of such an operation to the interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/execute_control.h"
#include "script/objects/dictionary.h"
#include "script/objects/refobj.h"

namespace tarvik::modules {

class TDataInterface;

// What a data item holds: its dictionary, whose "Info" dictionary names it (Type, Version, Name,
// Path); the interface fills the rest.
class TDataItem {
public:
    TDataItem();
    // Takes an item's dictionary as a configuration file holds it.
    explicit TDataItem(script::TSLDictionary& data);

    const char* ClassName() const { return "TDataItem"; }

    script::TSLDictionary& Data() const noexcept { return *data_; }
    // Raises "TDataItem.GetInfoDict: no data dictionary" when the item has no Info dictionary.
    script::TSLDictionary& GetInfoDict() const;
    // Info's Type and Name ("" when missing or not a string).
    std::string Type() const;
    std::string Name() const;

private:
    script::Ref<script::TSLDictionary> data_;
};

// The kinds of step the sequencer hands an interface.
enum class TDataOperation : uint8_t { Save = 2, Load = 3, Prepare = 4, PrepareLoad = 5, Finish = 7 };

// The execute control of the running operation: the kind, the data item (Save, Load,
// PrepareLoad) and a step counter the interface may use between its calls.
class TDataControl : public devices::TExecuteControl {
public:
    using TExecuteControl::TExecuteControl;
    const char* ClassName() const override { return "TDataControl"; }

    TDataOperation Kind = TDataOperation::Prepare;
    TDataItem* Item = nullptr;
    int Step = 0;
};

// Device types an interface allows (bits).
inline constexpr uint8_t kAllowOnline = 1;
inline constexpr uint8_t kAllowOffline = 2;

class TDataInterface {
public:
    explicit TDataInterface(std::string name, uint8_t allowed_devices = kAllowOnline | kAllowOffline)
        : name_(std::move(name)), allowed_(allowed_devices) {}
    virtual ~TDataInterface() = default;
    TDataInterface(const TDataInterface&) = delete;
    TDataInterface& operator=(const TDataInterface&) = delete;

    virtual const char* ClassName() const { return "TDataInterface"; }

    virtual int TypeCount() const = 0;
    virtual std::string TypeName(int index) const = 0;
    virtual int ItemCount() const = 0;
    // One step of an operation. To wait, call control.Wait(this) and later control.Continue(this);
    // set control.again to be called once more.
    virtual void Execute(TDataControl& control) = 0;
    // Fills the item's Info (Type, Version, Name, Path).
    virtual void DescribeItem(int index, TDataItem& item) = 0;
    // A save may go on with these of its items selected: false ends the save (the interface has
    // told the user why). Curves and the command table refuse what cannot be saved yet.
    virtual bool MaySave(const std::vector<int>& /*selected*/) { return true; }

    const std::string& Name() const noexcept { return name_; }
    uint8_t AllowedDevices() const noexcept { return allowed_; }
    bool Allows(uint8_t device_type_bit) const noexcept { return (allowed_ & device_type_bit) != 0; }
    // "TRUE"/"FALSE" per item: what the selection dialog offers ticked.
    std::vector<std::string> Selection;
    // The control of the running operation (empty between operations).
    TDataControl* Control = nullptr;

private:
    std::string name_;
    uint8_t allowed_;
};

}  // namespace tarvik::modules
