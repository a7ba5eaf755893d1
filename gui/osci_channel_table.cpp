// The oscilloscope's axis table: the time axis and the channel axes, edited in place.
#include "gui/osci_channel_table.h"

#include <QComboBox>
#include <QHeaderView>

#include "gui/osci_plot.h"

namespace tarvik::gui {
namespace {

// The small square of a colour in the colour boxes.
QIcon Swatch(int32_t stored_color) {
    // The stored colour is an int in the 0x00BBGGRR form that OsciPlot::ColorOf turns into a
    // QColor; the 12×12 pixmap filled with it becomes the item icon.
    QPixmap swatch(12, 12);
    swatch.fill(OsciPlot::ColorOf(stored_color));
    return QIcon(swatch);
}

// The colour and time-unit boxes stay open and take a choice at once; the colours show swatches.
class AxisDelegate final : public TableSourceDelegate {
public:
    // axes_ is the table's own TAxisTableModel, which outlives this delegate because the delegate
    // is parented to that table; Paint reads each channel's palette from it.
    AxisDelegate(TableSourceModel& cells, scope::TAxisTableModel& axes, QObject* parent)
        : TableSourceDelegate(cells, parent), axes_(axes) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QWidget* editor = TableSourceDelegate::createEditor(parent, option, index);
        auto* box = qobject_cast<QComboBox*>(editor);
        // Only combo boxes get the extra handling; every other editor comes back from the base
        // delegate unchanged.
        if (!box) return editor;
        // A negative channel marks the time-axis row. That row's box is the time-unit choice;
        // every other row's box is that channel's colour.
        const int channel = scope::TAxisTableModel::ChannelOf(index.row());
        if (channel < 0) {
            box->setObjectName("TimeUnit");
        } else {
            box->setObjectName(QString("Colour%1").arg(channel));
            Paint(*box, channel);
        }
        // createEditor is const, but commitData is a signal, so emitting it needs a non-const
        // pointer.
        auto* self = const_cast<AxisDelegate*>(this);  // Qt hands the delegate out as const here
        // The boxes are persistent editors that never close, so each index change is committed at
        // once rather than waiting for the editor to be closed.
        connect(box, &QComboBox::currentIndexChanged, box, [self, box] { Q_EMIT self->commitData(box); });
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* box = qobject_cast<QComboBox*>(editor);
        if (!box) return TableSourceDelegate::setEditorData(editor, index);
        // Filled again from the model (a colour from a file adds "Custom"), without taking it back.
        const QSignalBlocker quiet(box);
        QStringList choices;
        for (const std::string& choice : Table().Source()->CellChoices(index.row(), index.column()))
            choices << QString::fromStdString(choice);
        QStringList shown;
        for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
        // The box is rebuilt only when its texts differ from the model's choices, so an ordinary
        // refresh does not clear the box or its icons.
        if (shown != choices) {
            box->clear();
            box->addItems(choices);
            const int channel = scope::TAxisTableModel::ChannelOf(index.row());
            // clear() drops the item icons, so a rebuilt colour box gets its swatches painted
            // again.
            if (channel >= 0) Paint(*box, channel);
        }
        box->setCurrentText(index.data(Qt::EditRole).toString());
    }

private:
    void Paint(QComboBox& box, int channel) const {
        const std::vector<scope::TAxisTableModel::TPaletteEntry> choices = axes_.ColorChoices(channel);
        // Items and palette entries are paired up to the shorter of the two lists; any further
        // items get no swatch.
        for (int i = 0; i < box.count() && i < static_cast<int>(choices.size()); ++i) {
            const int32_t color = choices[static_cast<size_t>(i)].color;
            // A palette colour of 0 is painted as the channel's standard colour.
            box.setItemIcon(i, Swatch(color != 0 ? color : scope::TPlotModel::StandardColor(channel)));
        }
    }
    scope::TAxisTableModel& axes_;
};

}  // namespace

OsciChannelTable::OsciChannelTable(scope::TPlotModel& model, QWidget* parent)
    : QTableView(parent), axes_(model), cells_(new TableSourceModel(this)) {
    setObjectName("OsciChannelTable");
    // The source is attached before setModel, so the view's first layout already sees every row
    // and column.
    cells_->SetSource(&axes_);
    setModel(cells_);
    setItemDelegate(new AxisDelegate(*cells_, axes_, this));
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionResizeMode(kName, QHeaderView::Stretch);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    // Row 0's unit cell and each channel's colour cell get permanently open boxes. The channel
    // count is read only here, so these editors match the model as it was at construction.
    openPersistentEditor(cells_->index(0, kUnit));
    for (int c = 0; c < model.ChannelCount(); ++c) openPersistentEditor(cells_->index(RowOf(c), kColor));
    // An edit is followed by a redraw of every cell, because one change can alter other cells, and
    // only then is Edited re-emitted to the owner.
    connect(cells_, &TableSourceModel::Edited, this, [this] {
        Refresh();
        Q_EMIT Edited();
    });
}

QString OsciChannelTable::Text(int row, int column) const { return cells_->index(row, column).data().toString(); }

// This goes through the same setData path that a delegate commit takes.
void OsciChannelTable::Enter(int row, int column, const QVariant& value, int role) {
    cells_->setData(cells_->index(row, column), value, role);
}

// indexWidget returns the persistent editor opened in the constructor, or null for a cell that has
// none.
QComboBox* OsciChannelTable::ColorBox(int channel) const {
    return qobject_cast<QComboBox*>(indexWidget(cells_->index(RowOf(channel), kColor)));
}

QComboBox* OsciChannelTable::TimeUnitBox() const { return qobject_cast<QComboBox*>(indexWidget(cells_->index(0, kUnit))); }

// The axis model changes first; Refresh then redraws the cells that depend on it.
void OsciChannelTable::SetTimeUnits(std::vector<scope::TPlotTimeUnit> units) {
    axes_.SetTimeUnits(std::move(units));
    Refresh();
}

void OsciChannelTable::SetCaptions(std::vector<std::string> captions) {
    axes_.SetCaptions(std::move(captions));
    Refresh();
}

void OsciChannelTable::Refresh() { cells_->Redraw(); }

}  // namespace tarvik::gui
