// The texts of log entries: times, captions with placeholders, sources and their records, the
// message list's take-over and the two text files.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "logs/caption_format.h"
#include "logs/error_reference.h"
#include "logs/log_lists.h"
#include "logs/log_sources.h"
#include "logs/log_time.h"
#include "script/notation/notation.h"
#include "script/objects/dictionary.h"

namespace tarvik::logs {
namespace {

TEST(LogTime, EntryAndControllerTimes) {
    // The two low words give the milliseconds, 2 * 65536 = 131072 ms = 2 min 11.072 s, and the
    // mid_high word adds one hour, so the expected text reads 1:02:11.072.
    EXPECT_EQ(LogTimeText({0x0000, 0x0002, 0x0001, 0x0000}), "000001:02:11.072");
    EXPECT_EQ(LogTimeText({}), "000000:00:00.000");
    // Hours beyond six digits keep all of theirs; milliseconds past the hour carry.
    EXPECT_EQ(LogTimeText({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}), "4294968488:02:47.295");
    // Only whole seconds are shown: 61234 ms gives 1 min 1 s after hour 12, and the .234 is
    // dropped without rounding, as the 3599999 case shows with 59:59.
    EXPECT_EQ(ControllerTimeText(12, 61'234), "000012:01:01");
    EXPECT_EQ(ControllerTimeText(0, 3'599'999), "000000:59:59");
    // A millisecond count of a full hour carries into the hour field, so hour 1 plus 3600000 ms
    // reads as hour 2.
    EXPECT_EQ(ControllerTimeText(1, 3'600'000), "000002:00:00");
}

// The first field of a placeholder picks the element of ext. HEX pads to at least four digits
// after a dollar sign and shows negatives as 32 bits. DEC reads the element as a signed 32-bit
// value, so 0xFFFFFFFF gives -1. SCALED and a missing element give no text. Anything that does not
// form a whole placeholder stays as written.
TEST(CaptionFormat, PlaceholdersTable) {
    struct Case {
        const char* caption;
        std::vector<int64_t> ext;
        const char* text;
    };
    // In the last case the first '#' starts no valid placeholder and is kept, and the rest reads
    // as one placeholder for element 0.
    for (const Case& c : std::vector<Case>{
             {"Target reached after #0,0,DEC,0,0# ms", {1234}, "Target reached after 1234 ms"},
             {"Motion command #0,0,HEX,0,0# taken", {255}, "Motion command $00FF taken"},
             {"#0,0,HEX,0,0#", {0x12345}, "$12345"},
             {"#0,0,HEX,0,0#", {-1}, "$FFFFFFFF"},
             {"#0,0,DEC,0,0#", {0xFFFFFFFF}, "-1"},
             {"a #1,0,DEC,0,0# b #0,0,DEC,0,0# c", {7, 8}, "a 8 b 7 c"},
             {"scaled #0,0,SCALED,1,2# end", {5}, "scaled  end"},
             {"missing #3,0,DEC,0,0#!", {5}, "missing !"},  // no element 3: no text
             {"no placeholder", {}, "no placeholder"},
             {"unclosed #0,0,DEC,0,0", {5}, "unclosed #0,0,DEC,0,0"},
             {"100% #sure# #0,0,DEC,0,0#", {5}, "100% #sure# 5"},
             {"#x,0,DEC,0,0#", {5}, "#x,0,DEC,0,0#"},
             {"#0,0,DEC,0#", {5}, "#0,0,DEC,0#"},
             {"##0,0,DEC,0,0#", {5}, "#5"},
         })
        EXPECT_EQ(FormatCaption(c.caption, c.ext), c.text) << c.caption;
}

// Random captions never crash and never lose the text outside placeholders.
TEST(CaptionFormat, RandomCaptionsAreSafe) {
    // The fixed seed makes every run build the same 5000 captions.
    std::mt19937 random(7);
    // The alphabet holds the characters of the placeholder syntax, so whole and broken
    // placeholders both turn up.
    const std::string alphabet = "#,0123DECHX a";
    for (int i = 0; i < 5000; ++i) {
        // Lengths run from 0 to 23, so empty captions are included.
        std::string caption(random() % 24, ' ');
        for (char& ch : caption) ch = alphabet[random() % alphabet.size()];
        const std::string text = FormatCaption(caption, {static_cast<int64_t>(random())});
        // Only captions without a '#' can be compared exactly, since a placeholder may replace
        // part of the text.
        if (caption.find('#') == std::string::npos) {
            EXPECT_EQ(text, caption);
        }
    }
}

// The first description holds the system source. The second mixes a non-dictionary, a source
// without SourceID, one source with several definitions and a second source with ID 4097. The
// third has no MessageSources at all.
const char* kDescriptions[] = {
    "[D /MessageSources [A [D /Name 'System' /Caption 'System' /SourceID 1 /MsgArr [A [D /MSGType 13 /EnumChildArray [A "
    "[D /Value 257 /Caption 'Firmware started' ] ] ] ] ] ] ]",
    "[D /MessageSources [A 5 [D /Caption 'no ID' ] "
    "[D /Name 'MC' /Caption 'Motion Control' /SourceID 4097 /MsgArr [A "
    "[D /MSGType 13 /EnumChildArray [A [D /Value 33 /Caption 'Following error' "
    "/HelpTextDict [D /English 'Lagging.' /German 'Schleppt.' ] ] ] ] "
    "[D /MSGType 13 /EnumChildArray [A [D /Value 260 /Caption 'Homing started' /HelpTextDict [D /English 'first' ] ] "
    "[D /Value 260 /Caption 'mode #0,0,DEC,0,0#' /HelpTextDict [D /English 'second' ] ] [D /Value 33 /Caption 'later' ] ] ] "
    "[D /MSGType 2 /EnumChildArray [A [D /Value 99 /Caption 'not an enumeration' ] ] ] "
    "[D /MSGType 13 /EnumChildArray [A [D /Value 99 /Caption 'after a non-enumeration' ] ] ] ] ] "
    "[D /Name 'Dup' /Caption 'Second of 4097' /SourceID 4097 ] ] ]",
    "[D /NoSources 1 ]",
};

struct Sources {
    Sources() {
        // These are raw pointers into the decoded objects, so roots must keep the objects alive
        // while CollectSources reads them.
        std::vector<const script::TSLDictionary*> list;
        for (const char* text : kDescriptions) {
            roots.push_back(script::DecodeText(text));
            list.push_back(script::TryCast<script::TSLDictionary>(roots.back().get()));
        }
        sources = CollectSources(list);
    }
    std::vector<script::Ref<script::TSLObject>> roots;
    std::vector<TLogSource> sources;
};

TEST(LogSources, CollectedInModuleOrder) {
    Sources s;
    // The entry 5 and the dictionary without SourceID are skipped, and both sources with ID 4097
    // are kept, in the order of the text.
    ASSERT_EQ(s.sources.size(), 3u);
    EXPECT_EQ(s.sources[0].caption, "System");
    EXPECT_EQ(s.sources[1].name, "MC");
    EXPECT_EQ(s.sources[1].source_id, 4097);
    EXPECT_EQ(s.sources[2].caption, "Second of 4097");
    // For a repeated ID the first source in order is found, not the one named 'Dup'.
    EXPECT_EQ(FindSource(s.sources, 4097), &s.sources[1]);
    EXPECT_EQ(FindSource(s.sources, 5), nullptr);
}

TEST(LogSources, ErrorAndMessageTexts) {
    Sources s;
    const TEntryText error = ErrorText(s.sources, 4097, 33);
    EXPECT_EQ(error.source, "Motion Control");
    // Code 33 also has the record 'later', but an error takes only the first match.
    EXPECT_EQ(error.text, "Following error");  // the first record, not 'later'
    EXPECT_EQ(error.help, (THelpTexts{{"English", "Lagging."}, {"German", "Schleppt."}}));
    EXPECT_EQ(HelpIn(error.help, "German"), "Schleppt.");
    // A language that is not among the help texts gives the English text here.
    EXPECT_EQ(HelpIn(error.help, "French"), "Lagging.");
    // An unknown code, an unknown source and a code found only under a definition of another
    // MSGType all give empty source and text.
    for (const auto& [id, code] : std::vector<std::pair<int64_t, int64_t>>{{4097, 34}, {77, 33}, {4097, 99}}) {
        const TEntryText unknown = ErrorText(s.sources, id, code);
        EXPECT_EQ(unknown.source, "") << id << " " << code;
        EXPECT_EQ(unknown.text, "") << id << " " << code;
    }
    // A message joins the captions of every matching record with ", " and fills their placeholders
    // from ext, here 3 for the second caption.
    const std::optional<TEntryText> homing = MessageText(s.sources, 4097, 260, {3});
    ASSERT_TRUE(homing);
    EXPECT_EQ(homing->text, "Homing started, mode 3");
    // With two matching records, the help text is the one of the later record.
    EXPECT_EQ(HelpIn(homing->help, "English"), "second");
    EXPECT_EQ(MessageText(s.sources, 4097, 33, {})->text, "Following error, later");
    // A known source with an unknown code still gives a result, with empty text. Only an unknown
    // source, as in the next line, gives none.
    EXPECT_EQ(MessageText(s.sources, 4097, 1000, {})->text, "");
    EXPECT_FALSE(MessageText(s.sources, 2, 257, {}));
    // Records are found by their raw caption, placeholder included. Records after a definition
    // that is no enumeration are not found.
    ASSERT_NE(RecordByCaption(s.sources[1], "mode #0,0,DEC,0,0#"), nullptr);
    EXPECT_EQ(RecordByCaption(s.sources[1], "after a non-enumeration"), nullptr);
}

TEST(LogLists, MessagesAndTheTextFiles) {
    Sources s;
    std::vector<TMessage> messages;
    const std::vector<TRawEntry> entries{
        {1, 257, {5, 0, 0, 0}, {}},
        {2, 257, {6, 0, 0, 0}, {}},  // no such source: dropped
        {4097, 260, {7, 0, 0, 0}, {3}},
        {4097, 260, {7, 0, 0, 0}, {4}},  // the same millisecond, another text: kept
        {4097, 260, {7, 0, 0, 0}, {3}},  // its like: dropped
    };
    // The three kept entries are the System message and the two texts of 4097. Source 2 is unknown
    // and the last entry repeats time, source and text of an earlier one.
    EXPECT_EQ(TakeOverMessages(messages, entries, 0, s.sources), 3u);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[1].text, "Homing started, mode 3");
    EXPECT_EQ(messages[2].text, "Homing started, mode 4");
    // Each message becomes time, source and text, joined by ", " and ended by CR LF.
    EXPECT_EQ(MessageLogText(messages),
              "000000:00:00.005, System, Firmware started\r\n"
              "000000:00:00.007, Motion Control, Homing started, mode 3\r\n"
              "000000:00:00.007, Motion Control, Homing started, mode 4\r\n");
    std::vector<TError> errors;
    // Source 9 is unknown, so its message and source columns stay empty. The code is still written
    // in hex with at least four digits.
    TakeOverErrors(errors, {{4097, 33, {0, 2, 1, 0}, {}}, {9, 0x1234A, {0, 0, 0, 0}, {}}}, 0, s.sources);
    EXPECT_EQ(ErrorLogText(errors),
              "@Event Time, @Error Code, @Error Message, @Source\r\n"
              "000001:02:11.072, 0021h, Following error, Motion Control\r\n"
              "000000:00:00.000, 1234Ah, , \r\n");
    // An empty list still gives the header line.
    EXPECT_EQ(ErrorLogText({}), "@Event Time, @Error Code, @Error Message, @Source\r\n");
}

TEST(ErrorReference, FileNamesKeepOnlySafeCharacters) {
    // Layers 2, 4 and 8 have a file name of their own when no name is given. Layer 3 has no entry.
    const TReferenceLayer& mc = *ReferenceLayer(2);
    EXPECT_EQ(ReferenceFileName(mc, ""), "MCErrors.htm");
    EXPECT_EQ(ReferenceFileName(*ReferenceLayer(4), ""), "IntfErrors.htm");
    EXPECT_EQ(ReferenceFileName(*ReferenceLayer(8), ""), "ApplErrors.htm");
    EXPECT_EQ(ReferenceFileName(mc, "TK40-MC"), "Errors_TK40-MC.htm");
    // Slashes, backslashes, colons and asterisks become underscores, while dots and spaces stay,
    // so no path separator is left in the name.
    EXPECT_EQ(ReferenceFileName(mc, "../../etc/x y\\z:*"), "Errors_.._.._etc_x y_z__.htm");
    // A name made only of dots would still name a directory, so it throws.
    EXPECT_THROW(ReferenceFileName(mc, ".."), Exception);
    EXPECT_THROW(ReferenceFileName(mc, "."), Exception);
    EXPECT_EQ(ReferenceLayer(3), nullptr);
}

TEST(ErrorReference, TheDocumentListsTheLayersCodes) {
    Sources s;
    // A source of the system (ID 1) is left out, and records after a definition that is no
    // enumeration.
    const std::string doc = ReferenceDocument(*ReferenceLayer(2), "TK40 <MC>", s.sources, "German");
    // Only code 0021h of source 4097 is listed, and its description is the German help text. The
    // angle brackets of the title are escaped.
    EXPECT_EQ(doc,
              "<html>\r\n<head>\r\n"
              "<meta HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1252\">\r\n"
              "<title>Error Object Reference Documentation</title>\r\n</head>\r\n<body>\r\n\r\n\r\n"
              "<p><h1>Error Object Reference Documentation</h1></p>\r\n\r\n\r\n"
              "<p><h2>Errors of TK40 &lt;MC&gt;:</h2></p>\r\n\r\n\r\n"
              "<table BORDER CELLSPACING=0 CELLPADDING=5 WIDTH=600>\r\n<tr>\r\n"
              "<td WIDTH=\"10%\" VALIGN=\"TOP\" BGCOLOR=\"#000000\"><b><font COLOR=\"#ffffff\">Error Code</font></b></td>\r\n"
              "<td WIDTH=\"30%\" VALIGN=\"TOP\" BGCOLOR=\"#000000\"><b><font COLOR=\"#ffffff\">Error Message</font></b></td>\r\n"
              "<td WIDTH=\"60%\" VALIGN=\"TOP\" BGCOLOR=\"#000000\"><b><font COLOR=\"#ffffff\">Description</font></b></td>\r\n"
              "</tr>\r\n\r\n"
              "<tr>\r\n<td VALIGN=\"TOP\">0021h</td>\r\n<td VALIGN=\"TOP\">Following error</td>\r\n"
              "<td VALIGN=\"TOP\">Schleppt.</td>\r\n</tr>\r\n"
              "\r\n</table>\r\n\r\n</body>\r\n</html>\r\n");
    // Ampersands and double quotes are turned into entities.
    EXPECT_EQ(HtmlEscape("a&b\"c"), "a&amp;b&quot;c");
}

}  // namespace
}  // namespace tarvik::logs
