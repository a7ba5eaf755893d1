// The oscilloscope graph widget: painting the model's figures and passing the mouse on.
#include "gui/osci_plot.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <vector>

namespace tarvik::gui {
namespace {

// Room for the value labels on the left, the time labels below, the level marks on the right.
constexpr int kLeft = 64;
constexpr int kTop = 14;
constexpr int kRight = 18;
constexpr int kBottom = 26;

}  // namespace

// Sizing the model here gives it the grid's pixel size before the first paint or resize.
OsciPlot::OsciPlot(scope::TPlotModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("OsciPlot");
    setMinimumSize(240, 160);
    setMouseTracking(true);
    setFocusPolicy(Qt::WheelFocus);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    UpdateSize();
}

QRect OsciPlot::GridRect() const {
    // Each side is clamped to at least one pixel. For example, a widget 30 pixels high gives 30 −
    // 14 − 26 = −10, so the grid height becomes 1.
    return QRect(kLeft, kTop, std::max(width() - kLeft - kRight, 1), std::max(height() - kTop - kBottom, 1));
}

void OsciPlot::SetLabelChannel(int channel) {
    // An out-of-range channel is ignored, which keeps label_channel_ a valid index into
    // View().channels for paintEvent.
    if (channel < 0 || channel >= model_.ChannelCount()) return;
    label_channel_ = channel;
    update();
}

QColor OsciPlot::ColorOf(int32_t stored) {
    // The low byte is red, the next green and the third blue; the top byte is ignored. For
    // example, 0x0000FF gives (255, 0, 0).
    return QColor(stored & 0xFF, (stored >> 8) & 0xFF, (stored >> 16) & 0xFF);
}

void OsciPlot::UpdateSize() {
    const QRect grid = GridRect();
    // The model works in grid pixels, not widget pixels, so only the area inside the margins is
    // passed on.
    model_.SetSize(grid.width(), grid.height());
}

// Subtracting the grid's corner maps widget point (64, 14) to model point (0, 0).
QPointF OsciPlot::ToModel(const QPointF& p) const { return p - QPointF(GridRect().topLeft()); }

void OsciPlot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateSize();
}

