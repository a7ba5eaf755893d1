/*
 * A word measures itself in the layout pass and draws in the draw pass, a tabulator list answers
 * stops, and a font turns its logical size into a point size for the canvas and reads its metrics
 * back in logical units. Errors are raised as EPLError naming the class.
 */
#include "print/objects.h"

#include <algorithm>

#include "platform/text_format.h"
#include "print/context.h"
#include "print/print_document.h"

namespace tarvik::print {

void TPLObject::Process(int, TPLContext&) {}

void CheckLength(const TPLObject& obj, const char* operation, int length) {
    if (length < 0) throw EPLError(Format("%s.%s: negative length %d", obj.ClassName(), operation, length));
}

void TPLText::Process(int pass, TPLContext& context) {
    if (pass == kPassLayout) {
        TPLFont& font = context.Document().FontFor(font_index);
        font.Select(context);
        // The canvas answers device pixels; width and height are converted back to logical units
        // through the context's mapping.
        const TPLExtent extent = context.Canvas().TextExtent(Measured());
        width = context.WidthToLogical(extent.width);
        height = context.HeightToLogical(extent.height);
        trailing_space = font.space_width;
        baseline = font.ascent;
        // The anchor is the point SetX places: a centred width of 300 gives 150, so SetX(1000)
        // puts left at 850.
        horz_anchor = horz_kind == 1 ? width / 2 : horz_kind == 2 ? width : 0;
        switch (vert_kind) {
            case kAnchorLeading: vert_anchor = font.internal_leading; break;
            // With ascent 200 and internal leading 30, the half-ascent anchor lies 130 below the
            // top.
            case kAnchorHalfAscent: vert_anchor = font.ascent / 2 + font.internal_leading; break;
            case kAnchorBaseline: vert_anchor = font.ascent; break;
            case kAnchorBottom: vert_anchor = height; break;
            default: vert_anchor = 0; break;
        }
    } else if (pass == kPassDraw) {
        // The font is selected again because other objects may have selected theirs since the
        // layout pass.
        context.Document().FontFor(font_index).Select(context);
        const std::string shown = Shown(context);
        const int dx = ShownOffset(context, shown);
        context.Canvas().DrawText(context.MapX(left + dx), context.MapY(top), shown);
    }
}

void TPLBorder::SetWidths(int l, int r, int t, int b) {
    // All four are checked before any is stored, so a negative width leaves the border as it was.
    for (int v : {l, r, t, b}) CheckLength(*this, "SetWidths", v);
    left = l, right = r, top = t, bottom = b;
}

void TPLTabList::AddStop(int position, int alignment) {
    // Positions must rise strictly; an equal position is refused as well.
    if (!stops_.empty() && position <= stops_.back().position)
        throw EPLError(Format("%s.AddStop: tabulator positions must ascend", ClassName()));
    stops_.push_back({position, alignment});
}

void TPLTabList::CheckIndex(int index, const char* operation) const {
    if (index < 0 || index >= Count())
        throw EPLError(Format("%s.%s: tabulator index error", ClassName(), operation));
}

int TPLTabList::GetPosition(int index) const {
    CheckIndex(index, "GetPosition");
    return stops_[static_cast<size_t>(index)].position;
}

int TPLTabList::GetAlignment(int index) const {
    CheckIndex(index, "GetAlignment");
    return stops_[static_cast<size_t>(index)].alignment;
}

void TPLTabList::SetDefaultStep(int step) {
    if (step < 1) throw EPLError(Format("%s.SetDefaultStep: invalid tabulator step %d", ClassName(), step));
    default_step_ = step;
}

int TPLTabList::NextStop(int x) const noexcept {
    for (const Stop& s : stops_)
        if (s.position > x) return s.position;
    // Past the listed stops, the next multiple of the step beyond x, counting from 0 for negative
    // x: with step 500, x 1200 gives 1500, x 1500 gives 2000 and x -30 gives 500.
    const int64_t next = (static_cast<int64_t>(std::max(x, 0)) / default_step_ + 1) * default_step_;
    return static_cast<int>(std::min<int64_t>(next, INT32_MAX));
}

void TPLFont::Select(TPLContext& context) {
    TPLCanvas& canvas = context.Canvas();
    const int64_t device_height = context.MapHeight(size);
    // A floor of 1 keeps a canvas reporting 0 pixels per inch from dividing by zero.
    const int ppi = std::max(canvas.PixelsPerInchY(), 1);
    // Rounds to whole points, at least 1: at 1200 pixels per inch a height of 167 pixels gives
    // (12024 + 600) / 1200 = 10.
    const int points = static_cast<int>(std::max<int64_t>((device_height * 72 + ppi / 2) / ppi, 1));
    canvas.SelectFont(name, points, style);
    const TPLFontMetrics m = canvas.FontMetrics();
    height = context.HeightToLogical(m.height);
    ascent = context.HeightToLogical(m.ascent);
    internal_leading = context.HeightToLogical(m.internal_leading);
    space_width = context.WidthToLogical(canvas.TextExtent(" ").width);
}

}  // namespace tarvik::print
