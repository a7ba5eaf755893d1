// The login information window: the login's progress lines, shown modally once the step that
// asked for it has returned, with a Close button enabled when the login failed.
#pragma once

#include <QDialog>

#include "ui/login_info_window.h"

class QPlainTextEdit;
class QPushButton;

namespace tarvik::gui {

class QtLoginInfoWindow final : public QDialog, public ui::TLoginInfoWindow {
    Q_OBJECT
public:
    explicit QtLoginInfoWindow(QWidget* parent = nullptr);
    void Clear() override;
    void AddLine(std::string_view text) override;
    void AppendText(std::string_view text) override;
    void SetCloseEnabled(bool enabled) override;
    void ShowModalLater() override;
    void Close() override;
    QString Text() const;

private:
    QPlainTextEdit* text_;
    QPushButton* close_;
    bool show_pending_ = false;
    bool showing_ = false;
};

}  // namespace tarvik::gui