void OsciPlot::paintEvent(QPaintEvent*) {
    UpdateSize();  // the model may have been sized for another widget showing it
    QPainter painter(this);
    const QRect grid = GridRect();
    const QPointF origin = grid.topLeft();
    const double w = model_.Width();
    const double h = model_.Height();

    // The grid: divisions dotted, the middle lines solid.
    painter.setPen(QPen(QColor(200, 200, 200), 0, Qt::DotLine));
    // The lines run from k = 1 to divisions − 1, because the frame drawn below covers the two
    // edges. For example, ten divisions across 500 pixels put a line every 50 pixels.
    for (int k = 1; k < scope::kPlotDivisionsX; ++k) {
        const double x = origin.x() + k * w / scope::kPlotDivisionsX;
        painter.drawLine(QPointF(x, origin.y()), QPointF(x, origin.y() + h));
    }
    for (int k = 1; k < scope::kPlotDivisionsY; ++k) {
        const double y = origin.y() + k * h / scope::kPlotDivisionsY;
        painter.drawLine(QPointF(origin.x(), y), QPointF(origin.x() + w, y));
    }
    painter.setPen(QPen(QColor(160, 160, 160), 0));
    painter.drawLine(QPointF(origin.x() + w / 2, origin.y()), QPointF(origin.x() + w / 2, origin.y() + h));
    painter.drawLine(QPointF(origin.x(), origin.y() + h / 2), QPointF(origin.x() + w, origin.y() + h / 2));
    painter.setPen(QPen(Qt::black, 0));
    painter.drawRect(QRectF(origin, QSizeF(w, h)));

    // Tick labels: times below, the label channel's values on the left in its colour.
    const QFontMetrics metrics = painter.fontMetrics();
    for (const scope::TPlotTick& tick : model_.TimeTicks()) {
        const QString text = QString::fromStdString(tick.text);
        // Each time label is centred on its tick by moving it left by half its text width.
        const double x = origin.x() + tick.position - metrics.horizontalAdvance(text) / 2.0;
        painter.drawText(QPointF(x, origin.y() + h + metrics.ascent() + 4), text);
    }
    const QString unit = QString::fromStdString(model_.TimeUnit().name);
    // The time unit sits right-aligned just above the grid's top-right corner.
    painter.drawText(QPointF(origin.x() + w - metrics.horizontalAdvance(unit), origin.y() - 3), unit);
    // Value labels and their unit are drawn only while the label channel's trace is shown.
    if (model_.View().channels[static_cast<size_t>(label_channel_)].visible) {
        painter.setPen(ColorOf(model_.ColorOf(label_channel_)));
        const QString value_unit =
            QString::fromStdString(model_.View().channels[static_cast<size_t>(label_channel_)].unit);
        painter.drawText(QPointF(origin.x() - 4 - metrics.horizontalAdvance(value_unit), origin.y() - 3), value_unit);
        for (const scope::TPlotTick& tick : model_.ValueTicks(label_channel_)) {
            const QString text = QString::fromStdString(tick.text);
            // Value labels end 4 pixels left of the grid and are centred on their tick by half the
            // font ascent.
            painter.drawText(QPointF(origin.x() - 4 - metrics.horizontalAdvance(text),
                                     origin.y() + tick.position + metrics.ascent() / 2.0 - 1),
                             text);
        }
    }

    // Traces, the trigger and the cursors are drawn clipped and translated so that model pixels
    // can be used directly. restore() comes before the level marks, which sit in the right margin
    // outside the clip.
    painter.save();
    // The clip reaches one pixel beyond the grid so that lines lying on its edges are not cut.
    painter.setClipRect(QRectF(origin, QSizeF(w, h)).adjusted(-1, -1, 1, 1));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(origin);
    for (int c = 0; c < model_.ChannelCount(); ++c) {
        if (!model_.View().channels[static_cast<size_t>(c)].visible) continue;
        const std::vector<scope::TPlotPoint> points = model_.Polyline(c);
        if (points.empty()) continue;
        QPolygonF line;
        line.reserve(static_cast<qsizetype>(points.size()));
        for (const scope::TPlotPoint& p : points) line.append(QPointF(p.x, p.y));
        // A cosmetic one-pixel pen: the raster engine draws it on its fast path, a wider one through
        // the stroker at many times the cost.
        painter.setPen(QPen(ColorOf(model_.ColorOf(c)), 0));
        // A one-point polyline draws nothing, so a lone sample is drawn as a point.
        if (line.size() == 1)
            painter.drawPoint(line.front());
        else
            painter.drawPolyline(line);
    }
    // The trigger point: a dashed line with a "T" on top.
    if (std::optional<double> x = model_.TriggerX()) {
        painter.setPen(QPen(QColor(230, 120, 0), 0, Qt::DashLine));
        painter.drawLine(QPointF(*x, 0), QPointF(*x, h));
        // The marker is a filled triangle pointing down from the grid's top edge, 10 pixels wide
        // and 7 pixels deep.
        QPolygonF mark{QPointF(*x - 5, 0), QPointF(*x + 5, 0), QPointF(*x, 7)};
        painter.setBrush(QColor(230, 120, 0));
        painter.drawPolygon(mark);
        painter.setBrush(Qt::NoBrush);
    }
    // Cursors: dashed lines numbered at the top.
    for (int k = 0; k < 2; ++k) {
        const double x = model_.XOfTime(model_.Cursor(k));
        // A cursor whose time lies outside the visible range is skipped.
        if (x < 0 || x > w) continue;
        painter.setPen(QPen(QColor(60, 60, 60), 0, Qt::DashDotLine));
        painter.drawLine(QPointF(x, 0), QPointF(x, h));
        painter.drawText(QPointF(x + 3, metrics.ascent() + 8), QString::number(k + 1));
    }
    painter.restore();

    // Trigger levels: a triangle pointing at the grid from the right, in the channel's colour.
    for (const scope::TPlotLevelMark& mark : model_.LevelMarks()) {
        // Level marks outside the visible value range are skipped. Each triangle reaches 10 pixels
        // into the 18-pixel right margin.
        if (mark.y < 0 || mark.y > h) continue;
        const double y = origin.y() + mark.y;
        const double x = origin.x() + w + 1;
        const QColor color = ColorOf(model_.ColorOf(mark.channel));
        painter.setPen(color);
        painter.setBrush(color);
        painter.drawPolygon(QPolygonF{QPointF(x, y), QPointF(x + 10, y - 5), QPointF(x + 10, y + 5)});
        painter.setBrush(Qt::NoBrush);
    }

    // The rectangle being dragged.
    if (drag_start_) {
        painter.setPen(QPen(QColor(0, 0, 160), 0, Qt::DashLine));
        // normalized() lets the rectangle be dragged up or to the left as well.
        painter.drawRect(QRectF(origin + *drag_start_, origin + drag_now_).normalized());
    }
}

