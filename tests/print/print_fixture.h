// Helpers for the layout tests: a context mapping one unit to one pixel of a recording canvas
// (100 units a character, height 400, ascent 300), and the words a box holds.
#pragma once

#include <string>
#include <vector>

#include "print/boxes.h"
#include "print/context.h"
#include "print/print_document.h"
#include "print/recording_canvas.h"

namespace tarvik::print::testing {

struct LayoutBench {
    script::Ref<TPLDocument> doc = script::New<TPLDocument>();
    TRecordingCanvas canvas;
    TPLContext context{*doc, canvas};

    LayoutBench() { context.SetMapping(0, 0, 1, 1, 0, 0, 1, 1); }

    script::Ref<TPLTextBox> Box(int width, int height = 100000) {
        auto box = script::New<TPLTextBox>();
        box->SetSize(width, height);
        return box;
    }
};

inline std::vector<TPLText*> Words(const TPLClipBox& box) {
    std::vector<TPLText*> words;
    for (const auto& child : box.Children())
        if (child->Is<TPLText>()) words.push_back(static_cast<TPLText*>(child.get()));
    return words;
}

// The drawn texts of the canvas's record, "x y text" each.
inline std::vector<std::string> DrawnTexts(const TRecordingCanvas& canvas) {
    std::vector<std::string> out;
    for (const auto& line : canvas.Lines())
        if (line.rfind("text ", 0) == 0) out.push_back(line.substr(5));
    return out;
}

}  // namespace tarvik::print::testing
