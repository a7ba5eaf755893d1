// The oscilloscope's list of time and values: OsciListPanel, a table over TPlotListModel (the
// "List" tab of the oscilloscope window), and OsciListView, the same list as a view of its own
// for the project window (the oscilloscope manager's second view factory).
#pragma once

#include <QTableView>
#include <memory>

#include "devices/service.h"
#include "gui/osci_window.h"
#include "scope/plot_model.h"
#include "scope/plot_model_list.h"

namespace tarvik::gui {

class OsciListTableModel;

class OsciListPanel final : public QTableView {
    Q_OBJECT
public:
    explicit OsciListPanel(QWidget* parent = nullptr);
    ~OsciListPanel() override;
    // The traces listed (nullptr: none); the panel does not own the model.
    void SetModel(const scope::TPlotModel* plot);
    // Rows and columns again after the traces changed.
    void Refresh();
    const scope::TPlotListModel* List() const noexcept { return list_.get(); }

private:
    std::unique_ptr<scope::TPlotListModel> list_;
    OsciListTableModel* table_model_;
};

class OsciListView final : public TApplicationView {
public:
    OsciListView(TApplicationViewFactory& factory, OsciViewContext context);
    ~OsciListView() override;
    QWidget* Panel() override { return panel_.get(); }
    OsciListPanel& ListPanel() const noexcept { return *panel_; }

protected:
    void ViewEvent(TEvent event, const std::any& data) override;

private:
    // The oscilloscope's recorded data into the list.
    void ShowData();

    OsciViewContext context_;
    std::string device_;
    std::string name_;
    std::unique_ptr<scope::TPlotModel> plot_;
    devices::TServiceClient service_client_;
    std::unique_ptr<OsciListPanel> panel_;
};

class OsciListViewFactory final : public TApplicationViewFactory {
public:
    explicit OsciListViewFactory(OsciViewContext context) : context_(std::move(context)) {}

protected:
    std::unique_ptr<TApplicationView> CreateView() override;

private:
    OsciViewContext context_;
};

}  // namespace tarvik::gui
