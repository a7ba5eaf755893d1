/*
 * Turns a target file into one PDF canvas per print job and numbers the files of later jobs.
 */
#include "print/printer_host.h"

#include "platform/diagnostics.h"
#include "print/pdf_canvas.h"

namespace tarvik::print {

std::string THeadlessPrinterHost::JobPath(const std::string& target, int job) {
    if (job <= 1) return target;
    const size_t slash = target.find_last_of('/');
    const size_t dot = target.find_last_of('.');
    const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    // A name's leading dot starts no extension.
    const bool has_extension = dot != std::string::npos && dot > name_start;
    const std::string suffix = "-" + std::to_string(job);
    // Examples: "out/r.pdf" at job 2 gives "out/r-2.pdf"; "out/.cfg" or "a.b/c" at job 3 just gets
    // "-3" appended.
    return has_extension ? target.substr(0, dot) + suffix + target.substr(dot) : target + suffix;
}

std::unique_ptr<TPLCanvas> THeadlessPrinterHost::ChoosePrinter() {
    if (target_.empty()) {
        platform::ReportErrorToUser(kNoPrinterMessage);
        return nullptr;
    }
    // Jobs count from 1, and a cancelled set-up counts none.
    return std::make_unique<TPdfCanvas>(JobPath(target_, ++jobs_));
}

}  // namespace tarvik::print
