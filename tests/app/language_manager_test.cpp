// The language table: file format, escapes, fallbacks, values put into texts, and malformed
// files that must give a message and keep what was read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/app_context.h"
#include "support/temp_dir.h"
#include "app/language_manager.h"
#include "platform/headless_ui.h"

namespace tarvik::app {
namespace {

// Each Load writes the text to LanguageDef.csv and loads it with "Tarvik Commander" as the program
// name, which replaces <PRGNAME> in any case.
class LanguageManagerTest : public ::testing::Test {
protected:
    bool Load(const std::string& content) {
        dir_.Write("LanguageDef.csv", content);
        return table_.Load(dir_ / "LanguageDef.csv", "Tarvik Commander");
    }
    tarvik::testing::TempDir dir_;
    platform::THeadlessUI ui_;
    TLanguageManager table_;
    // Taken out of the application context before what it names goes.
    platform::TContextEntry ui_entry_ = platform::Provide<platform::TUserInterface>(ui_);
};

// A file has a FileType row, a FormatVersion row and a Key row whose "Language:" columns name the
// languages after the comment column. "OnlyEnglish" has an empty German cell and "Short" has an
// empty English text.
const char* const kTable =
    "FileType,LanguageDefFile\n"
    "FormatVersion,1\n"
    "Key,Comment,Language:English,Language:German\n"
    "Hello,greeting,Hello,Hallo\n"
    "OnlyEnglish,,Yes,\n"
    "Escapes,,a\\cb<br>c<Br>d,<PRGNAME> <prgname>\n"
    "Percent,,100% done %s %d %x,\n"
    "Values,,Device %s at %s,Gerät %s an %s\n"
    "Short,,\n";

TEST_F(LanguageManagerTest, LookupsAndFallbacks) {
    ASSERT_TRUE(Load(kTable));
    EXPECT_EQ(table_.Languages(), (std::vector<std::string>{"English", "German"}));
    struct Case {
        const char *key, *language, *text;
    };
    // Keys and languages are matched regardless of case. An undeclared language or an empty cell
    // falls back to English, and an unknown key gives an empty text.
    const Case cases[] = {
        {"Hello", "German", "Hallo"},
        {"HELLO", "german", "Hallo"},
        {"Hello", "English", "Hello"},
        {"Hello", "French", "Hello"},         // undeclared language: English
        {"OnlyEnglish", "German", "Yes"},     // empty cell: English
        {"Unknown", "German", ""},            // unknown key: empty
        {"Escapes", "English", "a,b\rc\rd"},  // "\c" and "<BR>" in any case
        {"Escapes", "German", "Tarvik Commander Tarvik Commander"},
        {"Short", "German", ""},
    };
    // A short row gives no message box; problems in rows are only gathered as Warnings.
    for (const Case& c : cases) EXPECT_EQ(table_.GetText(c.key, c.language), c.text) << c.key << "/" << c.language;
    EXPECT_TRUE(ui_.MessageBoxCalls().empty());
}

TEST_F(LanguageManagerTest, ValuesAreSubstitutedSafely) {
    ASSERT_TRUE(Load(kTable));
    // The values replace the %s placeholders in order: "X1" first, then "COM2".
    EXPECT_EQ(table_.GetText("Values", "German", {"X1", "COM2"}), "Gerät X1 an COM2");
    // More placeholders than values, and "%" in the text: nothing is read past the values.
    EXPECT_EQ(table_.GetText("Percent", "English", {"a"}), "100% done a %d %x");
    EXPECT_EQ(table_.GetText("Percent", "English", {}), "100% done %s %d %x");
    // A value is inserted literally: "%s%s%n" is not expanded again, so the second %s still takes
    // "b".
    EXPECT_EQ(table_.GetText("Values", "English", {"%s%s%n", "b"}), "Device %s%s%n at b");
}

TEST_F(LanguageManagerTest, EveryLineEndAndMissingCells) {
    const char* const line_ends[] = {"\n", "\r\n", "\r"};
    // The same file is built with each of LF, CR-LF and CR. The empty line between A and B is
    // skipped, which leaves four keys: A, B, C and D.
    for (const std::string end : line_ends) {
        SCOPED_TRACE(end == "\n" ? "LF" : end == "\r" ? "CR" : "CR-LF");
        TLanguageManager table;
        dir_.Write("LanguageDef.csv", "FILETYPE,LANGUAGEDEFFILE" + end + "FORMATVERSION,1" + end +
                                          "Key,C,LANGUAGE:English,LANGUAGE:German" + end + "A,,one,eins" + end +
                                          end + "B,,two" + end + "C" + end + "D,,last,letzte");
        ASSERT_TRUE(table.Load(dir_ / "LanguageDef.csv", "Tarvik Commander"));
        EXPECT_EQ(table.KeyCount(), 4u);
        EXPECT_EQ(table.GetText("A", "German"), "eins");
        EXPECT_EQ(table.GetText("B", "German"), "two");
        EXPECT_EQ(table.GetText("C", "German"), "");
        EXPECT_TRUE(table.HasKey("c"));
        EXPECT_EQ(table.GetText("D", "German"), "letzte");  // the last line has no end
        // B lacks its German cell and C has only its key. Each warns, and their missing texts fall
        // back or stay empty.
        EXPECT_EQ(table.Warnings().size(), 2u);  // the short lines B and C
    }
}

// With no English column, the first language column (German) stands in for English and for empty
// cells, so B's French comes out as "zwei".
TEST_F(LanguageManagerTest, MissingEnglishColumnWarnsAndTheFirstLanguageStandsIn) {
    ASSERT_TRUE(Load("FileType,LanguageDefFile\nFormatVersion,1\nKey,C,Language:German,Language:French\n"
                     "A,,eins,un\nB,,zwei,\n"));
    EXPECT_EQ(table_.GetText("A", "French"), "un");
    EXPECT_EQ(table_.GetText("A", "English"), "eins");
    EXPECT_EQ(table_.GetText("B", "French"), "zwei");
    ASSERT_EQ(table_.Warnings().size(), 1u);
    EXPECT_NE(table_.Warnings()[0].find("no English column; German texts are the fallback"), std::string::npos);
}

TEST_F(LanguageManagerTest, BadFilesShowTheErrorAndKeepWhatWasRead) {
    const std::string path = dir_ / "LanguageDef.csv";
    struct Case {
        std::string content, message;
    };
    // A wrong or missing FileType value, a wrong second key and an empty file are format errors. A
    // wrong or missing version number gives the version message.
    const Case cases[] = {
        {"FileType,Other\n", "Wrong File Format: " + path},
        {"FileType\n", "Wrong File Format: " + path},
        {"FileType,LanguageDefFile\nVersion,1\n", "Wrong File Format: " + path},
        {"FileType,LanguageDefFile\nFormatVersion,2\n", "Incompatible File Format Version: " + path},
        {"FileType,LanguageDefFile\nFormatVersion\n", "Incompatible File Format Version: " + path},
        {"", "Wrong File Format: " + path},
    };
    for (const Case& c : cases) {
        // Each bad file makes Load return false and show a message box naming the file's path.
        EXPECT_FALSE(Load(c.content)) << c.message;
        ASSERT_FALSE(ui_.MessageBoxCalls().empty());
        EXPECT_EQ(ui_.MessageBoxCalls().back().text, c.message);
    }
    // A file that does not exist gives a message that starts with "I/O error" and names the file.
    EXPECT_FALSE(table_.Load(dir_ / "absent.csv", "P"));
    EXPECT_NE(ui_.MessageBoxCalls().back().text.find("absent.csv"), std::string::npos);
    EXPECT_EQ(ui_.MessageBoxCalls().back().text.rfind("I/O error", 0), 0u);
    // A FIFO where the file should be is refused at once: nobody ever writes to it.
    ASSERT_EQ(mkfifo((dir_ / "fifo.csv").c_str(), 0600), 0);
    EXPECT_FALSE(table_.Load(dir_ / "fifo.csv", "P"));
    const std::string fifo = dir_ / "fifo.csv";
    // The message gives the reason with the path, then the path again.
    EXPECT_EQ(ui_.MessageBoxCalls().back().text, "I/O error: not a regular file (" + fifo + "): " + fifo);
}

TEST_F(LanguageManagerTest, AFailedSecondLoadKeepsEarlierKeys) {
    ASSERT_TRUE(Load(kTable));
    // A failed load returns false but keeps the keys read earlier, so "Hello" still answers
    // "Hallo".
    EXPECT_FALSE(Load("garbage\n"));
    EXPECT_EQ(table_.GetText("Hello", "German"), "Hallo");
}

}  // namespace
}  // namespace tarvik::app
