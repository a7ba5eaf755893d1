// One QApplication on the offscreen platform for the widget tests of a process, whichever suite
// asks first.
#pragma once

#include <QApplication>

namespace tarvik::gui {

inline void EnsureOffscreenApplication() {
    if (QApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "gui_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

}  // namespace tarvik::gui
