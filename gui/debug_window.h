// The debug window: the filtered debug lines in a bounded text area, attached to the debug
// manager while it is shown; opened from the tools menu.
#pragma once

#include <QWidget>

#include "debuglog/debug_manager.h"

class QPlainTextEdit;

namespace tarvik::gui {

class QtDebugWindow final : public QWidget, public debuglog::TDebugTextArea {
    Q_OBJECT
public:
    static constexpr int kCapacityLines = 20000;

    explicit QtDebugWindow(debuglog::TDebugManager& manager, QWidget* parent = nullptr);
    ~QtDebugWindow() override;
    bool Append(std::string_view line) override;
    bool DropOldestLine() override;
    int LineCount() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    debuglog::TDebugManager& manager_;
    QPlainTextEdit* text_;
};

}  // namespace tarvik::gui
