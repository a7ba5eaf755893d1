// The parameter base: description keys, tree links and walks, flags, requests and the texts
// every type shares.
#include "params/parameter.h"

#include <algorithm>

#include "debuglog/debug_manager.h"
#include "platform/text_format.h"
#include "script/objects/object.h"
#include "talk/upid_request.h"
#include "units/description_keys.h"

namespace tarvik::params {

using namespace tarvik::script;

namespace {
// SetCaption cuts longer captions to this length; a 70-character caption keeps its first 63
// characters.
constexpr size_t kCaptionLength = 63;
}

// The masks pair with CanRead (permission & 0x55) and CanWrite (permission & 0xAA): 3 covers bits
// 0 and 1, 12 bits 2 and 3, 48 bits 4 and 5. For example, permission 0x04 with mask 12 gives 0x04
// for reading and 0 for writing.
uint8_t UserAccessMask(std::string_view user_name) noexcept {
    if (user_name == "SERVICE") return 12;
    if (user_name == "DEVELOPER") return 48;
    return 3;
}

// Masking to 32 bits shows a negative UPID by its two's complement bits, so -1 becomes
// "FFFFFFFFh", while 300 becomes "012Ch".
std::string UPIDText(int64_t upid, bool hex) {
    if (hex) return values::HexDigits(static_cast<uint64_t>(upid) & 0xFFFFFFFFu, 4) + "h";
    return std::to_string(upid);
}

// Roots pass nullptr and keep no UPID, level 0 and an empty caption. The UPID is read first
// because KeyInRange names upid_ in its messages. Level, Permission and AddrUsage are bounded to
// their field widths before the narrowing casts, and the optional keys are read only when present.
TParameter::TParameter(TParameterOwner& owner, const TSLNamedCollection* description, std::string type_name)
    : owner_(owner), type_name_(std::move(type_name)) {
    if (!description) return;
    const int64_t upid = units::DescriptionInt(*description, "UPID");
    // The range check comes before the cast, so the message shows the full 64-bit value rather
    // than a truncated one.
    if (upid < INT32_MIN || upid > INT32_MAX) throw Exception(Format("Parameter %d: UPID is not a 32-bit integer", upid));
    upid_ = static_cast<int32_t>(upid);
    has_upid_ = true;
    level_ = static_cast<uint8_t>(KeyInRange(*description, "Level", 0, 255));
    SetCaption(units::DescriptionStr(*description, "Caption"));
    permission_ = static_cast<uint8_t>(KeyInRange(*description, "Permission", 0, 255));
    addr_usage_ = static_cast<uint16_t>(KeyInRange(*description, "AddrUsage", 0, 65535));
    if (description->HasName("UseVFlag")) vflag_ = units::DescriptionStr(*description, "UseVFlag");
    if (description->HasName("DisplayMode")) display_mode_ = units::DescriptionStr(*description, "DisplayMode");
    if (description->HasName("HelpTextDict")) {
        const TSLDictionary& help = units::DescriptionDict(*description, "HelpTextDict");
        for (int32_t i = 0; i < help.GetCount(); ++i) {
            const auto* text = TryCast<TSLString>(help.GetObjAtIndex(i));
            // Any help entry that is not a string aborts construction with an error naming that
            // entry's key.
            if (!text) units::ThrowKeyCast(help.GetNameAtIndex(i));
            properties_.help.push_back({help.GetNameAtIndex(i), text->Text()});
        }
    }
}

// Children are only unlinked here, not deleted; clearing their parent_ keeps their own destructors
// from touching this list afterwards.
TParameter::~TParameter() {
    if (parent_) std::erase(parent_->children_, this);
    for (TParameter* child : children_) child->ForgetParent();
}

// The message reads, for example, "TUInt8Parameter.GetValue: not implemented"; being [[noreturn]],
// it lets the value-returning stubs below end without a return.
void TParameter::NotImplemented(const char* operation) const {
    throw Exception(Format("%s.%s: not implemented", ClassName(), operation));
}

void TParameter::CheckValid() const {
    if (!IsValid()) throw Exception("Parameter not valid");
}

// The message uses upid_, so during construction this must run after the UPID is set.
int64_t TParameter::KeyInRange(const TSLNamedCollection& description, std::string_view key, int64_t lo, int64_t hi) const {
    const int64_t value = units::DescriptionInt(description, key);
    if (value < lo || value > hi)
        throw Exception(Format("Parameter %d: %s %d is outside %d..%d", upid_, key, value, lo, hi));
    return value;
}

void TParameter::SetCaption(std::string caption) {
    if (caption.size() > kCaptionLength) caption.resize(kCaptionLength);
    caption_ = std::move(caption);
}

// Each entry's number selects the ColumnText case whose text that entry shows.
void TParameter::SetPropertyGroup(std::string group, bool child_entries) {
    properties_.group = std::move(group);
    if (child_entries)
        properties_.entries = {{"Child Name", 1}, {"Child Value", 4}, {"Parent Name", 5}, {"Parent UPID", 3}};
    else
        properties_.entries = {{"Name", 1}, {"UPID", 2}};
}

std::string TParameter::ListKey() const { return has_upid_ ? std::to_string(upid_) : std::string("_ROOT"); }

void TParameter::Update(devices::TServiceClient* client) { owner_.ParameterUpdate(client, *this); }
void TParameter::Modify(devices::TServiceClient* client) { owner_.ParameterModify(client, *this); }
void TParameter::Invalidate(devices::TServiceClient* client) { owner_.ParameterInvalidate(client, *this); }

// These slots raise for types that do not override them; GetUnitInfo and Notify instead return an
// empty record or do nothing.
void TParameter::GetValueText(values::TValueText&, TUnitSystem, values::TValueFormat) const { NotImplemented("GetValueText"); }
void TParameter::SetValueText(std::string_view, TUnitSystem, values::TValueFormat) { NotImplemented("SetValueText"); }
void TParameter::GetDefaultText(values::TValueText&, TUnitSystem, values::TValueFormat) const { NotImplemented("GetDefaultText"); }
std::string TParameter::GetRawText(values::TValueFormat) const { NotImplemented("GetRawText"); }
std::string TParameter::GetChildRawText(values::TValueFormat) const { NotImplemented("GetChildRawText"); }
bool TParameter::GetBool() const { NotImplemented("GetBool"); }
void TParameter::SetNewBool(bool) { NotImplemented("SetNewBool"); }
int64_t TParameter::GetValue() const { NotImplemented("GetValue"); }
double TParameter::GetScaledValue(TUnitSystem) const { NotImplemented("GetScaledValue"); }
std::string TParameter::GetString() const { NotImplemented("GetString"); }
void TParameter::SetNewString(std::string_view) { NotImplemented("SetNewString"); }
void TParameter::SetToDefault(TUnitSystem) { NotImplemented("SetToDefault"); }
TUnitInfo TParameter::GetUnitInfo(TUnitSystem) const { return TUnitInfo{}; }
void TParameter::Notify(bool) {}
void TParameter::Commit() { NotImplemented("Commit"); }
int64_t TParameter::GetChildValue() const { NotImplemented("GetChildValue"); }
void TParameter::SetNewValue(TUnitSystem, int64_t) { NotImplemented("SetNewValue"); }
void TParameter::GetMinText(values::TValueText&, TUnitSystem, values::TValueFormat) const { NotImplemented("GetMinText"); }
void TParameter::GetMaxText(values::TValueText&, TUnitSystem, values::TValueFormat) const { NotImplemented("GetMaxText"); }
double TParameter::GetScaledDefault(TUnitSystem) const { NotImplemented("GetScaledDefault"); }
double TParameter::GetScaledMin(TUnitSystem) const { NotImplemented("GetScaledMin"); }
double TParameter::GetScaledMax(TUnitSystem) const { NotImplemented("GetScaledMax"); }
int64_t TParameter::GetMin() const { NotImplemented("GetMin"); }
int64_t TParameter::GetMax() const { NotImplemented("GetMax"); }
int64_t TParameter::GetDefault() const { NotImplemented("GetDefault"); }

// Types without a value send nothing and take no answer.
bool TParameter::RequestRead() { return false; }
void TParameter::ReadDone(bool, std::span<const uint8_t>) {}
bool TParameter::RequestWrite() { return false; }
void TParameter::WriteDone(bool, int) {}

// The child is first taken off any former parent, so it is never listed twice; adding it again to
// the same parent moves it to the end. A parent at level 3 gives its child level 4.
void TParameter::AddChild(TParameter& child) {
    if (child.parent_) std::erase(child.parent_->children_, &child);
    children_.push_back(&child);
    child.parent_ = this;
    child.level_ = static_cast<uint8_t>(level_ + 1);
}

// ROM wins when both read bits are set: AddrUsage 0x5 gives 0.
int TParameter::ReadMode() const noexcept {
    if (addr_usage_ & kReadRom) return 0;
    if (addr_usage_ & kReadRam) return 1;
    return -1;
}

// 0xA gives 2, 0x8 gives 0 and 0x2 gives 1; kWriteWhileRunning alone (0x100) gives -1.
int TParameter::WriteMode() const noexcept {
    const bool rom = (addr_usage_ & kWriteRom) != 0;
    const bool ram = (addr_usage_ & kWriteRam) != 0;
    if (rom && ram) return 2;
    if (rom) return 0;
    if (ram) return 1;
    return -1;
}

namespace {

// The header text from talk::UPIDRequest is copied byte for byte, so that SendWrite can append the
// value bytes.
std::vector<uint8_t> RequestHeader(int mode, int32_t upid) {
    const std::string head = talk::UPIDRequest(static_cast<uint8_t>(mode), upid);
    return {head.begin(), head.end()};
}

}  // namespace

// Without a read bit nothing is queued, and the false result tells the caller that no answer will
// come.
bool TParameter::SendRead() {
    const int mode = ReadMode();
    if (mode < 0) return false;
    owner_.QueueRead(*this, RequestHeader(mode, upid_));
    return true;
}

// The request is the mode and UPID header followed directly by the value's bytes, queued as one
// buffer.
bool TParameter::SendWrite(std::span<const uint8_t> value) {
    const int mode = WriteMode();
    if (mode < 0) return false;
    std::vector<uint8_t> request = RequestHeader(mode, upid_);
    request.insert(request.end(), value.begin(), value.end());
    owner_.QueueWrite(*this, std::move(request));
    return true;
}

// Only a short answer is refused; an answer longer than size is accepted.
bool TParameter::AnswerFits(std::span<const uint8_t> data, size_t size) const {
    if (data.size() >= size) return true;
    debuglog::LogWarning(Format("Parameter %d: the answer has %d data bytes, %d expected", upid_, data.size(), size));
    return false;
}

// Kind 2 commits even after a failure or without write bits; kind 1 needs both a write bit and
// success; any other kind never commits.
bool TParameter::WriteCommits(bool failed, int kind) const noexcept {
    return kind == 2 || (kind == 1 && WriteMode() >= 0 && !failed);
}

// The chain is collected from this node up to the root and then walked in reverse. This node's own
// caption is kept even when empty. An empty root under directory "Motor" and parameter "Speed"
// gives "Motor\Speed".
std::string TParameter::GetPath() const {
    std::vector<const TParameter*> chain;
    for (const TParameter* p = this; p; p = p->parent_) chain.push_back(p);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const TParameter* p = *it;
        if (p != this && p->caption_.empty()) continue;
        if (!path.empty()) path += '\\';
        path += p->caption_;
    }
    return path;
}

