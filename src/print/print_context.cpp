/*
 * Runs one print job on a canvas. BeginPrint opens the canvas document. PrintDocument maps logical
 * units to the physical page, runs the document's layout and extents passes once and its draw pass
 * once per page, then closes the document. The printing_ flag links these calls, and a failure or
 * the destructor drops an open document.
 */
#include "print/print_context.h"

#include "platform/text_format.h"
#include "print/print_document.h"

namespace tarvik::print {

TPLPrintContext::~TPLPrintContext() { Abort(); }

void TPLPrintContext::BeginPrint() {
    if (printing_) throw EPLError("already printing");
    Canvas().StartDocument();
    printing_ = true;
}

void TPLPrintContext::SetResolution(int units_per_mm) {
    if (units_per_mm < 1) throw EPLError(Format("TPLPrintContext.SetResolution: invalid resolution %d", units_per_mm));
    units_per_mm_ = units_per_mm;
}

void TPLPrintContext::MapPhysicalPage() {
    const TPLCanvas& canvas = Canvas();
    const TPLExtent page = canvas.PhysicalPage();
    const TPLExtent offset = canvas.PhysicalOffset();
    // Pixels per unit = pixels per inch / 25.4 / units per millimetre.
    const auto logical = [&](int pixels, int ppi) -> int64_t {
        // Example: 21000 pixels at 2540 pixels per inch with 100 units a millimetre gives
        // 21000*254*100/25400 = 21000 units; 64 bits keep the product from overflowing.
        return ppi <= 0 ? 0 : int64_t{pixels} * 254 * units_per_mm_ / (int64_t{10} * ppi);
    };
    SetMapping(0, 0, logical(page.width, canvas.PixelsPerInchX()), logical(page.height, canvas.PixelsPerInchY()),
               -offset.width, -offset.height, page.width, page.height);
}

void TPLPrintContext::PrintDocument() {
    if (!printing_) throw EPLError("not printing");
    try {
        MapPhysicalPage();
        TPLDocument& doc = Document();
        doc.Process(kPassLayout, *this);
        doc.Process(kPassExtents, *this);
        const int pages = doc.PageCount();
        for (int page = 0; page < pages; ++page) {
            // NewPage only separates pages, so none comes before the first.
            if (page > 0) Canvas().NewPage();
            SetPageIndex(page);
            doc.Process(kPassDraw, *this);
        }
        Canvas().EndDocument();
        printing_ = false;
    } catch (...) {
        Abort();
        throw;
    }
}

void TPLPrintContext::Abort() noexcept {
    if (!printing_) return;
    printing_ = false;
    Canvas().AbortDocument();
}

}  // namespace tarvik::print
