// TRecordingCanvas: a canvas with fixed metrics that records every call as a line, so that
// layouts can be compared without depending on the fonts of the machine.
#pragma once

#include <string>
#include <vector>

#include "print/canvas.h"

namespace tarvik::print {

struct TRecordingMetrics {
    int char_width = 100;  // every character, the blank included
    int height = 400;
    int ascent = 300;
    int internal_leading = 0;
    // 2540 pixels per inch with 100 units a millimetre maps one unit to one pixel.
    int pixels_per_inch = 2540;
    TPLExtent page{21000, 29700};
    TPLExtent offset{0, 0};
};

class TRecordingCanvas : public TPLCanvas {
public:
    explicit TRecordingCanvas(TRecordingMetrics metrics = {}) : m_(metrics) {}

    const std::vector<std::string>& Lines() const noexcept { return lines_; }
    std::string Text() const;
    void ClearLines() { lines_.clear(); }

    int PixelsPerInchX() const override { return m_.pixels_per_inch; }
    int PixelsPerInchY() const override { return m_.pixels_per_inch; }
    TPLExtent PhysicalPage() const override { return m_.page; }
    TPLExtent PhysicalOffset() const override { return m_.offset; }
    void SelectFont(const std::string& name, int point_size, int style) override;
    TPLFontMetrics FontMetrics() override { return {m_.height, m_.ascent, m_.internal_leading}; }
    TPLExtent TextExtent(std::string_view text) override;
    void DrawText(int x, int y, std::string_view text) override;
    void DrawLine(int x1, int y1, int x2, int y2, int width) override;
    void PushClip(const TPLRect& rect) override;
    void PopClip() override;
    void StartDocument() override;
    void NewPage() override;
    void EndDocument() override;
    void AbortDocument() noexcept override;

private:
    TRecordingMetrics m_;
    std::vector<std::string> lines_;
};

}  // namespace tarvik::print
