// The wildcard matcher of directory searches.
#include <gtest/gtest.h>

#include <string>

#include "platform/wildcard.h"

namespace {

using tarvik::platform::MatchesWildcard;

TEST(WildcardTest, Cases) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.*", "readme", true},        // every name, also without a dot
        {"*.*", "a.b.c", true},
        {"*.*", ".profile", true},
        {"read*.*", "readme", true},
        {"read*.*", "unread", false},
        {"a.*", "ab", false},           // the dot may be left out only as a whole ".*"
        {"*.txt", "NOTES.TXT", true},   // case-insensitive
        {"*.TxT", "notes.txt", true},
        {"*.txt", "notes.txt.bak", false},
        {"*.txt", "txt", false},
        {"?.dat", "a.dat", true},
        {"?.dat", "ab.dat", false},
        {"?.dat", ".dat", false},       // "?" is exactly one character
        {"a?c", "abc", true},
        {"*a*b", "xxaxxb", true},
        {"*a*b", "xxaxxbx", false},
        {"a**b", "ab", true},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"abc", "ab", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST(WildcardTest, ManyStarsDoNotBacktrackExponentially) {
    const std::string name(20000, 'a');
    EXPECT_FALSE(MatchesWildcard("*a*a*a*a*a*a*a*a*a*a*b", name));
    EXPECT_TRUE(MatchesWildcard("*a*a*a*a*a*a*a*a*a*a*", name));
}

}  // namespace
