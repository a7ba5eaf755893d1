// The native object of the "Curve" script class.
#include "scriptclasses/curve_script_object.h"

#include <climits>

#include "curves/curve_creation.h"
#include "curves/curve_manager.h"
#include "curves/value_file.h"
#include "platform/app_context.h"
#include "platform/exception.h"
#include "platform/files.h"
#include "platform/text_format.h"
#include "script/builtins/builtin_support.h"
#include "scriptclasses/device_environment.h"
#include "scriptclasses/member_methods.h"
#include "units/unit_manager.h"
#include "units/unit_service.h"

namespace tarvik::scriptclasses {

namespace {

using script::TContextInterface;

// Out-of-range indices stay out of range for the curve's own check.
int IndexOf(int64_t index) { return index < INT_MIN || index > INT_MAX ? -1 : static_cast<int>(index); }

// Pushes a script object onto the context's operand stack; the arrays built here and the curve's
// stored form reach the script this way.
void PushObject(TContextInterface& c, script::TSLObject* obj) { c.Context().OperandStack().Push(obj); }

}  // namespace

// Builds the class once, on the first call, and never destroys it. Each script method name maps to
// the member of the same name. A script object is made from operands by the constructor that takes
// the context, and a call to a method not in the table fails.
script::TScriptClass& CurveScriptClass() {
    using T = TCurveScriptObject;
    static const TScriptMethod<T> kMethods[] = {
        {"SetUnitSystem", CallMember<T, &T::SetUnitSystem>},
        {"Create", CallMember<T, &T::Create>},
        {"SetFile", CallMember<T, &T::SetFile>},
        {"GetInfoValues", CallMember<T, &T::GetInfoValues>},
        {"GetProposedCount", CallMember<T, &T::GetProposedCount>},
        {"GetInfo", CallMember<T, &T::GetInfo>},
        {"SetInfo", CallMember<T, &T::SetInfo>},
        {"Count", CallMember<T, &T::Count>},
        {"GetRaw", CallMember<T, &T::GetRaw>},
        {"SetRaw", CallMember<T, &T::SetRaw>},
        {"GetValue", CallMember<T, &T::GetValue>},
        {"SetValue", CallMember<T, &T::SetValue>},
        {"GetText", CallMember<T, &T::GetText>},
        {"Append", CallMember<T, &T::Append>},
        {"Insert", CallMember<T, &T::Insert>},
        {"Delete", CallMember<T, &T::Delete>},
        {"Clear", CallMember<T, &T::Clear>},
        {"ValueAt", CallMember<T, &T::ValueAt>},
        {"Spacing", CallMember<T, &T::Spacing>},
        {"MinMax", CallMember<T, &T::MinMax>},
        {"MakeManual", CallMember<T, &T::MakeManual>},
        {"IsManual", CallMember<T, &T::IsManual>},
        {"Rename", CallMember<T, &T::Rename>},
        {"IsModified", CallMember<T, &T::IsModified>},
        {"TextBlock", CallMember<T, &T::TextBlock>},
        {"Store", CallMember<T, &T::Store>},
        {"Load", CallMember<T, &T::Load>},
        {"ExportValues", CallMember<T, &T::ExportValues>},
    };
    static auto* cls =
        new TNativeScriptClass<T>("TCurveScriptClass", kMethods, CreateFromOperands<T>, TUnknownMethod::Fail);
    return *cls;
}

// Takes one operand, the device name. The unit system starts as the unit manager's, or Metric when
// there is none. An empty name leaves the unit table empty, so values stay raw numbers. Otherwise
// the device's UnitService is looked up, and for each unit ID the curve manager knows, the
// device's unit is copied in. A missing curve manager raises its error under the method name
// Create.
TCurveScriptObject::TCurveScriptObject(TContextInterface& c) {
    const std::string device = c.PopString();
    const units::TUnitManager* unit_manager = platform::AppContext().Find<units::TUnitManager>();
    system_ = unit_manager ? unit_manager->UnitSystem() : units::TUnitSystem::Metric;
    if (device.empty()) return;
    const units::TUnitService& service = ScriptDeviceService<units::TUnitService>(device, "UnitService");
    units_.CopyUnits(Manager("Create").UnitIDs(), [&service](int32_t id) { return service.FindDeviceUnit(id); });
}

// Looked up on every call and never cached. With no curve manager this raises
// "TCurveScriptObject.<method>: there are no curve definitions".
const curves::TCurveManager& TCurveScriptObject::Manager(const char* method) const {
    const auto* manager = platform::AppContext().Find<curves::TCurveManager>();
    if (!manager) throw Exception(Format("%s.%s: there are no curve definitions", kClassName, method));
    return *manager;
}

curves::TCurve& TCurveScriptObject::Curve(const char* method) const {
    if (!curve_) throw Exception(Format("%s.%s: no curve", kClassName, method));
    return *curve_;
}

void TCurveScriptObject::SetUnitSystem(TContextInterface& c) {
    // Only later calls see the new system: Create, GetText and ExportValues. The copied unit table
    // stays as it is.
    system_ = static_cast<units::TUnitSystem>(units::StrToUnitSystem(c.PopString()));
}

void TCurveScriptObject::SetFile(TContextInterface& c) { file_ = c.PopString(); }

// Operands are popped in reverse of how the script pushes them: type id, wizard name, parameter
// array, name, id and, on top, point count.
void TCurveScriptObject::Create(TContextInterface& c) {
    const int64_t points = c.PopInteger();
    const int64_t id = c.PopInteger();
    const std::string name = c.PopString();
    const script::Ref<script::TSLArray> texts = script::builtins::PopAs<script::TSLArray>(c.Context());
    const std::string wizard_name = c.PopString();
    const int64_t type_id = c.PopInteger();
    std::vector<std::string> parameters;
    // Each array element is cast to a script string, and its text becomes one wizard parameter, in
    // array order.
    for (int32_t i = 0; i < texts->GetCount(); ++i)
        parameters.push_back(script::Cast<script::TSLString>(texts->GetObjAtIndex(i))->Text());

    const curves::TCurveManager& manager = Manager("Create");
    curves::TCurveWizard* wizard = manager.FindWizard(wizard_name);
    if (!wizard) throw Exception(Format("%s.Create: unknown curve wizard '%s'", kClassName, wizard_name));
    // When Validate answers a text, that text is raised as the error, unchanged.
    if (std::optional<std::string> failure = wizard->Validate(parameters, &units_, system_)) throw Exception(*failure);
    // The info values and proposed count are stored before the file check and before creation.
    // GetInfoValues and GetProposedCount therefore reflect this wizard even when Create then
    // fails.
    info_values_ = wizard->InfoValues();
    proposed_ = wizard->ProposedCount();
    // A wizard that takes a file needs the path given earlier by SetFile to exist.
    if (wizard->TakesFile() && !platform::FileExists(file_)) throw Exception(curves::kChooseFileText);
    // A count of 0 takes the wizard's proposal, so with a proposal of 50 the curve gets 50 points.
    // A count of 5000000000 is outside int, and IndexOf passes it on as -1.
    const int count = points == 0 ? proposed_ : IndexOf(points);
    // curve_ changes only if CreateCurve returns, so any error above keeps the earlier curve.
    curve_ = curves::CreateCurve(manager, &units_, system_,
                                 {name, wizard, IndexOf(type_id), IndexOf(id), count, file_});
}

// Answers an array of the numbers from the last Create's wizard. Before any Create the array is
// empty.
void TCurveScriptObject::GetInfoValues(TContextInterface& c) {
    const auto values = script::New<script::TSLArray>();
    for (const curves::TInfoValue& info : info_values_) values->Add(script::New<script::TSLDouble>(info.Value).get());
    PushObject(c, values.get());
}

// Answers 0 before any Create.
void TCurveScriptObject::GetProposedCount(TContextInterface& c) { c.PushInteger(proposed_); }

// The key is popped before the curve check. "CurveName" answers text and "Downloaded" answers a
// boolean; every other key goes to the curve's integer info.
void TCurveScriptObject::GetInfo(TContextInterface& c) {
    const std::string key = c.PopString();
    const curves::TCurve& curve = Curve("GetInfo");
    if (key == "CurveName")
        c.PushString(curve.Info().CurveName);
    else if (key == "Downloaded")
        c.PushBoolean(curve.Info().Downloaded);
    else
        c.PushInteger(curve.GetInfo(key));
}

void TCurveScriptObject::SetInfo(TContextInterface& c) {
    curves::TCurve& curve = Curve("SetInfo");
    // The type of the top operand, the value, picks the branch, and the key lies beneath it. Text
    // is only accepted for CurveName, which renames the curve. A boolean is only accepted for
    // Downloaded. Anything else is popped as an integer and passed to the curve with its key.
    if (c.IsString()) {
        const std::string value = c.PopString();
        const std::string key = c.PopString();
        if (key != "CurveName") throw Exception(Format("%s.SetInfo: '%s' takes no text", kClassName, key));
        curve.Rename(value);
    } else if (c.IsBoolean()) {
        const bool value = c.PopBoolean();
        const std::string key = c.PopString();
        if (key != "Downloaded") throw Exception(Format("%s.SetInfo: '%s' takes no boolean", kClassName, key));
        curve.SetDownloaded(value);
    } else {
        const int64_t value = c.PopInteger();
        curve.SetInfo(c.PopString(), value);
    }
}

void TCurveScriptObject::Count(TContextInterface& c) { c.PushInteger(Curve("Count").Count()); }

// The index goes through IndexOf, and the curve checks the range itself.
void TCurveScriptObject::GetRaw(TContextInterface& c) {
    const int index = IndexOf(c.PopInteger());
    c.PushInteger(Curve("GetRaw").GetData(index));
}

void TCurveScriptObject::SetRaw(TContextInterface& c) {
    // The value is popped first, so the script pushes the index and then the raw number. SetValue
    // and Insert take their operands the same way.
    const int64_t raw = c.PopInteger();
    const int index = IndexOf(c.PopInteger());
    Curve("SetRaw").SetData(index, raw);
}

void TCurveScriptObject::GetValue(TContextInterface& c) {
    const int index = IndexOf(c.PopInteger());
    c.PushReal(Curve("GetValue").GetValue(index));
}

void TCurveScriptObject::SetValue(TContextInterface& c) {
    const double value = c.PopReal();
    const int index = IndexOf(c.PopInteger());
    Curve("SetValue").SetValue(index, value);
}

void TCurveScriptObject::GetText(TContextInterface& c) {
    const int index = IndexOf(c.PopInteger());
    // Formats the point in the object's unit system.
    c.PushString(Curve("GetText").GetDataString(index, system_));
}

void TCurveScriptObject::Append(TContextInterface& c) {
    const int64_t raw = c.PopInteger();
    Curve("Append").Append(raw);
}

void TCurveScriptObject::Insert(TContextInterface& c) {
    const int64_t raw = c.PopInteger();
    const int index = IndexOf(c.PopInteger());
    Curve("Insert").Insert(index, raw);
}

void TCurveScriptObject::Delete(TContextInterface& c) {
    const int index = IndexOf(c.PopInteger());
    Curve("Delete").Delete(index);
}

void TCurveScriptObject::Clear(TContextInterface&) { Curve("Clear").Clear(); }

void TCurveScriptObject::ValueAt(TContextInterface& c) {
    const double x = c.PopReal();
    // Takes a real x and answers the curve's integer result at that x.
    c.PushInteger(Curve("ValueAt").ValueAt(x));
}

void TCurveScriptObject::Spacing(TContextInterface& c) { c.PushReal(Curve("Spacing").Spacing()); }

void TCurveScriptObject::MinMax(TContextInterface& c) {
    const auto [low, high] = Curve("MinMax").MinMax();
    // Low is pushed first, so high ends up on top.
    c.PushReal(low);
    c.PushReal(high);
}

void TCurveScriptObject::MakeManual(TContextInterface&) { Curve("MakeManual").MakeManual(); }

void TCurveScriptObject::IsManual(TContextInterface& c) { c.PushBoolean(Curve("IsManual").IsManual()); }

void TCurveScriptObject::Rename(TContextInterface& c) {
    const std::string name = c.PopString();
    Curve("Rename").Rename(name);
}

void TCurveScriptObject::IsModified(TContextInterface& c) { c.PushBoolean(Curve("IsModified").IsModified()); }

void TCurveScriptObject::TextBlock(TContextInterface& c) {
    const auto lines = script::New<script::TSLArray>();
    for (const std::string& line : Curve("TextBlock").TextBlock()) lines->Add(script::New<script::TSLString>(line).get());
    PushObject(c, lines.get());
}

// Pushes the header and then the content. Load pops the content first and the header second, so
// Store's two results can be fed straight into Load.
void TCurveScriptObject::Store(TContextInterface& c) {
    const curves::TCurve& curve = Curve("Store");
    const auto header = curve.WriteHeader();
    const auto content = curve.WriteContent();
    PushObject(c, header.get());
    PushObject(c, content.get());
}

void TCurveScriptObject::Load(TContextInterface& c) {
    const script::Ref<script::TSLObject> content = script::builtins::Pop(c.Context());
    const script::Ref<script::TSLObject> header = script::builtins::Pop(c.Context());
    // A new curve is built on the curve manager and this object's unit table, and what Open
    // returns replaces the current curve.
    curve_ = curves::TCurve(&Manager("Load"), &units_).Open(header.get(), content.get());
}

void TCurveScriptObject::ExportValues(TContextInterface& c) {
    const std::string path = c.PopString();
    const curves::TCurve& curve = Curve("ExportValues");
    // The unit info comes from the curve's Y dimension ID together with the object's unit table
    // and unit system.
    curves::WriteValueFile(path, curve.Data(),
                           curves::CurveUnitInfo(&units_, static_cast<int32_t>(curve.Info().YDimUUID), system_));
}

}  // namespace tarvik::scriptclasses
