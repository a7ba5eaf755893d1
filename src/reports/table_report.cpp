/*
 * Builds a table report on a fresh document. The constructor makes three fonts, a bold header text
 * and a two-part footer. Each AddTable then appends a heading, a bold row of column headers and
 * the source's cells to the flowing body.
 */
#include "reports/table_report.h"

#include <algorithm>

namespace tarvik::reports {

using script::New;

TTableReport::TTableReport(const std::string& header, const std::string& footer) : doc_(New<print::TPLDocument>()) {
    print::TPLDocument& doc = *doc_;
    // Created in this order so that their indexes 0, 1 and 2 match kFontBody, kFontBold and
    // kFontHeader.
    doc.CreateFont("Sans", kBodySize, 0);
    doc.CreateFont("Sans", kBodySize, print::kFontBold);
    doc.CreateFont("Sans", kHeaderSize, print::kFontBold);
    doc.Header().SetFont(kFontHeader);
    doc.Header().AddPlainText(header);

    // The footer's text at the left and the page field at the right, each in half the width.
    const int half = std::max(doc.page_width - doc.left_margin - doc.right_margin, 0) / 2;
    // With the default page, each box is (21000-2000-2000)/2 = 8500 units wide.
    auto left = New<print::TPLTextBox>();
    left->SetSize(half, 0);
    left->auto_height = true;
    left->AddPlainText(footer);
    auto right = New<print::TPLTextBox>();
    right->SetSize(half, 0);
    right->auto_height = true;
    right->SetAlignment(2);
    right->AddChild(New<print::TPLPageField>("{page}/{pages}", kFontBody).get());
    doc.Footer().AddChild(left.get());
    doc.Footer().AddChild(right.get());
}

void TTableReport::AddTable(const std::string& heading, const values::TTableSource& source,
                            const std::vector<int>& column_widths) {
    const int rows = source.RowCount();
    // Extra widths or extra source columns are dropped: 4 widths over 3 source columns give 3
    // columns.
    const int columns = std::min(static_cast<int>(column_widths.size()), source.ColumnCount());
    if (rows <= 0 || columns <= 0) return;
    print::TPLFlowBox& body = doc_->Body();
    // A gap before every section but the first.
    if (!body.Children().empty()) {
        auto gap = New<print::TPLClipBox>();
        gap->SetSize(0, kBodySize);
        body.AddChild(gap.get());
        body.AddLineBreak();
    }
    body.SetFont(kFontBold);
    body.AddPlainText(heading);
    body.AddLineBreak();
    body.SetFont(kFontBody);

    auto table = print::TPLTable::Create(body, {column_widths.begin(), column_widths.begin() + columns});
    // NewCell fills the table in the order cells are made, so the header row comes first and each
    // data row follows column by column.
    for (int c = 0; c < columns; ++c) {
        print::TPLTextBox& cell = table->NewCell();
        cell.SetFont(kFontBold);
        cell.AddPlainText(source.Header(c));
    }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) table->NewCell().AddPlainText(source.CellText(r, c));
}

}  // namespace tarvik::reports
