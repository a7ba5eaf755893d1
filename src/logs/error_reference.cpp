/*
 * Builds the HTML error reference for one layer. A fixed table of three layers gives each layer
 * its code range and default file, and file names are sanitised from the firmware name. For each
 * code in range, the document lists the first module source that has a text for it. Messages and
 * the name are escaped; help is inserted as returned.
 */
#include "logs/error_reference.h"

#include "logs/log_lists.h"
#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::logs {

namespace {

// Each row holds the layer number, caption, first and last code, naming parameter and default
// file; ReferenceLayer matches rows on the first field.
constexpr TReferenceLayer kLayers[] = {
    {2, "MC Layer", 0x00, 0xAF, 1340, "MCErrors.htm"},
    {4, "Intf Layer", 0xC0, 0xDF, 1380, "IntfErrors.htm"},
    {8, "Appl Layer", 0xE0, 0xFF, 1420, "ApplErrors.htm"},
};
// Sources above this ID are the modules'; the system's own are left out of the documents.
constexpr int32_t kFirstModuleSource = 4096;

bool Safe(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == ' ' || ch == '_' ||
           ch == '.' || ch == '-';
}

std::string HeaderCell(const char* width, const char* caption) {
    return Format("<td WIDTH=\"%s\" VALIGN=\"TOP\" BGCOLOR=\"#000000\"><b><font COLOR=\"#ffffff\">%s</font></b></td>", width,
                  caption);
}

std::string Cell(const std::string& content) { return "<td VALIGN=\"TOP\">" + content + "</td>"; }

}  // namespace

const TReferenceLayer* ReferenceLayer(int layer) {
    for (const TReferenceLayer& l : kLayers)
        if (l.layer == layer) return &l;
    return nullptr;
}

std::string ReferenceFileName(const TReferenceLayer& layer, const std::string& name_text) {
    if (name_text.empty()) return layer.default_file;
    if (name_text == "." || name_text == "..") throw Exception(Format("Invalid error reference name '%s'", name_text));
    std::string name = name_text;
    // Each byte outside the allowed set becomes "_", so "A/B:1" gives "Errors_A_B_1.htm".
    for (char& ch : name)
        if (!Safe(ch)) ch = '_';
    return "Errors_" + name + ".htm";
}

// Only these four characters are replaced; a single quote passes unchanged.
std::string HtmlEscape(std::string_view text) {
    std::string out;
    for (char ch : text) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += ch;
        }
    }
    return out;
}

std::string ReferenceDocument(const TReferenceLayer& layer, const std::string& name_text,
                              const std::vector<TLogSource>& sources, const std::string& language) {
    std::vector<std::string> lines{"<html>",
                                   "<head>",
                                   "<meta HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1252\">",
                                   "<title>Error Object Reference Documentation</title>",
                                   "</head>",
                                   "<body>",
                                   "",
                                   "",
                                   "<p><h1>Error Object Reference Documentation</h1></p>",
                                   "",
                                   "",
                                   "<p><h2>Errors of " + HtmlEscape(name_text) + ":</h2></p>",
                                   "",
                                   "",
                                   "<table BORDER CELLSPACING=0 CELLPADDING=5 WIDTH=600>",
                                   "<tr>",
                                   HeaderCell("10%", "Error Code"),
                                   HeaderCell("30%", "Error Message"),
                                   HeaderCell("60%", "Description"),
                                   "</tr>",
                                   ""};
    // Codes run over the layer's whole inclusive range in ascending order, e.g. 0xC0 to 0xDF gives
    // at most 32 rows.
    for (int64_t code = layer.first; code <= layer.last; ++code) {
        for (const TLogSource& source : sources) {
            // Sources with ID 4095 or lower, the system's own, are skipped.
            if (source.source_id <= kFirstModuleSource - 1) continue;
            // Each source is looked up alone, so a text found is that source's; the break after
            // the first hit keeps one row per code, with the earliest module source in list order
            // winning.
            const TEntryText text = ErrorText(std::vector<TLogSource>{source}, source.source_id, code);
            // A lookup with neither source nor text means no description, and the code gets no
            // row.
            if (text.source.empty() && text.text.empty()) continue;
            lines.insert(lines.end(), {"<tr>", Cell(CodeText(static_cast<int32_t>(code))), Cell(HtmlEscape(text.text)),
                                       Cell(HelpIn(text.help, language)), "</tr>"});
            break;
        }
    }
    lines.insert(lines.end(), {"", "</table>", "", "</body>", "</html>"});
    std::string out;
    // Every line, the empty ones and the final one too, ends in CR-LF.
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

}  // namespace tarvik::logs
