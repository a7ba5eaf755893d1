// TDataItem: an item's dictionary and its Info.
#include "modules/data_interface.h"

#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::modules {

// A new item starts with an empty Info dictionary, so GetInfoDict succeeds before the interface's
// DescribeItem fills in Type, Version, Name and Path.
TDataItem::TDataItem() : data_(script::New<script::TSLDictionary>()) {
    data_->SetObjWithName("Info", script::New<script::TSLDictionary>().get());
}

// Refers to the given dictionary rather than building a new one, so the item's Info is whatever
// the file holds, possibly none.
TDataItem::TDataItem(script::TSLDictionary& data) : data_(&data) {}

script::TSLDictionary& TDataItem::GetInfoDict() const {
    // An "Info" entry that is missing, or is present but not a dictionary, leads to the same
    // error.
    auto* info = script::TryCast<script::TSLDictionary>(data_->Find("Info"));
    if (!info) throw Exception(Format("%s.GetInfoDict: no data dictionary", ClassName()));
    return *info;
}

namespace {
// Type and Name read as "" when Info, the key or a string value is missing, so they never raise.
std::string InfoText(const script::TSLDictionary& data, const char* key) {
    const auto* info = script::TryCast<script::TSLDictionary>(data.Find("Info"));
    const auto* text = info ? script::TryCast<script::TSLString>(info->Find(key)) : nullptr;
    return text ? text->Text() : "";
}
}  // namespace

std::string TDataItem::Type() const { return InfoText(*data_, "Type"); }
std::string TDataItem::Name() const { return InfoText(*data_, "Name"); }

}  // namespace tarvik::modules
