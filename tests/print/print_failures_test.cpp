/*
 * Checks that misuse of the print classes throws EPLError with exact messages, and that a refused
 * call leaves the object as it was. It also checks that printing states are enforced, that a
 * layout failure aborts the job, and that thousands of pages and odd bytes still lay out.
 */
#include <gtest/gtest.h>

#include <functional>

#include "print/print_context.h"
#include "print_fixture.h"

namespace tarvik::print {
namespace {

using testing::LayoutBench;

// Only EPLError is caught; any other exception leaves the test and is reported by the test
// framework.
void ExpectError(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const EPLError& e) {
        EXPECT_EQ(e.Message(), message);
    }
}

TEST(PrintFailures, TabulatorListChecksIndexesStepsAndOrder) {
    auto tabs = script::New<TPLTabList>();
    tabs->AddStop(1000, 1);
    // With one stop, index 1 is already out of range, just like -1.
    ExpectError([&] { tabs->GetPosition(1); }, "TPLTabList.GetPosition: tabulator index error");
    ExpectError([&] { tabs->GetAlignment(1); }, "TPLTabList.GetAlignment: tabulator index error");
    ExpectError([&] { tabs->GetPosition(-1); }, "TPLTabList.GetPosition: tabulator index error");
    ExpectError([&] { tabs->SetDefaultStep(0); }, "TPLTabList.SetDefaultStep: invalid tabulator step 0");
    // A stop at the same 1000 is refused: positions must rise strictly.
    ExpectError([&] { tabs->AddStop(1000, 0); }, "TPLTabList.AddStop: tabulator positions must ascend");
    EXPECT_EQ(tabs->Count(), 1);
    // The failed calls leave one stop and the default step of 500.
    EXPECT_EQ(tabs->DefaultStep(), 500);
}

TEST(PrintFailures, BoxesRefuseCyclesAndNegativeLengths) {
    auto outer = script::New<TPLTextBox>();
    auto inner = script::New<TPLClipBox>();
    outer->AddChild(inner.get());
    ExpectError([&] { outer->AddChild(outer.get()); }, "TPLTextBox.AddChild: a box cannot contain itself");
    // outer already contains inner, so adding outer to inner would close a cycle. The message
    // names the receiving box's class.
    ExpectError([&] { inner->AddChild(outer.get()); }, "TPLClipBox.AddChild: a box cannot contain itself");
    ExpectError([&] { inner->SetSize(-5, 0); }, "TPLClipBox.SetSize: negative length -5");
    auto border = script::New<TPLBorder>();
    ExpectError([&] { border->SetWidths(0, 0, -1, 0); }, "TPLBorder.SetWidths: negative length -1");
    auto flow = script::New<TPLFlowBox>();
    ExpectError([&] { TPLTable::Create(*flow, {}); }, "TPLTable.Create: no columns");
    ExpectError([&] { TPLTable::Create(*flow, {100, -3}); }, "TPLTable.Create: negative length -3");
    auto doc = script::New<TPLDocument>();
    ExpectError([&] { doc->CreatePen(-2); }, "TPLDocument.CreatePen: negative length -2");
}

TEST(PrintFailures, PrintingStatesAreChecked) {
    LayoutBench b;
    TPLPrintContext printer(*b.doc, b.canvas);
    // PrintDocument before BeginPrint is refused, and Abort while idle draws nothing.
    ExpectError([&] { printer.PrintDocument(); }, "not printing");
    printer.Abort();
    EXPECT_TRUE(b.canvas.Lines().empty());
    printer.BeginPrint();
    ExpectError([&] { printer.BeginPrint(); }, "already printing");
    printer.Abort();
    EXPECT_FALSE(printer.Printing());
    // An Abort during a job is recorded as "abort".
    EXPECT_EQ(b.canvas.Lines().back(), "abort");
    ExpectError([&] { printer.SetResolution(0); }, "TPLPrintContext.SetResolution: invalid resolution 0");
}

TEST(PrintFailures, HeaderAndFooterLeavingNoBodyAbortTheJob) {
    LayoutBench b;
    TPLPrintContext printer(*b.doc, b.canvas);
    // 70 header lines of 400 make 28000, more than the page can hold.
    for (int i = 0; i < 70; ++i) b.doc->Header().AddText("h\\n");
    printer.BeginPrint();
    ExpectError([&] { printer.PrintDocument(); }, "TPLDocument.Layout: header and footer leave no room for the body");
    EXPECT_FALSE(printer.Printing());
    EXPECT_EQ(b.canvas.Lines().back(), "abort");
    // The job is aborted before anything is drawn.
    EXPECT_TRUE(testing::DrawnTexts(b.canvas).empty());
}

TEST(PrintFailures, ThousandsOfPagesAndOddBytesAreLaidOut) {
    LayoutBench b;
    TPLPrintContext printer(*b.doc, b.canvas);
    std::string text;
    // Each of the 120000 iterations adds one line ending in an escaped break.
    for (int i = 0; i < 60 * 2000; ++i) text += "w\xff\xc3\\n";
    b.doc->Body().AddText(text);
    printer.BeginPrint();
    printer.PrintDocument();
    // 60 lines of 400 are 24000, which fits the 24100 body, so 120000 lines make exactly 2000
    // pages.
    EXPECT_EQ(b.doc->PageCount(), 2000);  // 60 lines of 400 in a body 24100 high
}

}  // namespace
}  // namespace tarvik::print
