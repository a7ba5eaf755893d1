/*
 * Drives a cairo PDF surface sized in A4 points and scaled so drawing coordinates are pixels at
 * kPixelsPerInch. A Job bundles the output file, surface and cairo context and routes cairo's
 * bytes into the file; the canvas keeps one Job for the open document and a fileless one for
 * measuring when none is open. StartDocument, NewPage and EndDocument run in that order, and
 * EndDocument commits the file only when cairo and the file both succeeded.
 */
#include "print/pdf_canvas.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <exception>

#include "platform/atomic_file.h"
#include "print/objects.h"
#include "print/utf8_text.h"

namespace tarvik::print {
namespace {

constexpr double kPointsPerPixel = 72.0 / TPdfCanvas::kPixelsPerInch;
constexpr double kA4WidthMm = 210.0;
constexpr double kA4HeightMm = 297.0;
// A fixed creation date, so the same document gives the same bytes.
constexpr const char* kCreationDate = "2000-01-01T00:00:00Z";

// 210 mm gives 9921 pixels and 297 mm gives 14031.
int MmToPixels(double mm) { return static_cast<int>(std::lround(mm / 25.4 * TPdfCanvas::kPixelsPerInch)); }

}  // namespace

struct TPdfCanvas::Job {
    std::unique_ptr<platform::TAtomicFile> file;
    std::exception_ptr write_error;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    // Counts open PushClip saves, so PopClip can ignore a pop without a matching push.
    int clips = 0;

    ~Job() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }

    static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
        auto* job = static_cast<Job*>(closure);
        // After a failure every later write fails at once; a job without a file takes the bytes
        // and drops them.
        if (job->write_error || !job->file) return job->write_error ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
        try {
            job->file->Write(std::string_view(reinterpret_cast<const char*>(data), length));
        } catch (...) {
            job->write_error = std::current_exception();
            return CAIRO_STATUS_WRITE_ERROR;
        }
        return CAIRO_STATUS_SUCCESS;
    }

    // A PDF surface writing to file, or to nothing when file is empty.
    explicit Job(std::unique_ptr<platform::TAtomicFile> f) : file(std::move(f)) {
        const double w = kA4WidthMm / 25.4 * 72.0;
        const double h = kA4HeightMm / 25.4 * 72.0;
        surface = cairo_pdf_surface_create_for_stream(&Job::Write, this, w, h);
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, kCreationDate);
        cr = cairo_create(surface);
        // From here on the context's units are pixels: 9921 of them span the page width of about
        // 595 points.
        cairo_scale(cr, kPointsPerPixel, kPointsPerPixel);
    }
};

TPdfCanvas::TPdfCanvas(std::string path) : path_(std::move(path)) {}

TPdfCanvas::~TPdfCanvas() { AbortDocument(); }

TPLExtent TPdfCanvas::PhysicalPage() const { return {MmToPixels(kA4WidthMm), MmToPixels(kA4HeightMm)}; }

