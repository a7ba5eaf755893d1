/*
 * Implements the recording canvas: each drawing or document call appends one space-separated line
 * that names the call and its arguments, and text is measured with the fixed metrics.
 */
#include "print/recording_canvas.h"

#include "print/utf8_text.h"

namespace tarvik::print {

std::string TRecordingCanvas::Text() const {
    std::string out;
    // Each line ends with a newline, the last one included; no lines give an empty text.
    for (const auto& line : lines_) out += line + "\n";
    return out;
}

void TRecordingCanvas::SelectFont(const std::string& name, int point_size, int style) {
    lines_.push_back("font " + name + " " + std::to_string(point_size) + " " + std::to_string(style));
}

TPLExtent TRecordingCanvas::TextExtent(std::string_view text) {
    // Counts characters as ToValidUtf8 would produce them, not bytes: a two-byte é plus four ASCII
    // letters measures 5 × char_width = 500.
    return {static_cast<int>(CharacterCount(text)) * m_.char_width, m_.height};
}

void TRecordingCanvas::DrawText(int x, int y, std::string_view text) {
    lines_.push_back("text " + std::to_string(x) + " " + std::to_string(y) + " " + std::string(text));
}

void TRecordingCanvas::DrawLine(int x1, int y1, int x2, int y2, int width) {
    lines_.push_back("line " + std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(x2) + " " +
                     std::to_string(y2) + " " + std::to_string(width));
}

void TRecordingCanvas::PushClip(const TPLRect& r) {
    lines_.push_back("clip " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
                     " " + std::to_string(r.bottom));
}

void TRecordingCanvas::PopClip() { lines_.push_back("unclip"); }
void TRecordingCanvas::StartDocument() { lines_.push_back("start"); }
void TRecordingCanvas::NewPage() { lines_.push_back("page"); }
void TRecordingCanvas::EndDocument() { lines_.push_back("end"); }
// Recorded like every other call, so a test can see that a job was dropped.
void TRecordingCanvas::AbortDocument() noexcept { lines_.push_back("abort"); }

}  // namespace tarvik::print
