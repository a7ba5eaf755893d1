// The visibility evaluation of a parameter service.
#include "params/visibility_evaluation.h"

namespace tarvik::params {

struct TVisibilityEvaluation::State {};

TVisibilityEvaluation::TVisibilityEvaluation() : state_(std::make_unique<State>()) {}
TVisibilityEvaluation::~TVisibilityEvaluation() = default;

void TVisibilityEvaluation::Clear() {}
void TVisibilityEvaluation::AddFlags(const script::TSLNamedCollection&) {}
void TVisibilityEvaluation::TreeChanged() noexcept {}

void TVisibilityEvaluation::Evaluate(TParameter& root) {
    root.ForEachDescendant(true, [](TParameter& p, bool&) {
        if (!p.Parent() || p.Parent()->IsVisible()) p.SetFlags(kFlagVisible);
        else p.ClearFlags(kFlagVisible);
    });
}

}  // namespace tarvik::params