void TPdfCanvas::SelectFont(const std::string& name, int point_size, int style) {
    font_name_ = ToValidUtf8(name);
    point_size_ = point_size;
    style_ = style;
    for (Job* j : {job_.get(), scratch_.get()}) {
        if (!j) continue;
        cairo_select_font_face(j->cr, font_name_.c_str(),
                               (style & kFontItalic) ? CAIRO_FONT_SLANT_OBLIQUE : CAIRO_FONT_SLANT_NORMAL,
                               (style & kFontBold) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        // Font size in pixels: 10 points gives 10 / 0.06, about 166.7.
        cairo_set_font_size(j->cr, static_cast<double>(point_size) / kPointsPerPixel);
    }
}

TPLFontMetrics TPdfCanvas::FontMetrics() {
    // With no document open, a fileless job is made on first use and given the remembered font, so
    // metrics can be read before StartDocument.
    if (!job_ && !scratch_) {
        scratch_ = std::make_unique<Job>(nullptr);
        SelectFont(font_name_, point_size_, style_);
    }
    cairo_t* cr = job_ ? job_->cr : scratch_->cr;
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    const double em = static_cast<double>(point_size_) / kPointsPerPixel;
    TPLFontMetrics m;
    m.ascent = static_cast<int>(std::lround(fe.ascent));
    m.height = static_cast<int>(std::lround(fe.ascent + fe.descent));
    // What exceeds the em size, never below 0: an em of 166.7 with ascent 177 and descent 42 gives
    // 52.
    m.internal_leading = std::max(0, static_cast<int>(std::lround(fe.ascent + fe.descent - em)));
    return m;
}

TPLExtent TPdfCanvas::TextExtent(std::string_view text) {
    const TPLFontMetrics m = FontMetrics();
    cairo_t* cr = job_ ? job_->cr : scratch_->cr;
    const std::string utf8 = ToValidUtf8(text);
    cairo_text_extents_t te;
    cairo_text_extents(cr, utf8.c_str(), &te);
    // Width is the advance, so a lone space has a width; the height is the font's, whatever the
    // text.
    return {static_cast<int>(std::lround(te.x_advance)), m.height};
}

void TPdfCanvas::DrawText(int x, int y, std::string_view text) {
    if (!job_) return;
    cairo_font_extents_t fe;
    cairo_font_extents(job_->cr, &fe);
    const std::string utf8 = ToValidUtf8(text);
    // cairo places text by its baseline, so the ascent is added to the top-left y.
    cairo_move_to(job_->cr, x, y + fe.ascent);
    cairo_show_text(job_->cr, utf8.c_str());
    CheckStatus();
}

void TPdfCanvas::DrawLine(int x1, int y1, int x2, int y2, int width) {
    if (!job_) return;
    cairo_set_line_width(job_->cr, width);
    cairo_move_to(job_->cr, x1, y1);
    cairo_line_to(job_->cr, x2, y2);
    cairo_stroke(job_->cr);
    CheckStatus();
}

void TPdfCanvas::PushClip(const TPLRect& r) {
    if (!job_) return;
    cairo_save(job_->cr);
    cairo_rectangle(job_->cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_clip(job_->cr);
    ++job_->clips;
}

void TPdfCanvas::PopClip() {
    if (!job_ || job_->clips == 0) return;
    --job_->clips;
    cairo_restore(job_->cr);
}

void TPdfCanvas::StartDocument() {
    AbortDocument();
    // A new context starts with cairo's default font, so the remembered one is applied again.
    auto job = std::make_unique<Job>(std::make_unique<platform::TAtomicFile>(path_));
    job_ = std::move(job);
    SelectFont(font_name_, point_size_, style_);
    CheckStatus();
}

void TPdfCanvas::NewPage() {
    if (!job_) return;
    cairo_show_page(job_->cr);
    CheckStatus();
}

void TPdfCanvas::EndDocument() {
    if (!job_) return;
    // job_ is emptied first, so the canvas has no document even if finishing throws.
    std::unique_ptr<Job> job = std::move(job_);
    cairo_destroy(job->cr);
    job->cr = nullptr;
    // Finishing flushes the remaining output through Write; a stored file error is raised ahead of
    // cairo's status, and Commit is reached only when both succeeded.
    cairo_surface_finish(job->surface);
    const cairo_status_t status = cairo_surface_status(job->surface);
    if (job->write_error) std::rethrow_exception(job->write_error);
    if (status != CAIRO_STATUS_SUCCESS) throw EPLError(std::string("PDF: ") + cairo_status_to_string(status));
    job->file->Commit();
}

void TPdfCanvas::AbortDocument() noexcept {
    if (!job_) return;
    std::unique_ptr<Job> job = std::move(job_);
    // The surface still flushes into the temporary file, which the file then removes.
    job->file.reset();
}

void TPdfCanvas::CheckStatus() {
    if (job_->write_error) std::rethrow_exception(job_->write_error);
    const cairo_status_t status = cairo_status(job_->cr);
    if (status != CAIRO_STATUS_SUCCESS) throw EPLError(std::string("PDF: ") + cairo_status_to_string(status));
}

}  // namespace tarvik::print
