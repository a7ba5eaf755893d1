// Print benchmark: a table body of 2000 pages laid out and written through the headless PDF
// printer, against one of 100 pages in the same run; best of five runs of each, in turns. The
// ratio t(2000) / (20 × t(100)) is 1 when layout and drawing grow linearly with the pages.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <string>

#include "print/pdf_canvas.h"
#include "print/print_context.h"
#include "print/print_document.h"
#include "support/bench_args.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace print = tarvik::print;

constexpr int kRuns = 5;
constexpr double kGoal = 1.3;
// Rows of one line in 10-point text: about 56 to a body page.
constexpr int kRowsPerPage = 56;

tarvik::script::Ref<print::TPLDocument> TableDocument(int pages) {
    auto doc = tarvik::script::New<print::TPLDocument>();
    doc->CreateFont("DejaVu Sans", 353, 0);
    doc->CreateFont("DejaVu Sans", 423, print::kFontBold);
    doc->Header().SetFont(1);
    doc->Header().AddText("Device\\_1 - Parameters");
    doc->Footer().SetAlignment(2);
    doc->Footer().AddChild(tarvik::script::New<print::TPLPageField>("{page}/{pages}", 0).get());
    auto table = print::TPLTable::Create(doc->Body(), {6000, 2000, 5000, 2000});
    for (int row = 0; row < pages * kRowsPerPage; ++row) {
        table->NewCell().AddText("Parameter\\_" + std::to_string(row));
        table->NewCell().AddText(std::to_string(1000 + row) + "h");
        table->NewCell().AddText(std::to_string(row * 7 % 1000) + ".25");
        table->NewCell().AddText("mm/s");
    }
    return doc;
}

// Seconds to lay out and write the document; its page count in pages_printed.
double TimePrint(print::TPLDocument& doc, const std::string& path, int& pages_printed) {
    const auto start = Clock::now();
    print::TPdfCanvas canvas(path);
    print::TPLPrintContext printer(doc, canvas);
    printer.SetResolution(100);
    printer.BeginPrint();
    printer.PrintDocument();
    pages_printed = doc.PageCount();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const tarvik::bench::BenchArgs args(argc, argv);
    const int large = static_cast<int>(args.Size(0, 2000, 100));
    const int small = std::max(1, large / 20);
    const auto dir = std::filesystem::temp_directory_path() / ("tarvik-bench-print-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto small_doc = TableDocument(small);
    auto large_doc = TableDocument(large);
    double best_small = 1e30, best_large = 1e30;
    int small_pages = 0, large_pages = 0;
    try {
        for (int run = 0; run < kRuns; ++run) {
            best_small = std::min(best_small, TimePrint(*small_doc, (dir / "small.pdf").string(), small_pages));
            best_large = std::min(best_large, TimePrint(*large_doc, (dir / "large.pdf").string(), large_pages));
        }
    } catch (const std::exception& e) {
        std::filesystem::remove_all(dir);
        std::cerr << "print: " << e.what() << "\n";
        return 2;
    }
    std::filesystem::remove_all(dir);
    const double ratio = best_large / (static_cast<double>(large) / small * best_small);
    std::cout << std::fixed << std::setprecision(3) << "print: " << small_pages << " pages in " << best_small
              << " s, " << large_pages << " pages in " << best_large << " s (best of " << kRuns << ")\n"
              << "print: " << ratio << " (goal <= " << std::setprecision(1) << kGoal << ")\n";
    return args.Status(ratio <= kGoal);
}

// fontconfig keeps its configuration for the life of the process; none of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
