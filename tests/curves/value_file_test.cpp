// Files of values: one per line in the y unit, any line end; counts out of 2 … 5000 and lines
// that are no values refused with the file and line named; curves made from them, or from
// nothing when the file is missing; exported values read back.
#include <gtest/gtest.h>

#include "curves/curve_creation.h"
#include "curves/curves_fixture.h"
#include "curves/value_file.h"
#include "support/temp_dir.h"

namespace tarvik::curves {
namespace {

using units::TUnitSystem;

// With this unit each value is scaled by 10000, so 2.5 becomes 25000 and -3 becomes -30000.
TEST(ValueText, LinesAndTheirFaults) {
    const units::TUnitInfo mm{"mm", 0.0, 0.0001};
    EXPECT_EQ(ParseValueText("1\r\n2.5\r\n-3\r\n", "f", mm), (std::vector<int64_t>{10000, 25000, -30000}));
    // A lone CR also ends a line, and a last line without a line end is still read.
    EXPECT_EQ(ParseValueText("1\r2\r3", "f", mm), (std::vector<int64_t>{10000, 20000, 30000}));
    // Blanks around a value are ignored, and a trailing line end adds no value.
    EXPECT_EQ(ParseValueText("1\n 2 \n", "f", mm), (std::vector<int64_t>{10000, 20000}));
    const std::string count = "File 'f': a curve needs 2 to 5000 values, one per line!";
    EXPECT_FAILS_WITH(ParseValueText("", "f", mm), count);
    EXPECT_FAILS_WITH(ParseValueText("1\r\n", "f", mm), count);
    std::string many;
    for (int i = 0; i < 5001; ++i) many += "1\n";
    EXPECT_FAILS_WITH(ParseValueText(many, "f", mm), count);
    // Removing the last "1\n" leaves exactly 5000 lines, the upper limit, which is accepted.
    many.resize(many.size() - 2);
    EXPECT_EQ(ParseValueText(many, "f", mm).size(), 5000u);
    EXPECT_FAILS_WITH(ParseValueText("1\n2,5\n", "f", mm), "File 'f', line 2: '2,5' is not a valid floating point value");
    // An empty line between values is not skipped but refused with its line number.
    EXPECT_FAILS_WITH(ParseValueText("1\n\n3\n", "f", mm), "File 'f', line 2: '' is not a valid floating point value");
    // 1E300 is written as a number but is refused as out of range.
    EXPECT_FAILS_WITH(ParseValueText("1\n1E300\n", "f", mm), "File 'f', line 2: '1E300' is out of range");
}

class FromFileTest : public testing::CurvesTest {
protected:
    // Makes a curve from the file at path with the FromFileTime wizard in Metric units, after
    // validating the wizard with a single parameter of 1. The count of 2 passed here is replaced
    // by the file's count when the file can be read.
    std::unique_ptr<TCurve> FromFile(const std::string& path) {
        TCurveWizard& wizard = Wizard("FromFileTime");
        EXPECT_EQ(wizard.Validate({"1"}, &units_, TUnitSystem::SI), std::nullopt);
        return CreateCurve(manager_, &units_, TUnitSystem::Metric, {"F", &wizard, 1, 3, 2, path});
    }
    tarvik::testing::TempDir dir_;
};

// 12.5 in the user's Metric units becomes 125000, so this y unit scales by 10000 like mm above.
TEST_F(FromFileTest, ValuesInTheUsersUnitsAndTwoZerosWithoutAFile) {
    dir_.Write("v.txt", "0\r\n12.5\r\n-1\r\n");
    auto curve = FromFile(dir_ / "v.txt");
    EXPECT_EQ(curve->Data(), (std::vector<int64_t>{0, 125000, -10000}));
    EXPECT_EQ(curve->Info().NoOfSetPoints, 3);
    EXPECT_EQ(curve->Info().WizardType, 257);
    // A missing file does not fail: it gives two zero setpoints.
    EXPECT_EQ(FromFile(dir_ / "missing.txt")->Data(), (std::vector<int64_t>{0, 0}));
    dir_.Write("bad.txt", "1\nx\n");
    // A bad line makes the creation fail, and the message names the full path and the line.
    EXPECT_FAILS_WITH(FromFile(dir_ / "bad.txt"), "File '" + (dir_ / "bad.txt") + "', line 2: 'x' is not a valid floating point value");
}

// Export writes CRLF line ends and the short decimal form of each value, and reading the file back
// gives the same setpoints.
TEST_F(FromFileTest, ExportedValuesReadBack) {
    dir_.Write("v.txt", "0.5\n-0.25\n3\n");
    auto curve = FromFile(dir_ / "v.txt");
    const units::TUnitInfo mm = CurveUnitInfo(&units_, 2, TUnitSystem::Metric);
    WriteValueFile(dir_ / "out.txt", curve->Data(), mm);
    EXPECT_EQ(dir_.Read("out.txt"), "0.5\r\n-0.25\r\n3\r\n");
    EXPECT_EQ(ReadValueFile(dir_ / "out.txt", mm), curve->Data());
}

}  // namespace
}  // namespace tarvik::curves
