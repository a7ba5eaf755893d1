/*
 * Reads the curve info and curve type definition files through the storage manager, builds every
 * wizard class from the type file and registers it, then accepts the curve type entries that pass
 * their checks. Load and LoadDefinitions collect each error instead of stopping, so one bad entry
 * or wizard does not block the rest. Wizards must be registered before LoadTypes runs, because
 * each type entry is refused unless every wizard it names is already registered. The lookups
 * afterwards answer by type ID or by wizard type code, and fall back to "Unknown", 0 or nullptr
 * when nothing matches.
 */
#include "curves/curve_manager.h"

#include "curves/wizards.h"
#include "debuglog/debug_manager.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "platform/ui.h"
#include "script/objects/array.h"
#include "script/objects/dictionary.h"
#include "script/storage/storage_manager.h"
#include "units/description_keys.h"

namespace tarvik::curves {

using units::DescriptionArray;
using units::DescriptionInt;
using units::DescriptionRecordAt;
using units::DescriptionStr;

namespace {

// Every failure goes three ways in this order: the debug log, a modal error box, and the list the
// caller gets back.
void Report(std::vector<std::string>& errors, std::string message) {
    debuglog::LogError(message);
    platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, message, {platform::TMsgDlgButton::OK});
    errors.push_back(std::move(message));
}

// Any std::exception from the storage manager lookup or from decoding is reported, and an empty
// Ref comes back. Load then passes that on as nullptr.
script::Ref<script::TSLObject> ReadFile(const char* storage_name, std::vector<std::string>& errors) {
    try {
        script::Ref<script::TSLStorageObject> storage = script::CurrentStorageManager().GetObject(storage_name);
        return script::Ref<script::TSLObject>(storage->GetData());
    } catch (const std::exception& e) {
        Report(errors, e.what());
        return {};
    }
}

// Every key is required. A "Wizards" element that is not a string raises the key cast error, and
// the caller refuses the whole entry.
TCurveType TypeOf(const script::TSLNamedCollection& entry) {
    TCurveType type;
    type.ID = static_cast<int>(DescriptionInt(entry, "ID"));
    type.Caption = DescriptionStr(entry, "Caption");
    type.XDimCaption = DescriptionStr(entry, "XDimCaption");
    type.YDimCaption = DescriptionStr(entry, "YDimCaption");
    type.DefaultCurveName = DescriptionStr(entry, "DefaultCurveName");
    type.XDimUUID = static_cast<int32_t>(DescriptionInt(entry, "XDimUUID"));
    type.YDimUUID = static_cast<int32_t>(DescriptionInt(entry, "YDimUUID"));
    type.DataTypeSize = static_cast<int>(DescriptionInt(entry, "DataTypeSize"));
    type.ManualWizard = DescriptionStr(entry, "ManualWizard");
    const script::TSLArray& wizards = DescriptionArray(entry, "Wizards");
    for (int32_t i = 0; i < wizards.GetCount(); ++i) {
        const auto* name = script::TryCast<script::TSLString>(wizards.GetObjAtIndex(i));
        if (!name) units::ThrowKeyCast("Wizards");
        type.Wizards.push_back(name->Text());
    }
    return type;
}

}  // namespace

// The info file is read first so that ActualVersion is known. If either read fails, its error
// comes first in the list and the other file still loads.
std::vector<std::string> TCurveManager::Load() {
    std::vector<std::string> errors;
    const script::Ref<script::TSLObject> info = ReadFile(kCurveInfoFile, errors);
    const script::Ref<script::TSLObject> types = ReadFile(kCurveTypesFile, errors);
    std::vector<std::string> more = LoadDefinitions(types.get(), info.get(), kCurveTypesFile);
    errors.insert(errors.end(), more.begin(), more.end());
    return errors;
}

