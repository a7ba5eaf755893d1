// TParameter: one node of a controller's parameter tree, the base of every parameter type; the
// value formats, the state flags, the tree links and walks, access rights and the texts of the
// property inspector. The main header of the parameters library (tarvik_params).
//
// The library holds the parameter types (integers, booleans, strings, directories, radio groups,
// enumerations) and the registry of types (parameter_manager.h). It links the units library
// (device units and unit systems) and, through it, the service framework; the owning service
// comes in through TParameterOwner.
// Invariant: user text reaches a value only when it parses and fits; a failure leaves the new
// and the current value as they were.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devices/model.h"
#include "devices/service.h"
#include "params/parameter_owner.h"
#include "values/value_text.h"
#include "platform/exception.h"
#include "script/objects/dictionary.h"
#include "units/unit_info.h"
#include "units/unit_system.h"

namespace tarvik::params {

using units::TUnitInfo;
using units::TUnitSystem;

// State flags.
inline constexpr uint32_t kFlagChanged = 0x10000;
inline constexpr uint32_t kFlagValid = 0x20000;
inline constexpr uint32_t kFlagModifyPending = 0x40000;
inline constexpr uint32_t kFlagUpdatePending = 0x80000;
inline constexpr uint32_t kFlagDrivesVFlags = 0x100000;
inline constexpr uint32_t kFlagVisible = 0x200000;

// Address usage bits.
inline constexpr uint16_t kReadRam = 0x1;
inline constexpr uint16_t kWriteRam = 0x2;
inline constexpr uint16_t kReadRom = 0x4;
inline constexpr uint16_t kWriteRom = 0x8;
inline constexpr uint16_t kWriteWhileRunning = 0x100;

// The root's permission: read for every access level.
inline constexpr uint8_t kRootPermission = 0x55;

// The access mask of a login ID: 12 "SERVICE", 48 "DEVELOPER", 3 any other.
uint8_t UserAccessMask(std::string_view user_name) noexcept;
// A UPID as four (or more) upper-case hexadecimal digits and "h", or in decimal.
std::string UPIDText(int64_t upid, bool hex);

class EParameterMinValueError : public Exception {
public:
    using Exception::Exception;
};
class EParameterMaxValueError : public Exception {
public:
    using Exception::Exception;
};

// An entry of the property inspector: its name and the column whose text it shows (1 caption,
// 2 UPID, 3 parent's UPID, 4 child's raw text, 5 parent's caption).
struct TParameterProperty {
    std::string name;
    int column = 0;
};
struct TParameterHelp {
    std::string key;
    std::string text;
};
struct TParameterProperties {
    std::string group;
    std::vector<TParameterProperty> entries;
    std::vector<TParameterHelp> help;
};

// How UPIDs and raw data are shown (the view settings' UPID and raw data display modes).
struct TDisplayModes {
    bool upid_hex = true;
    values::TValueFormat raw = values::TValueFormat::Hex;
};

class TParameter {
public:
    // A parameter from its description record; nullptr for the roots, which have none.
    TParameter(TParameterOwner& owner, const script::TSLNamedCollection* description, std::string type_name);
    virtual ~TParameter();
    TParameter(const TParameter&) = delete;
    TParameter& operator=(const TParameter&) = delete;

    virtual const char* ClassName() const = 0;

    // The service's procedures for this parameter.
    virtual void Update(devices::TServiceClient* client);
    virtual void Modify(devices::TServiceClient* client);
    virtual void Invalidate(devices::TServiceClient* client);

