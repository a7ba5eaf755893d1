/*
 * Lays out and draws print boxes. A clip box sets its child frames left to right in lines,
 * breaking at its inner width, at tabs and at line breaks, and stacks the lines. A flow box also
 * cuts those lines into pages and draws only the current page's children. A text box turns text
 * into word, tab and break children, and a table adds its cells to a flow box with a break after
 * each full row. Layout runs the children, then the tables, then line placement, so a table evens
 * out row heights before the rows are placed.
 */
#include "print/boxes.h"

#include <algorithm>

#include "platform/text_format.h"
#include "print/context.h"
#include "print/print_document.h"

namespace tarvik::print {

using script::New;
using script::Ref;

TPLClipBox::TPLClipBox() = default;

void TPLClipBox::AddChild(TPLObject* child) {
    const auto* box = child && child->Is<TPLClipBox>() ? static_cast<const TPLClipBox*>(child) : nullptr;
    // A box may not hold itself or one of its own containers at any depth, since Contains, Layout
    // and Draw would then recurse without end.
    if (child == this || (box && box->Contains(this)))
        throw EPLError(Format("%s.AddChild: a box cannot contain itself", ClassName()));
    children_.emplace_back(child);
}

bool TPLClipBox::Contains(const TPLObject* obj) const noexcept {
    for (const auto& child : children_) {
        if (child.get() == obj) return true;
        if (child->Is<TPLClipBox>() && static_cast<const TPLClipBox*>(child.get())->Contains(obj)) return true;
    }
    return false;
}

void TPLClipBox::ClearChildren() {
    tables_.clear();
    children_.clear();
}

void TPLClipBox::SetSize(int w, int h) {
    CheckLength(*this, "SetSize", w);
    CheckLength(*this, "SetSize", h);
    width = w;
    height = h;
}

int TPLClipBox::InnerWidth() const noexcept { return border_ ? width - border_->left - border_->right : width; }
int TPLClipBox::InnerHeight() const noexcept { return border_ ? height - border_->top - border_->bottom : height; }

void TPLClipBox::Process(int pass, TPLContext& context) {
    if (pass == kPassLayout) Layout(context);
    else if (pass == kPassDraw && visible) Draw(context);
}

void TPLClipBox::Layout(TPLContext& context) {
    // Children and tables are laid out first, because placing them reads their widths, heights and
    // baselines.
    for (const auto& child : children_) child->Process(kPassLayout, context);
    for (const auto& table : tables_) table->Process(kPassLayout, context);

    const int inner_width = InnerWidth();
    const int inner_height = InnerHeight();
    const TPLTabList* tabs = Tabs();
    struct Line {
        std::vector<TPLFrame*> frames;
        int first_child = 0;
        int largest_baseline = 0;
        int largest_height = 0;
        int64_t cursor = 0;
        int pending = 0;
    } line;
    int64_t line_top = 0;

    const auto end_line = [&](int next_first) {
        // A line that would cross the bottom starts a new page at its first child and is placed at
        // the top. The first line of a page is never moved, even when it is too tall. Example:
        // inner height 100, line top 80 and line height 30 give 110 > 100, so a page closes.
        if (SplitsPages() && line_top > 0 && line_top + line.largest_height > inner_height) {
            ClosePage(line.first_child);
            line_top = 0;
        }
        // Every frame of the line gets the same y: the line top plus the line's largest baseline.
        for (TPLFrame* f : line.frames) f->SetY(static_cast<int>(line_top + line.largest_baseline));
        if (!line.frames.empty() && Alignment() != 0) {
            const int64_t free = inner_width - (int64_t{line.frames.back()->left} + line.frames.back()->width);
            if (free > 0) {
                // Alignment 1 centres the line; any other non-zero value shifts it by the whole
                // free width. Example: inner width 200 and a last frame ending at 170 leave 30, a
                // shift of 15 or 30.
                const int shift = static_cast<int>(Alignment() == 1 ? free / 2 : free);
                for (TPLFrame* f : line.frames) f->left += shift;
            }
        }
        line_top += line.largest_height;
        // An empty line adds no height, so consecutive line breaks leave no blank space.
        line = Line{};
        line.first_child = next_first;
    };

    const int count = static_cast<int>(children_.size());
    for (int i = 0; i < count; ++i) {
        TPLObject* child = children_[static_cast<size_t>(i)].get();
        if (child->Is<TPLFrame>()) {
            auto* frame = static_cast<TPLFrame*>(child);
            if (!frame->TakesRoom()) continue;
            int64_t x = line.cursor + line.pending;
            // A frame wider than the box is still placed, alone on its line at x 0, instead of
            // breaking again and again.
            if (x + frame->width > inner_width && !line.frames.empty()) {
                end_line(i);
                x = 0;
            }
            frame->SetX(static_cast<int>(std::min<int64_t>(x, INT32_MAX)));
            line.cursor = x + frame->width;
            line.pending = frame->trailing_space;
            line.frames.push_back(frame);
            line.largest_baseline = std::max(line.largest_baseline, frame->baseline);
            line.largest_height = std::max(line.largest_height, frame->height);
        } else if (child->Is<TPLHorzTab>()) {
            if (!tabs) continue;
            // A stop beyond the inner width ends the line and the tab is dropped, so the next line
            // starts at 0.
            const int stop = tabs->NextStop(static_cast<int>(std::min<int64_t>(line.cursor, INT32_MAX - 1)));
            if (stop <= inner_width) {
                line.cursor = stop;
                line.pending = 0;
            } else {
                end_line(i + 1);
            }
        } else if (child->Is<TPLLineBreak>()) {
            end_line(i + 1);
        }
    }
    end_line(count);
    if (SplitsPages()) ClosePage(count);

    const int borders = border_ ? border_->top + border_->bottom : 0;
    if (auto_height) height = static_cast<int>(std::min<int64_t>(line_top + borders, INT32_MAX));
    // Boxes in a line stand on the baseline.
    baseline = height;
    vert_anchor = height;
}

void TPLClipBox::DrawnRange(const TPLContext&, int& first, int& last) const {
    first = 0;
    last = static_cast<int>(children_.size()) - 1;
}

void TPLClipBox::Draw(TPLContext& context) {
    TPLOriginShift to_box(context, left, top);
    const int bl = border_ ? border_->left : 0;
    const int bt = border_ ? border_->top : 0;
    TPLCanvas& canvas = context.Canvas();
    // Children are clipped to the area inside the border. The border is drawn after the clip is
    // popped, so it is not cut away.
    canvas.PushClip(context.MapRect(bl, bt, InnerWidth(), InnerHeight()));
    {
        TPLOriginShift to_inner(context, bl, bt);
        int first = 0, last = -1;
        DrawnRange(context, first, last);
        // The range is clamped to existing children, so an empty or out-of-range page draws
        // nothing.
        for (int i = std::max(first, 0); i <= last && i < static_cast<int>(children_.size()); ++i)
            children_[static_cast<size_t>(i)]->Process(kPassDraw, context);
    }
    canvas.PopClip();
    DrawBorder(context);
}

void TPLClipBox::DrawBorder(TPLContext& context) {
    if (!border_) return;
    const TPLDocument& doc = context.Document();
    const auto line = [&](int pen_index, int x1, int y1, int x2, int y2) {
        // A pen index of 0 or less, or one the document has no pen for, leaves that side without a
        // line.
        if (pen_index <= 0) return;
        const TPLPen* pen = doc.PenFor(pen_index);
        if (!pen) return;
        context.Canvas().DrawLine(context.MapX(x1), context.MapY(y1), context.MapX(x2), context.MapY(y2),
                                  std::max(context.MapWidth(pen->width), 1));
    };
    const TPLBorder& b = *border_;
    // Each side runs along the middle of its border width; a left border of 4 is drawn at x 2.
    line(b.left_pen, b.left / 2, 0, b.left / 2, height);
    line(b.right_pen, width - b.right / 2, 0, width - b.right / 2, height);
    line(b.top_pen, 0, b.top / 2, width, b.top / 2);
    line(b.bottom_pen, 0, height - b.bottom / 2, width, height - b.bottom / 2);
}

void TPLTextBox::AddTab() { AddChild(New<TPLHorzTab>().get()); }
void TPLTextBox::AddLineBreak() { AddChild(New<TPLLineBreak>().get()); }

void TPLTextBox::AddText(std::string_view text) {
    std::string word;
    const auto flush = [&] {
        if (word.empty()) return;
        // Each word becomes one text child in the current font; spaces only separate words and
        // make no child.
        AddChild(New<TPLText>(std::move(word), font_).get());
        word.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ') {
            flush();
        } else if (c == '\t') {
            flush();
            AddTab();
        } else if (c == '\r' || c == '\n') {
            // CR, LF and CR-LF each end a line.
            flush();
            AddLineBreak();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\\') {
            // Two backslashes give one, backslash-underscore gives a space kept inside the word,
            // \n gives a line break and \t a tab. Any other escaped character, and a backslash at
            // the very end, is dropped. So "a\_b c" gives the words "a b" and "c".
            if (++i >= text.size()) break;
            switch (text[i]) {
                case '\\': word += '\\'; break;
                case '_': word += ' '; break;
                case 'n': flush(); AddLineBreak(); break;
                case 't': flush(); AddTab(); break;
                default: break;
            }
        } else {
            word += c;
        }
    }
    flush();
}

