// The stored form of a curve (saved configurations and the object store): a header with type,
// version and name, a content with copies of the info and the setpoints. What is read back is
// checked whole before a curve is made from it.
#include <string>

#include "curves/curve.h"
#include "curves/curve_manager.h"
#include "debuglog/debug_manager.h"
#include "platform/exception.h"
#include "script/objects/array.h"
#include "script/objects/dictionary.h"

namespace tarvik::curves {

using script::New;
using script::Ref;
using script::TryCast;
using script::TSLArray;
using script::TSLDictionary;
using script::TSLObject;

namespace {

// Describes a stored value for the invalid data message. Null gives "missing", strings are quoted,
// numbers and booleans are written out, and any other object gives its class name.
std::string ValueText(const TSLObject* value) {
    if (!value) return "missing";
    if (const auto* s = TryCast<script::TSLString>(value)) return "'" + s->Text() + "'";
    if (const auto* n = TryCast<script::TSLNumber>(value)) return n->GetString();
    if (const auto* b = TryCast<script::TSLBoolean>(value)) return b->Value() ? "true" : "false";
    return value->ClassName();
}

[[noreturn]] void ThrowInvalidData(const std::string& key, const TSLObject* value) {
    throw Exception("TCurve.CreateOpen: invalid curve data (" + key + " " + ValueText(value) + ")");
}

// A missing key and a non-integer value both raise, naming the key and whatever was found.
const script::TSLLongint* IntegerAt(const TSLDictionary& info, std::string_view key) {
    const TSLObject* value = info.Find(key);
    const auto* integer = TryCast<script::TSLLongint>(value);
    if (!integer) ThrowInvalidData(std::string(key), value);
    return integer;
}

}  // namespace

std::unique_ptr<TEloDataObject> TCurve::CreateOpen(const TSLObject* header, const TSLObject* content) const {
    return Open(header, content);
}

// The header is checked before the content. The manager must have read ActualVersion, and the
// stored "Version" must equal it exactly. "Type" may be absent, but if present it must be the
// integer 0, as WriteHeader writes it.
std::unique_ptr<TCurve> TCurve::Open(const TSLObject* header, const TSLObject* content) const {
    const std::optional<int> actual = manager_ ? manager_->ActualVersion() : std::nullopt;
    const auto* head = TryCast<TSLDictionary>(header);
    const auto* version = head ? TryCast<script::TSLLongint>(head->Find("Version")) : nullptr;
    const auto* type = head ? head->Find("Type") : nullptr;
    const auto* type_number = TryCast<script::TSLLongint>(type);
    if (!actual || !version || version->Value() != *actual || (type && (!type_number || type_number->Value() != 0)))
        throw Exception(std::string(ClassName()) + ".CreateOpen: unknown type or version!");

    const auto* body = TryCast<TSLDictionary>(content);
    if (!body) ThrowInvalidData("content", content);
    const auto* info_dict = TryCast<TSLDictionary>(body->Find("Info"));
    if (!info_dict) ThrowInvalidData("Info", body->Find("Info"));
    const auto* data = TryCast<TSLArray>(body->Find("Data"));
    if (!data) ThrowInvalidData("Data", body->Find("Data"));

    TCurveInfo info;
    // Each integer info key must be present and fit its field in TCurveInfo before it is stored,
    // so a value too large for its field is refused, not truncated.
    for (std::string_view key : kIntegerInfoKeys) {
        const int64_t value = IntegerAt(*info_dict, key)->Value();
        if (!FitsField(key, value)) ThrowInvalidData(std::string(key), IntegerAt(*info_dict, key));
        *IntegerField(info, key) = value;
    }
    if (info.DataOffset != kInfoBlockSize) ThrowInvalidData("DataOffset", IntegerAt(*info_dict, "DataOffset"));
    if (info.DataTypeSize != 1 && info.DataTypeSize != 2 && info.DataTypeSize != 4)
        ThrowInvalidData("DataTypeSize", IntegerAt(*info_dict, "DataTypeSize"));
    const auto* name = TryCast<script::TSLString>(info_dict->Find("CurveName"));
    if (!name) ThrowInvalidData("CurveName", info_dict->Find("CurveName"));
    info.CurveName = name->Text();
    // "Downloaded" is optional and keeps TCurveInfo's default when absent, but a non-boolean value
    // is refused.
    if (const TSLObject* downloaded = info_dict->Find("Downloaded")) {
        const auto* flag = TryCast<script::TSLBoolean>(downloaded);
        if (!flag) ThrowInvalidData("Downloaded", downloaded);
        info.Downloaded = flag->Value();
    }

    std::vector<int64_t> values;
    values.reserve(static_cast<size_t>(data->GetCount()));
    for (int32_t i = 0; i < data->GetCount(); ++i) {
        const auto* value = TryCast<script::TSLLongint>(data->GetObjAtIndex(i));
        if (!value) ThrowInvalidData("Data[" + std::to_string(i) + "]", data->GetObjAtIndex(i));
        // The range is checked per setpoint against DataTypeSize, and the index is passed so that
        // the error can name the setpoint.
        CheckSetPointRange(info.DataTypeSize, static_cast<size_t>(i), value->Value(), info.CurveName);
        values.push_back(value->Value());
    }
    // The count is checked against the field first, so that the correction below cannot store a
    // count that does not fit.
    if (!FitsField("NoOfSetPoints", static_cast<int64_t>(values.size())))
        ThrowInvalidData("Data", data);
    // The stored setpoints win over the stored count. For example, NoOfSetPoints 10 with 12 values
    // logs a warning and becomes 12.
    if (info.NoOfSetPoints != static_cast<int64_t>(values.size())) {
        debuglog::LogWarning("TCurve.CreateOpen: curve '" + info.CurveName + "' says NoOfSetPoints " +
                             std::to_string(info.NoOfSetPoints) + " but holds " + std::to_string(values.size()) +
                             " setpoints; the setpoints are kept");
        info.NoOfSetPoints = static_cast<int64_t>(values.size());
    }

    // The new curve shares this curve's manager and units. Its version is the manager's current
    // one, which the header check has just shown equals the stored version.
    auto curve = std::make_unique<TCurve>(manager_, units_);
    curve->info_ = std::move(info);
    curve->data_ = std::move(values);
    curve->name_ = curve->info_.CurveName;
    curve->item_.caption = curve->name_;
    curve->version_ = *actual;
    return curve;
}

// Writes exactly what Open accepts: Type 0, the curve's version and its name. Open takes the name
// from the content's "CurveName", not from "Name".
Ref<TSLDictionary> TCurve::WriteHeader() const {
    Ref<TSLDictionary> header = New<TSLDictionary>();
    header->AddObject("Type", New<script::TSLLongint>(0).get());
    header->AddObject("Version", New<script::TSLLongint>(version_).get());
    header->AddObject("Name", New<script::TSLString>(name_).get());
    return header;
}

Ref<TSLDictionary> TCurve::WriteContent() const {
    Ref<TSLDictionary> info = New<TSLDictionary>();
    // Keys are written in kIntegerInfoKeys order, with "CurveName" placed right after
    // "DataTypeSize". Open looks keys up by name, so the position only shapes the written file.
    for (std::string_view key : kIntegerInfoKeys) {
        info->AddObject(key, New<script::TSLLongint>(*IntegerField(info_, key)).get());
        if (key == "DataTypeSize") info->AddObject("CurveName", New<script::TSLString>(info_.CurveName).get());
    }
    // "Downloaded" is always written, even though Open accepts content without it.
    info->AddObject("Downloaded", New<script::TSLBoolean>(info_.Downloaded).get());
    Ref<TSLArray> data = New<TSLArray>();
    data->Reserve(Count());
    for (int64_t value : data_) data->Add(New<script::TSLLongint>(value).get());
    Ref<TSLDictionary> content = New<TSLDictionary>();
    content->AddObject("Info", info.get());
    content->AddObject("Data", data.get());
    return content;
}

}  // namespace tarvik::curves
