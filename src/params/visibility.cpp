// Visibility flags: definitions, equations, calculation order and evaluation.
#include "params/visibility.h"

#include <algorithm>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/object.h"
#include "units/description_keys.h"

namespace tarvik::params {

namespace {

// Case-folded ordering of flag names.
bool FoldedLess(std::string_view a, std::string_view b) noexcept {
    // Compares names character by character after FoldCase, so "abc" and "ABC" sort as equal.
    // LowerBound followed by EqualsIgnoreCase depends on this order agreeing with that equality.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return FoldCase(x) < FoldCase(y); });
}

std::string EntryText(const script::TSLNamedCollection& entry, std::string_view key) {
    return units::DescriptionStr(entry, key);
}

}  // namespace

void TBitStack::Push(uint8_t value) {
    // The 32nd value is refused, so the cells are never overrun.
    if (depth_ + 1 >= kCells) throw Exception(Format("%s.Push: stack overflow", ClassName()));
    cells_[depth_++] = value;
}

uint8_t TBitStack::Pop() {
    if (depth_ == 0) throw Exception(Format("%s.Pop: stack underflow", ClassName()));
    return cells_[--depth_];
}

TVisibilityFlag::TVisibilityFlag(TVisibilityController& controller, std::string name, char type)
    : controller_(controller), name_(std::move(name)), type_(type) {}

// Operators become bytes 240 to 242, and an operand becomes its index in operands_, so a flag
// named twice in one equation is stored once. Example: the tokens "A","B","&","A","#" give
// operands [A,B] and the bytes 0,1,242,0,241.
void TVisibilityFlag::AddToken(std::string_view token) {
    if (token.size() == 1) {
        if (token == "!") return equation_.push_back(kTokenNot);
        if (token == "#") return equation_.push_back(kTokenOr);
        if (token == "&") return equation_.push_back(kTokenAnd);
        // A flag may have a one-character name; only a character that names none is an error.
        if (!controller_.LookupFlag(token)) throw Exception("undefined command token: " + std::string(token));
    }
    // For tokens longer than one character, an unknown name raises FindFlag's not-found error.
    TVisibilityFlag& operand = controller_.FindFlag(token);
    auto at = std::find(operands_.begin(), operands_.end(), &operand);
    if (at == operands_.end()) {
        // The limit of 240 keeps every operand index below kTokenNot, so indices and operators
        // never share a byte value.
        if (operands_.size() >= kMaxOperands)
            throw Exception(Format("too many operands in equation of '%s'", name_));
        operands_.push_back(&operand);
        at = operands_.end() - 1;
    }
    equation_.push_back(static_cast<uint8_t>(at - operands_.begin()));
}

// An operand byte pushes that flag's current value; an operator pops one or two values and pushes
// 0 or 1. Example: with A=1 and B=0, the bytes 0,1,242,240 push 1, push 0, & gives 0, ! gives 1,
// and the value becomes 1.
void TVisibilityFlag::Calculate() {
    TBitStack& stack = controller_.Stack();
    // The stack is shared through the controller, so clearing it drops anything left by an earlier
    // evaluation that raised.
    stack.Clear();
    for (const uint8_t token : equation_) {
        if (token < operands_.size()) {
            stack.Push(operands_[token]->Value());
            continue;
        }
        switch (token) {
            case kTokenNot: stack.Push(stack.Pop() ? 0 : 1); break;
            case kTokenOr: {
                const uint8_t b = stack.Pop();
                const uint8_t a = stack.Pop();
                stack.Push((a | b) ? 1 : 0);
                break;
            }
            case kTokenAnd: {
                const uint8_t b = stack.Pop();
                const uint8_t a = stack.Pop();
                stack.Push((a & b) ? 1 : 0);
                break;
            }
            default: throw Exception(Format("%s.Calculate: command token error", ClassName()));
        }
    }
    if (stack.Depth() == 0) return;
    if (stack.Depth() != 1) throw Exception(Format("%s.Calculate: error in equation", ClassName()));
    value_ = stack.Pop();
}

// Returns the index of the first flag whose folded name is not less than `name`, that is, where
// the name is or would be inserted.
size_t TVisibilityController::LowerBound(std::string_view name) const noexcept {
    const auto at = std::lower_bound(flags_.begin(), flags_.end(), name,
                                     [](const auto& flag, std::string_view n) { return FoldedLess(flag->Name(), n); });
    return static_cast<size_t>(at - flags_.begin());
}

TVisibilityFlag* TVisibilityController::LookupFlag(std::string_view name) const noexcept {
    const size_t at = LowerBound(name);
    if (at < flags_.size() && EqualsIgnoreCase(flags_[at]->Name(), name)) return flags_[at].get();
    return nullptr;
}

TVisibilityFlag& TVisibilityController::FindFlag(std::string_view name) const {
    if (TVisibilityFlag* flag = LookupFlag(name)) return *flag;
    throw Exception(Format("visibility flag with name '%s' not found", name));
}

TVisibilityFlag& TVisibilityController::AddFlag(std::string name, char type) {
    // Inserting at the lower bound keeps flags_ sorted. The returned reference stays valid after
    // the move because only the owning pointer moves.
    const size_t at = LowerBound(name);
    if (at < flags_.size() && EqualsIgnoreCase(flags_[at]->Name(), name))
        throw Exception(Format("%s.AddFlag: visibility flag with name '%s' already exists", ClassName(), name));
    auto flag = std::make_unique<TVisibilityFlag>(*this, std::move(name), type);
    TVisibilityFlag& added = *flag;
    flags_.insert(flags_.begin() + static_cast<std::ptrdiff_t>(at), std::move(flag));
    return added;
}

void TVisibilityController::RemoveFlags(const std::vector<TVisibilityFlag*>& added) noexcept {
    // Erases by identity exactly the flags one failed AddFlags call created.
    std::erase_if(flags_, [&](const auto& flag) { return std::find(added.begin(), added.end(), flag.get()) != added.end(); });
}

void TVisibilityController::AddFlags(const script::TSLNamedCollection& description) {
    if (!description.HasName("VisibilityFlags")) return;
    const script::TSLArray& entries = units::DescriptionArray(description, "VisibilityFlags");
    std::vector<TVisibilityFlag*> added;
    try {
        // Every name first, so that equations may name flags defined after them.
        std::vector<std::pair<TVisibilityFlag*, const script::TSLNamedCollection*>> calculated;
        for (int32_t i = 0; i < entries.GetCount(); ++i) {
            const script::TSLNamedCollection& entry = units::DescriptionRecordAt(entries, i, "VisibilityFlags");
            const std::string type = EntryText(entry, "Type");
            std::string name = EntryText(entry, "Name");
            // An empty Type gives '\0' and falls to the unknown-type error. Only the first
            // character counts, so "Bool" acts as 'B'.
            const char kind = type.empty() ? '\0' : type.front();
            if (kind == 'B' || kind == 'C') {
                TVisibilityFlag& flag = AddFlag(std::move(name), kind);
                added.push_back(&flag);
                if (kind == 'C') calculated.emplace_back(&flag, &entry);
            } else if (kind == 'I') {
                // An 'I' entry adds nothing; FindFlag only checks that an earlier description
                // defined the name and raises otherwise.
                FindFlag(name);
            } else {
                throw Exception(Format("unknow visibility flag type '%s' for '%s'", type, name));
            }
        }
        for (const auto& [flag, entry] : calculated) {
            const script::TSLArray& tokens = units::DescriptionArray(*entry, "Equation");
            for (int32_t t = 0; t < tokens.GetCount(); ++t) {
                const auto* token = script::TryCast<script::TSLString>(tokens.GetObjAtIndex(t));
                // An Equation element that is not a string raises through ThrowKeyCast; the catch
                // below then removes the flag together with its partly built equation.
                if (!token) units::ThrowKeyCast("Equation");
                flag->AddToken(token->Text());
            }
        }
        // Cycles among the new equations raise here and are rolled back by the catch.
        SetupCalcOrder();
    } catch (...) {
        // Flags from earlier descriptions stay. Their levels may have been reset by the failed
        // call, so they are ordered again without the removed flags.
        if (!added.empty()) {
            RemoveFlags(added);
            SetupCalcOrder();  // what stays was ordered before
        }
        throw;
    }
}

// Level n holds the flags whose operands all have levels below n, so flags without operands, every
// 'B' flag among them, get level 0. Example: C1 = A & B with A and B boolean, and C2 = !C1, give A
// and B level 0, C1 level 1, C2 level 2, and highest_level_ 2.
void TVisibilityController::SetupCalcOrder() {
    for (const auto& flag : flags_) flag->SetLevel(kUnordered);
    highest_level_ = 0;
    for (int level = 0; level < kUnordered; ++level) {
        bool unordered = false;
        std::vector<TVisibilityFlag*> ready;
        for (const auto& flag : flags_) {
            if (flag->Level() != kUnordered) continue;
            unordered = true;
            const bool operands_done = std::all_of(flag->Operands().begin(), flag->Operands().end(),
                                                   [&](const TVisibilityFlag* op) { return op->Level() < level; });
            if (operands_done) ready.push_back(flag.get());
        }
        // The only early exit is when every flag has a level; an iteration that finds no flag
        // ready still goes on to the next level.
        if (!unordered) return;
        // Levels given in this iteration count from the next one on.
        for (TVisibilityFlag* flag : ready) flag->SetLevel(static_cast<uint8_t>(level));
        if (!ready.empty()) highest_level_ = level;
    }
    // A flag still unordered after levels 0 to 254 is in a cycle or depends on one, for example C1
    // = !C2 with C2 = !C1. The levels already given are left as they are.
    for (const auto& flag : flags_)
        if (flag->Level() == kUnordered)
            throw Exception(Format("%s.SetupCalcOrder: circular references", ClassName()));
}

void TVisibilityController::ResetAll() noexcept {
    // Every flag is set to 0 here, calculated flags included.
    for (const auto& flag : flags_) flag->SetValue(false);
}

void TVisibilityController::BeginPass() noexcept {
    for (const auto& flag : flags_) flag->RememberValue();
}

void TVisibilityController::CalculateAll() {
    // Ascending levels compute each calculated flag after its operands. 'B' flags are skipped and
    // keep the values set elsewhere.
    for (int level = 0; level <= highest_level_; ++level)
        for (const auto& flag : flags_)
            if (flag->Level() == level && flag->Type() == 'C') flag->Calculate();
}

bool TVisibilityController::IsStable() const noexcept {
    // Compares each flag with the value saved at BeginPass; a controller without flags counts as
    // stable.
    return std::all_of(flags_.begin(), flags_.end(),
                       [](const auto& flag) { return flag->Value() == flag->PreviousValue(); });
}

}  // namespace tarvik::params
