// Boxes: a clip box holds children and flows them into lines; a text box adds alignment, a
// current font and tabulators; a flow box splits into pages. Tables fill a flow box with cells.
#pragma once

#include <string_view>
#include <vector>

#include "print/objects.h"

namespace tarvik::print {

class TPLTable;

class TPLClipBox : public TPLFrame {
    TSL_CLASS(TPLClipBox, TPLFrame)
public:
    TPLClipBox();
    void Process(int pass, TPLContext& context) override;
    bool TakesRoom() const noexcept override { return visible; }

    // Raises when child is this box or contains it.
    void AddChild(TPLObject* child);
    bool Contains(const TPLObject* obj) const noexcept;
    const std::vector<script::Ref<TPLObject>>& Children() const noexcept { return children_; }
    void ClearChildren();
    void SetSize(int w, int h);
    void SetBorder(TPLBorder* border) { border_ = border; }
    TPLBorder* Border() const noexcept { return border_.get(); }
    int InnerWidth() const noexcept;
    int InnerHeight() const noexcept;
    // The tables whose cells this box holds; their rows are evened out after measuring.
    void AddTable(TPLTable* table) { tables_.emplace_back(table); }

    bool visible = true;
    bool auto_height = false;

protected:
    virtual int Alignment() const noexcept { return 0; }
    virtual const TPLTabList* Tabs() const noexcept { return nullptr; }
    virtual bool SplitsPages() const noexcept { return false; }
    // A flow box records the page ending before child index first_of_next.
    virtual void ClosePage(int /*first_of_next*/) {}
    // The children drawn on the context's current page: [first, last].
    virtual void DrawnRange(const TPLContext&, int& first, int& last) const;

private:
    void Layout(TPLContext& context);
    void Draw(TPLContext& context);
    void DrawBorder(TPLContext& context);

    std::vector<script::Ref<TPLObject>> children_;
    std::vector<script::Ref<TPLTable>> tables_;
    script::Ref<TPLBorder> border_;
};

class TPLTextBox : public TPLClipBox {
    TSL_CLASS(TPLTextBox, TPLClipBox)
public:
    // Splits text into words, tabulators and line breaks.
    void AddText(std::string_view text);
    // Adds text as it reads: its words only, backslashes kept, tabulators and line ends as blanks.
    void AddPlainText(std::string_view text);
    void AddTab();
    void AddLineBreak();
    void SetAlignment(int a) noexcept { alignment_ = a; }
    void SetFont(int index) noexcept { font_ = index; }
    int Font() const noexcept { return font_; }
    void SetTabList(TPLTabList* tabs) { tabs_ = tabs; }
    TPLTabList* TabList() const noexcept { return tabs_.get(); }

protected:
    int Alignment() const noexcept override { return alignment_; }
    const TPLTabList* Tabs() const noexcept override { return tabs_.get(); }

private:
    int alignment_ = 0;
    int font_ = 0;
    script::Ref<TPLTabList> tabs_;
};

struct TPLFlowPage {
    int first;
    int last;
};

class TPLFlowBox : public TPLTextBox {
    TSL_CLASS(TPLFlowBox, TPLTextBox)
public:
    int PageCount() const noexcept { return pages_.empty() ? 1 : static_cast<int>(pages_.size()); }
    const std::vector<TPLFlowPage>& Pages() const noexcept { return pages_; }
    void Process(int pass, TPLContext& context) override;

protected:
    bool SplitsPages() const noexcept override { return true; }
    void ClosePage(int first_of_next) override;
    void DrawnRange(const TPLContext& context, int& first, int& last) const override;

private:
    std::vector<TPLFlowPage> pages_;
    int page_start_ = 0;
};

class TPLTable : public TPLObject {
    TSL_CLASS(TPLTable, TPLObject)
public:
    // Raises "TPLTable.Create: no columns" and the negative-length error.
    static script::Ref<TPLTable> Create(TPLFlowBox& box, const std::vector<int>& column_widths);
    TPLTextBox& NewCell();
    void SetColumnWidth(int column, int width);
    int ColumnCount() const noexcept { return static_cast<int>(columns_.size()); }
    int RowCount() const noexcept { return cells_.empty() ? 0 : static_cast<int>(cells_.size()) / ColumnCount(); }
    void SetBorder(TPLBorder* border) { border_ = border; }
    void SetAlignment(int a) noexcept { alignment_ = a; }
    void SetMinRowHeight(int h);
    void Process(int pass, TPLContext& context) override;

private:
    TPLFlowBox* box_ = nullptr;  // holds the table, so it outlives it
    std::vector<int> columns_;
    std::vector<TPLTextBox*> cells_;  // held by the box
    script::Ref<TPLBorder> border_;
    int alignment_ = 0;
    int min_row_height_ = 0;
};

}  // namespace tarvik::print
