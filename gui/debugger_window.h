// The script debugger's window: one tab per source, the token to run next highlighted,
// breakpoint marks toggled by a click on a name, Run / Step / Step Over (F5, F11, F10), and the
// debugger's message and state. Owned by its debugger; shown at every debug start.
#pragma once

#include <QWidget>
#include <map>
#include <utility>
#include <vector>

#include "scripttasks/debugger_view.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace tarvik::gui {

class QtDebuggerWindow final : public QWidget, public scripttasks::IDebuggerView {
    Q_OBJECT
public:
    explicit QtDebuggerWindow(scripttasks::TScriptDebugger& debugger, QWidget* parent = nullptr);
    ~QtDebuggerWindow() override;

    void Reset() override;
    void AddSource(uint16_t storage_id, const std::string& name, const std::string& text) override;
    void ShowPosition(uint16_t storage_id, int32_t pos, int32_t length) override;
    void ClearPosition() override;
    void ShowMessage(const std::string& text) override;
    void SetBreakMark(uint16_t storage_id, int32_t pos, int32_t length, bool on) override;
    void ShowState(scripttasks::TDebuggerState state) override;

    // What a click at the character position of the source does: toggles a breakpoint there.
    void ClickAt(uint16_t storage_id, int32_t pos);
    QPlainTextEdit* Editor(uint16_t storage_id) const;
    // The highlighted token's characters ("" when none).
    QString HighlightedText() const;
    QTabWidget* Tabs() const noexcept { return tabs_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Repaint(uint16_t storage_id);

    scripttasks::TScriptDebugger& debugger_;
    QTabWidget* tabs_;
    QLabel* state_;
    QLabel* message_;
    QPushButton* run_;
    QPushButton* step_;
    QPushButton* step_over_;
    std::map<uint16_t, QPlainTextEdit*> editors_;
    std::map<uint16_t, std::vector<std::pair<int32_t, int32_t>>> marks_;
    uint16_t current_id_ = 0;
    std::pair<int32_t, int32_t> current_{-1, 0};
};

}  // namespace tarvik::gui
