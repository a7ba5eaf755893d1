/*
 * Builds the curve editor window over the curves it holds: a toolbar with buttons, a combo box
 * that picks the edited curve, a summary panel, a table and a plot. Picking a curve runs Show,
 * which makes a fresh TCurveEditorModel for it and hands it to the table model as its source. Each
 * change, whether from the table, a row button, a drag in the plot or an import, ends in Refresh,
 * which rebuilds the panel text and every plot trace from the editor. Plot channel 0 holds the
 * edited curve, channels 1 and 2 its differences, and channels from kOtherCurvesChannel on hold
 * the window's other curves.
 */
#include "gui/curve_editor_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include "curves/curve_manager.h"
#include "gui/curve_wizard_dialog.h"
#include "gui/osci_plot.h"
#include "gui/table_source_model.h"
#include "platform/ui.h"

namespace tarvik::gui {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QtCurveEditorWindow::QtCurveEditorWindow(const curves::TCurveManager& manager,
                                         std::unique_ptr<curves::TDeviceUnitTable> units, units::TUnitSystem system,
                                         const std::string& device, QWidget* parent)
    : QWidget(parent), manager_(manager), units_(std::move(units)), system_(system) {
    setWindowTitle(Q("Curve Editor - " + device));
    setObjectName("CurveEditorWindow");
    auto* tools = new QHBoxLayout;
    choice_ = new QComboBox(this);
    // Each button's caption also serves as its object name. Buttons are added in call order, which
    // places the combo box right after "New Curve...".
    const auto button = [this, tools](const char* caption, auto action) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(caption);
        connect(b, &QPushButton::clicked, this, action);
        tools->addWidget(b);
    };
    button("New Curve...", [this] { NewCurve(); });
    tools->addWidget(choice_);
    // Row commands act on the table's current row, or on row 0 when no cell is current.
    const auto row = [this] { return table_->currentIndex().isValid() ? table_->currentIndex().row() : 0; };
    // Row commands return refusal text, empty on success. Without an editor, Report gets "" and
    // only refreshes.
    button("Insert", [this, row] { Report(editor_ ? editor_->InsertRow(row()) : ""); });
    button("Delete", [this, row] { Report(editor_ ? editor_->DeleteRow(row()) : ""); });
    button("Append", [this] { Report(editor_ ? editor_->AppendRow() : ""); });
    button("Export Values...", [this] {
        if (!editor_) return;
        const QString path = QFileDialog::getSaveFileName(this, "Export Values");
        if (path.isEmpty()) return;
        // ExportValues reports failure by throwing, while ImportValues returns refusal text; both
        // paths end in Report. A successful export does not refresh, since it leaves the curve
        // unchanged.
        try {
            editor_->ExportValues(path.toStdString());
        } catch (const std::exception& e) {
            Report(e.what());
        }
    });
    button("Import Values...", [this] {
        if (!editor_) return;
        const QString path = QFileDialog::getOpenFileName(this, "Import Values");
        if (!path.isEmpty()) Report(editor_->ImportValues(path.toStdString()));
    });
    first_ = new QCheckBox("First Difference", this);
    second_ = new QCheckBox("Second Difference", this);
    tools->addWidget(first_);
    tools->addWidget(second_);
    tools->addStretch(1);
    connect(first_, &QCheckBox::toggled, this, [this] { Refresh(); });
    connect(second_, &QCheckBox::toggled, this, [this] { Refresh(); });
    connect(choice_, &QComboBox::currentIndexChanged, this, [this](int index) { Show(index); });

    panel_ = new QLabel(this);
    panel_->setObjectName("CurvePanel");
    panel_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    table_ = new QTableView(this);
    table_model_ = new TableSourceModel(table_);
    table_->setModel(table_model_);
    table_->setItemDelegate(new TableSourceDelegate(*table_model_, table_));
    table_->verticalHeader()->hide();
    // A cell edit the model refuses is shown in an error box and followed by a refresh.
    table_model_->OnRefused = [this](const QModelIndex&, const QString& reason) { Report(reason.toStdString()); };
    connect(table_model_, &TableSourceModel::Edited, this, [this] { Refresh(); });
    plot_ = new OsciPlot(plot_model_, this);
    // Points of the curve are dragged up and down; a press elsewhere zooms as in the oscilloscope.
    plot_->OnPointPressed = [this](double x, double y) {
        // Returning true claims the press for a drag; returning false lets the plot zoom. The
        // index found in trace 0 is the row later handed to DragPoint.
        dragged_row_ = PointAt(x, y);
        return dragged_row_ >= 0;
    };
    plot_->OnPointDragged = [this](double, double y) {
        if (!editor_ || dragged_row_ < 0) return;
        // Only y moves the point; ValueOfY turns the pixel into a value on channel 0's axis. Each
        // move asks the editor again, and Report refreshes the window each time.
        const std::string refusal = editor_->DragPoint(dragged_row_, plot_model_.ValueOfY(0, y));
        if (!refusal.empty()) dragged_row_ = -1;  // declined or refused: the drag ends
        Report(refusal);
    };
    auto* left = new QWidget(this);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    left_layout->addWidget(panel_);
    left_layout->addWidget(table_, 1);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(plot_);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(splitter, 1);
    resize(1000, 600);
}

// Members are destroyed before QWidget deletes its children, so editor_ goes before the table
// model. Detaching the source here keeps the model from pointing at a freed editor.
QtCurveEditorWindow::~QtCurveEditorWindow() { table_model_->SetSource(nullptr); }

void QtCurveEditorWindow::NewCurve() {
    QtCurveWizardDialog dialog(manager_, units_.get(), system_, this);
    // A cancelled wizard adds nothing, and AddCurve ignores a null curve.
    if (dialog.exec() == QDialog::Accepted) AddCurve(dialog.TakeCurve());
}

