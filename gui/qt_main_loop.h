// The main loop on Qt's event loop: a zero-interval timer runs main-scheduler steps while tasks
// are ready and stops when none is; other threads wake it with a queued invocation. Inside a
// modal dialog's nested loop the timer keeps firing, and a step that opened the dialog is not
// re-entered (the scheduler refuses a step while one runs).
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

#include "runtime/main_loop.h"

namespace tarvik::runtime {
class TMxScheduler;
}

namespace tarvik::gui {

class QtMainLoop final : public QObject, public runtime::MainLoop {
    Q_OBJECT
public:
    explicit QtMainLoop(runtime::TMxScheduler& scheduler);
    ~QtMainLoop() override;
    // Any thread.
    void PostWakeup() override;
    // Any thread: a queued invocation, so actions run on the main thread in the order posted,
    // also inside a modal dialog's nested loop.
    void Post(std::function<void()> action) override;

private:
    void Turn();
    runtime::TMxScheduler& scheduler_;
    QTimer timer_;
};

}  // namespace tarvik::gui