    // Texts of the current, default, minimum and maximum value in a unit system and format.
    virtual void GetValueText(values::TValueText& text, TUnitSystem system, values::TValueFormat format) const;
    // Parses user text into the new value, or raises with the exact message and changes nothing.
    virtual void SetValueText(std::string_view text, TUnitSystem system, values::TValueFormat format);
    virtual void GetDefaultText(values::TValueText& text, TUnitSystem system, values::TValueFormat format) const;
    // The current value for the raw data display ("HEX" or "DEC"; empty for the others).
    virtual std::string GetRawText(values::TValueFormat format) const;
    // A radio or enumeration child's own text.
    virtual std::string GetChildRawText(values::TValueFormat format) const;
    virtual bool GetBool() const;
    virtual void SetNewBool(bool value);
    virtual int64_t GetValue() const;
    virtual double GetScaledValue(TUnitSystem system) const;
    virtual std::string GetString() const;
    virtual void SetNewString(std::string_view text);
    // New value = default, then Commit.
    virtual void SetToDefault(TUnitSystem system);
    // True for integers and booleans.
    virtual bool HasValue() const { return false; }
    // The scale and caption of the parameter's device unit; the empty record without one.
    virtual TUnitInfo GetUnitInfo(TUnitSystem system) const;
    // Appends a child: its parent becomes this, its level this level + 1.
    virtual void AddChild(TParameter& child);
    // Told once the tree is built (the flag: the device is online).
    virtual void Notify(bool flag);
    // The new value becomes the current one; changed and valid are set unless nothing changed
    // on a valid parameter.
    virtual void Commit();
    // Hands the read request to the owner; false when the address usage has no read bit and
    // nothing was sent.
    virtual bool RequestRead();
    // The answer of a read: its data bytes, unless it failed.
    virtual void ReadDone(bool failed, std::span<const uint8_t> data);
    // Hands the write request to the owner; false when nothing was sent.
    virtual bool RequestWrite();
    // Kind 1: the answer of a write (commits when it did not fail); kind 2: commit in any case.
    virtual void WriteDone(bool failed, int kind);
    virtual bool IsValid() const { return TestFlags(kFlagValid); }
    virtual int64_t GetChildValue() const;
    // Range check against the parameter's limits, then the new value (integers).
    virtual void SetNewValue(TUnitSystem system, int64_t value);
    virtual void GetMinText(values::TValueText& text, TUnitSystem system, values::TValueFormat format) const;
    virtual void GetMaxText(values::TValueText& text, TUnitSystem system, values::TValueFormat format) const;
    virtual double GetScaledDefault(TUnitSystem system) const;
    virtual double GetScaledMin(TUnitSystem system) const;
    virtual double GetScaledMax(TUnitSystem system) const;
    virtual int64_t GetMin() const;
    virtual int64_t GetMax() const;
    virtual int64_t GetDefault() const;
    // The project tree node of a directory; nullptr for the others.
    virtual devices::TModelItem* TreeNode() { return nullptr; }

    bool CanRead(uint8_t mask) const noexcept { return (permission_ & 0x55 & mask) != 0; }
    bool CanWrite(uint8_t mask) const noexcept { return (permission_ & 0xAA & mask) != 0; }
    bool TestFlags(uint32_t flags) const noexcept { return (flags_ & flags) != 0; }
    void SetFlags(uint32_t flags) noexcept { flags_ |= flags; }
    void ClearFlags(uint32_t flags) noexcept { flags_ &= ~flags; }
    uint32_t Flags() const noexcept { return flags_; }
    bool IsVisible() const noexcept { return TestFlags(kFlagVisible); }

    // The captions from the root down to this parameter joined by "\", ancestors with an empty
    // caption left out.
    std::string GetPath() const;
    // Depth-first, parents before children; `stop` set by the procedure ends the walk.
    using TVisit = std::function<void(TParameter&, bool& stop)>;
    void ForEachDescendant(bool include_self, const TVisit& visit);
    void ForEachChild(const TVisit& visit);
    // The text of a property column (see TParameterProperty).
    std::string ColumnText(int column, const TDisplayModes& modes) const;

