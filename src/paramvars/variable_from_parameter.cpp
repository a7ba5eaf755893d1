// A variable item from a parameter's type, limits, scaling and permission.
#include "paramvars/variable_from_parameter.h"

#include <algorithm>
#include <memory>

#include "params/int_parameters.h"
#include "params/parameter.h"
#include "params/string_parameters.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "variables/dir_item.h"
#include "variables/var_item.h"
#include "variables/variable_manager.h"
#include "variables/variable_service.h"

namespace tarvik::paramvars {

using namespace tarvik::variables;

TVarItem& AddItemFromParameter(TVariableService& service, TDirItem& dir, const params::TParameter& parameter,
                               int position) {
    // The item is addressed by UPID, so a parameter without one cannot become a variable; this
    // check runs before anything is made.
    if (!parameter.HasUPID())
        throw Exception(Format("%s.AddItemFromParameter: parameter '%s' has no UPID", service.ClassName(),
                               parameter.Caption()));
    const std::string& type = parameter.TypeName();
    const bool radio = EqualsIgnoreCase(type, "RadioDir16") || EqualsIgnoreCase(type, "RadioDirBit");
    // An 8-bit enumeration parameter still travels as a 16-bit word: a one-byte item would
    // refuse every answer.
    const std::string class_name = radio ? "UInt16" : EqualsIgnoreCase(type, "EnumDir8") ? "EnumDir16" : type;
    const TVariableManager& classes = TVariableService::Classes();
    // Bool16 is refused even when the class is registered, as is any type name with no registered
    // class.
    if (!classes.HasClass(class_name) || EqualsIgnoreCase(class_name, "Bool16"))
        throw Exception(Format("%s.AddItemFromParameter: a parameter of type '%s' cannot be a variable",
                               service.ClassName(), type));
    // The item's name is the UPID in decimal, and the item is made to address its value by UPID.
    std::unique_ptr<TVarItem> item = classes.CreateItem(class_name, std::to_string(parameter.UPID()), TAddressing::ByUPID);
    item->SetCaption(parameter.Caption() + " (" + params::UPIDText(parameter.UPID(), true) + ")");
    item->SetOwner(&service);
    item->Permission = parameter.Permission();
    // The permission starts as the parameter's own; a parameter that does not pass CanWrite(0xFF)
    // loses the bits of kWriteBits.
    if (!parameter.CanWrite(0xFF)) item->Permission &= static_cast<uint8_t>(~kWriteBits);
    item->AddrUsage = parameter.AddrUsage();
    item->UPID = parameter.UPID();
    if (radio) {
        item->SetDisplayMode(values::TValueFormat::Dec);
    } else if (const auto* p = dynamic_cast<const params::TGenericIntParameter*>(&parameter)) {
        // The reference cast throws std::bad_cast when the class made for an integer parameter is
        // not a TIntVarItem.
        auto& i = dynamic_cast<TIntVarItem&>(*item);
        // Scale, offset and unit caption follow the service's current unit system, so the same
        // parameter can scale differently under another system.
        const units::TUnitInfo unit = p->GetUnitInfo(service.UnitSystem());
        i.Scale = unit.scale;
        i.Offset = unit.offset;
        i.UnitStr = unit.caption;
        i.MinValue = p->GetMin();
        i.MaxValue = p->GetMax();
        i.DefValue = p->GetDefault();
        i.UUID = p->UUID();
        i.SetDisplayMode(parameter.DisplayFormat());
        // Only enumeration items get children: one per parameter child, with its caption, child
        // value and permission.
        if (auto* e = dynamic_cast<TEnumDirVarItem*>(item.get()))
            for (const params::TParameter* child : parameter.Children())
                e->AddChild({child->Caption(), child->GetChildValue(), child->Permission()});
    } else if (const auto* s = dynamic_cast<const params::TGenericStrParameter*>(&parameter)) {
        // MaxSize is clamped to 1..255: a MaxSize of 0 gives 1, and 300 gives 255.
        dynamic_cast<TStringVarItem&>(*item).SetMaxSize(static_cast<size_t>(std::clamp<int64_t>(s->MaxSize(), 1, 255)));
        item->SetDisplayMode(values::TValueFormat::Scaled);
    } else {
        item->SetDisplayMode(parameter.DisplayFormat());
    }
    // The service takes ownership of the item; the returned reference points into it.
    return service.InsertItem(dir, std::move(item), position);
}

}  // namespace tarvik::paramvars
