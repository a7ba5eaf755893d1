// What built-in procedures share: operand access with the failures users see, result pushes,
// and script errors.
//
// Operands are read in place or popped as they are read; results are pushed after all operands
// are consumed. An empty stack fails with the stack's own "no object to fetch" message, an
// operand of the wrong class with "Invalid class typecast".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/interp/context_impl.h"

namespace tarvik::script::builtins {

// The longest string a built-in builds: scripts double strings easily, and a limit turns that
// into a clear error before the allocation could exhaust memory.
inline constexpr size_t kMaxStringLength = size_t{1} << 26;

inline TSLStack& Ops(TSLContextImplementation& c) noexcept { return c.OperandStack(); }

// Two integer operands (either may be nil): the fast case of arithmetic and comparisons.
inline bool BothIntegers(const TSLObject* a, const TSLObject* b) noexcept {
    return a && b && a->Kind() == TObjKind::Longint && b->Kind() == TObjKind::Longint;
}

// The operand at depth (0 = top), checked.
inline TSLObject* Peek(TSLContextImplementation& c, int32_t depth) { return c.OperandStack().PeekAt(depth); }
template <typename T>
T* PeekAs(TSLContextImplementation& c, int32_t depth) {
    return Cast<T>(Peek(c, depth));
}

inline Ref<TSLObject> Pop(TSLContextImplementation& c) {
    Peek(c, 0);
    return c.OperandStack().PopRef();
}
template <typename T>
Ref<T> PopAs(TSLContextImplementation& c) {
    T* top = PeekAs<T>(c, 0);
    Ref<T> held(top);
    c.OperandStack().Pop(false);
    return held;
}
// Removes n operands that have been read in place.
inline void Drop(TSLContextImplementation& c, int32_t n) {
    for (int32_t i = 0; i < n; ++i) c.OperandStack().Pop(false);
}

int64_t PopInt(TSLContextImplementation& c);
double PopReal(TSLContextImplementation& c);
std::string PopStr(TSLContextImplementation& c);
bool PopBool(TSLContextImplementation& c);
// A name operand (literal or executable): its text.
std::string PopName(TSLContextImplementation& c);

inline void Push(TSLContextImplementation& c, TSLObject* obj) { c.OperandStack().Push(obj); }

// A spare holding value, with one reference for the caller.
template <typename T, typename V>
T* HoldSpare(T* spare, V value) noexcept {
    spare->SetValue(value);
    spare->Retain();
    return spare;
}

// A new T holding value, with one reference for the caller: a spare when there is one.
template <typename T, typename V>
T* MakeHeld(V value) {
    if (T* spare = T::TakeSpare()) return HoldSpare(spare, value);
    return New<T>(value).Detach();
}

// Pushes a new T holding value.
template <typename T, typename V>
void PushNew(TSLContextImplementation& c, V value) {
    c.OperandStack().PushAdopted(MakeHeld<T>(value));
}

// Consumes the top n operands and pushes a result. When the deepest of them is an object of the
// result's class that only the operand stack holds, it takes the result in place: no one can
// tell the difference, and arithmetic in loops then allocates nothing.
template <typename T, typename V>
[[gnu::noinline]] void ReplaceWithOther(TSLContextImplementation& c, int32_t n, V value) {
    TSLStack& ops = c.OperandStack();
    TSLObject* deepest = ops.PeekAt(n - 1);
    // A number or boolean of another class, equally unshared, becomes the result in its memory.
    if (deepest) {
        if (T* fresh = Reincarnate<T>(deepest, value)) {
            ops.SetAtUncounted(n - 1, fresh);
            for (int32_t i = 1; i < n; ++i) ops.Drop();
            return;
        }
    }
    for (int32_t i = 0; i < n; ++i) ops.Drop();
    PushNew<T>(c, value);
}
template <typename T, typename V>
void ReplaceWith(TSLContextImplementation& c, int32_t n, V value) {
    TSLStack& ops = c.OperandStack();
    TSLObject* deepest = ops.PeekAt(n - 1);
    if (deepest && deepest->Is<T>() && deepest->GetRefCount() == 1) [[likely]] {
        static_cast<T*>(deepest)->SetValue(value);
        for (int32_t i = 1; i < n; ++i) ops.Drop();
        return;
    }
    // Next a spare of the result's class: the operands then go to the spares of their own class,
    // where the next number is taken from. Turning a number into a boolean here would have a
    // boolean turned back into a number for the next copy.
    if (T* spare = detail::TakeOwnSpare<T>()) {
        for (int32_t i = 0; i < n; ++i) ops.Drop();
        ops.PushAdopted(HoldSpare(spare, value));
        return;
    }
    ReplaceWithOther<T>(c, n, value);
}
inline void ReplaceWithInt(TSLContextImplementation& c, int32_t n, int64_t v) { ReplaceWith<TSLLongint>(c, n, v); }
inline void ReplaceWithReal(TSLContextImplementation& c, int32_t n, double v) { ReplaceWith<TSLDouble>(c, n, v); }
inline void ReplaceWithBool(TSLContextImplementation& c, int32_t n, bool v) { ReplaceWith<TSLBoolean>(c, n, v); }
void PushInt(TSLContextImplementation& c, int64_t v);
void PushReal(TSLContextImplementation& c, double x);
void PushStr(TSLContextImplementation& c, std::string s);
void PushBool(TSLContextImplementation& c, bool b);
void PushLiteralName(TSLContextImplementation& c, std::string name);

}  // namespace tarvik::script::builtins
