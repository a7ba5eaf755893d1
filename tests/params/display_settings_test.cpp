// The parameter views' display settings read from the main configuration: defaults, the shipped
// section, and hand-edited sections that must not stop start-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "params/parameter_manager.h"
#include "script/notation/notation.h"
#include "support/test_support.h"

namespace tarvik::params {
namespace {

// Reads every column width through GetColumnWidth, from index 0 up to kParameterColumnCount - 1,
// so a whole width table can be compared in one expectation.
std::vector<int> Widths(const TParameterManager& m) {
    std::vector<int> widths;
    for (int i = 0; i < kParameterColumnCount; ++i) widths.push_back(m.GetColumnWidth(i));
    return widths;
}

// Each case reads its configuration into a fresh manager. The expected widths are first_widths
// padded with kDefaultColumnWidth. In "bad kinds are left out", the 'wide' text, the bare 7 and
// the -3 each keep their slot at 50 and only the fourth record sets 80, so a skipped record still
// uses up its position. ShowDetails written as 1 rather than #1 leaves details off.
TEST(ParameterDisplaySettings, ReadFromTheParameterSection) {
    struct Case {
        const char* what;
        const char* configuration;
        bool details;
        std::vector<int> first_widths;  // the rest stay 50
    } cases[] = {
        {"no section", "[D /Devices [D ] ]", false, {}},
        {"shipped", "[D /Parameter [D /DisplayInfo [D /ShowDetails #0 /WidthsArray [A ] ] ] ]", false, {}},
        {"details and widths", "[D /Parameter [D /DisplayInfo [D /ShowDetails #1 /WidthsArray [A [D /Width 120 ] [D /Width 0 ] ] ] ] ]",
         true, {120, 0}},
        {"bad kinds are left out", "[D /Parameter [D /DisplayInfo [D /ShowDetails 1 /WidthsArray [A [D /Width 'wide' ] 7 [D /Width -3 ] [D /Width 80 ] ] ] ] ]",
         false, {50, 50, 50, 80}},
        {"widths not an array", "[D /Parameter [D /DisplayInfo [D /WidthsArray 12 ] ] ]", false, {}},
        {"section not a dictionary", "[D /Parameter 'x' ]", false, {}},
    };
    for (const Case& k : cases) {
        TParameterManager m;
        // The reference returned by DecodeText is a temporary that lives until the end of the full
        // expression, so the dictionary stays alive throughout the call.
        m.ReadDisplaySettings(*script::Cast<script::TSLDictionary>(script::DecodeText(k.configuration).get()));
        EXPECT_EQ(m.ShowDetails(), k.details) << k.what;
        std::vector<int> expected = k.first_widths;
        // resize only fills past the given widths: {120, 0} becomes 120, 0 and then 50 for every
        // other column. A width of 0 is kept as given.
        expected.resize(kParameterColumnCount, kDefaultColumnWidth);
        EXPECT_EQ(Widths(m), expected) << k.what;
    }
}

// Twelve records carry widths 10 to 21. Index 10 reads 20, the eleventh width, and index 11 is out
// of range, so the twelfth record (21) is dropped.
TEST(ParameterDisplaySettings, TwelveWidthsKeepElevenAndIndexesAreChecked) {
    std::string widths;
    for (int i = 0; i < 12; ++i) widths += "[D /Width " + std::to_string(10 + i) + " ] ";
    TParameterManager m;
    m.ReadDisplaySettings(*script::Cast<script::TSLDictionary>(
        script::DecodeText("[D /Parameter [D /DisplayInfo [D /WidthsArray [A " + widths + "] ] ] ]").get()));
    EXPECT_EQ(m.GetColumnWidth(10), 20);
    // Both an index past the last column and a negative index fail with the same message, naming
    // the index.
    EXPECT_EQ(testing::MessageOf([&] { m.GetColumnWidth(11); }),
              "TParameterManager.GetColumnWidth: column index 11 out of bounds");
    EXPECT_EQ(testing::MessageOf([&] { m.GetColumnWidth(-1); }),
              "TParameterManager.GetColumnWidth: column index -1 out of bounds");
}

}  // namespace
}  // namespace tarvik::params
