// The "Script Tasks" window of the tools menu: every live script task with its ID, state and
// message, and an Abort button for the selected one. Follows the task manager while it exists.
#pragma once

#include <QWidget>

class QPushButton;
class QTableWidget;
class QTimer;

namespace tarvik::gui {

class QtScriptTasksWindow final : public QWidget {
    Q_OBJECT
public:
    explicit QtScriptTasksWindow(QWidget* parent = nullptr);
    ~QtScriptTasksWindow() override;
    // Rebuilds the list from the task manager, keeping the selected task selected.
    void Refresh();
    QTableWidget* Table() const noexcept { return table_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static void Changed(void* user);
    void AbortSelected();

    QTableWidget* table_;
    QPushButton* abort_;
    // States change between the manager's notices (Run to Step): refreshed while shown.
    QTimer* timer_;
};

}  // namespace tarvik::gui
