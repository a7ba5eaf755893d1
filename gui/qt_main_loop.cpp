// The Qt main loop.
#include "gui/qt_main_loop.h"

#include <QMetaObject>

#include "platform/thread_latency.h"
#include "runtime/scheduler.h"

namespace tarvik::gui {

QtMainLoop::QtMainLoop(runtime::TMxScheduler& scheduler) : scheduler_(scheduler) {
    // Made on the main thread, which runs the tasks: as in the headless loop, a device's answer
    // should be taken up at once, not after a busy neighbour's time slice.
    platform::RequestShortTimeSlices();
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
        // Nothing may escape into Qt's event loop.
        [action = std::move(action)] { runtime::RunPostedAction(action, "QtMainLoop"); },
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
