// Visibility flags: the named boolean flags of a device's module descriptions, the calculated
// flags' equations in reverse Polish notation, their calculation order and their evaluation.
// Invariant: after AddFlags every flag has a level below 255 and each calculated flag's operands
// have lower levels, so one CalculateAll computes every flag after the flags it reads; a
// description that fails adds no flag at all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/objects/dictionary.h"

namespace tarvik::params {

// Equation bytes: 0..239 index an operand, then the three operators.
inline constexpr uint8_t kTokenNot = 240;
inline constexpr uint8_t kTokenOr = 241;
inline constexpr uint8_t kTokenAnd = 242;
inline constexpr size_t kMaxOperands = 240;
inline constexpr uint8_t kUnordered = 255;

// A stack of bits for evaluating equations; holds at most 31 values.
class TBitStack {
public:
    const char* ClassName() const { return "TBitStack"; }
    void Clear() noexcept { depth_ = 0; }
    // Raises "TBitStack.Push: stack overflow" when the depth reaches 32.
    void Push(uint8_t value);
    // Raises "TBitStack.Pop: stack underflow" when empty.
    uint8_t Pop();
    int Depth() const noexcept { return depth_; }

private:
    static constexpr int kCells = 32;
    uint8_t cells_[kCells] = {};
    int depth_ = 0;
};

class TVisibilityController;

class TVisibilityFlag {
public:
    TVisibilityFlag(TVisibilityController& controller, std::string name, char type);
    const char* ClassName() const { return "TVisibilityFlag"; }

    const std::string& Name() const noexcept { return name_; }
    // 'B' set by booleans, 'C' calculated.
    char Type() const noexcept { return type_; }
    uint8_t Value() const noexcept { return value_; }
    void SetValue(bool value) noexcept { value_ = value ? 1 : 0; }
    uint8_t PreviousValue() const noexcept { return previous_; }
    void RememberValue() noexcept { previous_ = value_; }
    uint8_t Level() const noexcept { return level_; }
    void SetLevel(uint8_t level) noexcept { level_ = level; }
    const std::vector<TVisibilityFlag*>& Operands() const noexcept { return operands_; }
    const std::vector<uint8_t>& Equation() const noexcept { return equation_; }

    // Appends one equation token: "!", "#", "&", or the name of a flag of the controller (a
    // one-character name too, when such a flag exists). Raises "undefined command token: <t>"
    // for another single character, the controller's "not found" error for an unknown name and
    // "too many operands in equation of '<name>'" for a 241st operand.
    void AddToken(std::string_view token);
    // Runs the equation on the controller's stack: an empty result leaves the value as it was.
    // Raises "TVisibilityFlag.Calculate: command token error" for a byte that is neither operand
    // nor operator and "TVisibilityFlag.Calculate: error in equation" unless one value is left.
    void Calculate();

private:
    TVisibilityController& controller_;
    std::string name_;
    char type_;
    uint8_t value_ = 0;
    uint8_t previous_ = 0;
    std::vector<TVisibilityFlag*> operands_;
    std::vector<uint8_t> equation_;
    uint8_t level_ = kUnordered;
};

class TVisibilityController {
public:
    TVisibilityController() = default;
    TVisibilityController(const TVisibilityController&) = delete;
    TVisibilityController& operator=(const TVisibilityController&) = delete;
    const char* ClassName() const { return "TVisibilityController"; }

    // Reads the description's VisibilityFlags (nothing when the key is missing): "B" and "C"
    // entries define flags, "I" entries name flags of earlier descriptions, then the equations
    // are compiled and the calculation order is set up. On any error the flags this call added
    // are taken out again and the error is raised: "unknow visibility flag type '%s' for '%s'",
    // "visibility flag with name '%s' not found", the equation errors, "...: circular references".
    void AddFlags(const script::TSLNamedCollection& description);

    // Raises "visibility flag with name '%s' not found".
    TVisibilityFlag& FindFlag(std::string_view name) const;
    // nullptr when there is none.
    TVisibilityFlag* LookupFlag(std::string_view name) const noexcept;
    // Adds a flag; raises "TVisibilityController.AddFlag: visibility flag with name '%s' already
    // exists" for a name taken (names compare without regard to case).
    TVisibilityFlag& AddFlag(std::string name, char type);

    // Orders the flags in levels; raises "TVisibilityController.SetupCalcOrder: circular
    // references" when some flag cannot be ordered within 255 levels.
    void SetupCalcOrder();
    void ResetAll() noexcept;
    void BeginPass() noexcept;
    // Computes the calculated flags level by level.
    void CalculateAll();
    // True when no flag changed since BeginPass.
    bool IsStable() const noexcept;

    int HighestLevel() const noexcept { return highest_level_; }
    size_t FlagCount() const noexcept { return flags_.size(); }
    // The flags sorted by name.
    const std::vector<std::unique_ptr<TVisibilityFlag>>& Flags() const noexcept { return flags_; }
    TBitStack& Stack() noexcept { return stack_; }

private:
    size_t LowerBound(std::string_view name) const noexcept;
    void RemoveFlags(const std::vector<TVisibilityFlag*>& added) noexcept;

    std::vector<std::unique_ptr<TVisibilityFlag>> flags_;  // sorted by folded name
    int highest_level_ = 0;
    TBitStack stack_;
};

}  // namespace tarvik::params
