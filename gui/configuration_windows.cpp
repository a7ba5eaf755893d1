// The module service's windows on Qt.
#include "gui/configuration_windows.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "gui/qt_ui.h"
#include "modules/import_warnings.h"

namespace tarvik::gui {
namespace {

// Message text, details and log lines pass through here; titles and button captions are converted
// directly and keep any "\r". For example "a\rb" becomes the two lines "a" and "b".
QString Text(const std::string& text) {
    // The core separates lines with "\r".
    QString q = QString::fromStdString(text);
    q.replace('\r', '\n');
    return q;
}

// A read-only plain-text window that opens as soon as the object is made. The returned unique_ptr
// owns only this wrapper; Qt owns the widget. Once the user closes the window the widget is
// deleted, and AddLine and Close quietly do nothing from then on.
class QtLogWindow final : public modules::TLogWindow {
public:
    explicit QtLogWindow(const std::string& title) : edit_(new QPlainTextEdit) {
        // Deleting on close frees the widget when the user closes it, which is why edit_ is a
        // QPointer and is checked before each use.
        edit_->setAttribute(Qt::WA_DeleteOnClose);
        edit_->setObjectName("LogWindow");
        edit_->setReadOnly(true);
        edit_->setWindowTitle(QString::fromStdString(title));
        edit_->resize(480, 240);
        edit_->show();
    }
    // The copy into std::string is needed because Text takes a const std::string&; one call with
    // several "\r"-separated lines appends all of them.
    void AddLine(std::string_view text) override {
        if (edit_) edit_->appendPlainText(Text(std::string(text)));
    }
    // Closing the window aborts nothing; the operation keeps writing into nothing.
    void Close() override {
        if (edit_) edit_->close();
    }

private:
    // Qt sets this to null when the widget is destroyed, so the wrapper may outlive the window it
    // writes to.
    QPointer<QPlainTextEdit> edit_;
};

}  // namespace

// A new top-level group node starts whenever an item's group differs from the previous item's
// group. Items therefore need to arrive sorted by group for each group to appear once: groups A,
// B, A give three branches. Each leaf keeps its index into items_ under Qt::UserRole, and Chosen
// maps check states back through that index.
QtItemSelectionDialog::QtItemSelectionDialog(const QString& title, const std::vector<modules::TSelectableItem>& items)
    : items_(items), tree_(new QTreeWidget) {
    setWindowTitle(title);
    setObjectName("ItemSelection");
    tree_->setObjectName("Items");
    tree_->setHeaderHidden(true);
    QTreeWidgetItem* group = nullptr;
    for (size_t i = 0; i < items_.size(); ++i) {
        const QString name = QString::fromStdString(items_[i].group);
        if (!group || group->text(0) != name) {
            group = new QTreeWidgetItem(tree_, QStringList(name));
            // With auto-tristate the group's box shows checked, unchecked or partial from its
            // children, and checking the group checks all of them.
            group->setFlags(group->flags() | Qt::ItemIsAutoTristate | Qt::ItemIsUserCheckable);
            group->setExpanded(true);
        }
        auto* item = new QTreeWidgetItem(group, QStringList(QString::fromStdString(items_[i].name)));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The index, not the displayed name, identifies the item, so two items with the same name
        // stay apart.
        item->setData(0, Qt::UserRole, static_cast<int>(i));
        item->setCheckState(0, items_[i].selected ? Qt::Checked : Qt::Unchecked);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree_);
    layout->addWidget(buttons);
    resize(360, 320);
}

// Starts from a copy of the items as given and overwrites only their selected flags, so all other
// fields come back unchanged. Only Qt::Checked counts as selected. The walk covers the two levels
// the constructor built: groups and their leaves.
std::vector<modules::TSelectableItem> QtItemSelectionDialog::Chosen() const {
    std::vector<modules::TSelectableItem> chosen = items_;
    for (int g = 0; g < tree_->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree_->topLevelItem(g);
        for (int c = 0; c < group->childCount(); ++c) {
            const QTreeWidgetItem* item = group->child(c);
            chosen[static_cast<size_t>(item->data(0, Qt::UserRole).toInt())].selected = item->checkState(0) == Qt::Checked;
        }
    }
    return chosen;
}

// Modal box titled with the application name, with an icon chosen from kind. QtUserInterface::Run
// adds the requested buttons, runs the box and returns the result.
platform::TMsgDlgResult QtConfigurationUI::ShowMessage(platform::TMsgDlgKind kind, const std::string& text,
                                                       const std::string& details, platform::TMsgDlgButtons buttons) {
    QMessageBox box(QtUserInterface::IconOf(kind), QApplication::applicationName(), Text(text));
    box.setObjectName("MessageWindow");
    box.setDetailedText(Text(details));  // behind the box's "Show Details..." button
    return QtUserInterface::Run(box, buttons);
}

// Cancel or closing the dialog returns false and leaves items untouched; only OK replaces them
// with the dialog's check states.
bool QtConfigurationUI::SelectItems(const std::string& title, std::vector<modules::TSelectableItem>& items) {
    QtItemSelectionDialog dialog(QString::fromStdString(title), items);
    if (dialog.exec() != QDialog::Accepted) return false;
    items = dialog.Chosen();
    return true;
}

// The caller owns the wrapper only; Qt frees the window itself when it is closed.
std::unique_ptr<modules::TLogWindow> QtConfigurationUI::OpenLogWindow(const std::string& title) {
    return std::make_unique<QtLogWindow>(title);
}

// A modal warning with the caller's extra action button beside OK. The import log opens,
// non-modal, only after this box has closed, and only when the user left it through that button.
void QtConfigurationUI::ReportWarnings(const std::string& text, const std::string& button_caption,
                                       const modules::TImportWarnings& warnings) {
    QMessageBox box(QMessageBox::Warning, QApplication::applicationName(), Text(text));
    box.setObjectName("ImportReport");
    QPushButton* show = box.addButton(QString::fromStdString(button_caption), QMessageBox::ActionRole);
    box.addButton(QMessageBox::Ok);
    box.exec();
    // Leaving the box through OK or any other way leaves the log unopened.
    if (box.clickedButton() == show) ShowImportWarnings(warnings);
}

// A top-level tree, not modal, with one row per warning showing its UPID, path and message. It
// deletes itself on close, so the returned pointer is valid only while the window is open, and the
// caller does not own it.
QWidget* QtConfigurationUI::ShowImportWarnings(const modules::TImportWarnings& warnings) {
    auto* tree = new QTreeWidget;
    tree->setAttribute(Qt::WA_DeleteOnClose);
    tree->setObjectName("ImportWarnings");
    tree->setWindowTitle("Parameter Import Log");
    tree->setHeaderLabels({"Parameter UPID", "Parameter Path", "Warning"});
    tree->setRootIsDecorated(false);
    const QStyle* style = QApplication::style();
    for (const modules::TImpWarnItem& w : warnings.Items()) {
        auto* row = new QTreeWidgetItem(tree, QStringList{QString::fromStdString(modules::UpidText(w.upid)),
                                                          QString::fromStdString(w.path), QString::fromStdString(w.message)});
        // Info and Warning get the matching message-box icons; any other kind gets the reload
        // icon.
        const auto icon = w.kind == modules::TImpWarnKind::Info      ? QStyle::SP_MessageBoxInformation
                          : w.kind == modules::TImpWarnKind::Warning ? QStyle::SP_MessageBoxWarning
                                                                     : QStyle::SP_BrowserReload;
        row->setIcon(0, style->standardIcon(icon));
    }
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tree->resize(640, 320);
    tree->show();
    return tree;
}

}  // namespace tarvik::gui
