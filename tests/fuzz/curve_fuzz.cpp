// Fuzz target for what curves read: an input starting with "V" is a file of values (the rest),
// any other a stored curve in notation ([A header content ]). A refused input raises its message
// and nothing else; a stored curve that is taken writes its blocks and reads back the same.
#include <cstdint>
#include <string>
#include <string_view>

#include "curves/curve.h"
#include "curves/curve_manager.h"
#include "curves/value_file.h"
#include "fuzz_workspace.h"
#include "script/notation/encoder.h"
#include "script/notation/notation.h"
#include "script/objects/array.h"

using namespace tarvik;

namespace {

constexpr const char* kTarget = "curve_fuzz";

const curves::TCurveManager& Manager() {
    static curves::TCurveManager* manager = [] {
        auto* m = new curves::TCurveManager;
        const script::Ref<script::TSLObject> info = script::DecodeText("[D /ActualVersion 3 ]");
        m->LoadDefinitions(nullptr, info.get(), "curve types");
        return m;
    }();
    return *manager;
}

void ReplayStoredCurve(std::string_view text) {
    script::Ref<script::TSLObject> root;
    try {
        root = script::DecodeText(text);
    } catch (const std::exception&) {
        return;
    }
    const auto* pair = script::TryCast<script::TSLArray>(root.get());
    if (!pair || pair->GetCount() != 2) return;
    std::unique_ptr<curves::TCurve> curve;
    try {
        curve = curves::TCurve(&Manager()).Open(pair->GetObjAtIndex(0), pair->GetObjAtIndex(1));
    } catch (const Exception&) {
        return;
    }
    (void)curve->TextBlock();
    const auto header = curve->WriteHeader();
    const auto content = curve->WriteContent();
    const auto again = curves::TCurve(&Manager()).Open(header.get(), content.get());
    if (again->Data() != curve->Data() || again->TextBlock() != curve->TextBlock())
        fuzz::Fail(kTarget, "a stored curve did not read back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (!input.empty() && input.front() == 'V') {
        try {
            const std::vector<int64_t> raw = curves::ParseValueText(input.substr(1), "f", {"mm", 0.0, 0.0001});
            if (raw.size() < 2 || raw.size() > 5000) fuzz::Fail(kTarget, "a file of values out of 2 to 5000 was taken");
        } catch (const Exception&) {
        }
        return 0;
    }
    ReplayStoredCurve(input);
    return 0;
}