    TParameterOwner& Owner() const noexcept { return owner_; }
    const std::string& TypeName() const noexcept { return type_name_; }
    bool HasUPID() const noexcept { return has_upid_; }
    int32_t UPID() const noexcept { return upid_; }
    // The key of the owner's list: the decimal UPID, "_ROOT" for a root.
    std::string ListKey() const;
    TParameter* Parent() const noexcept { return parent_; }
    const std::vector<TParameter*>& Children() const noexcept { return children_; }
    int ListIndex() const noexcept { return list_index_; }
    void SetListIndex(int index) noexcept { list_index_ = index; }
    uint8_t Level() const noexcept { return level_; }
    uint8_t ModuleIndex() const noexcept { return module_index_; }
    void SetModuleIndex(uint8_t index) noexcept { module_index_ = index; }
    const std::string& Caption() const noexcept { return caption_; }
    uint8_t Permission() const noexcept { return permission_; }
    uint16_t AddrUsage() const noexcept { return addr_usage_; }
    // The visibility flag named by UseVFlag; empty for none.
    const std::string& VisibilityFlag() const noexcept { return vflag_; }
    const std::string& DisplayMode() const noexcept { return display_mode_; }
    // The display mode as a value format: empty or unknown is "SCALED".
    values::TValueFormat DisplayFormat() const noexcept { return values::ValueFormatOf(display_mode_); }
    const TParameterProperties& Properties() const noexcept { return properties_; }

protected:
    // Raises "<class>.<operation>: not implemented" for a slot the type does not fill.
    [[noreturn]] void NotImplemented(const char* operation) const;
    // Raises "Parameter not valid" unless the valid flag is set.
    void CheckValid() const;
    // The read request (mode byte 0 ROM or 1 RAM, the UPID's low and high byte) to the owner;
    // false without a read bit.
    bool SendRead();
    // The write request (mode byte 2 ROM and RAM, 0 ROM, 1 RAM, the UPID's bytes, then `value`)
    // to the owner; false without a write bit.
    bool SendWrite(std::span<const uint8_t> value);
    // Whether an answer carries the `size` bytes of the value; a shorter one is logged as a
    // warning naming the UPID and the byte count.
    bool AnswerFits(std::span<const uint8_t> data, size_t size) const;
    // Whether a write's answer commits the new value: kind 1 when a write bit is set and the
    // write did not fail, kind 2 always.
    bool WriteCommits(bool failed, int kind) const noexcept;
    // An integer key of the description that must lie in lo..hi, else "Parameter <UPID>: <key>
    // <value> is outside <lo>..<hi>".
    int64_t KeyInRange(const script::TSLNamedCollection& description, std::string_view key, int64_t lo, int64_t hi) const;
    void SetCaption(std::string caption);
    void SetPermission(uint8_t permission) noexcept { permission_ = permission; }
    // The property group and its entries: "Name"/"UPID" for the plain types, the four child
    // entries for children.
    void SetPropertyGroup(std::string group, bool child_entries = false);
    // The commit rule every value type follows: nothing happens when the new value equals the
    // current one on a valid parameter; otherwise the current value takes it, changed and valid.
    template <class V>
    void CommitValue(V& current, const V& fresh) {
        if (fresh == current && IsValid()) return;
        current = fresh;
        SetFlags(kFlagChanged | kFlagValid);
    }
    // A parent on its way out forgets its children's links to it.
    void ForgetParent() noexcept { parent_ = nullptr; }

private:
    // The mode byte of a read or a write; -1 without the address usage bits.
    int ReadMode() const noexcept;
    int WriteMode() const noexcept;

    TParameterOwner& owner_;
    std::string type_name_;
    bool has_upid_ = false;
    int32_t upid_ = 0;
    TParameter* parent_ = nullptr;
    std::vector<TParameter*> children_;  // in insertion order
    int list_index_ = -1;
    uint8_t level_ = 0;
    uint8_t module_index_ = 0;
    std::string caption_;
    uint8_t permission_ = 0;
    uint16_t addr_usage_ = 0;
    std::string vflag_;
    std::string display_mode_;
    TParameterProperties properties_;
    uint32_t flags_ = 0;
};

}  // namespace tarvik::params
