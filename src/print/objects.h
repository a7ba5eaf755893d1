// The leaf objects of a printed document: the base class, frames and words, the controls of a
// text flow, borders, tabulator lists, fonts and pens. Objects are reference counted; a box or
// list retains what it holds.
#pragma once

#include <string>
#include <vector>

#include "platform/exception.h"
#include "script/objects/refobj.h"

namespace tarvik::print {

class TPLContext;

class EPLError : public Exception {
public:
    using Exception::Exception;
};

// Passes of Process.
enum : int { kPassLayout = 1, kPassExtents = 2, kPassDraw = 3 };

class TPLObject : public script::TRefObj {
    TSL_CLASS(TPLObject, script::TRefObj)
public:
    virtual void Process(int pass, TPLContext& context);
};

// Raises "<class>.<operation>: negative length %d" for a negative length.
void CheckLength(const TPLObject& obj, const char* operation, int length);

class TPLFrame : public TPLObject {
    TSL_CLASS(TPLFrame, TPLObject)
public:
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int horz_anchor = 0;
    int vert_anchor = 0;
    int baseline = 0;
    int trailing_space = 0;

    void SetX(int x) noexcept { left = x - horz_anchor; }
    void SetY(int y) noexcept { top = y - vert_anchor; }
    // A frame that takes no room and draws nothing (an invisible box) is skipped by the flow.
    virtual bool TakesRoom() const noexcept { return true; }
};

enum : int { kAnchorTop = 0, kAnchorLeading = 1, kAnchorHalfAscent = 2, kAnchorBaseline = 3, kAnchorBottom = 4 };

class TPLText : public TPLFrame {
    TSL_CLASS(TPLText, TPLFrame)
public:
    TPLText(std::string text, int font_index) : text(std::move(text)), font_index(font_index) {}
    void Process(int pass, TPLContext& context) override;

    std::string text;
    int font_index = 0;
    int horz_kind = 0;  // 0 left, 1 centre, 2 right
    int vert_kind = kAnchorBaseline;

protected:
    // The text drawn; a page field answers its page.
    virtual std::string Shown(const TPLContext&) const { return text; }
    virtual std::string Measured() const { return text; }
    // Where the shown text starts inside the measured width.
    virtual int ShownOffset(TPLContext&, const std::string&) { return 0; }
};

class TPLControl : public TPLObject {
    TSL_CLASS(TPLControl, TPLObject)
};

class TPLHorzTab : public TPLControl {
    TSL_CLASS(TPLHorzTab, TPLControl)
};

class TPLLineBreak : public TPLControl {
    TSL_CLASS(TPLLineBreak, TPLControl)
};

class TPLBorder : public TPLObject {
    TSL_CLASS(TPLBorder, TPLObject)
public:
    // Raises the negative-length error.
    void SetWidths(int left, int right, int top, int bottom);
    void SetPens(int left, int right, int top, int bottom) noexcept {
        left_pen = left, right_pen = right, top_pen = top, bottom_pen = bottom;
    }

    int left = 0, right = 0, top = 0, bottom = 0;
    int left_pen = 0, right_pen = 0, top_pen = 0, bottom_pen = 0;  // 0 or less: no line
};

class TPLTabList : public TPLObject {
    TSL_CLASS(TPLTabList, TPLObject)
public:
    struct Stop {
        int position;
        int alignment;
    };

    // Positions must ascend.
    void AddStop(int position, int alignment);
    int Count() const noexcept { return static_cast<int>(stops_.size()); }
    int GetPosition(int index) const;
    int GetAlignment(int index) const;
    // Refuses a step below 1.
    void SetDefaultStep(int step);
    int DefaultStep() const noexcept { return default_step_; }
    // The first stop after x: a listed stop, beyond the last one the next multiple of the step.
    int NextStop(int x) const noexcept;

private:
    void CheckIndex(int index, const char* operation) const;

    std::vector<Stop> stops_;
    int default_step_ = 500;
};

class TPLFont : public TPLObject {
    TSL_CLASS(TPLFont, TPLObject)
public:
    TPLFont(std::string name, int size, int style) : name(std::move(name)), size(size), style(style) {}

    // Selects the font on the canvas and measures it (logical units).
    void Select(TPLContext& context);

    std::string name;
    int size;  // a length: 353 is about 10 points
    int style;
    int index = 0;
    int height = 0, ascent = 0, internal_leading = 0, space_width = 0;
};

class TPLPen : public TPLObject {
    TSL_CLASS(TPLPen, TPLObject)
public:
    explicit TPLPen(int width) : width(width) {}
    int width;
    int index = 0;
};

}  // namespace tarvik::print
