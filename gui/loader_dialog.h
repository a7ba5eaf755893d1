// The Qt loader dialog: modeless, with "Action:", "Progress:", "Log Window:" (which scrolls to its
// last line) and the "Abort"/"Close" button; and the Tools menu's "Load Hex-File..." that loads a
// hex file into the selected device through its loader service.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "loader/hex_file_client.h"
#include "ui/loader_dialog.h"

class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace tarvik::devices {
class TDeviceManager;
}

namespace tarvik::gui {

class QtLoaderDialog final : public QDialog, public ui::TLoaderDialog {
    Q_OBJECT
public:
    QtLoaderDialog();

    void Show(std::string_view caption) override;
    void Hide() override { hide(); }
    void SetActionText(std::string_view text) override;
    void SetProgress(int percent) override;
    void ClearLog() override;
    void AddLogLine(std::string_view text) override;
    void SetButtonCaption(std::string_view caption) override;

    QLineEdit* Action() const noexcept { return action_; }
    QProgressBar* Progress() const noexcept { return progress_; }
    QListWidget* LogList() const noexcept { return log_; }
    QPushButton* Button() const noexcept { return button_; }

private:
    QLineEdit* action_;
    QProgressBar* progress_;
    QListWidget* log_;
    QPushButton* button_;
};

// "Load Hex-File...": asks for a file (through `choose_file`, a file dialog unless a test
// replaces it) and starts loading it into `device`'s flash. Failures are shown in a box.
class HexFileTool {
public:
    using ChooseFile = std::function<std::string()>;
    explicit HexFileTool(ChooseFile choose_file = {});
    void Run(devices::TDeviceManager& devices, const std::string& device);
    const loader::THexFileLoads& Loads() const noexcept { return loads_; }

private:
    ChooseFile choose_file_;
    loader::THexFileLoads loads_;
};

}  // namespace tarvik::gui
