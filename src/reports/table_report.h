// TTableReport: a printed document of headed tables taken from table sources (the same rows and
// texts a view shows), with a bold header line and a footer of a text and "{page}/{pages}" at the
// right. The document keeps the layout engine's defaults.
#pragma once

#include <string>
#include <vector>

#include "print/print_document.h"
#include "values/table_source.h"

namespace tarvik::reports {

class TTableReport {
public:
    // Font sizes as lengths: the header 423 (about 12 points), the rest 353 (about 10 points).
    static constexpr int kHeaderSize = 423;
    static constexpr int kBodySize = 353;
    enum : int { kFontBody = 0, kFontBold = 1, kFontHeader = 2 };

    TTableReport(const std::string& header, const std::string& footer);

    // A bold heading and a table of the source's first column_widths.size() columns, with a bold
    // row of the column headers. A source without rows adds nothing.
    void AddTable(const std::string& heading, const values::TTableSource& source,
                  const std::vector<int>& column_widths);
    print::TPLDocument& Document() const noexcept { return *doc_; }

private:
    script::Ref<print::TPLDocument> doc_;
};

}  // namespace tarvik::reports
