// OsciPlot: the oscilloscope's graph, a QPainter widget over TPlotModel. It paints what the model
// computes (grid, traces, ticks, trigger marks, cursors) and hands the mouse to the model: a
// cursor is dragged where it is taken, any other drag zooms to its rectangle, the wheel zooms the
// time axis at the pointer (with Ctrl the value axes too, with Shift the value axes only).
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "scope/plot_model.h"

namespace tarvik::gui {

class OsciPlot final : public QWidget {
    Q_OBJECT
public:
    explicit OsciPlot(scope::TPlotModel& model, QWidget* parent = nullptr);

    // The grid's rectangle in widget coordinates; the model's pixels are relative to its corner.
    QRect GridRect() const;
    // The channel whose values label the grid lines on the left.
    void SetLabelChannel(int channel);
    int LabelChannel() const noexcept { return label_channel_; }
    // 0x00BBGGRR as a colour.
    static QColor ColorOf(int32_t stored);

    QSize sizeHint() const override { return {640, 400}; }

    // A press the owner takes for itself (a curve editor's point): answers true to take the drag,
    // which then moves through OnPointDragged instead of zooming. Both in the model's pixels.
    std::function<bool(double x, double y)> OnPointPressed;
    std::function<void(double x, double y)> OnPointDragged;

Q_SIGNALS:
    // The view (zoom) or a cursor changed through the mouse.
    void ViewChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void UpdateSize();
    // A widget position in the model's pixels.
    QPointF ToModel(const QPointF& p) const;

    scope::TPlotModel& model_;
    int label_channel_ = 0;
    int dragged_cursor_ = -1;
    bool dragged_point_ = false;
    std::optional<QPointF> drag_start_;  // model pixels
    QPointF drag_now_;
};

}  // namespace tarvik::gui
