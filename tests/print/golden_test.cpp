// Whole documents printed on the recording canvas and compared with the record kept in
// golden/<case>/record.txt. TARVIK_UPDATE_GOLDEN=1 writes the records anew (check the diff).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "print/print_context.h"
#include "print_fixture.h"

namespace tarvik::print {
namespace {

// The name also names the directory under the golden root that holds the case's record.txt.
struct GoldenCase {
    const char* name;
    std::function<void(TPLDocument&)> build;
};

const GoldenCase kCases[] = {
    {"wide_word_alone",
     [](TPLDocument& d) {
         // Each case starts from a fresh bench document and only changes what it tests. The 2000
         // body is narrower than the 26-letter word, so that word must stand on a line of its own.
         d.left_margin = d.right_margin = 9500;  // a body 2000 wide
         d.Body().AddText("ab abcdefghijklmnopqrstuvwxyz cd");
     }},
    {"right_alignment",
     [](TPLDocument& d) {
         d.left_margin = d.right_margin = 5500;  // a body 10000 wide
         d.Body().SetAlignment(2);
         d.Body().AddText("aaaaaaaaaaaaaa bbbbbbbbbbbbbbb");
     }},
    {"centring",
     [](TPLDocument& d) {
         d.left_margin = d.right_margin = 5500;
         d.Body().SetAlignment(1);
         d.Body().AddText("aaaaaaaaaaaaaa bbbbbbbbbbbbbbb");
     }},
    {"tabulators",
     [](TPLDocument& d) {
         // Two stops at 3000 and 7000 with alignments 0 and 1. The four escaped tabs on the first
         // line run past both stops, so the later ones use tab_step 1500. The raw tab on the
         // second line is tested as well.
         auto tabs = script::New<TPLTabList>();
         tabs->AddStop(3000, 0);
         tabs->AddStop(7000, 1);
         d.Body().SetTabList(tabs.get());
         d.tab_step = 1500;
         d.Body().AddText("a\\tb\\tc\\td\\te\\nx\ty");
     }},
    {"table_three_columns_seven_cells",
     [](TPLDocument& d) {
         const int pen = d.CreatePen(10);
         auto border = script::New<TPLBorder>();
         border->SetWidths(20, 20, 20, 20);
         border->SetPens(pen, pen, pen, pen);
         // Seven cells over three columns fill two rows and start a third with a single cell.
         auto table = TPLTable::Create(d.Body(), {2000, 3000, 1000});  // the third column wraps
         table->SetBorder(border.get());
         const char* texts[] = {"one", "two\\_words", "long long long", "4", "5", "6", "7"};
         for (const char* t : texts) table->NewCell().AddText(t);
     }},
    {"two_and_a_half_pages",
     [](TPLDocument& d) {
         d.Header().AddText("Header");
         d.Footer().SetAlignment(2);
         auto field = script::New<TPLPageField>("{page}/{pages}", 0);
         field->horz_kind = 2;
         d.Footer().AddChild(field.get());
         // There are 145 one-word lines, each ending in an escaped break, with a header and a
         // right-aligned page field footer on every page.
         for (int i = 0; i < 145; ++i) d.Body().AddText("l" + std::to_string(i) + "\\n");
     }},
    {"line_taller_than_the_page",
     [](TPLDocument& d) {
         d.Body().AddText("before\\n");
         auto tall = script::New<TPLClipBox>();
         // The box is 40000 high, taller than the page.
         tall->SetSize(1000, 40000);
         d.Body().AddChild(tall.get());
         d.Body().AddText("\\nafter");
     }},
};

// A new LayoutBench per case keeps documents and canvas records from leaking between cases.
// BeginPrint must come before PrintDocument, and the returned record is the recording canvas's
// text.
std::string Record(const GoldenCase& c) {
    testing::LayoutBench bench;
    c.build(*bench.doc);
    TPLPrintContext printer(*bench.doc, bench.canvas);
    printer.SetResolution(100);
    printer.BeginPrint();
    printer.PrintDocument();
    return bench.canvas.Text();
}

TEST(Golden, RecordsMatch) {
    const std::filesystem::path root = std::filesystem::path(TARVIK_GOLDEN_DIR);
    // Any value of the variable turns on update mode, even an empty one, since only its presence
    // is tested.
    const bool update = std::getenv("TARVIK_UPDATE_GOLDEN") != nullptr;
    for (const GoldenCase& c : kCases) {
        const std::filesystem::path file = root / c.name / "record.txt";
        const std::string actual = Record(c);
        if (update) {
            std::filesystem::create_directories(file.parent_path());
            // The record is written in binary mode so the bytes match what is compared later.
            // continue skips the comparison for that case.
            std::ofstream(file, std::ios::binary) << actual;
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        // A missing record is an assertion failure, which stops the remaining cases as well.
        ASSERT_TRUE(in) << file;
        std::stringstream expected;
        expected << in.rdbuf();
        // The comparison is byte for byte, including line endings.
        EXPECT_EQ(actual, expected.str()) << c.name;
    }
}

}  // namespace
}  // namespace tarvik::print
