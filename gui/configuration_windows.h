// The module service's windows on Qt: the message window with its details behind "Show
// Details...", the item selection grouped by interface, the log windows "Save" and "Load", and
// the report of a load with warnings with the window "Parameter Import Log".
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "modules/configuration_ui.h"

class QTreeWidget;

namespace tarvik::gui {

// The modal item selection: one branch per interface, a check box per item.
class QtItemSelectionDialog final : public QDialog {
    Q_OBJECT
public:
    QtItemSelectionDialog(const QString& title, const std::vector<modules::TSelectableItem>& items);
    // The items with the check boxes' states.
    std::vector<modules::TSelectableItem> Chosen() const;
    QTreeWidget* Tree() const noexcept { return tree_; }

private:
    std::vector<modules::TSelectableItem> items_;
    QTreeWidget* tree_;
};

class QtConfigurationUI final : public modules::TConfigurationUI {
public:
    platform::TMsgDlgResult ShowMessage(platform::TMsgDlgKind kind, const std::string& text, const std::string& details,
                                        platform::TMsgDlgButtons buttons) override;
    bool SelectItems(const std::string& title, std::vector<modules::TSelectableItem>& items) override;
    std::unique_ptr<modules::TLogWindow> OpenLogWindow(const std::string& title) override;
    void ReportWarnings(const std::string& text, const std::string& button_caption,
                        const modules::TImportWarnings& warnings) override;
    // The window "Parameter Import Log" with the warnings of the last load.
    static QWidget* ShowImportWarnings(const modules::TImportWarnings& warnings);
};

}  // namespace tarvik::gui
