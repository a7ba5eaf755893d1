// The curve: its text block and controller blocks, refusal of values that do not fit, the value
// at x and the spacing, editing, manual curves and the wizard a curve's code stands for.
#include <gtest/gtest.h>

#include <cmath>

#include "curves/curve_blocks.h"
#include "curves/curve_creation.h"
#include "curves/curve.h"
#include "curves/elo_data_object.h"
#include "platform/exception.h"
#include "curves/curves_fixture.h"

namespace tarvik::curves {
namespace {

using units::TUnitSystem;

// Validates the wizard against a single length text, builds the curve through CreateCurve, then
// replaces its setpoints with the given raw values.
class CurveModelTest : public testing::CurvesTest {
protected:
    // A manual curve of a type over the given x length text (SI), with raw setpoints.
    std::unique_ptr<TCurve> Manual(int type_id, const std::string& wizard_name, const std::string& length,
                                   std::vector<int64_t> raw, const std::string& name = "Cam", int id = 5) {
        TCurveWizard& wizard = Wizard(wizard_name);
        // A failed validation is only recorded, and the curve is still created.
        EXPECT_EQ(wizard.Validate({length}, &units_, TUnitSystem::SI), std::nullopt);
        auto curve = CreateCurve(manager_, &units_, TUnitSystem::SI, {name, &wizard, type_id, id, 2, ""});
        curve->SetRawValues(std::move(raw));
        return curve;
    }
};

TEST_F(CurveModelTest, TextBlockOfThreePoints) {
    ASSERT_TRUE(errors_.empty()) << errors_[0];
    // Type 1 stores 4-byte setpoints, so three points give a 12-byte data block with one hex line
    // each; -1 is written in two's complement as FFFFFFFFh.
    auto curve = Manual(1, "ManualTime", "0.002", {0, 500000, -1});
    const std::vector<std::string> expected{
        "@StartObject,Curve", "@CurveName,Cam", "@CurveID,5", "@InfoBlockByteSize,70", "@DataBlockByteSize,12",
        "@StartInfo", "@Value",
        "01030046h", "00040003h", "006D6143h", "00000000h", "00000000h", "00000000h", "00000000h", "00050000h",
        "000007D0h", "0002001Eh", "07D00101h", "00000000h", "00000000h", "00000000h", "00000000h", "00000000h",
        "00000000h", "00000000h",
        "@EndInfo", "@StartData", "@Value", "00000000h", "0007A120h", "FFFFFFFFh", "@EndData", "@EndObject"};
    EXPECT_EQ(curve->TextBlock(), expected);
    // A newly made curve counts as modified and uses the modified image.
    EXPECT_TRUE(curve->IsModified());
    EXPECT_EQ(curve->Item().caption, "Cam");
    EXPECT_EQ(curve->Item().image_index, kModifiedCurveImage);
}

TEST_F(CurveModelTest, NamesAreCutTo22BytesOnlyInTheBlock) {
    const std::string long_name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    // The 30-character name goes into bytes 8 to 29 of the 70-byte info block, cut to 22 bytes,
    // while Name() keeps it whole.
    auto curve = Manual(1, "ManualTime", "1", {0, 0}, long_name);
    const std::vector<uint8_t> block = curve->InfoBlock();
    ASSERT_EQ(block.size(), 70u);
    EXPECT_EQ(std::string(block.begin() + 8, block.begin() + 30), long_name.substr(0, 22));
    EXPECT_EQ(curve->Name(), long_name);
    curve->Rename("abc");
    const std::vector<uint8_t> short_block = curve->InfoBlock();
    EXPECT_EQ(std::string(short_block.begin() + 8, short_block.begin() + 11), "abc");
    // After renaming to "abc", the other 19 of the 22 name bytes are zero.
    EXPECT_EQ(std::vector<uint8_t>(short_block.begin() + 11, short_block.begin() + 30), std::vector<uint8_t>(19, 0));
}

TEST_F(CurveModelTest, DataBlockSizesAndPadding) {
    auto big = Manual(1, "ManualTime", "1", std::vector<int64_t>(501, 7));
    const auto lines = big->TextBlock();
    // 501 setpoints of 4 bytes each give 2004 bytes.
    EXPECT_EQ(lines[4], "@DataBlockByteSize,2004");
    const auto start = std::find(lines.begin(), lines.end(), "@StartData");
    const auto end = std::find(lines.begin(), lines.end(), "@EndData");
    // Subtracting 2 drops the @StartData and @Value lines, which leaves one line per setpoint.
    EXPECT_EQ(end - start - 2, 501);

    // Three 2-byte setpoints: the second line is padded in its leading positions.
    auto small = Manual(3, "ManualTime", "1", {0x0102, 0x0304, -2});
    EXPECT_EQ(HexLines(small->DataBlock()), (std::vector<std::string>{"03040102h", "0000FFFEh"}));
}

// Two bytes hold -32768 to 32767, so 40000 and -32769 are refused rather than truncated. SetValue
// converts 0.5 to raw 50000 before making the same check.
TEST_F(CurveModelTest, ValuesThatDoNotFitAreRefusedNotCut) {
    auto curve = Manual(3, "ManualTime", "1", {0, 0});
    EXPECT_FAILS_WITH(curve->SetData(1, 40000),
                     "TCurve.CheckRange: setpoint 1 (40000) of curve 'Cam' does not fit into 2 bytes");
    EXPECT_FAILS_WITH(curve->Append(-32769),
                     "TCurve.CheckRange: setpoint 2 (-32769) of curve 'Cam' does not fit into 2 bytes");
    EXPECT_FAILS_WITH(curve->SetValue(0, 0.5),
                     "TCurve.CheckRange: setpoint 0 (50000) of curve 'Cam' does not fit into 2 bytes");
    EXPECT_EQ(curve->Data(), (std::vector<int64_t>{0, 0}));
    EXPECT_FAILS_WITH(curve->SetInfo("XLength", int64_t{1} << 31),
                     "TCurve.CheckRange: XLength (2147483648) of curve 'Cam' does not fit into 4 bytes");
    // A single NaN makes the whole list refused, and the stored data stays as it was.
    const std::vector<double> not_finite{0.0, std::nan("")};
    EXPECT_FAILS_WITH(curve->SetValues(not_finite), "Range Error!\r\rThe parameters do not give a valid curve!");
    EXPECT_EQ(curve->Data(), (std::vector<int64_t>{0, 0}));
}

TEST_F(CurveModelTest, ValueAtAndSpacing) {
    // Five points over a length of 0.004 give a spacing of 0.004 / 4 = 0.001.
    auto curve = Manual(1, "ManualTime", "0.004", {100, 200, 300, 400, 1000});
    // ValueAt interpolates linearly at p = x / spacing: 0.00125 gives p = 1.25, so the result is
    // 200 + 0.25 × 100 = 225.
    EXPECT_EQ(curve->ValueAt(0.0), 100);
    EXPECT_EQ(curve->ValueAt(0.004), 1000);
    // An x below the start is clamped to the first value.
    EXPECT_EQ(curve->ValueAt(-1.0), 100);
    EXPECT_EQ(curve->ValueAt(0.0035), 700);   // p = 3.5 between 400 and 1000
    EXPECT_EQ(curve->ValueAt(0.00125), 225);  // p = 1.25
    EXPECT_DOUBLE_EQ(curve->Spacing(), 0.001);
    EXPECT_EQ(curve->First(), 100);
    EXPECT_EQ(curve->Last(), 1000);
    const auto [low, high] = curve->MinMax();
    // For type 1, one raw unit is 1e-7, so the raw range 100 to 1000 reads as 100e-7 to 1000e-7.
    EXPECT_DOUBLE_EQ(low, 100e-7);
    EXPECT_DOUBLE_EQ(high, 1000e-7);

    // An XLength of 0 leaves no spacing, so both ValueAt and Spacing refuse the curve.
    curve->SetInfo("XLength", 0);
    EXPECT_FAILS_WITH(curve->ValueAt(0.001), "Invalid curve");
    EXPECT_FAILS_WITH(curve->Spacing(), "Invalid curve");
}

TEST_F(CurveModelTest, EditingKeepsTheCountAndDeletingAllLeavesAnInvalidCurve) {
    auto curve = Manual(1, "ManualTime", "1", {1, 2});
    // Insert shifts the later points, AppendValue(0.0001) is stored as raw 1000, and NoOfSetPoints
    // follows the count.
    curve->Insert(1, 5);
    curve->AppendValue(0.0001);
    EXPECT_EQ(curve->Data(), (std::vector<int64_t>{1, 5, 2, 1000}));
    EXPECT_EQ(curve->Info().NoOfSetPoints, 4);
    EXPECT_EQ(curve->GetDataString(3, TUnitSystem::Metric), "0.1");
    // Valid indices run from 0 to Count()-1, so 4 is out of range for four points.
    EXPECT_FAILS_WITH(curve->GetData(4), "TCurve.GetData: index out of bounds.");
    EXPECT_FAILS_WITH(curve->SetData(-1, 0), "TCurve.SetData: index out of bounds.");
    EXPECT_FAILS_WITH(curve->GetDataString(9, TUnitSystem::SI), "TCurve.GetDataString: index out of bounds.");
    curve->Clear();
    curve->Append(3);
    curve->Append(4);
    curve->Delete(0);
    curve->Delete(0);
    // With every point deleted the count is 0 and the curve is invalid. NoOfSetPoints cannot be
    // set by hand.
    EXPECT_EQ(curve->Info().NoOfSetPoints, 0);
    EXPECT_FAILS_WITH(curve->Spacing(), "Invalid curve");
    EXPECT_FAILS_WITH(curve->SetInfo("NoOfSetPoints", 3), "TCurve.SetInfo: NoOfSetPoints follows the setpoints");
}

TEST_F(CurveModelTest, AWizardCurveMadeManualKeepsItsLength) {
    TCurveWizard& sine = Wizard("SinPosTime");
    ASSERT_EQ(sine.Validate({"0.2", "0", "0.1"}, &units_, TUnitSystem::SI), std::nullopt);
    // The sine curve's first parameter, 0.2, is stored as 200000.
    auto curve = CreateCurve(manager_, &units_, TUnitSystem::SI, {"S", &sine, 1, 1, 201, ""});
    EXPECT_FALSE(curve->IsManual());
    EXPECT_EQ(curve->Info().WizardPar[0], 200000);
    EXPECT_DOUBLE_EQ(curve->WizardParValue(2), 0.1);
    curve->SetModified(false);
    // MakeManual switches the curve to type 1's manual code 257 and the ManualTime wizard. It
    // keeps only the first parameter and marks the curve modified, which the earlier
    // SetModified(false) makes visible.
    curve->MakeManual();
    EXPECT_TRUE(curve->IsManual());
    EXPECT_TRUE(curve->IsModified());
    EXPECT_EQ(curve->Info().WizardType, 257);
    EXPECT_EQ(curve->Info().WizardPar, (std::array<int64_t, 7>{200000, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(curve->Wizard()->Name(), "ManualTime");
}

TEST_F(CurveModelTest, AMasterCurveFromAFileShowsItsLengthInIncrements) {
    auto curve = Manual(2, "FromFileInc", "2500", {0, 1});
    // The wizard code is 257, yet Wizard() resolves to FromFileInc, so the length 2500 is shown in
    // increments and equals XLength.
    EXPECT_EQ(curve->Info().WizardType, 257);
    ASSERT_NE(curve->Wizard(), nullptr);
    EXPECT_EQ(curve->Wizard()->Name(), "FromFileInc");
    EXPECT_DOUBLE_EQ(curve->WizardParValue(0), 2500.0);
    EXPECT_EQ(curve->Info().XLength, 2500);
    EXPECT_EQ(manager_.WizardCaption(257), "Manual");
    // A code that no wizard has gets the caption "Unknown".
    EXPECT_EQ(manager_.WizardCaption(12345), "Unknown");
}

TEST_F(CurveModelTest, JoinedCurveTakesTheSourcesTypeAndManualWizard) {
    auto source = Manual(2, "ManualInc", "100", {0, 1});
    // The joined curve takes the source's type and gets 4 points, a length of 3000 and ID 1. It
    // uses type 2's manual code 4353, with the length as its first parameter.
    auto joined = TCurve::MakeJoined(*source, 4, 3000.0);
    EXPECT_EQ(joined->Name(), "Joined Curve");
    EXPECT_EQ(joined->Info().ID, 1);
    EXPECT_EQ(joined->Info().ObjType, source->Info().ObjType);
    EXPECT_EQ(joined->Count(), 4);
    EXPECT_EQ(joined->Info().XLength, 3000);
    EXPECT_EQ(joined->Info().WizardType, 4353);
    EXPECT_EQ(joined->Info().WizardPar[0], 3000);
}

// Registration is keyed by TypeName, so a second TCurve is refused.
TEST(EloDataTypeList, RegistersAClassOnce) {
    TEloDataTypeList list;
    list.Register(std::make_unique<TCurve>());
    EXPECT_EQ(list.Find("CurveObject")->TypeName(), "CurveObject");
    EXPECT_EQ(list.Find("Other"), nullptr);
    EXPECT_FAILS_WITH(list.Register(std::make_unique<TCurve>()), "EloDataType already registered");
}

}  // namespace
}  // namespace tarvik::curves
