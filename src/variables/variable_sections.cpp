// Sections of variables and their build from the module descriptions.
#include "variables/variable_sections.h"

#include <algorithm>

#include "debuglog/debug_manager.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/object.h"
#include "units/description_keys.h"
#include "variables/variable_manager.h"

namespace tarvik::variables {

using namespace tarvik::script;

namespace {

// Record kinds a module's VariableArray can hold; BuildModule skips Unknown records without a
// warning.
enum class TRecordKind { Section, Item, EnumChild8, EnumChild16, Unknown };

// Matches the record's type name against fixed lists, ignoring case. For example, "uint16" gives
// Item, "RadioDir16" gives Section, and any name in no list gives Unknown.
TRecordKind KindOf(std::string_view type) {
    for (const char* t : {"DIRECTORY", "CAPDIR", "RADIODIR16", "RADIODIRBIT"})
        if (EqualsIgnoreCase(type, t)) return TRecordKind::Section;
    for (const char* t : {"UINT8", "SINT8", "UINT16", "SINT16", "UINT32", "SINT32", "UINT48", "SINT48", "BOOL",
                          "TVKFLOAT", "ENUMDIR8", "ENUMDIR16", "STRING"})
        if (EqualsIgnoreCase(type, t)) return TRecordKind::Item;
    if (EqualsIgnoreCase(type, "ENUMCHILD8")) return TRecordKind::EnumChild8;
    if (EqualsIgnoreCase(type, "ENUMCHILD16")) return TRecordKind::EnumChild16;
    return TRecordKind::Unknown;
}

// Reads an integer and accepts only min..max inclusive. For example, UPID 70000 against max 0xFFFF
// (65535) raises "Value out of range: key 'UPID'", and BuildModule turns that into a warning.
int64_t Int(const TSLNamedCollection& r, std::string_view key, int64_t min, int64_t max) {
    const int64_t v = units::DescriptionInt(r, key);
    if (v < min || v > max) throw Exception(Format("Value out of range: key '%s'", key));
    return v;
}

// An absent key gives an empty string instead of raising.
std::string Optional(const TSLNamedCollection& r, std::string_view key) {
    return r.HasName(key) ? units::DescriptionStr(r, key) : std::string();
}

// A record without "Permission" gets 3; a given one must lie in 0..255.
uint8_t Permission(const TSLNamedCollection& r) { return r.HasName("Permission") ? static_cast<uint8_t>(Int(r, "Permission", 0, 255)) : 3; }

// Copies each string entry of "HelpTextDict" under its own key. An entry of another kind is
// reported through ThrowKeyCast with that entry's key.
void ReadHelp(const TSLNamedCollection& r, std::map<std::string, std::string>& help) {
    if (!r.HasName("HelpTextDict")) return;
    const TSLDictionary& texts = units::DescriptionDict(r, "HelpTextDict");
    for (int32_t i = 0; i < texts.GetCount(); ++i) {
        const auto* text = TryCast<TSLString>(texts.GetObjAtIndex(i));
        if (!text) units::ThrowKeyCast(texts.GetNameAtIndex(i));
        help[texts.GetNameAtIndex(i)] = text->Text();
    }
}

// The record's settings beyond name and caption, into an item made for it.
void ReadItemSettings(const TSLNamedCollection& r, TVarItem& item) {
    // Runs on an item not yet in any section, so a throw from any step below leaves no half-read
    // item behind.
    item.Permission = Permission(r);
    // UPID is required here and must fit 0..0xFFFF; the other keys below are optional.
    item.UPID = static_cast<int32_t>(Int(r, "UPID", 0, 0xFFFF));
    if (r.HasName("AddrUsage")) item.AddrUsage = static_cast<uint16_t>(Int(r, "AddrUsage", 0, 0xFFFF));
    // The mode text must equal a format's name exactly, case included. A text matching none of the
    // four leaves the item's mode as it was, with no warning.
    if (r.HasName("DisplayMode")) {
        const std::string& mode = units::DescriptionStr(r, "DisplayMode");
        for (values::TValueFormat f : {values::TValueFormat::Scaled, values::TValueFormat::Dec, values::TValueFormat::Hex,
                                       values::TValueFormat::Bin})
            if (mode == values::ValueFormatName(f)) item.SetDisplayMode(f);
    }
    // UUID may take any 32-bit signed value; only a value beyond that range raises.
    if (r.HasName("UUID")) item.UUID = static_cast<int32_t>(Int(r, "UUID", INT32_MIN, INT32_MAX));
    // MinValue and MaxValue are taken unchecked, with no range test and no test of one against the
    // other.
    if (r.HasName("MinValue")) item.MinValue = units::DescriptionInt(r, "MinValue");
    if (r.HasName("MaxValue")) item.MaxValue = units::DescriptionInt(r, "MaxValue");
    // A DefValue of another kind than a long integer is ignored silently rather than raising.
    if (r.HasName("DefValue") && TryCast<TSLLongint>(r.GetObjWithName("DefValue"))) item.DefValue = units::DescriptionInt(r, "DefValue");
    // MaxSize applies only to string items (1..255); on other item classes the key is ignored.
    if (auto* text = dynamic_cast<TStringVarItem*>(&item); text && r.HasName("MaxSize"))
        text->SetMaxSize(static_cast<size_t>(Int(r, "MaxSize", 1, 255)));
}

}  // namespace

// The duplicate test runs before anything is made, so an existing section is never replaced. A
// section marked deleted but not yet removed does not block its name, because FindDir skips it.
// The returned reference stays valid while dirs_ grows, since each section lives in its own heap
// object.
TDirItem& TVariableSections::CreateDir(std::string name, std::string caption, TDirKind kind, uint8_t permission,
                                       uint8_t level) {
    if (FindDir(name))
        throw Exception(Format("%s.CreateDir: variable section with name '%s' allready exists", kServiceClass, name));
    return *dirs_.emplace_back(std::make_unique<TDirItem>(std::move(name), std::move(caption), kind, permission, level));
}

// Linear search in creation order; the first live section whose name matches ignoring case wins.
TDirItem* TVariableSections::FindDir(std::string_view name) const noexcept {
    for (const auto& dir : dirs_)
        if (!dir->Deleted() && EqualsIgnoreCase(dir->Name(), name)) return dir.get();
    return nullptr;
}

// Only marks the section; it stays in dirs_ until RemoveDeleted. A section already marked counts
// as not found and raises.
void TVariableSections::DeleteDir(std::string_view name) {
    TDirItem* dir = FindDir(name);
    if (!dir) throw Exception(Format("%s.DeleteDir: variable section with name '%s' not found", kServiceClass, name));
    dir->MarkDeleted();
}

// Sections marked deleted are erased first, which frees them with their items; then the surviving
// sections drop their own deleted items. Any pointer still held to a freed item dangles, which is
// why the service clears its waiters first.
void TVariableSections::RemoveDeleted() {
    std::erase_if(dirs_, [](const auto& d) { return d->Deleted(); });
    for (auto& dir : dirs_) dir->DropDeletedItems();
}

// When two sections hold the same item name, the one created first wins; sections marked deleted
// are passed over.
TVarItem* TVariableSections::FindItem(std::string_view name) const noexcept {
    for (const auto& dir : dirs_)
        if (TVarItem* item = dir->Deleted() ? nullptr : dir->FindItem(name)) return item;
    return nullptr;
}

// Looks only in live Declared sections and only at ByUPID items, so user sections are never
// searched.
TVarItem* TVariableSections::FindItemByUPID(int32_t upid) const noexcept {
    for (const auto& dir : dirs_) {
        if (dir->Deleted() || dir->Kind() != TDirKind::Declared) continue;
        for (int i = 0; i < dir->ItemCount(); ++i)
            if (dir->Item(i).Addressing() == TAddressing::ByUPID && dir->Item(i).UPID == upid) return &dir->Item(i);
    }
    return nullptr;
}

// "User Defined" is made only when absent, so calling Build a second time does not raise for it.
std::vector<std::string> TVariableSections::Build(std::span<const TSLArray* const> variable_arrays) {
    std::vector<std::string> warnings;
    if (!FindDir(kUserSection)) CreateDir(kUserSection, kUserSection, TDirKind::User, 255, 5);
    for (const TSLArray* records : variable_arrays)
        if (records) BuildModule(*records, warnings);
    for (const std::string& w : warnings) debuglog::LogWarning(w);
    return warnings;
}

// current, enum8 and enum16 start empty for each module. Because of that, an item never joins a
// section of an earlier module, and a child only joins an enumerator of its own module.
void TVariableSections::BuildModule(const TSLArray& records, std::vector<std::string>& warnings) {
    TDirItem* current = nullptr;
    TEnumDirVarItem* enum8 = nullptr;
    TEnumDirVarItem* enum16 = nullptr;
    for (int32_t i = 0; i < records.GetCount(); ++i) {
        const auto* record = TryCast<TSLNamedCollection>(records.GetObjAtIndex(i));
        if (!record) {
            warnings.push_back(Format("VariableArray[%d]: not a record; skipped", i));
            continue;
        }
        // A record's name is its type, for example "UINT16" or "DIRECTORY".
        const std::string type = record->GetName();
        // Each record is tried on its own, so one bad record costs only itself and the loop goes
        // on.
        try {
            switch (KindOf(type)) {
            case TRecordKind::Section: {
                // The section's name is its decimal UPID, so UPID 42 gives "42". A second record
                // with UPID 42 raises in CreateDir and becomes a warning.
                const int64_t upid = Int(*record, "UPID", 0, 0xFFFF);
                const auto level = static_cast<uint8_t>(Int(*record, "Level", 0, 255));
                std::string caption = Optional(*record, "Caption");
                // Prefixed by the nearest earlier section of a lower level.
                for (auto d = dirs_.rbegin(); d != dirs_.rend(); ++d)
                    if ((*d)->Level() < level) {
                        caption = (*d)->Caption() + ":" + caption;
                        break;
                    }
                std::map<std::string, std::string> help;
                ReadHelp(*record, help);
                // When CreateDir raises for a duplicate, current stays null, and the items that
                // follow are warned as outside a section.
                current = nullptr;  // the items of a section that is skipped go with it
                TDirItem& dir = CreateDir(std::to_string(upid), std::move(caption), TDirKind::Declared, Permission(*record), level);
                dir.HelpTexts() = std::move(help);
                current = &dir;
                break;
            }
            case TRecordKind::Item: {
                if (!current) {
                    warnings.push_back(Format("VariableArray[%d]: %s outside a section; skipped", i, type));
                    break;
                }
                const int64_t upid = Int(*record, "UPID", 0, 0xFFFF);
                // The class comes from the registry by the record's type name; an unregistered
                // type raises and becomes a warning.
                std::unique_ptr<TVarItem> made = manager_.CreateItem(type, std::to_string(upid), TAddressing::ByUPID);
                made->SetCaption(Optional(*record, "Caption"));
                made->SetOwner(owner_);
                // Read whole before it joins the section, so a bad record adds nothing.
                ReadItemSettings(*record, *made);
                // Position -1 appends the item at the end of the section.
                TVarItem& item = current->InsertItem(std::move(made), -1);
                // The newest enumerator of each width receives the child records that follow it: a
                // wide one (Wide()) goes to enum16, any other to enum8.
                if (auto* e = dynamic_cast<TEnumDirVarItem*>(&item)) (e->Wide() ? enum16 : enum8) = e;
                break;
            }
            case TRecordKind::EnumChild8:
            case TRecordKind::EnumChild16: {
                TEnumDirVarItem* parent = KindOf(type) == TRecordKind::EnumChild8 ? enum8 : enum16;
                if (!parent) break;  // a child before any enumerator of its width
                // Each child needs "ChildValue"; its caption is optional and its permission
                // defaults to 3.
                parent->AddChild({Optional(*record, "Caption"), units::DescriptionInt(*record, "ChildValue"), Permission(*record)});
                break;
            }
            case TRecordKind::Unknown: break;
            }
        } catch (const Exception& e) {
            // For example: "VariableArray[3] (UINT16): Value out of range: key 'UPID'".
            warnings.push_back(Format("VariableArray[%d] (%s): %s", i, type, e.Message()));
        }
    }
}

Ref<TSLDictionary> TVariableSections::ExportSection(const TDirItem& dir) {
    Ref<TSLArray> items = New<TSLArray>();
    // Items go out in section order, one description each, under "Items".
    for (int i = 0; i < dir.ItemCount(); ++i) items->Add(dir.Item(i).Describe().get());
    Ref<TSLDictionary> data = New<TSLDictionary>();
    data->AddObject("Items", items.get());
    return data;
}

std::vector<std::string> TVariableSections::ImportSection(const std::string& name, const TSLNamedCollection& data) {
    std::vector<std::string> warnings;
    // "Items" is looked up before the section is touched, so when that lookup raises, an existing
    // section keeps its items.
    const TSLArray& items = units::DescriptionArray(data, "Items");
    TDirItem* dir = FindDir(name);
    // An existing section is emptied and refilled. A new one is a user section with permission 3
    // and level 0, named and captioned as given.
    if (dir)
        dir->Clear();
    else
        dir = &CreateDir(name, name, TDirKind::User, 3);
    for (int32_t i = 0; i < items.GetCount(); ++i) {
        try {
            const TSLNamedCollection& d = units::DescriptionRecordAt(items, i, "Items");
            // An absent UPID and a UPID of -1 both make an address item. For example, {"VarType":
            // "UInt16", "Name": "Pressure"} gives a ByAddress item named "Pressure".
            const int64_t upid = d.HasName("UPID") ? units::DescriptionInt(d, "UPID") : -1;
            const std::string item_name = d.HasName("Name") ? units::DescriptionStr(d, "Name") : Optional(d, "Caption");
            std::unique_ptr<TVarItem> item = manager_.CreateItem(
                units::DescriptionStr(d, "VarType"), item_name, upid == -1 ? TAddressing::ByAddress : TAddressing::ByUPID);
            item->SetCaption(item_name);
            item->SetOwner(owner_);
            // The item reads the rest of its description itself before it joins the section, so a
            // description that raises adds nothing.
            item->LoadDescription(d);
            dir->InsertItem(std::move(item), -1);
        } catch (const Exception& e) {
            // For example: "Motor: item 2: <message>". Each failed description is skipped and the
            // import goes on.
            warnings.push_back(Format("%s: item %d: %s", name, i, e.Message()));
        }
    }
    for (const std::string& w : warnings) debuglog::LogWarning(w);
    return warnings;
}

}  // namespace tarvik::variables