void TPLTextBox::AddPlainText(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        // Backslashes are doubled and tabs and line ends become spaces, so AddText takes the text
        // literally as words, with no tabs or breaks.
        if (c == '\\') escaped += "\\\\";
        else if (c == '\t' || c == '\r' || c == '\n') escaped += ' ';
        else escaped += c;
    }
    AddText(escaped);
}

void TPLFlowBox::Process(int pass, TPLContext& context) {
    if (pass == kPassLayout) {
        pages_.clear();
        page_start_ = 0;
    }
    TPLTextBox::Process(pass, context);
}

void TPLFlowBox::ClosePage(int first_of_next) {
    // Both ends are inclusive.
    pages_.push_back({page_start_, first_of_next - 1});
    page_start_ = first_of_next;
}

void TPLFlowBox::DrawnRange(const TPLContext& context, int& first, int& last) const {
    if (pages_.empty()) return TPLTextBox::DrawnRange(context, first, last);
    const int page = context.PageIndex();
    // Once pages exist, an index past them draws nothing, rather than the whole box.
    if (page < 0 || page >= static_cast<int>(pages_.size())) {
        first = 0, last = -1;
        return;
    }
    first = pages_[static_cast<size_t>(page)].first;
    last = pages_[static_cast<size_t>(page)].last;
}

