/*
 * Tests TTableReport by printing its document to a recording canvas and checking what was drawn.
 * Sections flow across pages with a header and a page-number footer on each, an empty table leaves
 * no trace, and the cells of a row sit at offsets summed from the column widths. NumberedTable
 * builds every cell from the row index, so the expected words are known in advance. Print returns
 * only the drawn words, which are recorded one word per text line, so the counts below are counts
 * of single words.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "print/print_context.h"
#include "print/recording_canvas.h"
#include "reports/table_report.h"

namespace tarvik::reports {
namespace {

// Rows "name<r>", "<r>h", "v\<r> x" under the headers "Caption", "UPID", "Value", "Unit".
class NumberedTable : public values::TTableSource {
public:
    explicit NumberedTable(int rows) : rows_(rows) {}
    int RowCount() const override { return rows_; }
    int ColumnCount() const override { return 4; }
    // Column runs from 0 to 3; only the ColumnCount of 4 keeps this index inside the four headers.
    std::string Header(int column) const override {
        static const char* headers[] = {"Caption", "UPID", "Value", "Unit"};
        return headers[column];
    }
    std::string CellText(int row, int column) const override {
        switch (column) {
            case 0: return "name" + std::to_string(row);
            case 1: return std::to_string(row) + "h";
            // For row 79 this gives "v\79 x", which is drawn as two words, so "v\79" appears on
            // its own in the texts.
            case 2: return "v\\" + std::to_string(row) + " x";
            default: return "mm";
        }
    }
    // Every cell is read-only; an edit is answered with the not-editable marker instead of a
    // changed value.
    std::string SetCellText(int, int, const std::string&) override { return values::kCellNotEditable; }

private:
    int rows_;
};

std::vector<std::string> Print(print::TPLDocument& doc, print::TRecordingCanvas& canvas) {
    print::TPLPrintContext printer(doc, canvas);
    // The resolution must be set before BeginPrint, which lays the document out; PrintDocument
    // then draws every page.
    printer.SetResolution(100);
    printer.BeginPrint();
    printer.PrintDocument();
    std::vector<std::string> texts;
    // Each text record has the form "text x y word"; skipping past the space after x and the one
    // after y leaves the word, so "text 2000 4000 name0" yields "name0".
    for (const auto& line : canvas.Lines())
        if (line.rfind("text ", 0) == 0) texts.push_back(line.substr(line.find(' ', line.find(' ', 5) + 1) + 1));
    return texts;
}

TEST(TableReport, SectionsFlowOverPagesWithHeaderAndFooterOnEach) {
    TTableReport report("Axis 1 - Drive\\Parameters", "Tarvik Commander 1.0, 2026-12-14 04:45");
    NumberedTable first(80), second(3), empty(0);
    report.AddTable("Drive\\Parameters", first, {6000, 2000, 5000, 2000});
    // A table with no rows prints nothing, not even its heading, which is why "Nothing" is counted
    // zero times below.
    report.AddTable("Nothing", empty, {6000, 2000});
    // Only three widths are given, so this table's "Unit" column is not printed.
    report.AddTable("Drive\\Limits", second, {6000, 2000, 5000});
    print::TRecordingCanvas canvas;
    const auto texts = Print(report.Document(), canvas);

    // 85 rows of 400 and a heading on a body of 24100 - 400 (header): two pages.
    EXPECT_EQ(report.Document().PageCount(), 2);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Drive\\Parameters"), 3);  // header line twice, heading once
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "1/2"), 1);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "2/2"), 1);
    // There is one column-header row per printed table: the 80-row table crosses the page break
    // without repeating its header row.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Caption"), 2);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Unit"), 1);  // the second table has three columns
    EXPECT_NE(std::find(texts.begin(), texts.end(), "v\\79"), texts.end());
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Nothing"), 0);
    // The footer text is drawn once per page.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Commander"), 2);
    // Header in the bold header font, headings and column headers bold.
    EXPECT_NE(std::find(canvas.Lines().begin(), canvas.Lines().end(), "font Sans 12 1"), canvas.Lines().end());
}

TEST(TableReport, TheCellsOfARowStandSideBySide) {
    TTableReport report("h", "f");
    NumberedTable table(1);
    // The widths lay the cells out side by side from the body's left edge: name0 at 2000, 0h at
    // 2000+6000 = 8000 and mm at 8000+2000+5000 = 15000.
    report.AddTable("Dir", table, {6000, 2000, 5000, 2000});
    print::TRecordingCanvas canvas;
    // The returned words are ignored because these checks need the coordinates in the raw canvas
    // lines.
    Print(report.Document(), canvas);
    std::vector<std::string> row;
    for (const auto& line : canvas.Lines())
        if (line.find(" name0") != std::string::npos || line.find(" 0h") != std::string::npos ||
            line.find(" mm") != std::string::npos)
            row.push_back(line);
    // Body at (2000, 3200); heading and the header row above: the row's top is 4000.
    EXPECT_EQ(row, (std::vector<std::string>{"text 2000 4000 name0", "text 8000 4000 0h", "text 15000 4000 mm"}));
}

}  // namespace
}  // namespace tarvik::reports
