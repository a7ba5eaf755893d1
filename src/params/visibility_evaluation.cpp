// The visibility evaluation of a parameter service: its flags and the tree they are resolved
// against, taken in again after the tree changed.
#include "params/visibility_evaluation.h"

#include "debuglog/debug_manager.h"
#include "params/visibility.h"
#include "params/visibility_tree.h"

namespace tarvik::params {

struct TVisibilityEvaluation::State {
    TVisibilityController controller;
    std::unique_ptr<TVisibilityTree> tree;
};

TVisibilityEvaluation::TVisibilityEvaluation() : state_(std::make_unique<State>()) {}
TVisibilityEvaluation::~TVisibilityEvaluation() = default;

void TVisibilityEvaluation::Clear() { state_ = std::make_unique<State>(); }

void TVisibilityEvaluation::AddFlags(const script::TSLNamedCollection& description) {
    state_->tree.reset();
    state_->controller.AddFlags(description);
}

void TVisibilityEvaluation::TreeChanged() noexcept { state_->tree.reset(); }

void TVisibilityEvaluation::Evaluate(TParameter& root) {
    if (!state_->tree) {
        // A flag name no description defines is the parameter's fault: logged once, and the
        // parameter follows its parent.
        state_->tree = std::make_unique<TVisibilityTree>(state_->controller, root, [](TParameter& p, const Exception& e) {
            debuglog::LogError("parameter " + UPIDText(p.UPID(), true) + ": " + e.Message());
        });
    }
    state_->tree->Evaluate();
}

TVisibilityController& TVisibilityEvaluation::Controller() noexcept { return state_->controller; }

}  // namespace tarvik::params
