// TPrinterHost: the printer set-up. The front end installs one in the application context; a
// print job asks it for a canvas and gets none when the user cancelled.
#pragma once

#include <memory>
#include <string>

#include "print/canvas.h"

namespace tarvik::print {

class TPrinterHost {
public:
    virtual ~TPrinterHost() = default;
    // A canvas for one job, or nullptr when the set-up was cancelled.
    virtual std::unique_ptr<TPLCanvas> ChoosePrinter() = 0;
};

// The printer of a run without windows: with a target file (-PrintTo:FILE) every job goes to a
// PDF file, the first to FILE and the later ones to FILE with "-2", "-3", ... before the
// extension; without one every set-up is cancelled with a message on standard error.
class THeadlessPrinterHost : public TPrinterHost {
public:
    explicit THeadlessPrinterHost(std::string target) : target_(std::move(target)) {}
    std::unique_ptr<TPLCanvas> ChoosePrinter() override;
    // The file of the job with the given number (from 1).
    static std::string JobPath(const std::string& target, int job);

    static constexpr const char* kNoPrinterMessage =
        "Printing cancelled: no printer in a run without windows (-PrintTo:FILE prints to a PDF file)";

private:
    std::string target_;
    int jobs_ = 0;
};

}  // namespace tarvik::print
