// Debug information of script objects: where a token stood in its source.
#pragma once

#include <cstdint>

namespace tarvik::script {

namespace detail {
// How many breakpoints are set anywhere: while none is, the interpreter skips the check.
inline constinit int g_breakpoint_count = 0;
}  // namespace detail

// The interface; the base implementation raises "%s.%s: method not implemented".
class TDbgInfo {
public:
    virtual ~TDbgInfo() = default;
    virtual const char* ClassName() const noexcept { return "TDbgInfo"; }
    virtual int32_t GetTokPos() const;
    virtual void SetTokPos(int32_t v);
    virtual int32_t GetTokLength() const;
    virtual void SetTokLength(int32_t v);
    virtual int32_t GetTokLine() const;
    virtual void SetTokLine(int32_t v);
    virtual bool GetBreakpoint() const;
    virtual void SetBreakpoint(bool v);
    virtual uint16_t GetStorageID() const;
    virtual void SetStorageID(uint16_t v);
};

// Debug information kept in fields; owned by the object it describes.
class TElmDbgInfo final : public TDbgInfo {
public:
    TElmDbgInfo() = default;
    TElmDbgInfo(int32_t pos, int32_t length, int32_t line, uint16_t storage_id)
        : pos_(pos), length_(length), line_(line), storage_id_(storage_id) {}
    const char* ClassName() const noexcept override { return "TElmDbgInfo"; }
    int32_t GetTokPos() const override { return pos_; }
    void SetTokPos(int32_t v) override { pos_ = v; }
    int32_t GetTokLength() const override { return length_; }
    void SetTokLength(int32_t v) override { length_ = v; }
    int32_t GetTokLine() const override { return line_; }
    void SetTokLine(int32_t v) override { line_ = v; }
    bool GetBreakpoint() const override { return breakpoint_; }
    void SetBreakpoint(bool v) override {
        if (v != breakpoint_) detail::g_breakpoint_count += v ? 1 : -1;
        breakpoint_ = v;
    }
    ~TElmDbgInfo() override {
        if (breakpoint_) --detail::g_breakpoint_count;
    }
    uint16_t GetStorageID() const override { return storage_id_; }
    void SetStorageID(uint16_t v) override { storage_id_ = v; }

private:
    int32_t pos_ = 0;
    int32_t length_ = 0;
    int32_t line_ = 0;
    bool breakpoint_ = false;
    uint16_t storage_id_ = 0;
};

}  // namespace tarvik::script
