// The Qt loader dialog and the hex file tool.
#include "gui/loader_dialog.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "devices/device_manager.h"
#include "gui/file_filter.h"
#include "loader/loader_service.h"
#include "modules/module_environment.h"
#include "platform/exception.h"
#include "platform/ui.h"

namespace tarvik::gui {

// Builds the modeless dialog as one column: a read-only action line, a 0-100 progress bar, a log
// list that takes all spare height (stretch 1), and the button aligned right.
QtLoaderDialog::QtLoaderDialog() {
    setObjectName("LoaderDialog");
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Action:"));
    action_ = new QLineEdit;
    action_->setReadOnly(true);
    layout->addWidget(action_);
    layout->addWidget(new QLabel("Progress:"));
    progress_ = new QProgressBar;
    progress_->setRange(0, 100);
    layout->addWidget(progress_);
    layout->addWidget(new QLabel("Log Window:"));
    log_ = new QListWidget;
    layout->addWidget(log_, 1);
    button_ = new QPushButton("Abort");
    layout->addWidget(button_, 0, Qt::AlignRight);
    // The button only forwards to OnButton, so whoever drives the dialog decides what a click
    // means. With no handler set, a click does nothing.
    connect(button_, &QPushButton::clicked, this, [this] {
        if (OnButton) OnButton();
    });
    resize(480, 360);
}

void QtLoaderDialog::Show(std::string_view caption) {
    // The view's length is passed explicitly because a string_view need not be null-terminated.
    setWindowTitle(QString::fromUtf8(caption.data(), static_cast<int>(caption.size())));
    show();
    raise();
}

void QtLoaderDialog::SetActionText(std::string_view text) {
    action_->setText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

void QtLoaderDialog::SetProgress(int percent) { progress_->setValue(percent); }

void QtLoaderDialog::ClearLog() { log_->clear(); }

void QtLoaderDialog::AddLogLine(std::string_view text) {
    log_->addItem(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    // Scrolling and selecting the last row keep the newest line in sight. count()-1 is never -1
    // here, because a row was just added.
    log_->scrollToBottom();
    log_->setCurrentRow(log_->count() - 1);
}

void QtLoaderDialog::SetButtonCaption(std::string_view caption) {
    button_->setText(QString::fromUtf8(caption.data(), static_cast<int>(caption.size())));
}

HexFileTool::HexFileTool(ChooseFile choose_file) : choose_file_(std::move(choose_file)) {
    // An empty ChooseFile falls back to an open-file dialog filtered to hex files.
    if (!choose_file_)
        choose_file_ = [] {
            // The program's firmware images lie below its "Firmware" folder.
            const QString folder = QString::fromStdString(modules::ModuleEnvironment().ProgramDir + "Firmware");
            return QFileDialog::getOpenFileName(nullptr, "Load Hex-File", folder, QtFileFilter(loader::kHexFileFilter))
                .toStdString();
        };
}

void HexFileTool::Run(devices::TDeviceManager& devices, const std::string& device) {
    try {
        if (device.empty()) throw Exception("Select a device in the project tree first.");
        // dynamic_cast to a reference throws std::bad_cast when the service has another type. That
        // failure, like the empty-device check and any throw from Start, ends as an error box in
        // the catch below.
        auto& service = dynamic_cast<loader::TLoaderService&>(devices.GetDeviceService(device, "LoaderService"));
        const std::string path = choose_file_();
        // An empty path means the file choice was cancelled, so nothing is loaded and no message
        // is shown.
        if (path.empty()) return;
        loads_.Start(service, path);
    } catch (const std::exception& e) {
        platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, e.what(), {platform::TMsgDlgButton::OK});
    }
}

}  // namespace tarvik::gui
