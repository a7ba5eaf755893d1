// Tokenizers: the entries of the execution stack, each producing the tokens of one executing
// object (a block, a procedure, a loop, a protected block or its handler).
#pragma once

#include <cstdint>

#include "script/objects/array.h"
#include "script/objects/dictionary.h"

namespace tarvik::script {

class TSLContextImplementation;

class TSLTokenizer : public TSLObject {
    TSL_CLASS(TSLTokenizer, TSLObject)

    using TSLObject::TSLObject;
    // The next raw token, or nullptr when exhausted.
    virtual TSLObject* GetNextToken(TSLContextImplementation& context) = 0;

    // Fetches and resolves the next token (the same one again while a built-in waits); false
    // when the tokenizer is exhausted.
    bool FetchToken(TSLContextImplementation& context);
    // What GetNextToken answers for a nil element: a token that does nothing.
    static TSLObject* NilToken() noexcept { return nil_token_; }
    static bool IsNilToken(const TSLObject* token) noexcept { return token == nil_token_; }

    int32_t wait_data = 0;
    TSLObject* CurrentToken() const noexcept { return current_.get(); }
    bool CurrentExecutable() const noexcept { return executable_; }
    TSLObject* RawToken() const noexcept { return raw_at_position_ ? RawAtPosition() : raw_.get(); }
    void ClearCurrent() noexcept {
        current_ = nullptr;
        raw_ = nullptr;
        raw_at_position_ = false;
    }
    // What FetchToken records, for the interpreter's fast path: it records the raw token of what
    // it executes, and the rest only when a run stops or fails at that token.
    void SetRaw(TSLObject* raw) noexcept {
        raw_ = raw;
        raw_at_position_ = false;
    }
    // SetRaw for a tokenizer that can tell its raw token from its position (RawAtPosition).
    void SetRawAtPosition() noexcept { raw_at_position_ = true; }
    void SetFetched(TSLObject* raw, TSLObject* current, bool executable) noexcept {
        SetRaw(raw);
        current_ = current;
        executable_ = executable;
    }

protected:
    // The element just taken, for tokenizers that take elements from an array they hold.
    virtual TSLObject* RawAtPosition() const noexcept { return nullptr; }

private:
    static TSLObject* const nil_token_;
    Ref<TSLObject> current_;
    Ref<TSLObject> raw_;
    bool executable_ = false;
    bool raw_at_position_ = false;
};

class TSLObjectTokenizer final : public TSLTokenizer {
    TSL_CLASS(TSLObjectTokenizer, TSLTokenizer)

    explicit TSLObjectTokenizer(TSLObject* obj) : object_(obj) {}
    TSLObject* GetNextToken(TSLContextImplementation& context) override;

private:
    Ref<TSLObject> object_;
    bool done_ = false;
};

class TSLBlockTokenizer : public TSLTokenizer {
    TSL_CLASS(TSLBlockTokenizer, TSLTokenizer)

    // Exact block tokenizers carry the kind BlockTokenizer: the interpreter takes their tokens
    // directly.
    explicit TSLBlockTokenizer(TSLArray* block) : TSLBlockTokenizer(block, TObjKind::BlockTokenizer) {}
    TSLObject* GetNextToken(TSLContextImplementation& context) override;
    // The fast path's GetNextToken: false when the block is exhausted; element nullptr for nil.
    bool TakeElement(TSLObject*& element) noexcept {
        if (Spent()) return false;
        element = block_->At(pos_++);
        return true;
    }
    bool HasBlock() const noexcept { return static_cast<bool>(block_); }
    // All elements taken.
    bool Spent() const noexcept { return pos_ >= block_->Size(); }
    // Runs another block from its start: a spare tokenizer, or a spent one (the context's
    // RunBlockLast).
    void Retarget(TSLArray* block) {
        block_ = block;
        pos_ = 0;
        ClearCurrent();
    }
    // Puts a spent tokenizer aside as a spare (see the context's recycling).
    void Reset() {
        wait_data = 0;
        Retarget(nullptr);
    }

protected:
    // Checked: the block may have changed since the element was taken.
    TSLObject* RawAtPosition() const noexcept override {
        const int32_t i = pos_ - 1;
        return block_ && i >= 0 && i < block_->Size() ? block_->At(i) : nullptr;
    }
    TSLBlockTokenizer(TSLArray* block, TObjKind kind) : block_(block) { SetKind(kind); }
    Ref<TSLArray> block_;
    int32_t pos_ = 0;
};

// A protected block: remembers the stack levels that an exception restores.
class TSLTryTokenizer final : public TSLBlockTokenizer {
    TSL_CLASS(TSLTryTokenizer, TSLBlockTokenizer)

