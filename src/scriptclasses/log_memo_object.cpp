// The "LogMemo" script class's native object and the windows that remain after it.
#include "scriptclasses/log_memo_object.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "script/interp/context_impl.h"
#include "scripttasks/script_task.h"
#include "scripttasks/task_manager.h"

namespace tarvik::scriptclasses {

namespace {

// Style letters are stored in this order whatever order the script gave them in, so "ub" becomes
// "BU".
constexpr char kStyleLetters[] = "BIUS";

// Windows whose object called Remain and is gone: kept (hidden when the user closes them) for the
// rest of the process, since a window system's windows must not be destroyed after it ends.
std::vector<std::unique_ptr<ui::ILogMemoWindow>>& RemainingWindows() {
    // Allocated and never deleted, so the windows stay alive through static destruction at exit.
    static auto* windows = new std::vector<std::unique_ptr<ui::ILogMemoWindow>>;
    return *windows;
}

// Keeps script integers inside int's range: 5000000000 becomes 2147483647, and -5000000000 becomes
// -2147483648.
int Clamp(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

TLogMemoScriptObject::TLogMemoScriptObject() : window_(ui::NewLogMemoWindow()) {
    // The default caption and font reach the window before it first shows.
    window_->SetCaption(caption_);
    window_->SetFont(font_);
    // The lambda holds this; Close drops it and the destructor replaces it, so it does not run
    // once the object is gone.
    window_->OnUserClose = [this] { OnUserClose(); };
    window_->Show();
}

TLogMemoScriptObject::~TLogMemoScriptObject() {
    // Without Remain, or after Close, the window is destroyed here along with window_.
    if (!window_ || !remain_) return;
    ui::ILogMemoWindow* window = window_.get();
    // The replacement captures only the window, since this is about to go; the window stays valid
    // because RemainingWindows owns it from now on.
    window->OnUserClose = [window] { window->Hide(); };
    RemainingWindows().push_back(std::move(window_));
}

void TLogMemoScriptObject::OnUserClose() {
    if (!window_) return;
    window_->Hide();
    // The window is hidden first, then the owning task is aborted if AbortScriptOnWindowClose
    // armed it.
    if (abort_) abort_();
}

void TLogMemoScriptObject::Log(const std::string& text) {
    if (window_) window_->AddLine(text);
}

void TLogMemoScriptObject::AddToLine(const std::string& text) {
    if (window_) window_->AddToLine(text);
}

void TLogMemoScriptObject::Clear() {
    if (window_) window_->Clear();
}

void TLogMemoScriptObject::Show() {
    if (window_) window_->Show();
}

void TLogMemoScriptObject::Hide() {
    if (window_) window_->Hide();
}

void TLogMemoScriptObject::SetCaption(const std::string& caption) {
    if (!window_) return;
    caption_ = caption;
    window_->SetCaption(caption);
}

std::string TLogMemoScriptObject::GetCaption() const { return window_ ? caption_ : ""; }

void TLogMemoScriptObject::SetFontName(const std::string& name) {
    if (!window_) return;
    font_.name = name;
    window_->SetFont(font_);
}

std::string TLogMemoScriptObject::GetFontName() const { return window_ ? font_.name : ""; }

void TLogMemoScriptObject::SetFontSize(int64_t size) {
    if (!window_) return;
    font_.size = Clamp(size);
    window_->SetFont(font_);
}

int64_t TLogMemoScriptObject::GetFontSize() const { return window_ ? font_.size : 0; }

void TLogMemoScriptObject::SetFontStyle(const std::string& letters) {
    if (!window_) return;
    // Rebuilt from nothing on each call: "" clears every style and "bxs" gives "BS".
    font_.style.clear();
    for (const char* c = kStyleLetters; *c; ++c)
        if (std::any_of(letters.begin(), letters.end(), [c](char l) { return std::toupper(static_cast<unsigned char>(l)) == *c; }))
            font_.style += *c;
    window_->SetFont(font_);
}

std::string TLogMemoScriptObject::GetFontStyle() const { return window_ ? font_.style : ""; }

void TLogMemoScriptObject::SetFontColor(int64_t color) {
    if (!window_) return;
    font_.color = Clamp(color);
    window_->SetFont(font_);
}

int64_t TLogMemoScriptObject::GetFontColor() const { return window_ ? font_.color : 0; }

void TLogMemoScriptObject::SetSize(int64_t width, int64_t height) {
    if (!window_) return;
    // The current bounds are read first, so only width and height change and the position stays.
    ui::TLogMemoBounds b = window_->Bounds();
    b.width = Clamp(width);
    b.height = Clamp(height);
    window_->SetBounds(b);
}

std::pair<int64_t, int64_t> TLogMemoScriptObject::GetSize() const {
    if (!window_) return {0, 0};
    const ui::TLogMemoBounds b = window_->Bounds();
    return {b.width, b.height};
}

void TLogMemoScriptObject::SetPosition(int64_t left, int64_t top) {
    if (!window_) return;
    // Width and height stay as the window has them.
    ui::TLogMemoBounds b = window_->Bounds();
    b.left = Clamp(left);
    b.top = Clamp(top);
    window_->SetBounds(b);
}

std::pair<int64_t, int64_t> TLogMemoScriptObject::GetPosition() const {
    if (!window_) return {0, 0};
    const ui::TLogMemoBounds b = window_->Bounds();
    return {b.left, b.top};
}

// Only a flag. It takes effect in the destructor, and after Close it has no effect because there
// is no window left.
void TLogMemoScriptObject::Remain() { remain_ = true; }

void TLogMemoScriptObject::Close() {
    if (!window_) return;
    // With the callback gone, neither Hide nor the window's destruction can run OnUserClose and
    // abort the task.
    window_->OnUserClose = nullptr;
    window_->Hide();
    // From here every setter does nothing and every getter answers "" or 0, and the destructor
    // returns at once.
    window_.reset();
}

void TLogMemoScriptObject::ShowStatusBar(bool show) {
    if (window_) window_->ShowStatusBar(show);
}

void TLogMemoScriptObject::SetStatusMsg(const std::string& text) {
    if (window_) window_->SetStatusMessage(text);
}

void TLogMemoScriptObject::ShowProgressPanel(bool show) {
    if (window_) window_->ShowProgressPanel(show);
}

void TLogMemoScriptObject::SetActionText(const std::string& text) {
    if (window_) window_->SetActionText(text);
}

void TLogMemoScriptObject::SetProgress(int64_t position) {
    if (window_) window_->SetProgress(Clamp(position));
}

void TLogMemoScriptObject::SetUseRichEdit(bool rich) {
    if (window_) window_->SetUseRichText(rich);
}

void TLogMemoScriptObject::AbortScriptOnWindowClose(bool on, std::function<void()> abort) {
    if (!window_) return;
    // With on false, any earlier function is cleared whatever abort holds.
    abort_ = on ? std::move(abort) : nullptr;
}

std::function<void()> AbortOwningTask(const script::TSLContext* context) {
    auto& tasks = scripttasks::ScriptTaskManager();
    // 0 stands for no owning task found; with several matches, the last one's number wins.
    int32_t id = 0;
    // A null context matches no task, so the result is then empty.
    for (int32_t i = 0; i < tasks.GetCount(); ++i)
        if (context && static_cast<const script::TSLContext*>(tasks.GetTask(i)->GetContext()) == context)
            id = tasks.GetTask(i)->GetID();
    if (id == 0) return nullptr;
    // The lambda captures the number, not the task, and searches again when called, so a task that
    // has left the manager or is no longer active is left alone.
    return [id] {
        auto& tasks = scripttasks::ScriptTaskManager();
        for (int32_t i = 0; i < tasks.GetCount(); ++i)
            if (tasks.GetTask(i)->GetID() == id && tasks.GetTask(i)->IsActive()) tasks.GetTask(i)->Abort();
    };
}

}  // namespace tarvik::scriptclasses