void OsciPlot::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF p = ToModel(event->position());
    // A cursor under the pointer takes the press first. Only when there is none does the owner's
    // OnPointPressed get a chance, and only when that also declines does a zoom rectangle start.
    dragged_cursor_ = model_.CursorAt(p.x());
    if (dragged_cursor_ < 0 && OnPointPressed && OnPointPressed(p.x(), p.y())) {
        dragged_point_ = true;
        return;
    }
    if (dragged_cursor_ < 0) {
        drag_start_ = p;
        drag_now_ = p;
    }
}

void OsciPlot::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = ToModel(event->position());
    if (dragged_point_) {
        if (OnPointDragged) OnPointDragged(p.x(), p.y());
    } else if (dragged_cursor_ >= 0) {
        // The pointer is clamped to the grid's width, so a dragged cursor stays within the visible
        // time range.
        model_.SetCursor(dragged_cursor_, model_.TimeOfX(std::clamp(p.x(), 0.0, model_.Width())));
        update();
        Q_EMIT ViewChanged();
    } else if (drag_start_) {
        drag_now_ = p;
        update();
    } else {
        // When nothing is being dragged, the mouse pointer shows whether a press here would take a
        // cursor.
        setCursor(model_.CursorAt(p.x()) >= 0 ? Qt::SizeHorCursor : Qt::CrossCursor);
    }
}

void OsciPlot::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF p = ToModel(event->position());
    if (drag_start_) {
        const QPointF start = *drag_start_;
        // The drag is cleared before zooming so that the repaint shows no rectangle. ViewChanged
        // is emitted only when ZoomToRect reports a change.
        drag_start_.reset();
        if (model_.ZoomToRect(start.x(), start.y(), p.x(), p.y())) Q_EMIT ViewChanged();
        update();
    }
    // Every left release ends any cursor or point drag.
    dragged_cursor_ = -1;
    dragged_point_ = false;
}

void OsciPlot::wheelEvent(QWheelEvent* event) {
    // One standard wheel notch is 120 units, so one notch gives 1.0 steps. A purely horizontal
    // scroll gives 0 and is ignored.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    const QPointF p = ToModel(event->position());
    // The modifiers work out as follows: none zooms time only, Ctrl zooms time and values, and
    // Shift (with or without Ctrl) zooms values only.
    const bool values = (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) != 0;
    const bool time = (event->modifiers() & Qt::ShiftModifier) == 0;
    model_.ZoomAt(p.x(), p.y(), steps, time, values);
    update();
    Q_EMIT ViewChanged();
    event->accept();
}

}  // namespace tarvik::gui
