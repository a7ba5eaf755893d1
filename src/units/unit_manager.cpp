// Reading the units table and keeping the current unit system.
#include "units/unit_manager.h"

#include <algorithm>

#include "debuglog/debug_manager.h"
#include "platform/app_context.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "platform/ui.h"
#include "script/objects/array.h"
#include "script/objects/dictionary.h"
#include "script/storage/storage_manager.h"
#include "units/description_keys.h"

namespace tarvik::units {

using namespace tarvik::script;

namespace {

// Folding is done by upper-casing. The sorted order of base_units_ and every name lookup both use
// this key, so the two must agree.
std::string Folded(std::string_view name) { return UpperCase(name); }

// Each error goes three ways: to the debug log, to a modal error box the user must dismiss, and
// into the list answered to the caller.
void Report(std::vector<std::string>& errors, std::string message) {
    debuglog::LogError(message);
    platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, message, {platform::TMsgDlgButton::OK});
    errors.push_back(std::move(message));
}

}  // namespace

TDisplayUnit::TDisplayUnit(std::string name, double offset, double scale, std::string unit_system)
    : name_(std::move(name)), offset_(offset), scale_(scale), unit_system_(std::move(unit_system)) {}

// The scan runs in table order. If two names differ only in case, the first one added wins.
const TDisplayUnit* TBaseUnit::GetDisplayUnit(std::string_view name) const {
    for (const auto& unit : display_units_)
        if (EqualsIgnoreCase(unit->Name(), name)) return unit.get();
    return nullptr;
}

// An exception while fetching the storage object or its data becomes a single reported error.
// LoadTable catches its own errors.
std::vector<std::string> TUnitManager::Load(const std::string& storage_name) {
    try {
        Ref<TSLStorageObject> storage = CurrentStorageManager().GetObject(storage_name);
        return LoadTable(storage->GetData(), storage_name);
    } catch (const std::exception& e) {
        std::vector<std::string> errors;
        Report(errors, e.what());
        return errors;
    }
}

std::vector<std::string> TUnitManager::LoadTable(const TSLObject* table, const std::string& source) {
    std::vector<std::string> errors;
    try {
        const auto* root = TryCast<TSLDictionary>(table);
        // A root that is not a dictionary stops the whole load. A dictionary without BaseUnitsArr
        // is an empty table and not an error.
        if (!root) throw Exception(Format("%s.Load: '%s' is not a dictionary", ClassName(), source));
        if (!root->HasName("BaseUnitsArr")) return errors;
        const TSLArray& entries = DescriptionArray(*root, "BaseUnitsArr");
        for (int32_t i = 0; i < entries.GetCount(); ++i) {
            const TSLNamedCollection& entry = DescriptionRecordAt(entries, i, "BaseUnitsArr");
            const std::string& name = DescriptionStr(entry, "Name");
            // This also matches units from earlier Load calls. A duplicate is only a warning and
            // is not added to the answered errors.
            if (GetBaseUnit(name)) {
                debuglog::LogWarning(Format("%s.Load: base unit '%s' is defined twice; the first is kept", ClassName(), name));
                continue;
            }
            auto base = std::make_unique<TBaseUnit>(name, DescriptionStr(entry, "Caption"));
            const TSLArray& displays = DescriptionArray(entry, "DisplayUnits");
            for (int32_t j = 0; j < displays.GetCount(); ++j) {
                const TSLNamedCollection& display = DescriptionRecordAt(displays, j, "DisplayUnits");
                const std::string& display_name = DescriptionStr(display, "Name");
                const double offset = DescriptionReal(display, "Offset");
                const double scale = DescriptionReal(display, "Scale");
                const std::string& system = DescriptionStr(display, "UnitSystem");
                // The comparison is exact, so a tiny nonzero scale passes. Refusing 0 keeps the
                // division in FromBase defined.
                if (scale == 0.0) {
                    Report(errors, Format("%s.Load: display unit '%s' of base unit '%s' has scale 0", ClassName(),
                                          display_name, name));
                    continue;
                }
                // The name is only checked here. The display unit stores the text, not the enum
                // value.
                try {
                    (void)StrToUnitSystem(system);
                } catch (const Exception& e) {
                    Report(errors, Format("%s.Load: display unit '%s' of base unit '%s': %s", ClassName(), display_name,
                                          name, e.Message()));
                    continue;
                }
                base->AddDisplayUnit(std::make_unique<TDisplayUnit>(display_name, offset, scale, system));
            }
            // Inserting at lower_bound keeps base_units_ sorted by folded name, which
            // GetBaseUnit's binary search needs. For example, "torque" goes before "Velocity"
            // because "TORQUE" < "VELOCITY".
            const std::string key = Folded(name);
            const auto at = std::lower_bound(base_units_.begin(), base_units_.end(), key,
                                             [](const auto& unit, const std::string& k) { return Folded(unit->Name()) < k; });
            base_units_.insert(at, std::move(base));
        }
    } catch (const std::exception& e) {
        // A missing key or wrong kind in any entry ends the load here. Base units already inserted
        // stay, and the one being built is discarded with its display units.
        Report(errors, e.what());
    }
    return errors;
}

// This is a binary search on the folded key. The equality check rejects the next-larger neighbour
// that lower_bound lands on when the name is absent.
const TBaseUnit* TUnitManager::GetBaseUnit(std::string_view name) const {
    const std::string key = Folded(name);
    const auto at = std::lower_bound(base_units_.begin(), base_units_.end(), key,
                                     [](const auto& unit, const std::string& k) { return Folded(unit->Name()) < k; });
    return at != base_units_.end() && Folded((*at)->Name()) == key ? at->get() : nullptr;
}

void TUnitManager::SetUnitSystem(TUnitSystem system) {
    // If the system is unchanged, no listener is called.
    if (system == unit_system_) return;
    unit_system_ = system;
    // A listener may add or remove listeners: tell the ones present now, from a copy.
    const auto listeners = listeners_;
    // A listener removed during this loop is still called in this round, and one added during it
    // is not.
    for (const auto& [id, listener] : listeners) listener(system);
}

int TUnitManager::AddListener(TListener listener) {
    // Ids start at 1 and only grow, so an id is not handed out twice.
    listeners_.emplace_back(next_listener_, std::move(listener));
    return next_listener_++;
}

void TUnitManager::RemoveListener(int id) {
    // An unknown id removes nothing.
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
}

TUnitSystem CurrentUnitSystem(TUnitSystem fallback) {
    // The manager is looked up in the application context on every call, so it is found as soon as
    // it is provided.
    const TUnitManager* manager = platform::AppContext().Find<TUnitManager>();
    return manager ? manager->UnitSystem() : fallback;
}

}  // namespace tarvik::units
