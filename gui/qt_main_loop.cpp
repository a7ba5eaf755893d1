// The Qt main loop.
#include "gui/qt_main_loop.h"

#include <QMetaObject>

#include <exception>

#include "platform/diagnostics.h"

#include "runtime/scheduler.h"

namespace tarvik::gui {

QtMainLoop::QtMainLoop(runtime::TMxScheduler& scheduler) : scheduler_(scheduler) {
    timer_.setInterval(0);
    connect(&timer_, &QTimer::timeout, this, &QtMainLoop::Turn);
    scheduler_.SetMainLoop(this);
    timer_.start();
}

QtMainLoop::~QtMainLoop() { scheduler_.SetMainLoop(nullptr); }

void QtMainLoop::PostWakeup() {
    // Queued: runs on the main thread, wherever it is called from.
    QMetaObject::invokeMethod(this, [this] { if (!timer_.isActive()) timer_.start(); }, Qt::QueuedConnection);
}

void QtMainLoop::Post(std::function<void()> action) {
    QMetaObject::invokeMethod(
        this,
        [action = std::move(action)] {
            // Nothing may escape into Qt's event loop: a failure is an internal error.
            try {
                action();
            } catch (const std::exception& e) {
                platform::ReportInternalError(e.what());
            } catch (...) {
                platform::ReportInternalError("QtMainLoop: unknown exception in a posted action");
            }
        },
        Qt::QueuedConnection);
}

void QtMainLoop::Turn() {
    if (scheduler_.Count() == 0) {
        timer_.stop();
        // A task may have become ready after the look: its wake-up is queued behind this.
        if (scheduler_.Count() > 0) timer_.start();
        return;
    }
    scheduler_.Step();
}

}  // namespace tarvik::gui
