// TPdfCanvas: the headless printer. Writes an A4 portrait PDF file through cairo at 1200 pixels
// per inch; the file appears when the document ends, an aborted or failed job writes nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "print/canvas.h"

namespace tarvik::print {

class TPdfCanvas : public TPLCanvas {
public:
    explicit TPdfCanvas(std::string path);
    ~TPdfCanvas() override;

    int PixelsPerInchX() const override { return kPixelsPerInch; }
    int PixelsPerInchY() const override { return kPixelsPerInch; }
    TPLExtent PhysicalPage() const override;
    TPLExtent PhysicalOffset() const override { return {0, 0}; }
    void SelectFont(const std::string& name, int point_size, int style) override;
    TPLFontMetrics FontMetrics() override;
    TPLExtent TextExtent(std::string_view text) override;
    void DrawText(int x, int y, std::string_view text) override;
    void DrawLine(int x1, int y1, int x2, int y2, int width) override;
    void PushClip(const TPLRect& rect) override;
    void PopClip() override;
    void StartDocument() override;
    void NewPage() override;
    void EndDocument() override;
    void AbortDocument() noexcept override;

    static constexpr int kPixelsPerInch = 1200;

private:
    struct Job;
    void CheckStatus();

    std::string path_;
    std::unique_ptr<Job> job_;
    // Measuring works without a document: a scratch surface answers the metrics.
    std::unique_ptr<Job> scratch_;
    std::string font_name_ = "Sans";
    int point_size_ = 10;
    int style_ = 0;
};

}  // namespace tarvik::print
