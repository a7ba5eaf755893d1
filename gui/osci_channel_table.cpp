// The oscilloscope's axis table: the time axis and the channel axes, edited in place.
#include "gui/osci_channel_table.h"

#include <QComboBox>
#include <QHeaderView>
#include <cmath>

#include "gui/osci_plot.h"
#include "script/objects/number_text.h"

namespace tarvik::gui {
namespace {

// Values the user edits are shown as stored, not rounded as the graph's labels are.
QString Number(double value) { return QString::fromStdString(script::FormatGeneral(value)); }

// A finite number with "." as decimal point, whatever the locale.
bool ParseNumber(const QString& text, double& value) {
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value);
}

// The small square of a colour in the colour boxes.
QIcon Swatch(int32_t stored_color) {
    QPixmap swatch(12, 12);
    swatch.fill(OsciPlot::ColorOf(stored_color));
    return QIcon(swatch);
}

}  // namespace

const std::vector<OsciChannelTable::PaletteEntry>& OsciChannelTable::Palette() {
    static const std::vector<PaletteEntry> palette = {
        {"Standard", 0},       {"Red", 0x0000E0},    {"Green", 0x00A000},   {"Blue", 0xE00000},
        {"Magenta", 0xC000C0}, {"Orange", 0x0080FF}, {"Teal", 0x909000},    {"Brown", 0x204080},
        {"Grey", 0x707070},    {"Black", 0x010101},
    };
    return palette;
}

OsciChannelTable::OsciChannelTable(scope::TPlotModel& model, QWidget* parent)
    : QTableWidget(model.ChannelCount() + 1, kColumns, parent), model_(model), units_{{"s", 1.0}} {
    setObjectName("OsciChannelTable");
    setHorizontalHeaderLabels({"Axis", "Colour", "Visible", "Value/div", "Offset", "Unit"});
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionResizeMode(kName, QHeaderView::Stretch);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    time_unit_ = new QComboBox;
    time_unit_->setObjectName("TimeUnit");
    setCellWidget(0, kUnit, time_unit_);
    connect(time_unit_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (refreshing_ || index < 0 || index >= static_cast<int>(units_.size())) return;
        model_.SetTimeUnit(units_[static_cast<size_t>(index)]);
        Refresh();
        Q_EMIT Edited();
    });
    for (int c = 0; c < model_.ChannelCount(); ++c) {
        auto* colors = new QComboBox;
        colors->setObjectName(QString("Colour%1").arg(c));
        for (const PaletteEntry& entry : Palette()) {
            colors->addItem(Swatch(entry.color != 0 ? entry.color : scope::TPlotModel::StandardColor(c)), entry.name,
                            entry.color);
        }
        connect(colors, &QComboBox::currentIndexChanged, this, [this, c, colors](int index) {
            if (refreshing_ || index < 0) return;
            model_.Axis(c).color = colors->itemData(index).toInt();
            Q_EMIT Edited();
        });
        setCellWidget(RowOf(c), kColor, colors);
    }
    connect(this, &QTableWidget::cellChanged, this, &OsciChannelTable::CellEdited);
    Refresh();
}

QComboBox* OsciChannelTable::ColorBox(int channel) const {
    return qobject_cast<QComboBox*>(cellWidget(RowOf(channel), kColor));
}

void OsciChannelTable::SetTimeUnits(std::vector<scope::TPlotTimeUnit> units) {
    units_ = std::move(units);
    if (units_.empty()) units_.push_back({"s", 1.0});
    Refresh();
}

void OsciChannelTable::SetCaptions(std::vector<std::string> captions) {
    captions_ = std::move(captions);
    Refresh();
}

void OsciChannelTable::SetText(int row, int column, const QString& text, bool editable) {
    QTableWidgetItem* cell = item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        setItem(row, column, cell);
    }
    cell->setText(text);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable) flags |= Qt::ItemIsEditable;
    cell->setFlags(flags);
}

void OsciChannelTable::Refresh() {
    refreshing_ = true;
    const scope::TPlotView& view = model_.View();
    const scope::TPlotTimeUnit& unit = model_.TimeUnit();
    const double scale = unit.scale;
    SetText(0, kName, "Time", false);
    SetText(0, kColor, "", false);
    SetText(0, kVisible, "", false);
    SetText(0, kDivWidth, Number(view.timeDivWidth / scale), true);
    SetText(0, kOffset, Number(view.timeLeft / scale), true);
    time_unit_->clear();
    for (const scope::TPlotTimeUnit& u : units_) time_unit_->addItem(QString::fromStdString(u.name));
    time_unit_->setCurrentText(QString::fromStdString(unit.name));
    for (int c = 0; c < model_.ChannelCount(); ++c) {
        const scope::TPlotChannelAxis& axis = view.channels[static_cast<size_t>(c)];
        const int row = RowOf(c);
        const std::string caption = c < static_cast<int>(captions_.size()) && !captions_[static_cast<size_t>(c)].empty()
                                        ? captions_[static_cast<size_t>(c)]
                                        : "Channel " + std::to_string(c);
        SetText(row, kName, QString::fromStdString(caption), false);
        QTableWidgetItem* visible = item(row, kVisible);
        if (!visible) {
            visible = new QTableWidgetItem;
            setItem(row, kVisible, visible);
        }
        visible->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        visible->setCheckState(axis.visible ? Qt::Checked : Qt::Unchecked);
        SetText(row, kDivWidth, Number(axis.divWidth), true);
        SetText(row, kOffset, Number(axis.offset), true);
        SetText(row, kUnit, QString::fromStdString(axis.unit), true);
        if (QComboBox* colors = ColorBox(c)) {
            int index = colors->findData(axis.color);
            if (index < 0) {  // a colour from a file that the palette does not have
                colors->addItem(Swatch(axis.color), "Custom", axis.color);
                index = colors->count() - 1;
            }
            colors->setCurrentIndex(index);
        }
    }
    refreshing_ = false;
}

void OsciChannelTable::CellEdited(int row, int column) {
    if (refreshing_) return;
    const QString text = item(row, column)->text();
    double value = 0;
    bool changed = false;
    if (row == 0) {
        const double scale = model_.TimeUnit().scale;
        if (column == kDivWidth && ParseNumber(text, value) && value > 0) {
            model_.SetTimeDivWidth(value * scale);
            changed = true;
        } else if (column == kOffset && ParseNumber(text, value)) {
            model_.SetTimeLeft(value * scale);
            changed = true;
        }
    } else {
        scope::TPlotChannelAxis& axis = model_.Axis(row - 1);
        if (column == kVisible) {
            axis.visible = item(row, column)->checkState() == Qt::Checked;
            changed = true;
        } else if (column == kDivWidth && ParseNumber(text, value) && value > 0) {
            axis.divWidth = value;
            changed = true;
        } else if (column == kOffset && ParseNumber(text, value)) {
            axis.offset = value;
            changed = true;
        } else if (column == kUnit) {
            axis.unit = text.trimmed().toStdString();
            changed = true;
        }
    }
    Refresh();  // a refused number shows the model's value again
    if (changed) Q_EMIT Edited();
}

}  // namespace tarvik::gui
