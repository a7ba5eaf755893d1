// The "Script Tasks" window.
#include "gui/script_tasks_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "scripttasks/script_task.h"
#include "scripttasks/task_manager.h"

namespace tarvik::gui {

// Builds a read-only three-column table with single-row selection and the Abort button, registers
// for the task manager's change notices, and fills the list once. The timer is made here but only
// runs while the window is shown.
QtScriptTasksWindow::QtScriptTasksWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle("Script Tasks");
    resize(560, 280);
    // Column 0 holds the task's ID as text; Refresh and AbortSelected read it back to find the
    // task again.
    table_ = new QTableWidget(0, 3);
    table_->setHorizontalHeaderLabels({"ID", "State", "Message"});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    abort_ = new QPushButton("Abort");
    abort_->setObjectName("Abort");
    connect(abort_, &QPushButton::clicked, this, [this] { AbortSelected(); });
    timer_ = new QTimer(this);
    timer_->setInterval(500);
    connect(timer_, &QTimer::timeout, this, [this] { Refresh(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(abort_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    // The listener is Changed with this window as its user pointer; the destructor removes the
    // same pair.
    scripttasks::ScriptTaskManager().AddListener(Changed, this);
    Refresh();
}

QtScriptTasksWindow::~QtScriptTasksWindow() { scripttasks::ScriptTaskManager().RemoveListener(Changed, this); }

// The manager hands back the user pointer given to AddListener, which is this window.
void QtScriptTasksWindow::Changed(void* user) { static_cast<QtScriptTasksWindow*>(user)->Refresh(); }

void QtScriptTasksWindow::Refresh() {
    const scripttasks::TScriptTaskManager& manager = scripttasks::ScriptTaskManager();
    int selected_id = -1;
    // The selection is remembered by task ID, not by row, since the rows follow the manager's
    // order; -1 when no row is current.
    if (const int row = table_->currentRow(); row >= 0 && table_->item(row, 0)) selected_id = table_->item(row, 0)->text().toInt();
    // Rows are trimmed or added to the manager's count; items that exist are reused and only their
    // text is overwritten.
    table_->setRowCount(manager.GetCount());
    for (int32_t i = 0; i < manager.GetCount(); ++i) {
        const scripttasks::TScriptTaskInterface* task = manager.GetTask(i);
        const QString cells[] = {QString::number(task->GetID()), scripttasks::StateName(task->GetState()),
                                 QString::fromStdString(task->GetMessage())};
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem* item = table_->item(i, c);
            if (!item) table_->setItem(i, c, item = new QTableWidgetItem);
            item->setText(cells[c]);
        }
        // The row whose ID matches the remembered one is made current again.
        if (task->GetID() == selected_id) table_->setCurrentCell(i, 0);
    }
    // Abort is enabled only while some row is current.
    abort_->setEnabled(table_->currentRow() >= 0);
}

void QtScriptTasksWindow::AbortSelected() {
    const int row = table_->currentRow();
    if (row < 0 || !table_->item(row, 0)) return;
    const int id = table_->item(row, 0)->text().toInt();
    const scripttasks::TScriptTaskManager& manager = scripttasks::ScriptTaskManager();
    // Every task with the selected ID is aborted; the Refresh after it shows the new state.
    for (int32_t i = 0; i < manager.GetCount(); ++i)
        if (manager.GetTask(i)->GetID() == id) manager.GetTask(i)->Abort();
    Refresh();
}

// Refreshing first keeps the list current until the first tick; the timer then polls every 500 ms
// until hideEvent stops it.
void QtScriptTasksWindow::showEvent(QShowEvent* event) {
    Refresh();
    timer_->start();
    QWidget::showEvent(event);
}

void QtScriptTasksWindow::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

}  // namespace tarvik::gui
