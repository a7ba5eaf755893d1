// Raw values and their engineering texts through device units and display units, in every unit
// system, and the device units a description refuses.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/exception.h"
#include "script/notation/notation.h"
#include "support/test_support.h"
#include "units/device_unit.h"
#include "units/unit_manager.h"

namespace tarvik::units {
namespace {

using script::Cast;
using tarvik::testing::MessageOf;
using script::TSLDictionary;

// The scale comes first so a case can give only what it needs; the braces fill TUnitInfo in the
// order caption, offset, scale.
TUnitInfo Info(double scale, double offset = 0.0, std::string caption = "u") { return {std::move(caption), offset, scale}; }

// The text is raw times scale plus offset, and TextToRaw must give the raw back exactly: 250 with
// scale 0.1 and offset 273.15 is 25 + 273.15 = 298.15, and with scale 0.18 and offset 32 it is 45
// + 32 = 77.
TEST(UnitConversion, RawValuesAndTextsBothWays) {
    struct Case {
        TUnitInfo info;
        int64_t raw;
        const char* text;
    } cases[] = {
        {Info(0.001), 1500, "1.5"},
        {Info(1), 150, "150"},
        {Info(1e-7), 1, "1E-7"},
        {Info(1e-7), 100, "0.00001"},         // no exponent from 1E-5 up
        {Info(1e-7), 99, "9.9E-6"},
        {Info(3.937007874015748E-6), 1, "3.93700787401575E-6"},  // 15 significant digits
        {Info(1e7), 10000000, "100000000000000"},  // and up to 1E14
        {Info(1e8), 10000000, "1E15"},
        {Info(0.001), -1500, "-1.5"},
        {Info(0.5), 3, "1.5"},
        {Info(0.1, 273.15), 250, "298.15"},   // Kelvin from tenths of a degree
        {Info(0.18, 32), 250, "77"},          // Fahrenheit
        {Info(0.001), 0, "0"},
        {Info(3.937007874015748E-6), 254000, "1"},  // 25.4 mm in 0.1 um steps is one inch
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.info.RawToText(c.raw), c.text) << c.raw;
        EXPECT_EQ(c.info.TextToRaw(c.text), static_cast<double>(c.raw)) << c.text;
    }
}

// TextToRaw divides out the scale and rounds a half to the even integer: 1.25 / 0.5 = 2.5 gives 2,
// 1.75 / 0.5 = 3.5 gives 4, and -2.5 gives -2.
TEST(UnitConversion, TextToRawRoundsHalvesToTheEvenNeighbour) {
    const TUnitInfo half = Info(0.5);
    EXPECT_EQ(half.TextToRaw("1.25"), 2.0);
    EXPECT_EQ(half.TextToRaw("1.75"), 4.0);
    EXPECT_EQ(half.TextToRaw("-1.25"), -2.0);
    EXPECT_EQ(Info(1).TextToRaw("2.5"), 2.0);
    EXPECT_EQ(Info(1).TextToRaw("3.5"), 4.0);
    // Blanks around the number do not count; a huge value is a huge double, not a wrapped integer.
    EXPECT_EQ(Info(0.001).TextToRaw("  1.5\t"), 1500.0);
    // The quotient 1e300 / 1e-300 lies far outside any 64-bit integer, so only a result returned
    // as a double can pass.
    EXPECT_GT(Info(1e-300).TextToRaw("1e300"), 1e300);
}

TEST(UnitConversion, TextThatIsNoFiniteNumberIsRefused) {
    // Infinities, NaN, an overflowing exponent, a decimal comma, an empty text, a trailing unit, a
    // hex prefix and letters all get one message quoting the text.
    for (const char* text : {"inf", "nan", "1,5", "", "abc", "1.5 kg", "-inf", "1e999", "0x10"})
        EXPECT_EQ(MessageOf([&] { Info(0.001).TextToRaw(text); }), std::string("'") + text + "' is not a valid floating point value")
            << text;
}

TEST(UnitConversion, DisplayUnitsToAndFromTheirBase) {
    const TDisplayUnit ms("ms", 0.0, 0.001, "SI");
    EXPECT_DOUBLE_EQ(ms.ToBase(1500), 1.5);
    EXPECT_DOUBLE_EQ(ms.FromBase(1.5), 1500);
    const TDisplayUnit celsius("C", 273.15, 1.0, "Metric");
    EXPECT_DOUBLE_EQ(celsius.ToBase(25), 298.15);
    EXPECT_DOUBLE_EQ(celsius.FromBase(298.15), 25);
}

// One caption, offset and scale per unit system except English, which has no keys of its own.
const char* const kTemperature = R"([D /UUID 5 /UnitName 'Temperature'
    /SICaption 'K' /SIOffset 273.15 /SIScale 0.1
    /MetricCaption 'C' /MetricOffset 0.0 /MetricScale 0.1
    /ImperialCaption 'F' /ImperialOffset 32.0 /ImperialScale 0.18 ])";

