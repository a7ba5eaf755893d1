/*
 * Checks how TPLTextBox::AddText turns a string into child nodes: words, tabulators and line
 * breaks. Parsed writes the children as one comparable line and checks on the way that every word
 * is anchored on the baseline. Escapes "\_" (a blank inside a word), "\\", "\n" and "\t" work
 * alongside raw tab, CR, CRLF and LF. Unknown escapes and a trailing lone backslash vanish, and
 * runs of blanks only separate words.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "print/boxes.h"

namespace tarvik::print {
namespace {

// Children as one line: words in quotes, tabulators as T, line breaks as B.
std::string Parsed(std::string_view text) {
    auto box = script::New<TPLTextBox>();
    box->AddText(text);
    std::string out;
    for (const auto& child : box->Children()) {
        if (!out.empty()) out += ' ';
        // Children of any other type are left out of the line.
        if (child->Is<TPLText>()) {
            const auto* word = static_cast<const TPLText*>(child.get());
            out += "'" + word->text + "'";
            EXPECT_EQ(word->vert_kind, kAnchorBaseline);
        } else if (child->Is<TPLHorzTab>()) {
            out += "T";
        } else if (child->Is<TPLLineBreak>()) {
            out += "B";
        }
    }
    return out;
}

TEST(AddText, SplitsIntoWordsAndControls) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"a\\_b c", "'a b' 'c'"},
        {"a\\\\b", "'a\\b'"},
        {"a\\nb", "'a' B 'b'"},
        {"a\\tb", "'a' T 'b'"},
        {"a\tb", "'a' T 'b'"},
        {"a\rb", "'a' B 'b'"},
        {"a\r\nb", "'a' B 'b'"},
        {"a\nb", "'a' B 'b'"},
        {"a\\qb", "'ab'"},
        {"ab\\", "'ab'"},
        {"  a   b  ", "'a' 'b'"},
        {"", ""},
        {"\\_", "' '"},
    };
    // The text is streamed with a failure so the failing case can be told apart.
    for (const auto& c : cases) EXPECT_EQ(Parsed(c.text), c.expected) << c.text;
}

TEST(AddText, WordsTakeTheCurrentFontAndAreHeldByTheBox) {
    auto box = script::New<TPLTextBox>();
    box->SetFont(2);
    box->AddText("x y");
    ASSERT_EQ(box->Children().size(), 2u);
    const auto* word = static_cast<const TPLText*>(box->Children()[0].get());
    EXPECT_EQ(word->font_index, 2);
    // A count of 1 means the box's child list holds the only reference after AddText returns.
    EXPECT_EQ(word->GetRefCount(), 1);
    box->ClearChildren();
    EXPECT_TRUE(box->Children().empty());
}

}  // namespace
}  // namespace tarvik::print
