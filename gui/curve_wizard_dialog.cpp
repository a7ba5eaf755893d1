/*
 * Provides the curve wizard dialog and two helpers that place a curve on an oscilloscope plot. The
 * dialog is a view over TWizardDialogModel: each choice or edit writes into the model, and
 * ShowWizard or UpdatePreview then refill the widgets from it. The updating_ flag keeps the combo
 * boxes and the points box from writing back while they are filled from the model. On OK the model
 * builds the curve, which the dialog keeps; on failure the message is shown and the dialog stays
 * open.
 */
#include "gui/curve_wizard_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "curves/curve_creation.h"
#include "curves/curve_editor_model.h"
#include "gui/osci_plot.h"
#include "platform/ui.h"

namespace tarvik::gui {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The factor converting the plot's stored x to the shown unit is the ratio of the two scales: SI
// scale 1 and shown scale 0.001 give 1000. The axis is labelled "t" for time curves and "x" for
// all others.
scope::TPlotTimeUnit CurvePlotUnit(const curves::TCurve& curve, units::TUnitSystem system, bool is_time) {
    const units::TUnitInfo si = curves::CurveUnitInfo(curve.Units(), static_cast<int32_t>(curve.Info().XDimUUID),
                                                      units::TUnitSystem::SI);
    const units::TUnitInfo shown =
        curves::CurveUnitInfo(curve.Units(), static_cast<int32_t>(curve.Info().XDimUUID), system);
    // The plot keeps x in the unit of system 0; the shown unit is a multiple of it.
    return {shown.caption, si.scale / shown.scale, is_time ? "t" : "x", is_time};
}

scope::TPlotTrace CurvePlotTrace(const std::vector<double>& values, const curves::TCurve& curve,
                                 units::TUnitSystem system) {
    double spacing = 1.0;
    try {
        spacing = curve.Spacing();
    } catch (const std::exception&) {
        // A curve without spacing draws its points one unit apart.
    }
    // Points start at x 0 and are spaced evenly: with spacing 0.5, point 3 sits at 1.5.
    scope::TPlotTrace trace = scope::MakePlotTrace(values, 0.0, spacing);
    trace.caption = curve.Name();
    // The unit caption comes from the curve's y dimension in the chosen unit system.
    trace.unit = curves::CurveUnitInfo(curve.Units(), static_cast<int32_t>(curve.Info().YDimUUID), system).caption;
    return trace;
}

QtCurveWizardDialog::QtCurveWizardDialog(const curves::TCurveManager& manager, const curves::TCurveUnits* units,
                                         units::TUnitSystem system, QWidget* parent)
    : QDialog(parent), model_(manager, units, system), system_(system) {
    setWindowTitle("Curve Wizard");
    setObjectName("CurveWizardDialog");
    auto* form = new QFormLayout;
    types_ = new QComboBox(this);
    for (int i = 0; i < model_.TypeCount(); ++i) types_->addItem(Q(model_.TypeCaption(i)));
    form->addRow("Curve type", types_);
    wizards_ = new QComboBox(this);
    form->addRow("Wizard", wizards_);
    parameter_grid_ = new QGridLayout;
    form->addRow(parameter_grid_);
    infos_ = new QLabel(this);
    infos_->setObjectName("InfoValues");
    form->addRow("Info values", infos_);
    name_ = new QLineEdit(this);
    form->addRow("Name", name_);
    id_ = new QSpinBox(this);
    // The spin boxes clamp any value to the curve limits.
    id_->setRange(curves::kMinCurveID, curves::kMaxCurveID);
    form->addRow("ID", id_);
    points_ = new QSpinBox(this);
    points_->setRange(curves::kMinSetPoints, curves::kMaxSetPoints);
    form->addRow("Points", points_);
    auto* file_row = new QHBoxLayout;
    file_ = new QLineEdit(this);
    browse_ = new QPushButton("...", this);
    file_row->addWidget(file_);
    file_row->addWidget(browse_);
    form->addRow("File", file_row);
    status_ = new QLabel(this);
    status_->setObjectName("PreviewStatus");
    plot_ = new OsciPlot(plot_model_, this);
    plot_->setMinimumSize(360, 220);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    auto* preview = new QVBoxLayout;
    preview->addWidget(plot_, 1);
    preview->addWidget(status_);
    auto* columns = new QHBoxLayout;
    columns->addLayout(form);
    columns->addLayout(preview, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(buttons);

    // Ignores the -1 that clear() emits, and the index changes ShowWizard makes itself; without
    // the guard, those would select a type again and recurse into ShowWizard.
    connect(types_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (updating_ || index < 0) return;
        model_.SelectType(index);
        ShowWizard();
    });
    connect(wizards_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (updating_ || index < 0) return;
        model_.SelectWizard(index);
        ShowWizard();
    });
    // Name and ID do not affect the preview, so no update follows them.
    connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) { model_.name = text.toStdString(); });
    connect(id_, &QSpinBox::valueChanged, this, [this](int id) { model_.id = id; });
    // UpdatePreview copies model_.points into this box; the guard stops that copy from calling
    // SetPoints again.
    connect(points_, &QSpinBox::valueChanged, this, [this](int count) {
        if (updating_) return;
        model_.SetPoints(count);
        UpdatePreview();
    });
    connect(file_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_.file = text.toStdString();
        UpdatePreview();
    });
    connect(browse_, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, "Values");
        if (!path.isEmpty()) file_->setText(path);
    });
    // Connected to the overridden accept so that the model builds the curve first; a failed build
    // keeps the dialog open.
    connect(buttons, &QDialogButtonBox::accepted, this, &QtCurveWizardDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ShowWizard();
}