std::vector<std::string> TCurveManager::LoadDefinitions(const script::TSLObject* types, const script::TSLObject* info,
                                                        const std::string& types_source) {
    std::vector<std::string> errors;
    // A missing info file only leaves actual_version_ unset. A curve cannot be opened until it is
    // set, because Open compares stored versions against it.
    if (info) {
        try {
            const auto* root = script::TryCast<script::TSLDictionary>(info);
            if (!root) throw Exception(Format("%s.Load: '%s' is not a dictionary", ClassName(), kCurveInfoFile));
            actual_version_ = static_cast<int>(DescriptionInt(*root, "ActualVersion"));
        } catch (const std::exception& e) {
            Report(errors, e.what());
        }
    }
    // With no type file, neither wizards nor types are loaded.
    if (!types) return errors;
    for (const TWizardClass& cls : WizardClasses()) {
        std::unique_ptr<TCurveWizard> wizard = cls.make();
        try {
            // Create sets the wizard's name before it can throw. A wizard whose definition is
            // missing or malformed is therefore still registered under its name, with no
            // parameters.
            wizard->Create(types, cls.name);
        } catch (const std::exception& e) {
            Report(errors, Format("%s.Load: %s", ClassName(), e.what()));
        }
        try {
            // A second wizard class with the same registration name is refused here, reported, and
            // dropped when the unique_ptr goes out of scope.
            RegisterCurveWizard(std::move(wizard));
        } catch (const std::exception& e) {
            Report(errors, e.what());
        }
    }
    LoadTypes(types, types_source, errors);
    return errors;
}

void TCurveManager::LoadTypes(const script::TSLObject* types, const std::string& source, std::vector<std::string>& errors) {
    try {
        const auto* root = script::TryCast<script::TSLDictionary>(types);
        if (!root) throw Exception(Format("%s.Load: '%s' is not a dictionary", ClassName(), source));
        // Failing to get the dictionary or its "CurveTypeArray" aborts all types through the outer
        // catch. A failure inside one entry only skips that entry.
        const script::TSLArray& entries = DescriptionArray(*root, "CurveTypeArray");
        for (int32_t i = 0; i < entries.GetCount(); ++i) {
            try {
                TCurveType type = TypeOf(DescriptionRecordAt(entries, i, "CurveTypeArray"));
                const std::string entry = Format("curve type %d ('%s')", type.ID, type.Caption);
                // "ObjType" keeps the type in its high byte of two.
                if (type.ID < 1 || type.ID > 255) throw Exception(Format("%s: ID must lie within 1 and 255", entry));
                if (type.DataTypeSize != 1 && type.DataTypeSize != 2 && type.DataTypeSize != 4)
                    throw Exception(Format("%s: DataTypeSize %d is not 1, 2 or 4", entry, type.DataTypeSize));
                // The check runs against the types accepted so far, so the first entry with a
                // given ID wins and later ones are reported.
                if (FindType(type.ID)) throw Exception(Format("%s is defined twice", entry));
                if (!FindWizard(type.ManualWizard))
                    throw Exception(Format("%s: wizard '%s' is not registered", entry, type.ManualWizard));
                for (const std::string& name : type.Wizards)
                    if (!FindWizard(name)) throw Exception(Format("%s: wizard '%s' is not registered", entry, name));
                types_.push_back(std::move(type));
            } catch (const std::exception& e) {
                // Entries are numbered from 1 in the message, so index 0 is reported as "entry 1".
                Report(errors, Format("%s.Load: CurveTypeArray entry %d: %s", ClassName(), i + 1, e.what()));
            }
        }
    } catch (const std::exception& e) {
        Report(errors, e.what());
    }
}

const TCurveType& TCurveManager::TypeAt(int index) const {
    if (index < 0 || index >= TypeCount()) throw Exception(Format("%s.TypeAt: Index out of bound.", ClassName()));
    return types_[static_cast<size_t>(index)];
}

const TCurveType* TCurveManager::FindType(int id) const {
    const int index = IndexOfType(id);
    return index < 0 ? nullptr : &types_[static_cast<size_t>(index)];
}

// types_ is filled only by LoadTypes, which refuses a duplicate ID, so the first match is the only
// one.
int TCurveManager::IndexOfType(int id) const {
    for (size_t i = 0; i < types_.size(); ++i)
        if (types_[i].ID == id) return static_cast<int>(i);
    return -1;
}

