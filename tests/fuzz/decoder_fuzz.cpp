// Fuzz target for the notation decoder: arbitrary bytes must decode or fail with a syntax error,
// and whatever decodes must survive encoding and decoding again.
//
// Checks, any failure aborts:
//  - decoding raises nothing but ESyntaxError, with and without debug information;
//  - when the encoder accepts the tree, its output decodes to the same tree: same classes,
//    names, flags and sharing, reals equal as written (the text keeps 15 decimals);
//  - that second tree encodes again, decodes to an exactly equal tree and the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/exception.h"
#include "script/notation/notation.h"
#include "script/objects/number_text.h"
#include "script/objects/record.h"

using namespace tarvik;
using namespace tarvik::script;

namespace {

[[noreturn]] void Fail(const char* what, std::string_view text) {
    std::fprintf(stderr, "decoder_fuzz: %s\ntext: %.*s\n", what, static_cast<int>(text.size()), text.data());
    std::abort();
}

// Pairs of objects that must correspond one to one; walked without recursion, so deep trees are
// fine.
bool SameTree(const TSLObject* a, const TSLObject* b, bool exact_reals) {
    std::unordered_map<const TSLObject*, const TSLObject*> partner;
    std::vector<std::pair<const TSLObject*, const TSLObject*>> todo{{a, b}};
    while (!todo.empty()) {
        auto [x, y] = todo.back();
        todo.pop_back();
        if (!x || !y) {
            if (x != y) return false;
            continue;
        }
        if (&x->GetClass() != &y->GetClass()) return false;
        if (const auto* cx = TryCast<TSLComposite>(x)) {
            // Sharing must be kept: a composite always corresponds to the same composite.
            auto [it, fresh] = partner.emplace(x, y);
            if (!fresh) {
                if (it->second != y) return false;
                continue;
            }
            const auto* cy = static_cast<const TSLComposite*>(y);
            if (cx->GetName() != cy->GetName()) return false;
            if (const auto* rx = TryCast<TSLRecord>(x)) {
                const auto* ry = static_cast<const TSLRecord*>(y);
                todo.emplace_back(rx->Type(), ry->Type());
                todo.emplace_back(rx->Values(), ry->Values());
                continue;
            }
            const auto* lx = static_cast<const TSLCollection*>(x);
            const auto* ly = static_cast<const TSLCollection*>(y);
            if (lx->GetCount() != ly->GetCount()) return false;
            const auto* nx = TryCast<TSLNamedCollection>(x);
            for (int32_t i = 0; i < lx->GetCount(); ++i) {
                if (nx && nx->GetNameAtIndex(i) != static_cast<const TSLNamedCollection*>(y)->GetNameAtIndex(i))
                    return false;
                todo.emplace_back(lx->GetObjAtIndex(i), ly->GetObjAtIndex(i));
            }
            continue;
        }
        if (const auto* dx = TryCast<TSLDouble>(x)) {
            const double vx = dx->Value(), vy = static_cast<const TSLDouble*>(y)->Value();
            if (exact_reals ? vx != vy : FormatFixed15(vx) != FormatFixed15(vy)) return false;
            continue;
        }
        if (x->GetExecutable() != y->GetExecutable() || !x->IsEqual(y)) return false;
    }
    return true;
}

std::vector<const TSLObject*> Elements(const TSLObject* obj) {
    std::vector<const TSLObject*> elements;
    if (const auto* r = TryCast<TSLRecord>(obj)) {
        elements = {r->Type(), r->Values()};
    } else if (const auto* l = TryCast<TSLCollection>(obj)) {
        for (int32_t i = 0; i < l->GetCount(); ++i) elements.push_back(l->GetObjAtIndex(i));
    }
    return elements;
}

// Decoded trees share composites but never hold one inside itself, which would keep it alive
// for ever: the decoder refuses a reference to a composite still open. Walked without recursion.
bool HoldsACycle(const TSLObject* root) {
    enum class Mark : uint8_t { OnPath, Done };
    std::unordered_map<const TSLObject*, Mark> marks;
    struct Step {
        const TSLObject* obj;
        std::vector<const TSLObject*> elements;
        size_t next;
    };
    std::vector<Step> path;
    auto enter = [&](const TSLObject* obj) {
        if (!TryCast<TSLComposite>(obj)) return false;
        const auto [it, fresh] = marks.emplace(obj, Mark::OnPath);
        if (!fresh) return it->second == Mark::OnPath;
        path.push_back({obj, Elements(obj), 0});
        return false;
    };
    if (enter(root)) return true;
    while (!path.empty()) {
        Step& step = path.back();
        if (step.next == step.elements.size()) {
            marks[step.obj] = Mark::Done;
            path.pop_back();
            continue;
        }
        if (enter(step.elements[step.next++])) return true;
    }
    return false;
}

void CheckRoundTrip(const TSLObject* x, std::string_view input) {
    std::string first;
    try {
        first = EncodeToString(x);
    } catch (const Exception&) {
        return;  // refused: names or reals the notation cannot carry
    }
    Ref<TSLObject> y, z;
    try {
        y = DecodeText(first);
    } catch (const Exception&) {
        Fail("the encoder's output does not decode", first);
    }
    if (!SameTree(x, y.get(), false)) Fail("decoding the encoding gives another tree", input);
    std::string second;
    try {
        second = EncodeToString(y.get());
        z = DecodeText(second);
    } catch (const Exception&) {
        Fail("a tree read back from the encoder cannot be written again", first);
    }
    if (!SameTree(y.get(), z.get(), true)) Fail("the second round trip changed the tree", first);
    if (EncodeToString(z.get()) != second) Fail("encoding is not a fixed point after one round trip", first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (bool with_debug_info : {false, true}) {
        Ref<TSLObject> x;
        try {
            x = DecodeText(input, with_debug_info);
        } catch (const ESyntaxError& e) {
            if (std::string_view(e.what()).find("] Syntax error: ") == std::string_view::npos)
                Fail("syntax error without its prefix", input);
            continue;
        } catch (...) {
            Fail("decoding raised something other than a syntax error", input);
        }
        if (HoldsACycle(x.get())) Fail("a decoded tree holds a composite inside itself", input);
        CheckRoundTrip(x.get(), input);
    }
    TRefObjManager::Instance().ReleasePool();
    return 0;
}
