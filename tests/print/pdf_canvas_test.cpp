/*
 * Prints through TPdfCanvas into real files in a TempDir and checks the bytes, the page count and
 * the text. Text and page count are read back with the pdftotext and pdfinfo tools when they are
 * installed. One test lays out with the canvas only for its font metrics. Others check that an
 * aborted or failed job leaves an existing file untouched, and that an unwritable target fails
 * naming the file. Shell commands run through popen, and a failed command simply yields empty
 * output.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/exception.h"
#include "print/pdf_canvas.h"
#include "print/print_context.h"
#include "print_fixture.h"
#include "support/temp_dir.h"

namespace tarvik::print {
namespace {

using tarvik::testing::TempDir;

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Output of a command, or nothing when it cannot run.
std::string CommandOutput(const std::string& command) {
    std::string out;
    // If popen fails, out stays empty. Otherwise standard output is read in 4096-byte chunks until
    // fread returns 0, and stderr is not captured.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// "command -v" prints the tool's path only when it is found; with stderr discarded, empty output
// means it is missing.
bool HaveTool(const char* name) { return !CommandOutput(std::string("command -v ") + name + " 2>/dev/null").empty(); }

// Font 1, the bold one, is used by the header. The escaped blank keeps "Report header" one word.
// The footer holds two page fields, and 130 body lines fill three pages.
script::Ref<TPLDocument> ThreePageDocument() {
    auto doc = script::New<TPLDocument>();
    doc->CreateFont("DejaVu Sans", 353, 0);
    doc->CreateFont("DejaVu Sans", 423, kFontBold);
    doc->Header().SetFont(1);
    doc->Header().AddText("Report\\_header");
    doc->Footer().SetAlignment(2);
    doc->Footer().AddChild(script::New<TPLPageField>("Page\\_{page}/{pages}", 0).get());
    doc->Footer().AddChild(script::New<TPLPageField>("{page}/{pages}", 0).get());
    for (int i = 0; i < 130; ++i) doc->Body().AddText("Body line " + std::to_string(i) + " \xe4\xf6\xfc \xc3\xa9\\n");
    return doc;
}

void Print(TPLDocument& doc, const std::string& path) {
    TPdfCanvas canvas(path);
    TPLPrintContext printer(doc, canvas);
    printer.SetResolution(100);
    printer.BeginPrint();
    printer.PrintDocument();
}

// Printing the same document twice must give identical files. The file starts with the PDF
// signature.
TEST(PdfCanvas, SameDocumentGivesTheSameBytes) {
    TempDir dir;
    auto doc = ThreePageDocument();
    Print(*doc, dir / "a.pdf");
    Print(*doc, dir / "b.pdf");
    const std::string a = ReadFile(dir / "a.pdf");
    EXPECT_EQ(a.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(a, ReadFile(dir / "b.pdf"));
    EXPECT_EQ(doc->PageCount(), 3);
}

TEST(PdfCanvas, EveryPageShowsHeaderAndFooter) {
    // The test is skipped, not failed, when the tools are missing.
    if (!HaveTool("pdftotext") || !HaveTool("pdfinfo")) GTEST_SKIP() << "poppler-utils are not installed";
    TempDir dir;
    auto doc = ThreePageDocument();
    Print(*doc, dir / "a.pdf");
    // pdfinfo pads the value, so the match includes the exact spacing.
    EXPECT_NE(CommandOutput("pdfinfo '" + dir / "a.pdf" + "'").find("Pages:           3\n"), std::string::npos);
    for (int page = 1; page <= 3; ++page) {
        const std::string p = std::to_string(page);
        const std::string text = CommandOutput("pdftotext -f " + p + " -l " + p + " '" + dir / "a.pdf" + "' -");
        EXPECT_NE(text.find("Report header"), std::string::npos) << page;
        EXPECT_NE(text.find(p + "/3"), std::string::npos) << page << text;
    }
    const std::string first = CommandOutput("pdftotext -f 1 -l 1 '" + dir / "a.pdf" + "' -");
    EXPECT_NE(first.find("Body line 0 \xc3\xa4\xc3\xb6\xc3\xbc \xc3\xa9"), std::string::npos) << first;
}

// Only layout runs and BeginPrint is never called, so a path in a directory that does not exist is
// fine. The logical page is 21000 × 29700 mapped onto the canvas's physical page.
TEST(PdfCanvas, RealMetricsKeepWordsApart) {
    auto doc = script::New<TPLDocument>();
    doc->CreateFont("DejaVu Sans", 353, 0);
    doc->Body().AddText("Wide words MMMM iiii follow each other on one line and wrap onto the next one");
    TPdfCanvas canvas("/nonexistent-dir/never-written.pdf");
    TPLContext context(*doc, canvas);
    context.SetMapping(0, 0, 21000, 29700, 0, 0, canvas.PhysicalPage().width, canvas.PhysicalPage().height);
    doc->Process(kPassLayout, context);
    const auto words = testing::Words(doc->Body());
    // The sentence has 16 words.
    ASSERT_EQ(words.size(), 16u);
    EXPECT_GT(words[0]->width, 500);  // "Wide" at 10 points is over 5 mm
    for (size_t i = 1; i < words.size(); ++i) {
        // Words on one line must not overlap, and a new line must lie lower than the one before.
        if (words[i]->top == words[i - 1]->top)
            EXPECT_GE(words[i]->left, words[i - 1]->left + words[i - 1]->width) << i;
        else
            EXPECT_GT(words[i]->top, words[i - 1]->top) << i;
    }
}

TEST(PdfCanvas, AbortedOrFailedJobLeavesTheFileAsItWas) {
    TempDir dir;
    dir.Write("old.pdf", "old content");
    auto doc = ThreePageDocument();
    {
        TPdfCanvas canvas(dir / "old.pdf");
        TPLPrintContext printer(*doc, canvas);
        printer.BeginPrint();
        // Abort before PrintDocument must leave the earlier content.
        printer.Abort();
    }
    EXPECT_EQ(dir.Read("old.pdf"), "old content");
    {
        // Header and footer leave no room: the job fails before drawing.
        doc->top_margin = 29000;
        TPdfCanvas canvas(dir / "old.pdf");
        TPLPrintContext printer(*doc, canvas);
        printer.BeginPrint();
        EXPECT_THROW(printer.PrintDocument(), EPLError);
    }
    EXPECT_EQ(dir.Read("old.pdf"), "old content");
    // The directory must hold only old.pdf, with no other file left behind by the failed jobs.
    EXPECT_EQ(CommandOutput("ls -A '" + dir.Path().string() + "'"), "old.pdf\n");
}

// The missing subdirectory makes BeginPrint throw an Exception whose message names the file.
// Afterwards the printer is not printing.
TEST(PdfCanvas, UnwritableTargetFailsWithTheFilesError) {
    TempDir dir;
    auto doc = ThreePageDocument();
    TPdfCanvas canvas(dir / "missing/out.pdf");
    TPLPrintContext printer(*doc, canvas);
    try {
        printer.BeginPrint();
        ADD_FAILURE() << "printing began";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("out.pdf"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(printer.Printing());
}

}  // namespace
}  // namespace tarvik::print

// fontconfig keeps its configuration for the life of the process; none of ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
