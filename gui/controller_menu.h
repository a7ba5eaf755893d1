// The "&Controller" menu of a project window: start, stop and reset of the selected device's
// firmware and the firmware downloads, through its status service. A client of the service's
// provider follows the status: the actions' enabled states and the device's icon follow it.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>

#include "devices/service.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace tarvik::status {
class TStatusService;
}

namespace tarvik::gui {

class QtWindowHost;

class ControllerMenu final : public QObject {
public:
    ControllerMenu(QMenuBar* bar, QtWindowHost& host, QWidget* window);
    ~ControllerMenu() override;

    // Follows the status service of `device` ("": none).
    void Follow(const std::string& device);
    // Sets each action's enabled state from the followed service.
    void UpdateActions();
    QMenu* Menu() const noexcept { return menu_; }

    // Called on every change of the followed status (the window shows the device's new icon).
    std::function<void()> OnStatusChanged;
    // How a download's file is chosen: a file dialog unless a test replaces it; "" when cancelled.
    std::function<std::string(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)>
        ChooseFile;

private:
    status::TStatusService* Service() const;
    void Start();
    void Stop();
    void Reset();
    void Download(const QString& caption, const QString& folder, const QString& filter);
    // Asks `question` when the firmware runs; true when it does not or the user said Yes.
    bool ConfirmWhileRunning(const char* question) const;

    QtWindowHost& host_;
    QWidget* window_;
    QMenu* menu_;
    QAction* start_;
    QAction* stop_;
    QAction* reset_;
    QAction* software_;
    QAction* configuration_;
    std::string device_;
    devices::TServiceClient client_;
};

}  // namespace tarvik::gui