QtCurveWizardDialog::~QtCurveWizardDialog() = default;

// Rebuilds the parameter rows from the model, one per parameter. Each row's edit lambda captures
// its index i. updating_ is cleared before UpdatePreview, because UpdatePreview sets it itself.
void QtCurveWizardDialog::ShowWizard() {
    updating_ = true;
    types_->setCurrentIndex(model_.TypeIndex());
    wizards_->clear();
    for (const curves::TCurveWizard* wizard : model_.Wizards()) wizards_->addItem(Q(wizard->Caption()));
    wizards_->setCurrentIndex(model_.WizardIndex());
    // Deleting the widgets removes them from the grid and drops their connections, so old edits
    // cannot write into the model under stale indices.
    for (QWidget* widget : parameter_widgets_) delete widget;
    parameter_widgets_.clear();
    parameters_.clear();
    for (int i = 0; i < model_.ParameterCount(); ++i) {
        auto* caption = new QLabel(Q(model_.ParameterCaption(i)), this);
        auto* edit = new QLineEdit(Q(model_.Text(i)), this);
        edit->setObjectName(QString("Parameter%1").arg(i));
        auto* unit = new QLabel(Q(model_.ParameterUnit(i)), this);
        parameter_grid_->addWidget(caption, i, 0);
        parameter_grid_->addWidget(edit, i, 1);
        parameter_grid_->addWidget(unit, i, 2);
        connect(edit, &QLineEdit::textChanged, this, [this, i](const QString& text) {
            model_.SetText(i, text.toStdString());
            UpdatePreview();
        });
        parameters_.push_back(edit);
        parameter_widgets_.insert(parameter_widgets_.end(), {caption, edit, unit});
    }
    name_->setText(Q(model_.name));
    // Wizard() may be null; without a wizard, or with one that takes no file, the file field and
    // its button are disabled.
    const bool takes_file = model_.Wizard() && model_.Wizard()->TakesFile();
    file_->setEnabled(takes_file);
    browse_->setEnabled(takes_file);
    updating_ = false;
    UpdatePreview();
}

// Builds the preview first, then shows the model's point count, which may differ from what was
// typed. Info lines are joined with newlines, with none after the last. The plot is fitted on
// every preview, because any parameter may change the curve's range.
void QtCurveWizardDialog::UpdatePreview() {
    curves::TWizardDialogModel::TPreview preview = model_.Preview();
    updating_ = true;
    points_->setValue(model_.points);
    updating_ = false;
    QString infos;
    for (int i = 0; i < model_.InfoCount(); ++i)
        infos += Q(model_.InfoCaption(i) + ": " + model_.InfoText(i)) + (i + 1 < model_.InfoCount() ? "\n" : "");
    infos_->setText(infos);
    status_->setText(Q(preview.status));
    plot_model_.ClearTraces();
    if (preview.curve) {
        const curves::TCurveEditorModel view(*preview.curve, system_);
        plot_model_.SetTimeUnit(CurvePlotUnit(*preview.curve, system_, view.IsTimeCurve()));
        plot_model_.SetTrace(0, CurvePlotTrace(view.YValues(), *preview.curve, system_));
        plot_model_.Axis(0).visible = true;
        plot_model_.Fit();
    }
    plot_->update();
}

void QtCurveWizardDialog::accept() {
    std::string failure;
    // On failure curve_ stays null and the model's message explains why.
    curve_ = model_.Accept(failure);
    if (!curve_) {
        platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, failure, {platform::TMsgDlgButton::OK});
        return;
    }
    QDialog::accept();
}

}  // namespace tarvik::gui