void QtCurveEditorWindow::AddCurve(std::unique_ptr<curves::TCurve> curve) {
    if (!curve) return;
    curves_.push_back(std::move(curve));
    choice_->addItem(Q(curves_.back()->Name()));
    // Selecting the new last entry always changes the index, so currentIndexChanged runs Show for
    // it. Combo entries and curves_ only ever grow together, so their indices match.
    choice_->setCurrentIndex(choice_->count() - 1);
}

// The source is detached before the editor is reset, so the table never reads a freed model. An
// index out of range, such as -1, leaves no editor. Fit is called only here, so the view rescales
// when the curve is switched but not on each edit.
void QtCurveEditorWindow::Show(int index) {
    table_model_->SetSource(nullptr);
    editor_.reset();
    if (index >= 0 && index < static_cast<int>(curves_.size()))
        editor_ = std::make_unique<curves::TCurveEditorModel>(*curves_[static_cast<size_t>(index)], system_);
    table_model_->SetSource(editor_.get());
    Refresh();
    plot_model_.Fit();
    ShowOtherCurves();
    plot_->update();
}

// Clears every other-curve channel first so that no stale curve lingers, then fills at most
// kOtherCurves of them. The edited curve is skipped, as is any curve whose x is of the other kind
// (time versus not). A throwaway editor model reads each other curve's values in the window's unit
// system.
void QtCurveEditorWindow::ShowOtherCurves() {
    for (int c = kOtherCurvesChannel; c < plot_model_.ChannelCount(); ++c) {
        plot_model_.SetTrace(c, std::nullopt);
        plot_model_.Axis(c).visible = false;
    }
    if (!editor_) return;
    int channel = kOtherCurvesChannel;
    for (const auto& other : curves_) {
        if (channel >= plot_model_.ChannelCount()) break;
        if (other.get() == &editor_->Curve()) continue;
        const curves::TCurveEditorModel view(*other, system_);
        if (view.IsTimeCurve() != editor_->IsTimeCurve()) continue;
        plot_model_.SetTrace(channel, CurvePlotTrace(view.YValues(), *other, system_));
        // One value axis for all curves, so that they compare.
        plot_model_.Axis(channel) = plot_model_.Axis(0);
        ++channel;
    }
}

// All traces are cleared and rebuilt from the editor on each call. The second difference is taken
// from the first. An empty difference draws no trace, while its axis still follows its check box.
void QtCurveEditorWindow::Refresh() {
    table_model_->Redraw();
    plot_model_.ClearTraces();
    if (!editor_) {
        panel_->clear();
        plot_->update();
        return;
    }
    QString panel;
    for (const auto& [caption, text] : editor_->Panel()) panel += Q(caption + ": " + text) + "\n";
    panel_->setText(panel.trimmed());
    const curves::TCurve& curve = editor_->Curve();
    const bool is_time = editor_->IsTimeCurve();
    plot_model_.SetTimeUnit(CurvePlotUnit(curve, system_, is_time));
    const std::vector<double> values = editor_->YValues();
    plot_model_.SetTrace(0, CurvePlotTrace(values, curve, system_));
    plot_model_.Axis(0).visible = true;
    const std::vector<double> first = curves::TCurveEditorModel::Differences(values);
    const std::vector<double> second = curves::TCurveEditorModel::Differences(first);
    const std::pair<int, const std::vector<double>*> differences[] = {{1, &first}, {2, &second}};
    for (const auto& [channel, diff] : differences) {
        const bool shown = channel == 1 ? first_->isChecked() : second_->isChecked();
        plot_model_.Axis(channel).visible = shown;
        if (!shown || diff->empty()) continue;
        scope::TPlotTrace trace = CurvePlotTrace(*diff, curve, system_);
        trace.caption = channel == 1 ? "First Difference" : "Second Difference";
        plot_model_.SetTrace(channel, trace);
    }
    ShowOtherCurves();
    // Marks a modified curve in the combo box: a curve named "Ramp" shows as "Ramp *".
    choice_->setItemText(choice_->currentIndex(), Q(curve.Name() + (curve.IsModified() ? " *" : "")));
    plot_->update();
}

// Measures distance in pixels and compares its square with kGrip squared, so a point counts within
// 5 pixels. Because the test uses <=, an equally distant later point replaces an earlier one. With
// distances of 4 and then 3 pixels (16 and 9), the second point wins.
int QtCurveEditorWindow::PointAt(double x, double y) const {
    constexpr double kGrip = 5.0;
    const scope::TPlotTrace* trace = plot_model_.Trace(0);
    if (!trace) return -1;
    int nearest = -1;
    double best = kGrip * kGrip;
    for (size_t i = 0; i < trace->values.size(); ++i) {
        // Point i sits at firstTime + i·sampleTime, so the returned index is the trace index.
        const double dx = plot_model_.XOfTime(trace->firstTime + static_cast<double>(i) * trace->sampleTime) - x;
        const double dy = plot_model_.YOfValue(0, trace->values[i]) - y;
        if (dx * dx + dy * dy <= best) {
            best = dx * dx + dy * dy;
            nearest = static_cast<int>(i);
        }
    }
    return nearest;
}

void QtCurveEditorWindow::Report(const std::string& refusal) {
    // A user who declined to make the curve manual has seen the question: no box for that.
    if (!refusal.empty() && refusal != curves::kEditDeclined)
        platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, refusal, {platform::TMsgDlgButton::OK});
    // Refreshes on success as well, which is how row commands and drags update the table, panel
    // and plot.
    Refresh();
}

}  // namespace tarvik::gui