    TSLTryTokenizer(TSLArray* block, int32_t operand_count, int32_t dict_count)
        : TSLBlockTokenizer(block, TObjKind::Other), operand_count(operand_count), dict_count(dict_count) {}
    const int32_t operand_count;
    const int32_t dict_count;
};

// The handler of tryexcept: silent until an exception activates it.
class TSLExceptTokenizer final : public TSLBlockTokenizer {
    TSL_CLASS(TSLExceptTokenizer, TSLBlockTokenizer)

    explicit TSLExceptTokenizer(TSLArray* block) : TSLBlockTokenizer(block, TObjKind::Other) {}
    TSLObject* GetNextToken(TSLContextImplementation& context) override;
    bool Active = false;
};

// Why a final block runs besides normal completion: to go on with an exit afterwards.
enum class TPendingExit : uint8_t { None, Block, Loop, Proc };

// The final block of tryfinally; afterwards it raises a pending exception again or goes on
// with a pending exit.
class TSLFinallyTokenizer final : public TSLBlockTokenizer {
    TSL_CLASS(TSLFinallyTokenizer, TSLBlockTokenizer)

    explicit TSLFinallyTokenizer(TSLArray* block) : TSLBlockTokenizer(block, TObjKind::Other) {}
    TSLObject* GetNextToken(TSLContextImplementation& context) override;
    Ref<TSLObject> pending_exception;
    TPendingExit pending_exit = TPendingExit::None;
};

class TSLProcTokenizer final : public TSLTokenizer {
    TSL_CLASS(TSLProcTokenizer, TSLTokenizer)

    // Checks the layout: parameter names first, result names last.
    explicit TSLProcTokenizer(TSLArray* proc);
    TSLObject* GetNextToken(TSLContextImplementation& context) override;
    // Jumps to the end: the results are delivered on the next fetch.
    void MoveToEnd() noexcept;
    bool Started() const noexcept { return started_; }
    int32_t DictCount() const noexcept { return dict_count_; }

private:
    Ref<TSLArray> proc_;
    int32_t pos_ = 0;
    bool started_ = false;
    int32_t dict_count_ = 0;
    int32_t operand_count_ = 0;
};

class TSLLoopTokenizer : public TSLTokenizer {
    TSL_CLASS(TSLLoopTokenizer, TSLTokenizer)

    explicit TSLLoopTokenizer(TSLArray* body) : body_(body) {}

protected:
    Ref<TSLArray> body_;
    int32_t pos_ = 0;
};

class TSLRepeatTokenizer final : public TSLLoopTokenizer {
    TSL_CLASS(TSLRepeatTokenizer, TSLLoopTokenizer)

    // count < 0 repeats forever.
    TSLRepeatTokenizer(TSLArray* body, int64_t count) : TSLLoopTokenizer(body), remaining_(count), forever_(count < 0) {}
    static Ref<TSLRepeatTokenizer> Forever(TSLArray* body) { return New<TSLRepeatTokenizer>(body, -1); }
    TSLObject* GetNextToken(TSLContextImplementation& context) override;

private:
    int64_t remaining_;
    bool forever_;
};

class TSLForTokenizer final : public TSLLoopTokenizer {
    TSL_CLASS(TSLForTokenizer, TSLLoopTokenizer)

    TSLForTokenizer(TSLArray* body, int64_t start, int64_t step, int64_t limit);
    TSLForTokenizer(TSLArray* body, double start, double step, double limit);
    TSLObject* GetNextToken(TSLContextImplementation& context) override;

private:
    bool Ended() const noexcept;
    bool integer_;
    bool in_body_ = false;
    int64_t ivalue_ = 0, istep_ = 0, ilimit_ = 0;
    double rvalue_ = 0, rstep_ = 0, rlimit_ = 0;
    Ref<TSLObject> value_;  // the number produced for the current iteration
};

class TSLForallTokenizer final : public TSLLoopTokenizer {
    TSL_CLASS(TSLForallTokenizer, TSLLoopTokenizer)

    TSLForallTokenizer(TSLCollection* collection, TSLArray* body) : TSLLoopTokenizer(body), collection_(collection) {}
    TSLObject* GetNextToken(TSLContextImplementation& context) override;

private:
    Ref<TSLCollection> collection_;
    int32_t index_ = 0;
    bool in_body_ = false;
    Ref<TSLObject> name_;  // the literal name produced for a named collection
};

}  // namespace tarvik::script
