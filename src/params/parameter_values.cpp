// Values of the parameter types as a view sees them.
#include "params/parameter_values.h"

#include <algorithm>

#include "params/bool_parameter.h"
#include "params/dir_parameters.h"
#include "params/int_parameters.h"
#include "params/select_parameters.h"
#include "params/string_parameters.h"

namespace tarvik::params {

namespace {

// A failed dynamic_cast gives null, so each helper below is both a type test and an accessor; a
// null result means the parameter is not of that type.
template <class T>
const T* As(const TParameter& p) {
    return dynamic_cast<const T*>(&p);
}

const TStringValue<TParameter>* PlainString(const TParameter& p) { return As<TStringValue<TParameter>>(p); }
// Caption directories hold a string value of their own, so they are counted as strings next to
// plain string parameters.
const TStringValue<TGenericDirParameter>* CaptionDir(const TParameter& p) {
    return As<TStringValue<TGenericDirParameter>>(p);
}
// Radio groups are select directories over a directory and enumerations are select directories
// over a plain parameter; both hold the entered selection. Any other type gives 0.
int64_t NewSelection(const TParameter& p) {
    if (const auto* radio = As<TSelectDir<TGenericDirParameter>>(p)) return radio->NewValue();
    if (const auto* enumeration = As<TSelectDir<TParameter>>(p)) return enumeration->NewValue();
    return 0;
}

}  // namespace

// The tests run in this order and the first that succeeds decides the kind.
TValueKind ValueKindOf(const TParameter& p) {
    if (As<TGenericIntParameter>(p)) return TValueKind::Integer;
    if (As<TGenericBoolParameter>(p)) return TValueKind::Boolean;
    if (PlainString(p) || CaptionDir(p)) return TValueKind::String;
    if (As<TSelectGroup>(p)) return TValueKind::Choice;
    return TValueKind::None;
}

TValueKey NewValueKey(const TParameter& p) {
    switch (ValueKindOf(p)) {
        case TValueKind::Integer: return {As<TGenericIntParameter>(p)->NewValue(), {}};
        case TValueKind::Boolean: return {As<TGenericBoolParameter>(p)->NewBool() ? 1 : 0, {}};
        case TValueKind::String:
            // The String kind means one of the two casts succeeded, so when PlainString is null,
            // CaptionDir is not.
            return {0, PlainString(p) ? PlainString(p)->NewString() : CaptionDir(p)->NewString()};
        case TValueKind::Choice: return {NewSelection(p), {}};
        case TValueKind::None: break;
    }
    return {};
}

TValueKey CurrentValueKey(const TParameter& p) {
    switch (ValueKindOf(p)) {
        case TValueKind::Integer:
        // An invalid integer or boolean gives the empty key {0, ""}, which equals a new value of
        // 0, so callers check IsValid as well.
        case TValueKind::Boolean: return p.IsValid() ? TValueKey{p.GetValue(), {}} : TValueKey{};
        case TValueKind::String: return {0, p.GetString()};
        case TValueKind::Choice: return {As<TSelectGroup>(p)->Selection(), {}};
        case TValueKind::None: break;
    }
    return {};
}

int MaxTextLength(const TParameter& p) {
    int64_t size = 0;
    if (const auto* s = PlainString(p)) size = s->MaxSize();
    else if (const auto* c = CaptionDir(p)) size = c->MaxSize();
    else return 0;
    // A negative MaxSize gives 0, and a MaxSize above kValueLength is cut to kValueLength.
    return static_cast<int>(std::clamp<int64_t>(size, 0, values::TValueText::kValueLength));
}

std::vector<TChoice> ChoicesOf(const TParameter& group) {
    std::vector<TChoice> choices;
    // Only select members count as choices; any other child of the group is passed over.
    for (const TParameter* child : group.Children())
        if (As<TSelectChildParameter>(*child)) choices.push_back({child->Caption(), child->GetChildValue()});
    return choices;
}

std::string ChoiceText(const TParameter& group, int64_t value, values::TValueFormat format) {
    for (const TParameter* child : group.Children())
        if (As<TSelectChildParameter>(*child) && child->GetChildValue() == value) return child->GetChildRawText(format);
    // When no member carries the value, its decimal text is shown: value 7 with members 0 and 1
    // gives "7".
    return std::to_string(value);
}

}  // namespace tarvik::params