std::string TCurveManager::TypeCaption(int id) const {
    const TCurveType* type = FindType(id);
    return type ? type->Caption : "Unknown";
}

int TCurveManager::DataTypeSize(int id) const {
    const TCurveType* type = FindType(id);
    return type ? type->DataTypeSize : 0;
}

const TCurveWizard* TCurveManager::ManualWizard(int id) const {
    const TCurveType* type = FindType(id);
    return type ? FindWizard(type->ManualWizard) : nullptr;
}

// Answers 0 when the type is unknown or its manual wizard is not registered.
int32_t TCurveManager::ManualWizardCode(int id) const {
    const TCurveWizard* wizard = ManualWizard(id);
    return wizard ? wizard->TypeCode() : 0;
}

bool TCurveManager::TypeListsWizard(int id, const std::string& wizard_name) const {
    const TCurveType* type = FindType(id);
    if (!type) return false;
    for (const std::string& name : type->Wizards)
        if (name == wizard_name) return true;
    return false;
}

void TCurveManager::RegisterCurveWizard(std::unique_ptr<TCurveWizard> wizard) {
    if (FindWizard(wizard->Name()))
        throw Exception(Format("%s.RegisterCurveWizard: curve wizard already registered", ClassName()));
    wizards_.push_back(std::move(wizard));
}

TCurveWizard& TCurveManager::GetWizard(int index) const {
    if (index < 0 || index >= WizardCount()) throw Exception(Format("%s.GetWizard: Index out of bound.", ClassName()));
    return *wizards_[static_cast<size_t>(index)];
}

TCurveWizard* TCurveManager::FindWizard(const std::string& name) const {
    for (const auto& wizard : wizards_)
        if (wizard->Name() == name) return wizard.get();
    return nullptr;
}

TCurveWizard* TCurveManager::WizardByCode(int32_t code) const {
    for (const auto& wizard : wizards_)
        if (wizard->TypeCode() == code) return wizard.get();
    return nullptr;
}

// For example, take a type listing file wizard F and manual wizard M, both with code 769. M takes
// no file, so it is returned. If only F matched, F would be returned. If none of the type's
// wizards matched, or the type is unknown, the first registered wizard with that code is returned.
TCurveWizard* TCurveManager::WizardOfCurve(int type_id, int32_t code) const {
    // Time and master curves share the code of their file wizards: the type tells them apart.
    // Where a file wizard shares the code with a manual one, the manual one names the curve.
    TCurveWizard* found = nullptr;
    if (const TCurveType* type = FindType(type_id)) {
        // The list is copied so the manual wizard can be appended last. A non-file wizard in the
        // type's list still returns before it.
        std::vector<std::string> names = type->Wizards;
        names.push_back(type->ManualWizard);
        for (const std::string& name : names) {
            TCurveWizard* wizard = FindWizard(name);
            if (!wizard || wizard->TypeCode() != code) continue;
            if (!wizard->TakesFile()) return wizard;
            if (!found) found = wizard;
        }
    }
    return found ? found : WizardByCode(code);
}

// The first wizard with the code that takes no file decides the caption. Otherwise the caption of
// the last file wizard with that code is kept.
std::string TCurveManager::WizardCaption(int32_t code) const {
    std::string caption = "Unknown";
    for (const auto& wizard : wizards_) {
        if (wizard->TypeCode() != code) continue;
        if (!wizard->TakesFile()) return wizard->Caption();
        caption = wizard->Caption();
    }
    return caption;
}

// The std::set removes repeated identifiers across types, parameters and info values.
std::set<int32_t> TCurveManager::UnitIDs() const {
    std::set<int32_t> ids;
    for (const TCurveType& type : types_) {
        ids.insert(type.XDimUUID);
        ids.insert(type.YDimUUID);
    }
    for (const auto& wizard : wizards_) {
        for (const TWizardPar& par : wizard->Parameters()) ids.insert(par.ParUUID);
        for (const TInfoValue& info : wizard->InfoValues()) ids.insert(info.ParUUID);
    }
    return ids;
}

}  // namespace tarvik::curves
