// The variable class registry and the variable views' settings.
#include "variables/variable_manager.h"

#include <algorithm>

#include "debuglog/debug_manager.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/array.h"

namespace tarvik::variables {

using namespace tarvik::script;

namespace {

// A case-folded lexicographic order. classes_ is kept sorted by it so that lower_bound can search
// it, and "bool" and "Bool" fall at the same place.
bool FoldedLess(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return FoldCase(x) < FoldCase(y); });
}

// Gives null both when the key is absent and when its object is not a T, so callers that need to
// tell these apart check HasName first.
template <typename T>
T* Typed(const TSLNamedCollection& d, std::string_view key) {
    return d.HasName(key) ? TryCast<T>(d.GetObjWithName(key)) : nullptr;
}

}  // namespace

void TVariableManager::RegisterClass(std::string name, TFactory factory) {
    // The duplicate check ignores case, so registering "bool" after "Bool" throws.
    if (Find(name)) throw Exception(Format("TVariableManager.RegisterClass: variable class '%s' already registered", name));
    // Inserting at the lower bound keeps classes_ sorted. For example, "SInt8" goes before
    // "String" because 'i' sorts before 't'.
    auto at = std::lower_bound(classes_.begin(), classes_.end(), name,
                               [](const Entry& e, const std::string& n) { return FoldedLess(e.name, n); });
    classes_.insert(at, Entry{std::move(name), std::move(factory)});
}

const TVariableManager::Entry* TVariableManager::Find(std::string_view name) const {
    auto at = std::lower_bound(classes_.begin(), classes_.end(), name,
                               [](const Entry& e, std::string_view n) { return FoldedLess(e.name, n); });
    // lower_bound finds the first entry not less than name. The case-insensitive equality test
    // then decides whether it is a match or just a neighbour.
    return at != classes_.end() && EqualsIgnoreCase(at->name, name) ? &*at : nullptr;
}

std::vector<std::string> TVariableManager::ClassNames() const {
    std::vector<std::string> names;
    for (const Entry& e : classes_) names.push_back(e.name);
    return names;
}

bool TVariableManager::HasClass(std::string_view name) const { return Find(name) != nullptr; }

std::unique_ptr<TVarItem> TVariableManager::CreateItem(std::string_view class_name, std::string name,
                                                        TAddressing addressing) const {
    const Entry* e = Find(class_name);
    // Unknown class names throw instead of returning null, so callers get either an item or an
    // exception.
    if (!e) throw Exception(Format("TVariableManager.CreateItem: variable class '%s' not registered", class_name));
    return e->factory(std::move(name), addressing);
}

std::vector<std::string> TVariableManager::ReadViewSettings(const TSLNamedCollection* section) {
    std::vector<std::string> warnings;
    const auto warn = [&](std::string text) {
        debuglog::LogWarning(text);
        warnings.push_back(std::move(text));
    };
    // The settings are reset to defaults first. A missing section, a missing DisplayInfo or any
    // early return leaves the defaults in place.
    view_ = TVariableViewSettings();
    const TSLNamedCollection* info = section ? Typed<TSLNamedCollection>(*section, "DisplayInfo") : nullptr;
    if (!info) return warnings;
    // ShowDetails of the wrong type only warns; showDetails keeps the value from the reset.
    if (info->HasName("ShowDetails")) {
        if (const auto* b = Typed<TSLBoolean>(*info, "ShowDetails"))
            view_.showDetails = b->Value();
        else
            warn("Variable: DisplayInfo\\ShowDetails is not a boolean; false is used");
    }
    // A missing WidthsArray is not an error and gives no warning; only one of the wrong type does.
    if (!info->HasName("WidthsArray")) return warnings;
    const auto* widths = Typed<TSLArray>(*info, "WidthsArray");
    if (!widths) {
        warn("Variable: DisplayInfo\\WidthsArray is not an array; the default widths are used");
        return warnings;
    }
    for (int32_t i = 0; i < widths->GetCount(); ++i) {
        const auto* entry = TryCast<TSLNamedCollection>(widths->GetObjAtIndex(i));
        const auto* width = entry ? Typed<TSLLongint>(*entry, "Width") : nullptr;
        // An entry is skipped if its index is kColumns or more, it is not a collection with a
        // Longint "Width", or the width is outside 0..100000. For example, width 120000 at index 2
        // warns, and column 2 keeps its default.
        if (i >= TVariableViewSettings::kColumns || !width || width->Value() < 0 || width->Value() > 100000) {
            warn(Format("Variable: DisplayInfo\\WidthsArray entry %d is skipped", i));
            continue;
        }
        // The range check above means the value always fits in int32_t.
        view_.widths[static_cast<size_t>(i)] = static_cast<int32_t>(width->Value());
    }
    return warnings;
}

void RegisterVariableClasses(TVariableManager& m) {
    // The factory captures type by reference, so each type object passed here must stay alive as
    // long as items may be created.
    const auto integer = [&m](const TIntVarType& type) {
        m.RegisterClass(type.varType, [&type](std::string name, TAddressing addressing) {
            return std::make_unique<TIntVarItem>(std::move(name), addressing, type);
        });
    };
    integer(kUInt8Var);
    integer(kSInt8Var);
    integer(kUInt16Var);
    integer(kSInt16Var);
    integer(kUInt32Var);
    integer(kSInt32Var);
    integer(kUInt48Var);
    integer(kSInt48Var);
    // Names are stored as written here. Lookups through Find and CreateItem ignore case.
    m.RegisterClass("Bool", [](std::string name, TAddressing a) { return std::make_unique<TBoolVarItem>(std::move(name), a); });
    m.RegisterClass("Bool16", [](std::string name, TAddressing a) { return std::make_unique<TBool16VarItem>(std::move(name), a); });
    m.RegisterClass("String", [](std::string name, TAddressing a) { return std::make_unique<TStringVarItem>(std::move(name), a); });
    m.RegisterClass("TvkFloat", [](std::string name, TAddressing a) { return std::make_unique<TFloat32VarItem>(std::move(name), a); });
    // EnumDir16 and EnumDir8 both create TEnumDirVarItem; the flag is true for EnumDir16 and false
    // for EnumDir8.
    m.RegisterClass("EnumDir16", [](std::string name, TAddressing a) {
        return std::make_unique<TEnumDirVarItem>(std::move(name), a, true);
    });
    m.RegisterClass("EnumDir8", [](std::string name, TAddressing a) {
        return std::make_unique<TEnumDirVarItem>(std::move(name), a, false);
    });
}

}  // namespace tarvik::variables
