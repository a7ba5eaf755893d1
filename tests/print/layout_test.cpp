/*
 * Lays out boxes on a LayoutBench and checks where words, cells and pages end up. The numbers
 * follow the bench's measuring: each character is 100 wide, so a blank is 100 wide, and each line
 * is 400 high. Positions reads left and top of each word that Words finds in a box. PagedDocument
 * and the later tests print whole documents through TPLPrintContext and read the recording canvas.
 * Those tests check drawn texts, page markers, clips and border lines.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "print/print_context.h"
#include "print_fixture.h"

namespace tarvik::print {
namespace {

using testing::DrawnTexts;
using testing::LayoutBench;
using testing::Words;

// Default equality lets whole vectors of positions be compared in one expectation.
struct Placed {
    int left, top;
    bool operator==(const Placed&) const = default;
};

std::vector<Placed> Positions(const TPLClipBox& box) {
    std::vector<Placed> out;
    for (const TPLText* w : Words(box)) out.push_back({w->left, w->top});
    return out;
}

// "abcdefghijklmno" is 1500 wide in a 1000 box. It is not split but takes line two at top 400, and
// "xy" wraps again to top 800 rather than joining it.
TEST(Layout, WordWiderThanTheBoxStandsAloneOnItsLine) {
    LayoutBench b;
    auto box = b.Box(1000);
    box->AddText("abc abcdefghijklmno xy");
    box->Process(kPassLayout, b.context);
    EXPECT_EQ(Positions(*box), (std::vector<Placed>{{0, 0}, {0, 400}, {0, 800}}));
    EXPECT_EQ(Words(*box)[1]->width, 1500);
}

TEST(Layout, WordsShareABaselineAndAreSpacedByTheBlank) {
    LayoutBench b;
    auto box = b.Box(1000);
    box->AddText("ab cd efg");
    box->Process(kPassLayout, b.context);
    // 200 + 100 + 200 fits; "efg" would end at 900: fits too; width 1000.
    EXPECT_EQ(Positions(*box), (std::vector<Placed>{{0, 0}, {300, 0}, {600, 0}}));
}

// The line is 3000 wide, so 7000 is free: centring shifts by half, 3500, and right alignment by
// all 7000. The second word sits at shift + 1400 + 100.
TEST(Layout, AlignmentMovesTheLineByTheFreeWidth) {
    const struct {
        int alignment;
        int shift;
    } cases[] = {{0, 0}, {1, 3500}, {2, 7000}};
    for (const auto& c : cases) {
        LayoutBench b;
        auto box = b.Box(10000);
        box->SetAlignment(c.alignment);
        box->AddText("aaaaaaaaaaaaaa bbbbbbbbbbbbbbb");  // 1400 + 100 + 1500 = 3000
        box->Process(kPassLayout, b.context);
        EXPECT_EQ(Positions(*box), (std::vector<Placed>{{c.shift, 0}, {c.shift + 1500, 0}})) << c.alignment;
    }
}

// Free width is 1001 - 100 = 901; half of it, 450.5, becomes 450.
TEST(Layout, CentringRoundsTheHalfDown) {
    LayoutBench b;
    auto box = b.Box(1001);
    box->SetAlignment(1);
    box->AddText("a");
    box->Process(kPassLayout, b.context);
    EXPECT_EQ(Words(*box)[0]->left, 450);
}

// "b" goes to the stop at 1000 and "c" to the stop at 2500. Past the last stop the tabs move on in
// steps of 500: "d" at 3000, "e" at 3500. GetAlignment(1) gives back the 2 stored with the second
// stop.
TEST(Layout, TabulatorsMoveToTheStopsThenByTheDefaultStep) {
    LayoutBench b;
    auto tabs = script::New<TPLTabList>();
    tabs->AddStop(1000, 0);
    tabs->AddStop(2500, 2);
    tabs->SetDefaultStep(500);
    auto box = b.Box(10000);
    box->SetTabList(tabs.get());
    box->AddText("a\tb\tc\td\te");
    box->Process(kPassLayout, b.context);
    EXPECT_EQ(Positions(*box), (std::vector<Placed>{{0, 0}, {1000, 0}, {2500, 0}, {3000, 0}, {3500, 0}}));
    EXPECT_EQ(tabs->GetAlignment(1), 2);
}

// The second tab would reach 2500, beyond the 2000 width, so "c" starts the next line at 0.
TEST(Layout, ATabulatorBeyondTheWidthEndsTheLine) {
    LayoutBench b;
    auto tabs = script::New<TPLTabList>();
    tabs->AddStop(1000, 0);
    tabs->AddStop(2500, 0);
    auto box = b.Box(2000);
    box->SetTabList(tabs.get());
    box->AddText("a\tb\tc");
    box->Process(kPassLayout, b.context);
    EXPECT_EQ(Positions(*box), (std::vector<Placed>{{0, 0}, {1000, 0}, {0, 400}}));
}

// With no list the tab only separates words like a blank: "a" is 100 wide plus 100 gives 200.
TEST(Layout, TabulatorsAreIgnoredWithoutAList) {
    LayoutBench b;
    auto box = b.Box(2000);
    box->AddText("a\tb");
    box->Process(kPassLayout, b.context);
    EXPECT_EQ(Positions(*box), (std::vector<Placed>{{0, 0}, {200, 0}}));
}

// The hidden 500 x 5000 box takes no width or height, so "b" follows "a" at 200. The escaped break
// puts "c" on a second line, and auto_height sets the height to two lines, 800.
TEST(Layout, InvisibleBoxTakesNoRoomAndAutoHeightFollowsTheLines) {
    LayoutBench b;
    auto box = b.Box(2000, 0);
    box->auto_height = true;
    auto hidden = b.Box(500, 5000);
    hidden->visible = false;
    box->AddText("a");
    box->AddChild(hidden.get());
    box->AddText("b\\nc");
    box->Process(kPassLayout, b.context);
    EXPECT_EQ(Positions(*box), (std::vector<Placed>{{0, 0}, {200, 0}, {0, 400}}));
    EXPECT_EQ(box->height, 800);
}

// Column lefts are running sums of the widths: 0, 1000, 3000. "aaaaaa bbbbbb" needs 600 + 100 +
// 600 = 1300, more than the 1000 column, so it wraps to 800. The whole first row takes that
// height, the second row is 400 tall at 800, and the lone seventh cell starts the third row at
// 1200.
TEST(Layout, TableOfThreeColumnsAndSevenCells) {
    LayoutBench b;
    auto body = script::New<TPLFlowBox>();
    body->SetSize(10000, 100000);
    auto table = TPLTable::Create(*body, {1000, 2000, 3000});
    const char* texts[] = {"aaaaaa bbbbbb", "x", "y", "z", "u", "v", "aaaaaa bbbbbb"};
    std::vector<TPLTextBox*> cells;
    for (const char* t : texts) {
        TPLTextBox& cell = table->NewCell();
        cell.AddText(t);
        cells.push_back(&cell);
    }
    body->Process(kPassLayout, b.context);
    EXPECT_EQ(table->RowCount(), 2);
    const int lefts[] = {0, 1000, 3000, 0, 1000, 3000, 0};
    const int tops[] = {0, 0, 0, 800, 800, 800, 1200};
    const int heights[] = {800, 800, 800, 400, 400, 400, 800};
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i]->left, lefts[i]) << i;
        EXPECT_EQ(cells[i]->top, tops[i]) << i;
        EXPECT_EQ(cells[i]->height, heights[i]) << i;
    }
    EXPECT_EQ(cells[0]->width, 1000);
    // A changed column width reaches a cell of that column at once, without laying out again.
    table->SetColumnWidth(1, 2500);
    EXPECT_EQ(cells[4]->width, 2500);
}

// The two cells of the full row are raised from 400 to the 700 minimum. The third cell, alone in
// an unfinished row, keeps its own 400 and starts below the first row at 700.
TEST(Layout, TableRowsHaveTheMinimumHeight) {
    LayoutBench b;
    auto body = script::New<TPLFlowBox>();
    body->SetSize(10000, 100000);
    auto table = TPLTable::Create(*body, {1000, 1000});
    table->SetMinRowHeight(700);
    table->NewCell().AddText("a");
    table->NewCell().AddText("b");
    TPLTextBox& partial = table->NewCell();
    partial.AddText("c");
    body->Process(kPassLayout, b.context);
    EXPECT_EQ(static_cast<TPLTextBox*>(body->Children()[0].get())->height, 700);
    EXPECT_EQ(partial.height, 400);
    EXPECT_EQ(partial.top, 700);
}

// A document whose body needs two and a half pages, with a header and a page field footer.
struct PagedDocument : LayoutBench {
    // Declared after the base, so the bench's doc and canvas already exist when the printer is
    // built. The constructor prints at once, so the page count and canvas are ready for the tests.
    TPLPrintContext printer{*doc, canvas};

    explicit PagedDocument(int lines) {
        doc->CreateFont("Sans", 353, 0);
        doc->Header().AddText("Head");
        auto field = script::New<TPLPageField>("{page}/{pages}", 0);
        field->horz_kind = 2;
        doc->Footer().SetAlignment(2);
        doc->Footer().AddChild(field.get());
        for (int i = 0; i < lines; ++i) doc->Body().AddText("line" + std::to_string(i) + "\\n");
        printer.SetResolution(100);
        printer.BeginPrint();
        printer.PrintDocument();
    }
};

TEST(Layout, BodyOfTwoAndAHalfPagesPrintsThreeWithHeaderAndFooterOnEach) {
    // Body: top 2000 + 400 + 800, height 29700 - 3200 - 800 - 400 - 2000 = 23300: 58 lines a page.
    PagedDocument d(145);
    // 145 lines at 58 per page gives 58 + 58 + 29, three pages. line57 is at 3200 + 57 × 400 =
    // 26000, and line144 is at 3200 + 28 × 400 = 14400.
    EXPECT_EQ(d.doc->PageCount(), 3);
    const auto texts = DrawnTexts(d.canvas);
    for (const char* expected : {"2000 2000 Head", "18700 27300 1/3", "18700 27300 2/3", "18700 27300 3/3",
                                 "2000 3200 line0", "2000 26000 line57", "2000 3200 line58", "2000 3200 line116",
                                 "2000 14400 line144"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << expected;
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "2000 2000 Head"), 3);
    // Three pages are separated by two page markers.
    EXPECT_EQ(std::count(d.canvas.Lines().begin(), d.canvas.Lines().end(), "page"), 2);
    EXPECT_EQ(d.canvas.Lines().front(), "start");
    EXPECT_EQ(d.canvas.Lines().back(), "end");
    // 145 body lines plus a header and a footer text on each of three pages.
    EXPECT_EQ(texts.size(), 145u + 6u);
}

TEST(Layout, EmptyDocumentPrintsOnePage) {
    // Even with no body lines one page is printed, numbered 1/1.
    PagedDocument d(0);
    EXPECT_EQ(d.doc->PageCount(), 1);
    EXPECT_EQ(DrawnTexts(d.canvas), (std::vector<std::string>{"2000 2000 Head", "18700 27300 1/1"}));
}

TEST(Layout, ALineTallerThanThePageTakesAPageOfItsOwn) {
    LayoutBench b;
    TPLPrintContext printer(*b.doc, b.canvas);
    b.doc->Body().AddText("before\\n");
    auto tall = b.Box(1000, 40000);
    b.doc->Body().AddChild(tall.get());
    b.doc->Body().AddText("\\nafter");
    printer.BeginPrint();
    printer.PrintDocument();
    // The tall box gets page two to itself, so "before" and "after" are both drawn at the same top
    // on pages one and three.
    EXPECT_EQ(b.doc->PageCount(), 3);
    EXPECT_EQ(DrawnTexts(b.canvas), (std::vector<std::string>{"2000 2800 before", "2000 2800 after"}));
}

TEST(Layout, WordsWithoutAFontUseFontZeroOrTheDefault) {
    LayoutBench b;
    auto box = b.Box(5000);
    box->SetFont(7);
    box->AddText("x");
    box->Process(kPassLayout, b.context);
    // The document has no fonts yet, so the missing index 7 falls back to the default font.
    EXPECT_EQ(b.canvas.Lines().front(), "font Sans 10 0");
    b.doc->CreateFont("Serif", 706, kFontBold);
    b.doc->CreateFont("Mono", 353, 0);
    b.canvas.ClearLines();
    // Index 7 is still missing, so font zero, the bold Serif, is used.
    box->Process(kPassLayout, b.context);
    EXPECT_EQ(b.canvas.Lines().front(), "font Serif 20 1");
    b.doc->DeleteFirstFont();
    b.canvas.ClearLines();
    box->Process(kPassLayout, b.context);
    // Deleting the first font makes Mono font zero.
    EXPECT_EQ(b.canvas.Lines().front(), "font Mono 10 0");
}

TEST(Layout, BordersInsetTheChildrenAndAreDrawnAroundTheBox) {
    LayoutBench b;
    TPLPrintContext printer(*b.doc, b.canvas);
    const int pen = b.doc->CreatePen(20);
    auto border = script::New<TPLBorder>();
    // The inset below shows the widths' order as left 100, right 100, top 50, bottom 50. The pens
    // follow the same order, and only the sides with a pen of 1 or more are drawn.
    border->SetWidths(100, 100, 50, 50);
    border->SetPens(pen, 0, pen, -1);
    auto box = b.Box(3000, 1000);
    box->SetBorder(border.get());
    box->AddText("w");
    b.doc->Body().AddChild(box.get());
    printer.BeginPrint();
    printer.PrintDocument();
    const auto& lines = b.canvas.Lines();
    // The box stands on the body's first baseline: top 2800, inner area from (2100, 2850).
    for (const char* expected : {"clip 2100 2850 4900 3750", "text 2100 2850 w", "line 2050 2800 2050 3800 20",
                                 "line 2000 2825 5000 2825 20"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
    // Only the left line, at 2050 (the middle of its 100 width), and the top line, at 2825, are
    // drawn; pens 0 and -1 draw nothing.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("line", 0) == 0; }),
              2);
}

}  // namespace
}  // namespace tarvik::print
