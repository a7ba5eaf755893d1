/*
 * Tests the headless printer host. JobPath derives a numbered file name for each job after the
 * first. A host with an empty target refuses to choose a printer and shows the user a notice. Two
 * jobs printed through a TPLPrintContext on the chosen canvases end up in the target file and its
 * "-2" sibling, each starting with the PDF header.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/diagnostics.h"
#include "print/printer_host.h"
#include "print/print_context.h"
#include "print/print_document.h"
#include "support/temp_dir.h"

namespace tarvik::print {
namespace {

// The "-<job>" suffix goes before the extension of the file name alone: "a.b/out" has a dot only
// in its directory and ".pdf" is nothing but an extension, so both get the suffix at the end,
// while job 1 keeps the target as given.
TEST(PrinterHost, LaterJobsGoToNumberedFiles) {
    const struct {
        const char* target;
        int job;
        const char* path;
    } cases[] = {
        {"out.pdf", 1, "out.pdf"},       {"out.pdf", 2, "out-2.pdf"},       {"dir/out.pdf", 3, "dir/out-3.pdf"},
        {"out", 2, "out-2"},             {"a.b/out", 2, "a.b/out-2"},       {".pdf", 2, ".pdf-2"},
    };
    for (const auto& c : cases) EXPECT_EQ(THeadlessPrinterHost::JobPath(c.target, c.job), c.path) << c.target;
}

TEST(PrinterHost, WithoutATargetTheSetUpIsCancelledWithAMessage) {
    // Static, so the lambda needs no capture and converts to the plain function pointer that the
    // notice hook takes.
    static std::string notice;
    platform::SetUserErrorNotice([](std::string_view text, void*) { notice = std::string(text); }, nullptr);
    THeadlessPrinterHost host("");
    EXPECT_EQ(host.ChoosePrinter(), nullptr);
    // The hook is removed before the checks run, so later code never writes into this test's
    // variable.
    platform::SetUserErrorNotice(nullptr, nullptr);
    EXPECT_EQ(notice, THeadlessPrinterHost::kNoPrinterMessage);
}

TEST(PrinterHost, JobsPrintToTheTargetFiles) {
    tarvik::testing::TempDir dir;
    THeadlessPrinterHost host(dir / "out.pdf");
    auto doc = script::New<TPLDocument>();
    doc->Body().AddText("text");
    // The host numbers the jobs itself: the first ChoosePrinter writes out.pdf and the second
    // writes out-2.pdf, whatever this loop's counter says.
    for (int job = 0; job < 2; ++job) {
        auto canvas = host.ChoosePrinter();
        ASSERT_NE(canvas, nullptr);
        TPLPrintContext printer(*doc, *canvas);
        printer.BeginPrint();
        printer.PrintDocument();
    }
    EXPECT_EQ(dir.Read("out.pdf").rfind("%PDF-", 0), 0u);
    EXPECT_EQ(dir.Read("out-2.pdf").rfind("%PDF-", 0), 0u);
}

}  // namespace
}  // namespace tarvik::print
