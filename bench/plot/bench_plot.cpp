// Plot benchmark: a 4-channel, 8,192-sample recording repainted at 1,600 x 800 pixels into an
// offscreen image through the oscilloscope's plot widget (grid, ticks, labels and the traces the
// model decimates to pixel columns), against the floor: a bare QPainter drawing only the same
// decimated polylines into the same image. Best of 20 repaints each; the ratio is plot / floor.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <limits>
#include <vector>

#include "gui/osci_plot.h"
#include "scope/plot_model.h"
#include "support/bench_args.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kChannels = 4;
constexpr int kWidth = 1600;
constexpr int kHeight = 800;
constexpr double kGoal = 1.5;
constexpr double kFrameMs = 1000.0 / 60.0;

// A motion-like recording: a slow sine per channel with some ripple, so that every pixel column
// holds several samples of different values.
std::vector<double> Samples(int channel, size_t count) {
    std::vector<double> values(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(count);
        values[i] = (channel + 1) * 10.0 * std::sin(6.283185307179586 * (channel + 1) * t) +
                    0.5 * std::sin(static_cast<double>(i) * 1.7);
    }
    return values;
}

template <class Paint>
double BestMs(int repeats, Paint paint) {
    double best = std::numeric_limits<double>::max();
    for (int r = 0; r < repeats; ++r) {
        const auto start = Clock::now();
        paint();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const tarvik::bench::BenchArgs args(argc, argv);
    const size_t samples = args.Size(0, 8192, 1024);
    const int repeats = static_cast<int>(args.Size(1, 20, 5));

    tarvik::scope::TPlotModel model(kChannels);
    for (int c = 0; c < kChannels; ++c) {
        tarvik::scope::TPlotTrace trace = tarvik::scope::MakePlotTrace(Samples(c, samples), 0.0, 0.0005);
        trace.caption = "Channel " + std::to_string(c + 1);
        trace.unit = "mm";
        model.SetTrace(c, std::move(trace));
        model.Axis(c).visible = true;
    }
    tarvik::gui::OsciPlot plot(model);
    plot.resize(kWidth, kHeight);
    model.Fit();

    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const double plot_ms = BestMs(repeats, [&] {
        image.fill(Qt::white);
        plot.render(&image);
    });

    // The floor: the same decimated points, drawn as the plot draws them, and nothing else.
    const QRect grid = plot.GridRect();
    const double floor_ms = BestMs(repeats, [&] {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setClipRect(QRectF(grid).adjusted(-1, -1, 1, 1));
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.translate(grid.topLeft());
        for (int c = 0; c < kChannels; ++c) {
            QPolygonF line;
            for (const tarvik::scope::TPlotPoint& p : model.Polyline(c)) line.append(QPointF(p.x, p.y));
            painter.setPen(QPen(tarvik::gui::OsciPlot::ColorOf(model.ColorOf(c)), 0));
            painter.drawPolyline(line);
        }
    });

    if (!(plot_ms > 0) || !(floor_ms > 0)) {
        std::cerr << "plot: nothing measured\n";
        return 2;
    }
    const double ratio = plot_ms / floor_ms;
    std::cout << std::fixed << std::setprecision(3);
    std::cout << "samples per channel: " << samples << ", " << kChannels << " channels, " << kWidth << " x " << kHeight
              << " pixels, best of " << repeats << "\n";
    std::cout << "plot repaint: " << plot_ms << " ms (a 60 Hz frame is " << kFrameMs << " ms)\n";
    std::cout << "floor (bare QPainter): " << floor_ms << " ms\n";
    std::cout << "plot: " << ratio << " (goal <= " << kGoal << ")\n";
    return args.Status(ratio <= kGoal && plot_ms <= kFrameMs);
}
