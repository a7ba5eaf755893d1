// TPLDocument: fonts, pens, the header and footer boxes and the body that flows over pages.
#pragma once

#include <string>
#include <vector>

#include "print/boxes.h"
#include "print/canvas.h"

namespace tarvik::print {

class TPLDocument : public TPLObject {
    TSL_CLASS(TPLDocument, TPLObject)
public:
    TPLDocument();
    void Process(int pass, TPLContext& context) override;

    int CreateFont(const std::string& name, int size, int style);
    // Pens are numbered from 1, as a border's pen index 0 means no line.
    int CreatePen(int width);
    void DeleteFirstFont();
    void Clear();
    int PageCount() const noexcept { return body_->PageCount(); }
    // Font index names no font: font 0; no fonts at all: the built-in default.
    TPLFont& FontFor(int index) noexcept;
    // Pen of a border line, or none.
    const TPLPen* PenFor(int index) const noexcept;
    int FontCount() const noexcept { return static_cast<int>(fonts_.size()); }

    TPLFlowBox& Body() noexcept { return *body_; }
    TPLTextBox& Header() noexcept { return *header_; }
    TPLTextBox& Footer() noexcept { return *footer_; }
    // The page area drawn on, collected by the extents pass (logical units).
    TPLRect PageExtent() const noexcept { return extent_; }

    int page_width = 21000;
    int page_height = 29700;
    int left_margin = 2000, right_margin = 2000, top_margin = 2000, bottom_margin = 2000;
    int header_distance = 800, footer_distance = 800;
    int tab_step = 500;

private:
    void Layout(TPLContext& context);

    std::vector<script::Ref<TPLFont>> fonts_;
    std::vector<script::Ref<TPLPen>> pens_;
    script::Ref<TPLFont> default_font_;
    script::Ref<TPLFlowBox> body_;
    script::Ref<TPLTextBox> header_;
    script::Ref<TPLTextBox> footer_;
    TPLRect extent_;
};

// A word showing the page number and the page count: "{page}" and "{pages}" in its text are
// measured as "8888" and drawn with the numbers, placed inside that width by its anchor kind.
class TPLPageField : public TPLText {
    TSL_CLASS(TPLPageField, TPLText)
public:
    using TPLText::TPLText;

protected:
    std::string Shown(const TPLContext& context) const override;
    std::string Measured() const override;
    int ShownOffset(TPLContext& context, const std::string& shown) override;
};

}  // namespace tarvik::print