Ref<TPLTable> TPLTable::Create(TPLFlowBox& box, const std::vector<int>& column_widths) {
    Ref<TPLTable> table = New<TPLTable>();
    if (column_widths.empty()) throw EPLError("TPLTable.Create: no columns");
    for (int w : column_widths) CheckLength(*table, "Create", w);
    table->box_ = &box;
    table->columns_ = column_widths;
    box.AddTable(table.get());
    return table;
}

TPLTextBox& TPLTable::NewCell() {
    const size_t n = cells_.size();
    Ref<TPLTextBox> cell = New<TPLTextBox>();
    // The n-th cell takes column n mod the column count and starts with height 0, which layout
    // then grows.
    cell->SetSize(columns_[n % columns_.size()], 0);
    cell->auto_height = true;
    cell->SetBorder(border_.get());
    cell->SetAlignment(alignment_);
    cell->SetFont(box_->Font());
    box_->AddChild(cell.get());
    cells_.push_back(cell.get());
    if (cells_.size() % columns_.size() == 0) box_->AddLineBreak();
    return *cell;
}

void TPLTable::SetColumnWidth(int column, int w) {
    CheckLength(*this, "SetColumnWidth", w);
    // A column outside the table is ignored after the width check. Existing cells of the column
    // take the new width, and later cells read it from columns_.
    if (column < 0 || column >= ColumnCount()) return;
    columns_[static_cast<size_t>(column)] = w;
    for (size_t i = static_cast<size_t>(column); i < cells_.size(); i += columns_.size()) cells_[i]->width = w;
}

void TPLTable::SetMinRowHeight(int h) {
    CheckLength(*this, "SetMinRowHeight", h);
    min_row_height_ = h;
}

void TPLTable::Process(int pass, TPLContext&) {
    if (pass != kPassLayout) return;
    const size_t columns = columns_.size();
    // Only complete rows are evened out; the cells of a partial last row keep their own heights.
    for (size_t row = 0; row + 1 <= cells_.size() / columns; ++row) {
        int h = min_row_height_;
        // A row is as tall as its tallest cell and at least the minimum: a minimum of 10 with
        // cells of 12 and 30 makes every cell 30.
        for (size_t c = 0; c < columns; ++c) h = std::max(h, cells_[row * columns + c]->height);
        for (size_t c = 0; c < columns; ++c) {
            TPLTextBox* cell = cells_[row * columns + c];
            cell->height = h;
            cell->baseline = h;
            cell->vert_anchor = h;
        }
    }
}

}  // namespace tarvik::print
