// The login dialog: interface (RS232, CAN, OFFLINE), port by caption, CAN MAC-ID, login ID,
// masked password, offline file with browse, "Show Object Inspector". OK closes it only when
// the core's check finds no error.
#pragma once

#include <QDialog>

#include "ui/login_dialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tarvik::gui {

class QtLoginDialog final : public QDialog, public ui::TLoginDialog {
    Q_OBJECT
public:
    explicit QtLoginDialog(QWidget* parent = nullptr);
    bool ShowModal(ui::TLoginDialogModel& model, const ui::TLoginValidator& check) override;

private:
    void Load(const ui::TLoginDialogModel& model);
    void Store(ui::TLoginDialogModel& model) const;
    void TryAccept();

    QRadioButton* rs232_;
    QRadioButton* can_;
    QRadioButton* offline_;
    QComboBox* port_;
    QComboBox* mac_id_;
    QLineEdit* login_id_;
    QLineEdit* password_;
    QLineEdit* file_;
    QPushButton* browse_;
    QCheckBox* inspector_;
    ui::TLoginDialogModel* model_ = nullptr;
    const ui::TLoginValidator* check_ = nullptr;
};

}  // namespace tarvik::gui
