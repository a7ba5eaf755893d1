// TVisibilityEvaluation: the visibility flags of one parameter service and their evaluation over
// its tree, as the service drives them: flags added per module description, the tree taken in
// once it is built, evaluated after the build and after every procedure that changed values.
#pragma once

#include <memory>

#include "params/parameter.h"
#include "script/objects/dictionary.h"

namespace tarvik::params {

class TVisibilityController;

class TVisibilityEvaluation {
public:
    TVisibilityEvaluation();
    ~TVisibilityEvaluation();
    TVisibilityEvaluation(const TVisibilityEvaluation&) = delete;
    TVisibilityEvaluation& operator=(const TVisibilityEvaluation&) = delete;

    // Forgets every flag and the tree (a new start).
    void Clear();
    // The description's visibility flags; raises their errors, adding none of them then.
    void AddFlags(const script::TSLNamedCollection& description);
    // The tree changed: it is taken in afresh at the next evaluation.
    void TreeChanged() noexcept;
    // Sets the visible flag of every parameter below `root` (root included); raises the
    // evaluation's errors.
    void Evaluate(TParameter& root);
    TVisibilityController& Controller() noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tarvik::params
