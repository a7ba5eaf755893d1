// The native object behind the "LogMemo" script class: one log window (ui/log_memo_window.h)
// and what the script set on it. Every method acts only while the window exists; after Close the
// setters take their operands and do nothing, the getters answer "" or 0. The window goes with
// the object unless Remain was called; a user's close hides it, or also aborts the task that
// asked for it (AbortScriptOnWindowClose), reached through its number, so a task that has ended
// since is left alone.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "ui/log_memo_window.h"

namespace tarvik::script {
class TSLContext;
}

namespace tarvik::scriptclasses {

class TLogMemoScriptObject {
public:
    static constexpr const char* kClassName = "TLogMemoScriptObject";

    // Creates the window and shows it.
    TLogMemoScriptObject();
    ~TLogMemoScriptObject();
    TLogMemoScriptObject(const TLogMemoScriptObject&) = delete;
    TLogMemoScriptObject& operator=(const TLogMemoScriptObject&) = delete;

    void Log(const std::string& text);
    void AddToLine(const std::string& text);
    void Clear();
    void Show();
    void Hide();
    void SetCaption(const std::string& caption);
    std::string GetCaption() const;
    void SetFontName(const std::string& name);
    std::string GetFontName() const;
    void SetFontSize(int64_t size);
    int64_t GetFontSize() const;
    // "B", "I", "U", "S" anywhere in `letters`, case ignored; other characters are ignored.
    void SetFontStyle(const std::string& letters);
    std::string GetFontStyle() const;
    void SetFontColor(int64_t color);
    int64_t GetFontColor() const;
    void SetSize(int64_t width, int64_t height);
    std::pair<int64_t, int64_t> GetSize() const;  // width, height
    void SetPosition(int64_t left, int64_t top);
    std::pair<int64_t, int64_t> GetPosition() const;  // left, top
    void Remain();
    void Close();
    void ShowStatusBar(bool show);
    void SetStatusMsg(const std::string& text);
    void ShowProgressPanel(bool show);
    void SetActionText(const std::string& text);
    void SetProgress(int64_t position);
    void SetUseRichEdit(bool rich);
    // `abort` is called when the user closes the window while `on` holds; empty or `on` false:
    // a close only hides it.
    void AbortScriptOnWindowClose(bool on, std::function<void()> abort);

    bool WindowExists() const noexcept { return window_ != nullptr; }
    ui::ILogMemoWindow* Window() const noexcept { return window_.get(); }

private:
    void OnUserClose();

    std::unique_ptr<ui::ILogMemoWindow> window_;
    ui::TLogMemoFont font_;
    std::string caption_ = "Script window";
    bool remain_ = false;
    std::function<void()> abort_;
};

// Aborts the script task whose context is `context` when called, if that task still exists and
// runs; nothing when no task owns the context.
std::function<void()> AbortOwningTask(const script::TSLContext* context);

}  // namespace tarvik::scriptclasses
