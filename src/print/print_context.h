// TPLPrintContext: prints documents on a printer's canvas.
#pragma once

#include "print/context.h"

namespace tarvik::print {

class TPLPrintContext : public TPLContext {
public:
    TPLPrintContext(TPLDocument& document, TPLCanvas& canvas) : TPLContext(document, canvas) {}
    ~TPLPrintContext() override;

    // Starts the printer's document; raises "already printing".
    void BeginPrint();
    // Document units per millimetre.
    void SetResolution(int units_per_mm);
    // Lays the document out and prints every page, then ends the printer's document. A failure
    // aborts the printer's document and reaches the caller. Raises "not printing".
    void PrintDocument();
    // Drops the printer's document; nothing when not printing.
    void Abort() noexcept;
    bool Printing() const noexcept { return printing_; }

private:
    void MapPhysicalPage();

    bool printing_ = false;
    int units_per_mm_ = 100;
};

}  // namespace tarvik::print
