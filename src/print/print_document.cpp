/*
 * Keeps a document's fonts, pens and three boxes, and runs its passes. Layout puts the header at
 * the top margin and the footer above the bottom margin, then fits the body between them. Extents
 * records the area drawn on, and draw paints the header, the body and the footer in that order. A
 * page field fills in the page numbers from the context when it is drawn.
 */
#include "print/print_document.h"

#include <algorithm>

#include "print/context.h"

namespace tarvik::print {

using script::New;

TPLDocument::TPLDocument()
    : default_font_(New<TPLFont>("Sans", 353, 0)),
      body_(New<TPLFlowBox>()),
      header_(New<TPLTextBox>()),
      footer_(New<TPLTextBox>()) {}

int TPLDocument::CreateFont(const std::string& name, int size, int style) {
    auto font = New<TPLFont>(name, std::max(size, 0), style);
    // Fonts are numbered from 0 by position, so DeleteFirstFont has to renumber the rest.
    font->index = static_cast<int>(fonts_.size());
    fonts_.push_back(font);
    return font->index;
}

int TPLDocument::CreatePen(int width) {
    CheckLength(*this, "CreatePen", width);
    auto pen = New<TPLPen>(width);
    pens_.push_back(pen);
    // The pen is pushed first, so its index is the new size and the first pen gets 1.
    pen->index = static_cast<int>(pens_.size());
    return pen->index;
}

void TPLDocument::DeleteFirstFont() {
    if (fonts_.empty()) return;
    fonts_.erase(fonts_.begin());
    for (size_t i = 0; i < fonts_.size(); ++i) fonts_[i]->index = static_cast<int>(i);
}

void TPLDocument::Clear() {
    // The boxes and the default font survive, so after a clear FontFor falls back to the default.
    body_->ClearChildren();
    header_->ClearChildren();
    footer_->ClearChildren();
    fonts_.clear();
    pens_.clear();
}

TPLFont& TPLDocument::FontFor(int index) noexcept {
    if (fonts_.empty()) return *default_font_;
    if (index < 0 || index >= static_cast<int>(fonts_.size())) index = 0;
    return *fonts_[static_cast<size_t>(index)];
}

const TPLPen* TPLDocument::PenFor(int index) const noexcept {
    if (index < 1 || index > static_cast<int>(pens_.size())) return nullptr;
    return pens_[static_cast<size_t>(index - 1)].get();
}

void TPLDocument::Layout(TPLContext& context) {
    const int width = page_width - left_margin - right_margin;
    CheckLength(*this, "Layout", width);
    for (TPLTextBox* box : {header_.get(), footer_.get()}) {
        box->left = left_margin;
        box->width = width;
        box->auto_height = true;
        // The header and footer are laid out first because their auto heights fix where the footer
        // sits and where the body starts.
        box->Process(kPassLayout, context);
    }
    header_->top = top_margin;
    footer_->top = page_height - bottom_margin - footer_->height;

    TPLFlowBox& body = *body_;
    body.left = left_margin;
    body.top = top_margin + header_->height + header_distance;
    body.width = width;
    // With the defaults and a 400-unit header and footer, the body top is 2000+400+800 = 3200 and
    // its height is 29700-3200-800-400-2000 = 23300; 64 bits keep the sum from wrapping before the
    // check.
    const int64_t body_height =
        int64_t{page_height} - body.top - footer_distance - footer_->height - bottom_margin;
    if (body_height <= 0) throw EPLError("TPLDocument.Layout: header and footer leave no room for the body");
    body.height = static_cast<int>(body_height);
    // The tab list is made only once, but its step is reset on every layout so that a changed
    // tab_step takes effect.
    if (!body.TabList()) body.SetTabList(New<TPLTabList>().get());
    body.TabList()->SetDefaultStep(tab_step);
    body.Process(kPassLayout, context);
}

void TPLDocument::Process(int pass, TPLContext& context) {
    switch (pass) {
        case kPassLayout: Layout(context); break;
        case kPassExtents:
            extent_ = {left_margin, header_->top, left_margin + body_->width, footer_->top + footer_->height};
            break;
        case kPassDraw:
            header_->Process(kPassDraw, context);
            body_->Process(kPassDraw, context);
            footer_->Process(kPassDraw, context);
            break;
        default: break;
    }
}

namespace {

std::string ReplaceAll(std::string text, std::string_view what, std::string_view with) {
    // The search resumes after the inserted text, so a replacement is never scanned again.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

}  // namespace

std::string TPLPageField::Shown(const TPLContext& context) const {
    const std::string page = std::to_string(context.PageIndex() + 1);
    const std::string pages = std::to_string(context.Document().PageCount());
    return ReplaceAll(ReplaceAll(text, "{pages}", pages), "{page}", page);
}

std::string TPLPageField::Measured() const { return ReplaceAll(ReplaceAll(text, "{pages}", "8888"), "{page}", "8888"); }

int TPLPageField::ShownOffset(TPLContext& context, const std::string& shown) {
    const int shown_width = context.WidthToLogical(context.Canvas().TextExtent(shown).width);
    const int free = std::max(width - shown_width, 0);
    // Kind 1 centres, kind 2 right-aligns and any other kind left-aligns; for example, a width of
    // 900 and a shown width of 300 leave 600, which gives 300 or 600.
    return horz_kind == 1 ? free / 2 : horz_kind == 2 ? free : 0;
}

}  // namespace tarvik::print