namespace {

// Pre-order walk; answers true once the visit asked to stop.
bool Walk(TParameter& parameter, bool include_self, const TParameter::TVisit& visit) {
    // stop is fresh for each visit; a true result from a child's walk returns through every outer
    // loop, ending the whole walk.
    bool stop = false;
    if (include_self) {
        visit(parameter, stop);
        if (stop) return true;
    }
    // A copy: the visit may add children.
    const std::vector<TParameter*> children = parameter.Children();
    for (TParameter* child : children)
        if (Walk(*child, true, visit)) return true;
    return false;
}

}  // namespace

// The walk's stop result is dropped; callers see only its effects.
void TParameter::ForEachDescendant(bool include_self, const TVisit& visit) { Walk(*this, include_self, visit); }

// Only the direct children are visited, never this node. The list is copied for the same reason as
// in Walk.
void TParameter::ForEachChild(const TVisit& visit) {
    const std::vector<TParameter*> children = children_;
    for (TParameter* child : children) {
        bool stop = false;
        visit(*child, stop);
        if (stop) return;
    }
}

// Column numbers match the entries set by SetPropertyGroup. Column 4 calls GetChildRawText, which
// raises for types that do not provide it.
std::string TParameter::ColumnText(int column, const TDisplayModes& modes) const {
    switch (column) {
        case 1: return caption_;
        case 2: return has_upid_ ? UPIDText(upid_, modes.upid_hex) : std::string();
        case 3: return parent_ && parent_->has_upid_ ? UPIDText(parent_->upid_, modes.upid_hex) : std::string();
        case 4: return GetChildRawText(modes.raw);
        case 5: return parent_ ? parent_->caption_ : std::string();
        default: return {};
    }
}

}  // namespace tarvik::params
