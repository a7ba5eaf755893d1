// Visibility of a parameter tree: passes over the resolved flags until they settle.
#include "params/visibility_tree.h"

#include <unordered_map>

#include "params/bool_parameter.h"
#include "params/select_parameters.h"

namespace tarvik::params {

const std::vector<std::string>& SetVFlagsOf(const TParameter& parameter) {
    static const std::vector<std::string> kNone;
    // Only boolean and select-child parameters carry flags to set. Any other parameter gets the
    // shared empty list, so the returned reference stays valid.
    if (const auto* b = dynamic_cast<const TGenericBoolParameter*>(&parameter)) return b->SetVFlags();
    if (const auto* c = dynamic_cast<const TSelectChildParameter*>(&parameter)) return c->SetVFlags();
    return kNone;
}

// Entries are appended in ForEachDescendant's order. A parent's index is found only if the parent
// was visited earlier; otherwise, as for the root, it stays -1 and the entry counts as having a
// visible parent.
TVisibilityTree::TVisibilityTree(TVisibilityController& controller, TParameter& root, const TParameterFault& fault)
    : controller_(controller) {
    std::unordered_map<const TParameter*, int> index;
    // A name the controller lacks is reported through `fault` when one is set and resolves to
    // nullptr. For the parameter's own flag this means no condition; a flag to set is dropped.
    auto resolve = [&](TParameter& p, const std::string& name) -> TVisibilityFlag* {
        try {
            return &controller_.FindFlag(name);
        } catch (const Exception& e) {
            if (fault) fault(p, e);
            return nullptr;
        }
    };
    root.ForEachDescendant(true, [&](TParameter& p, bool&) {
        Entry entry{&p, -1, nullptr, {}};
        if (p.Parent()) {
            const auto at = index.find(p.Parent());
            if (at != index.end()) entry.parent = at->second;
        }
        if (!p.VisibilityFlag().empty()) entry.flag = resolve(p, p.VisibilityFlag());
        for (const std::string& name : SetVFlagsOf(p))
            if (TVisibilityFlag* flag = resolve(p, name)) entry.sets.push_back(flag);
        index[&p] = static_cast<int>(entries_.size());
        entries_.push_back(std::move(entry));
    });
}

// Each pass sets visibility from the parent and the own flag, then lets visible true booleans set
// their flags, then recalculates. Flag values are reset only before the first pass, so within one
// Evaluate a 'B' flag can only turn on.
void TVisibilityTree::Evaluate() {
    controller_.ResetAll();
    passes_ = 0;
    for (;;) {
        controller_.BeginPass();
        // kMaxVisibilityPasses bounds the number of passes when the flags keep changing.
        if (++passes_ > kMaxVisibilityPasses) throw Exception("Visibility update needs to many recursions!");
        for (const Entry& e : entries_) {
            // A parent visited earlier already has this pass's visibility when its child is
            // handled.
            const bool parent_visible = e.parent < 0 || entries_[static_cast<size_t>(e.parent)].parameter->IsVisible();
            if (parent_visible && (!e.flag || e.flag->Value())) e.parameter->SetFlags(kFlagVisible);
            else e.parameter->ClearFlags(kFlagVisible);
        }
        for (const Entry& e : entries_) {
            if (e.sets.empty() || !e.parameter->IsVisible() || !e.parameter->GetBool()) continue;
            for (TVisibilityFlag* flag : e.sets) flag->SetValue(true);
        }
        controller_.CalculateAll();
        if (controller_.IsStable()) return;
    }
}

}  // namespace tarvik::params
