// The Qt login dialog.
#include "gui/login_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/ui.h"

namespace tarvik::gui {

// MAC-ID items run from 0 to kMacIdCount-1, so the combo index equals the MAC-ID. OK goes through
// TryAccept instead of straight to accept, so a failed check keeps the dialog open.
QtLoginDialog::QtLoginDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Login");
    setObjectName("LoginDialog");
    rs232_ = new QRadioButton("RS232");
    can_ = new QRadioButton("CAN");
    offline_ = new QRadioButton("OFFLINE");
    port_ = new QComboBox;
    port_->setObjectName("Port");
    mac_id_ = new QComboBox;
    mac_id_->setObjectName("MacId");
    for (int i = 0; i < ui::TLoginDialogModel::kMacIdCount; ++i) mac_id_->addItem(QString::number(i));
    login_id_ = new QLineEdit;
    login_id_->setObjectName("LoginId");
    password_ = new QLineEdit;
    password_->setObjectName("Password");
    password_->setEchoMode(QLineEdit::Password);
    file_ = new QLineEdit;
    file_->setObjectName("File");
    browse_ = new QPushButton("...");
    inspector_ = new QCheckBox;
    auto* interfaces = new QHBoxLayout;
    for (QRadioButton* b : {rs232_, can_, offline_}) interfaces->addWidget(b);
    auto* file_row = new QHBoxLayout;
    file_row->addWidget(file_);
    file_row->addWidget(browse_);
    auto* form = new QFormLayout;
    form->addRow("Interface:", interfaces);
    form->addRow("Port:", port_);
    form->addRow("MAC-ID:", mac_id_);
    form->addRow("Login ID:", login_id_);
    form->addRow("Password:", password_);
    form->addRow("File:", file_row);
    form->addRow(inspector_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QtLoginDialog::TryAccept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse_, &QPushButton::clicked, this, [this] {
        // The browse dialog starts from the current file text, and cancelling keeps the old text.
        const QString file = QFileDialog::getOpenFileName(this, "Open configuration", file_->text());
        if (!file.isEmpty()) file_->setText(file);
    });
}

// Ports are listed in model order, so port_index is the combo index. When the interface is
// disabled, the radio buttons, port and MAC-ID are all locked together. A read-only file also
// disables browsing.
void QtLoginDialog::Load(const ui::TLoginDialogModel& model) {
    port_->clear();
    for (const auto& p : model.ports) port_->addItem(QString::fromStdString(p.caption));
    port_->setCurrentIndex(model.port_index);
    mac_id_->setCurrentIndex(model.mac_id);
    switch (model.interface) {
        case ui::TLoginInterface::RS232: rs232_->setChecked(true); break;
        case ui::TLoginInterface::CAN: can_->setChecked(true); break;
        case ui::TLoginInterface::Offline: offline_->setChecked(true); break;
    }
    for (QWidget* w : std::initializer_list<QWidget*>{rs232_, can_, offline_, port_, mac_id_})
        w->setEnabled(model.interface_enabled);
    login_id_->setText(QString::fromStdString(model.login_id));
    password_->setText(QString::fromStdString(model.password));
    file_->setText(QString::fromStdString(model.file));
    file_->setReadOnly(model.file_read_only);
    browse_->setEnabled(!model.file_read_only);
    inspector_->setText(QString::fromStdString(model.inspector_caption));
    inspector_->setChecked(model.show_object_inspector);
}

void QtLoginDialog::Store(ui::TLoginDialogModel& model) const {
    // When no radio button is checked, the interface reads back as RS232.
    model.interface = can_->isChecked()       ? ui::TLoginInterface::CAN
                      : offline_->isChecked() ? ui::TLoginInterface::Offline
                                              : ui::TLoginInterface::RS232;
    model.port_index = port_->currentIndex();
    model.mac_id = mac_id_->currentIndex();
    model.login_id = login_id_->text().toStdString();
    model.password = password_->text().toStdString();
    model.file = file_->text().toStdString();
    model.show_object_inspector = inspector_->isChecked();
}

// Writes the widgets into the model, runs the check and accepts only on an empty error. Otherwise
// it shows the error and selects the field to retype: the password when the check names it, else
// the login ID.
void QtLoginDialog::TryAccept() {
    Store(*model_);
    // An empty validator is not called; a default-constructed TLoginCheck stands in for its
    // result.
    const ui::TLoginCheck result = *check_ ? (*check_)(*model_) : ui::TLoginCheck{};
    if (result.error.empty()) {
        accept();
        return;
    }
    platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, result.error, {platform::TMsgDlgButton::OK});
    QLineEdit* field = result.select == ui::TLoginField::Password ? password_ : login_id_;
    field->setFocus();
    field->selectAll();
}

bool QtLoginDialog::ShowModal(ui::TLoginDialogModel& model, const ui::TLoginValidator& check) {
    // The password is cleared before showing, so it is never prefilled from an earlier login.
    model.password.clear();
    // model_ and check_ point at the caller's objects only while exec() runs, where TryAccept uses
    // them.
    model_ = &model;
    check_ = &check;
    Load(model);
    const bool ok = exec() == QDialog::Accepted;
    // On accept, TryAccept has already stored the fields. On cancel they are stored here, then the
    // password is blanked, so only an accepted login hands back a password.
    if (!ok) Store(model);  // the choices stay for the next time
    model.password = ok ? model.password : std::string();
    model_ = nullptr;
    check_ = nullptr;
    return ok;
}

}  // namespace tarvik::gui
