// Visibility of a parameter tree: which parameters are visible, from their flags, their parents
// and the booleans that set flags. The parameter service keeps one per tree and evaluates it after
// building the tree and after every procedure that changed values.
#pragma once

#include <functional>
#include <vector>

#include "params/parameter.h"
#include "params/visibility.h"

namespace tarvik::params {

// Told about one parameter whose flag names are unknown (once, when the tree is taken in).
using TParameterFault = std::function<void(TParameter&, const Exception&)>;

inline constexpr int kMaxVisibilityPasses = 20;

class TVisibilityTree {
public:
    // Takes in the tree below `root` (root included) in pre-order, parents before children, and
    // resolves the UseVFlag and SetVFlag names. An unknown name is reported through `fault` and
    // left out: a parameter whose flag is unknown follows its parent.
    TVisibilityTree(TVisibilityController& controller, TParameter& root, const TParameterFault& fault = {});

    // Resets the flags, then runs passes until no flag changes: in each pass a parameter is
    // visible when its parent is (or it has none) and its flag, if any, is set; every visible
    // boolean (or radio child) that is true sets its flags; then the calculated flags are
    // computed. Raises "Visibility update needs to many recursions!" when 20 passes are not
    // enough, and the equation errors of the flags; visible flags stay as the last pass left them.
    void Evaluate();
    // The passes of the last evaluation.
    int Passes() const noexcept { return passes_; }

private:
    struct Entry {
        TParameter* parameter;
        int parent;                    // index of the parent's entry, -1 for none
        TVisibilityFlag* flag;         // UseVFlag, nullptr for none
        std::vector<TVisibilityFlag*> sets;  // SetVFlag of booleans and radio children
    };
    TVisibilityController& controller_;
    std::vector<Entry> entries_;
    int passes_ = 0;
};

// The flags a parameter sets while it is visible and true (booleans, radio and enumeration
// children); empty for every other type.
const std::vector<std::string>& SetVFlagsOf(const TParameter& parameter);

}  // namespace tarvik::params