// The decoded object is held in entry while FromDescription reads it; Cast gives the dictionary
// view the description is read from.
std::unique_ptr<TDeviceUnit> UnitFrom(const std::string& text) {
    script::Ref<script::TSLObject> entry = script::DecodeText(text);
    return TDeviceUnit::FromDescription(*Cast<TSLDictionary>(entry.get()));
}

// One raw value, 250, through every system: SI 250 * 0.1 + 273.15 = 298.15, Metric 25, Imperial
// 77, English the raw number with an empty caption; each text must convert back to 250.
TEST(DeviceUnit, EachUnitSystemItsColumnsAndEnglishShowsRawValues) {
    const auto unit = UnitFrom(kTemperature);
    EXPECT_EQ(unit->UUID(), 5);
    EXPECT_EQ(unit->UnitName(), "Temperature");
    struct Case {
        TUnitSystem system;
        const char* text;
        const char* caption;
    } cases[] = {{TUnitSystem::SI, "298.15", "K"},
                 {TUnitSystem::Metric, "25", "C"},
                 {TUnitSystem::English, "250", ""},
                 {TUnitSystem::Imperial, "77", "F"}};
    for (const Case& c : cases) {
        EXPECT_EQ(unit->RawToText(c.system, 250), c.text) << UnitSystemName(c.system);
        EXPECT_EQ(unit->GetCaption(c.system), c.caption);
        EXPECT_EQ(unit->TextToRaw(c.system, c.text), 250.0) << UnitSystemName(c.system);
    }
    const TUnitInfo english = unit->GetUnitInfo(TUnitSystem::English);
    EXPECT_EQ(english.caption, "");
    EXPECT_EQ(english.offset, 0.0);
    EXPECT_EQ(english.scale, 1.0);
    // No unit at all converts like English.
    EXPECT_EQ(UnitInfoOf(nullptr, TUnitSystem::SI).RawToText(1500), "1500");
}

// Each variant copies kTemperature and replaces one key with its value, the count being the length
// of the found text, 16 for "/MetricScale 0.1".
TEST(DeviceUnit, ADescriptionEntryWithScaleZeroAMissingKeyOrAWrongKindIsRefused) {
    std::string zero = kTemperature;
    zero.replace(zero.find("/MetricScale 0.1"), 16, "/MetricScale 0.0");
    // A zero scale is refused as the description is read, with the UUID, unit name and column in
    // the message.
    EXPECT_EQ(MessageOf([&] { UnitFrom(zero); }), "Device unit 5 'Temperature': MetricScale is 0");
    std::string missing = kTemperature;
    missing.replace(missing.find("/ImperialScale 0.18"), 19, "");
    EXPECT_EQ(MessageOf([&] { UnitFrom(missing); }), "TSLDictionary error: no object named ImperialScale");
    std::string wrong = kTemperature;
    wrong.replace(wrong.find("/SICaption 'K'"), 14, "/SICaption 7");
    EXPECT_EQ(MessageOf([&] { UnitFrom(wrong); }), "Invalid class typecast: key 'SICaption'");
    // An integer where a number is wanted is a number.
    std::string integral = kTemperature;
    integral.replace(integral.find("/SIScale 0.1"), 12, "/SIScale 2");
    EXPECT_EQ(UnitFrom(integral)->GetUnitInfo(TUnitSystem::SI).scale, 2.0);
}

// Names map to indices, SI 0, English 2 and Imperial 3; lookup compares case, so 'metric' is
// unknown, and UnitSystemOf refuses 4.
TEST(UnitSystems, NamesAreExactAndCaseSensitive) {
    EXPECT_EQ(StrToUnitSystem("SI"), 0);
    EXPECT_EQ(StrToUnitSystem("Imperial"), 3);
    EXPECT_EQ(UnitSystemToStr(2), "English");
    EXPECT_EQ(UnitSystemName(TUnitSystem::Metric), std::string("Metric"));
    EXPECT_EQ(MessageOf([] { StrToUnitSystem("metric"); }), "StrToUnitSystem: unit system with ID 'metric' not found");
    EXPECT_EQ(UnitSystemOf(3), TUnitSystem::Imperial);
    EXPECT_THROW(UnitSystemOf(4), Exception);
}

}  // namespace
}  // namespace tarvik::units
