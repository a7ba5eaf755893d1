// Values as text in every format and unit system, user text parsed back with its exact messages,
// limits, defaults and the description values a type refuses.
#include "params_fixture.h"

#include "params/int_parameters.h"
#include "support/log_lines.h"

namespace tarvik::params::testing {
namespace {

using units::TUnitSystem;
// Short names for the unit systems used in the cases.
constexpr TUnitSystem SI = TUnitSystem::SI;
constexpr TUnitSystem Metric = TUnitSystem::Metric;
constexpr TUnitSystem English = TUnitSystem::English;
constexpr TUnitSystem Imperial = TUnitSystem::Imperial;

// Each case builds an integer parameter with the type's full range, feeds it a raw value in the
// type's width, and reads it back as text in one format and unit system. Hex and Bin pad to the
// type's width and show negative values in two's complement. Unit 1 shows 1500 as 1.5 s in SI, as
// 1500 ms in Metric and Imperial, and with no caption in English.
TEST_F(ParamsTest, ValuesInEveryFormatAndUnitSystem) {
    // Unit 5 shifts as well as scales: 250 shows as 298.15 K in SI and 77 F in Imperial, and -2731
    // shows as -273.1 C in Metric. Unit 6 is 1E-7 m per count, so 100 counts are 0.00001 m. The
    // unknown UUID 99 gives scale 1 and no caption.
    struct Case {
        const char* type;
        int uuid;
        int64_t value;
        values::TValueFormat format;
        TUnitSystem system;
        const char* text;
        const char* caption;
    } cases[] = {
        {"UInt16", 1, 1500, values::TValueFormat::Scaled, SI, "1.5", "s"},
        {"UInt16", 1, 1500, values::TValueFormat::Scaled, Metric, "1500", "ms"},
        {"UInt16", 1, 1500, values::TValueFormat::Scaled, English, "1500", ""},
        {"UInt16", 1, 1500, values::TValueFormat::Scaled, Imperial, "1500", "ms"},
        {"UInt16", 1, 1500, values::TValueFormat::Hex, SI, "05DCh", ""},
        {"UInt16", 1, 1500, values::TValueFormat::Dec, SI, "1500", ""},
        {"UInt16", 1, 1500, values::TValueFormat::Bin, SI, "0000010111011100", ""},
        {"UInt16", 99, 1500, values::TValueFormat::Scaled, SI, "1500", ""},  // no such unit: scale 1, no caption
        {"SInt16", 1, -1, values::TValueFormat::Hex, SI, "FFFFh", ""},
        {"SInt16", 1, -1, values::TValueFormat::Dec, SI, "-1", ""},
        {"SInt16", 1, -1, values::TValueFormat::Bin, SI, "1111111111111111", ""},
        {"SInt16", 1, -1, values::TValueFormat::Scaled, SI, "-0.001", "s"},
        {"SInt16", 5, 250, values::TValueFormat::Scaled, Imperial, "77", "F"},
        {"SInt16", 5, 250, values::TValueFormat::Scaled, SI, "298.15", "K"},
        {"SInt16", 5, -2731, values::TValueFormat::Scaled, Metric, "-273.1", "C"},
        {"UInt8", 1, 5, values::TValueFormat::Bin, SI, "00000101", ""},
        {"UInt8", 1, 5, values::TValueFormat::Hex, SI, "05h", ""},
        {"UInt8", 1, 255, values::TValueFormat::Dec, SI, "255", ""},
        {"SInt8", 1, -128, values::TValueFormat::Hex, SI, "80h", ""},
        {"SInt8", 1, -128, values::TValueFormat::Dec, SI, "-128", ""},
        {"SInt8", 1, -128, values::TValueFormat::Bin, SI, "10000000", ""},
        {"UInt32", 1, 3000000000, values::TValueFormat::Dec, SI, "3000000000", ""},
        {"UInt32", 1, 3000000000, values::TValueFormat::Hex, SI, "B2D05E00h", ""},
        {"UInt32", 1, 3000000000, values::TValueFormat::Scaled, SI, "3000000", "s"},
        {"UInt32", 1, 1, values::TValueFormat::Bin, SI, "00000000000000000000000000000001", ""},
        {"SInt32", 1, -2147483648LL, values::TValueFormat::Hex, SI, "80000000h", ""},
        {"SInt32", 1, -2147483648LL, values::TValueFormat::Dec, SI, "-2147483648", ""},
        {"SInt32", 1, -1, values::TValueFormat::Scaled, English, "-1", ""},
        // The general format: no exponent from 1E-5 to 1E14, 15 significant digits.
        {"SInt32", 6, 100, values::TValueFormat::Scaled, SI, "0.00001", "m"},
        {"SInt32", 6, 1, values::TValueFormat::Scaled, SI, "1E-7", "m"},
        {"SInt32", 6, -99, values::TValueFormat::Scaled, SI, "-9.9E-6", "m"},
        {"SInt32", 6, 1, values::TValueFormat::Scaled, Imperial, "3.93700787401575E-6", "in"},
    };
    // Each case gets its own UPID.
    int upid = 1;
    for (const Case& c : cases) {
        // RangeOf gives the type's minimum, maximum and byte size.
        const TypeRange& r = RangeOf(c.type);
        // Default 0, the case's unit and the next UPID.
        TParameter& p = MakeInt(c.type, r.min, r.max, 0, c.uuid, upid++);
        // The cast to uint64_t keeps the bit pattern, so -1 arrives as all-ones bytes of width
        // r.size.
        Receive(p, Bytes(static_cast<uint64_t>(c.value), r.size));
        values::TValueText text;
        p.GetValueText(text, c.system, c.format);
        EXPECT_EQ(text.value, c.text) << c.type << " " << c.value << " " << values::ValueFormatName(c.format);
        EXPECT_EQ(text.unit, c.caption) << c.type << " " << c.value << " " << values::ValueFormatName(c.format);
        // The raw bytes come back as the type's signed or unsigned value, so -128 stays -128 and
        // 3000000000 stays positive.
        EXPECT_EQ(p.GetValue(), c.value);
    }
}

// Each case sets text on a new parameter with the case's limits and unit 1. It then checks either
// the new value or the exact message thrown. A limit message gives the limit in the chosen system:
// 255 counts read 0.255 s in SI, 255 ms in Metric, and a bare 255 followed by a space in English.
TEST_F(ParamsTest, UserTextParsedIntoTheNewValueOrRefusedWithItsMessage) {
    struct Case {
        const char* type;
        int64_t min;
        int64_t max;
        const char* text;
        values::TValueFormat format;
        TUnitSystem system;
        int64_t value;        // when no message
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"UInt16", 0, 65535, "70000", values::TValueFormat::Dec, SI, 0, "Value out of range of UInt16 type!"},
        {"UInt16", 0, 65535, "-1", values::TValueFormat::Dec, SI, 0, "Value out of range of UInt16 type!"},
        {"UInt16", 0, 255, "300", values::TValueFormat::Dec, SI, 0, "Value is too big. The maximum is 0.255 s"},
        {"UInt16", 0, 255, "300", values::TValueFormat::Dec, Metric, 0, "Value is too big. The maximum is 255 ms"},
        {"UInt16", 0, 255, "300", values::TValueFormat::Dec, English, 0, "Value is too big. The maximum is 255 "},
        {"UInt16", 10, 255, "5", values::TValueFormat::Dec, Metric, 0, "Value is too small. The minimum is 10 ms"},
        {"UInt16", 10, 255, "0.005", values::TValueFormat::Scaled, SI, 0, "Value is too small. The minimum is 0.01 s"},
        {"UInt16", 0, 65535, "$FF", values::TValueFormat::Hex, SI, 255, nullptr},
        {"UInt16", 0, 65535, "$ff", values::TValueFormat::Dec, SI, 255, nullptr},
        {"UInt16", 0, 65535, "FFh", values::TValueFormat::Hex, SI, 0, "'FFh' is not a valid integer value"},
        {"UInt16", 0, 65535, "12a", values::TValueFormat::Dec, SI, 0, "'12a' is not a valid integer value"},
        {"UInt16", 0, 65535, "1.5", values::TValueFormat::Scaled, SI, 1500, nullptr},
        {"UInt16", 0, 65535, " 1.5 ", values::TValueFormat::Scaled, SI, 1500, nullptr},
        {"UInt16", 0, 65535, "1.5", values::TValueFormat::Scaled, Metric, 2, nullptr},  // 1.5 ms: halves to even
        {"UInt16", 0, 65535, "1e30", values::TValueFormat::Scaled, SI, 0, "Value out of range of UInt16 type!"},
        {"UInt16", 0, 65535, "-0.001", values::TValueFormat::Scaled, SI, 0, "Value out of range of UInt16 type!"},
        {"UInt16", 0, 65535, "inf", values::TValueFormat::Scaled, SI, 0, "'inf' is not a valid floating point value"},
        {"UInt16", 0, 65535, "nan", values::TValueFormat::Scaled, SI, 0, "'nan' is not a valid floating point value"},
        {"UInt16", 0, 65535, "1,5", values::TValueFormat::Scaled, SI, 0, "'1,5' is not a valid floating point value"},
        {"UInt32", 0, 4294967295, "3000000000", values::TValueFormat::Dec, SI, 0, "'3000000000' is not a valid integer value"},
        {"UInt32", 0, 4294967295, "$B2D05E00", values::TValueFormat::Hex, SI, 0, "'$B2D05E00' is not a valid integer value"},
        {"UInt32", 0, 4294967295, "3000000000", values::TValueFormat::Scaled, English, 3000000000, nullptr},
        {"UInt32", 0, 4294967295, "10110010110100000101111000000000", values::TValueFormat::Bin, SI, 3000000000, nullptr},
        {"UInt32", 0, 4294967295, "4294967296", values::TValueFormat::Scaled, English, 0, "Value out of range of UInt32 type!"},
        {"UInt8", 0, 255, "101", values::TValueFormat::Bin, SI, 5, nullptr},
        {"UInt8", 0, 255, "1x1", values::TValueFormat::Bin, SI, 5, nullptr},
        {"UInt8", 0, 255, "", values::TValueFormat::Bin, SI, 0, nullptr},
        {"UInt8", 0, 255, "100000000", values::TValueFormat::Bin, SI, 0, "Value out of range of UInt8 type!"},
        {"UInt8", 0, 255, "1000000000000000000000000000000000000000000000000000000000000000000000", values::TValueFormat::Bin, SI,
         0, "Value out of range of UInt8 type!"},
        {"SInt8", -128, 127, "-128", values::TValueFormat::Dec, SI, -128, nullptr},
        {"SInt8", -128, 127, "128", values::TValueFormat::Dec, SI, 0, "Value out of range of SInt8 type!"},
        {"SInt8", -128, 127, "11111111", values::TValueFormat::Bin, SI, 0, "Value out of range of SInt8 type!"},
        {"SInt16", -32768, 32767, "-32769", values::TValueFormat::Dec, SI, 0, "Value out of range of SInt16 type!"},
        {"SInt32", -2147483648LL, 2147483647, "-2147483648", values::TValueFormat::Dec, SI, -2147483648LL, nullptr},
        {"SInt32", -2147483648LL, 2147483647, "2147483648", values::TValueFormat::Scaled, English, 0,
         "Value out of range of SInt32 type!"},
    };
    int upid = 1;
    // A leading $ marks hex in any format, but a trailing h is refused. Spaces around scaled text
    // are ignored, a comma is not a decimal point, and inf and nan are refused.
    for (const Case& c : cases) {
        // The default is the case's minimum and the unit is 1. The cast gives access to NewValue.
        auto& p = dynamic_cast<TGenericIntParameter&>(MakeInt(c.type, c.min, c.max, c.min, 1, upid++));
        const std::string where = std::string(c.type) + " '" + c.text + "' " + values::ValueFormatName(c.format);
        // MessageOf gives the thrown message, or "(no failure)" when nothing is thrown.
        const std::string error = MessageOf([&] { p.SetValueText(c.text, c.system, c.format); });
        // The integer parser refuses 3000000000 in Dec and Hex, while Scaled in English, where the
        // scale is 1, and Bin both reach it. In Bin, 1x1 reads as 5 and the empty text as 0. For
        // SInt8, 11111111 is 255, not -1, so it is out of range.
        if (c.message) {
            EXPECT_EQ(error, c.message) << where;
            EXPECT_EQ(p.NewValue(), 0) << where;  // kept
        } else {
            EXPECT_EQ(error, "(no failure)") << where;
            EXPECT_EQ(p.NewValue(), c.value) << where;
        }
    }
}

TEST_F(ParamsTest, SmallScaledValuesReadBackAsEntered) {
    // Unit 6, at 1E-7 m per count, with limits of -1000..1000 counts.
    auto& p = dynamic_cast<TGenericIntParameter&>(MakeInt("SInt32", -1000, 1000, 0, 6, 1));
    EXPECT_EQ(MessageOf([&] { p.SetValueText("0.00001", SI, values::TValueFormat::Scaled); }), "(no failure)");
    // 0.00001 m divided by 1E-7 m gives 100 counts.
    EXPECT_EQ(p.NewValue(), 100);
    Receive(p, Bytes(100, 4));
    values::TValueText text;
    p.GetValueText(text, SI, values::TValueFormat::Scaled);
    // The same 100 counts print back exactly as the text entered.
    EXPECT_EQ(text.value, "0.00001");
    // The maximum of 1000 counts shows as 0.0001 m. In Imperial, the minimum of -1000 counts shows
    // as -0.00393700787401575 in.
    EXPECT_EQ(MessageOf([&] { p.SetValueText("0.001", SI, values::TValueFormat::Scaled); }),
              "Value is too big. The maximum is 0.0001 m");
    EXPECT_EQ(MessageOf([&] { p.SetValueText("-0.004", Imperial, values::TValueFormat::Scaled); }),
              "Value is too small. The minimum is -0.00393700787401575 in");
}

TEST_F(ParamsTest, TheLimitErrorsAreTheirOwnClasses) {
    // Limits 10..20 and default 15.
    TParameter& p = MakeInt("UInt16", 10, 20, 15);
    // Going below the minimum and going above the maximum throw different exception types.
    EXPECT_THROW(p.SetNewValue(SI, 9), EParameterMinValueError);
    EXPECT_THROW(p.SetNewValue(SI, 21), EParameterMaxValueError);
    // The maximum itself is accepted without a throw.
    p.SetNewValue(SI, 20);
}

TEST_F(ParamsTest, DefaultMinimumAndMaximumTextsFollowTheTypesSignednessWithoutAValidValue) {
    values::TValueText text;
    // A default above 2^31 still prints as unsigned.
    TParameter& big = MakeInt("UInt32", 0, 4294967295, 3000000000, 1, 1);
    big.GetDefaultText(text, SI, values::TValueFormat::Dec);
    EXPECT_EQ(text.value, "3000000000");
    big.GetMaxText(text, SI, values::TValueFormat::Hex);
    // Hex follows the type's width and signedness: UInt32's maximum is FFFFFFFFh, and SInt16's
    // default of -5 is FFFBh.
    EXPECT_EQ(text.value, "FFFFFFFFh");
    TParameter& signed16 = MakeInt("SInt16", -32768, 32767, -5, 1, 2);
    signed16.GetMinText(text, SI, values::TValueFormat::Dec);
    EXPECT_EQ(text.value, "-32768");
    signed16.GetDefaultText(text, SI, values::TValueFormat::Hex);
    EXPECT_EQ(text.value, "FFFBh");
    // Scaled in Metric keeps the counts unchanged and adds ms.
    signed16.GetMaxText(text, Metric, values::TValueFormat::Scaled);
    EXPECT_EQ(text.value, "32767");
    EXPECT_EQ(text.unit, "ms");
    TParameter& small = MakeInt("UInt8", 5, 200, 7, 1, 3);
    small.GetMinText(text, SI, values::TValueFormat::Bin);
    EXPECT_EQ(text.value, "00000101");
    // GetDefault and the limit texts work while the parameter still has no valid value.
    EXPECT_EQ(small.GetDefault(), 7);
    // Everything that reads the current value needs a valid one.
    for (const auto& read : std::vector<std::function<void()>>{
             [&] { small.GetValueText(text, SI, values::TValueFormat::Dec); }, [&] { small.GetValue(); },
             [&] { small.GetScaledValue(SI); }, [&] { small.GetMin(); }, [&] { small.GetScaledMax(SI); }})
        EXPECT_EQ(MessageOf(read), "Parameter not valid");
}

TEST_F(ParamsTest, CommitMarksAChangeOnlyWhenTheValueChangesOrWasNotValid) {
    // Limits 0..100 and default 5. The parameter is invalid until a value is set.
    TParameter& p = MakeInt("UInt16", 0, 100, 5);
    EXPECT_FALSE(p.IsValid());
    p.SetToDefault(SI);
    EXPECT_TRUE(p.IsValid());
    // Becoming valid counts as a change.
    EXPECT_TRUE(p.TestFlags(kFlagChanged));
    EXPECT_EQ(p.GetValue(), 5);
    p.ClearFlags(kFlagChanged);
    // Committing the value already held leaves the change mark clear.
    p.SetNewValue(SI, 5);
    p.Commit();
    EXPECT_FALSE(p.TestFlags(kFlagChanged));
    p.SetNewValue(SI, 6);
    p.Commit();
    EXPECT_TRUE(p.TestFlags(kFlagChanged));
    EXPECT_EQ(p.GetValue(), 6);
    // With unit 1, 6 counts are 0.006 s.
    EXPECT_DOUBLE_EQ(p.GetScaledValue(SI), 0.006);
    // A default outside the limits is refused like user input.
    TParameter& odd = MakeInt("UInt16", 10, 100, 5, 1, 101);
    // The message gives the minimum in the system asked for, here 10 ms.
    EXPECT_EQ(MessageOf([&] { odd.SetToDefault(Metric); }), "Value is too small. The minimum is 10 ms");
    EXPECT_FALSE(odd.IsValid());
}

// Each case builds a parameter from a type and keys and expects an exact message. A number outside
// its field's range names the UPID, the key and the range. A missing key names the key. A value of
// the wrong kind, such as 1.0 for UUID, gives a typecast error naming the key.
TEST_F(ParamsTest, DescriptionValuesThatDoNotFitRefuseTheParameterNamingUPIDAndKey) {
    const std::string common = "/UPID 100 /Level 1 /Caption 'X' /Permission 3 /AddrUsage 1 ";
    struct Case {
        const char* type;
        std::string keys;
        const char* message;
    } cases[] = {
        {"String", common + "/DefValue 'x' /MaxSize -1", "Parameter 100: MaxSize -1 is negative"},
        {"RadioDir16", common + "/DefValue 70000", "Parameter 100: DefValue 70000 is outside 0..65535"},
        {"EnumChild8", common + "/ChildValue -1", "Parameter 100: ChildValue -1 is outside 0..65535"},
        {"UInt16", common + "/UUID 1 /MaxValue 10 /DefValue 0", "TSLDictionary error: no object named MinValue"},
        {"UInt16", common + "/UUID 1.0 /MinValue 0 /MaxValue 10 /DefValue 0", "Invalid class typecast: key 'UUID'"},
        {"Bool", common + "/DefValue 1 /SetVFlag 'x'", "Invalid class typecast: key 'SetVFlag'"},
        {"Directory", "/UPID 100 /Level 300 /Caption 'X' /Permission 3 /AddrUsage 1", "Parameter 100: Level 300 is outside 0..255"},
        {"Directory", "/UPID 100 /Level 1 /Caption 'X' /Permission 3", "TSLDictionary error: no object named AddrUsage"},
        {"NoSuchType", common, "TParameterManager.GetParameterClass: parameter class with name NoSuchType doesn't exist"},
    };
    // Make throws for every case.
    for (const Case& c : cases) EXPECT_EQ(MessageOf([&] { Make(c.type, c.keys); }), c.message) << c.keys;
    // No refused parameter remains in the owner's list.
    EXPECT_TRUE(owner_.list.empty());
}

// Integer limits and defaults are stored in the type's own width: a value that does not fit is cut
// and logged, and the parameter loads.
TEST_F(ParamsTest, IntegerLimitsOutsideTheTypesWidthAreCutAndLogged) {
    // Collects the log lines for the checks below.
    tarvik::testing::LogLines lines;
    debuglog::TDebugManager log;
    // The debug manager writes into the collector until it is unhooked at the end.
    log.SetTextArea(&lines);
    const std::string common = "/UPID 100 /Level 1 /Caption 'X' /Permission 3 /AddrUsage 1 /UUID 1 ";
    struct Case {
        const char* type;
        std::string limits;
        int64_t min, max, def;
        const char* logged;  // "" for nothing
    } cases[] = {
        {"UInt32", "/MinValue 0 /MaxValue -1 /DefValue 7", 0, 4294967295, 7,
         "Parameter 100: MaxValue -1 is outside 0..4294967295, taken as 4294967295"},
        {"UInt32", "/MinValue 0 /MaxValue 4294967296 /DefValue 7", 0, 0, 7,
         "Parameter 100: MaxValue 4294967296 is outside 0..4294967295, taken as 0"},
        {"UInt16", "/MinValue -1 /MaxValue 10 /DefValue 0", 65535, 10, 0,
         "Parameter 100: MinValue -1 is outside 0..65535, taken as 65535"},
        {"SInt8", "/MinValue 0 /MaxValue 10 /DefValue 200", 0, 10, -56,
         "Parameter 100: DefValue 200 is outside -128..127, taken as -56"},
        {"SInt16", "/MinValue -32768 /MaxValue 32767 /DefValue -1", -32768, 32767, -1, ""},
        {"UInt32", "/MinValue 10 /MaxValue 5 /DefValue 7", 10, 5, 7, "Parameter 100: MinValue 10 is above MaxValue 5"},
    };
    for (const Case& c : cases) {
        lines.lines.clear();
        auto& p = dynamic_cast<TGenericIntParameter&>(Make(c.type, common + c.limits));
        // Pushes pending log entries into lines before they are checked.
        log.DeliverPending();
        values::TValueText min, max, def;
        p.GetMinText(min, SI, values::TValueFormat::Dec);
        p.GetMaxText(max, SI, values::TValueFormat::Dec);
        p.GetDefaultText(def, SI, values::TValueFormat::Dec);
        EXPECT_EQ(min.value, std::to_string(c.min)) << c.limits;
        EXPECT_EQ(max.value, std::to_string(c.max)) << c.limits;
        EXPECT_EQ(def.value, std::to_string(c.def)) << c.limits;
        const bool logged = std::any_of(lines.lines.begin(), lines.lines.end(), [&](const std::string& l) {
            // An empty expected text matches no line, so logged stays false, and the check below
            // then wants nothing logged.
            return *c.logged && l.find(c.logged) != std::string::npos;
        });
        EXPECT_EQ(logged, *c.logged != '\0') << c.limits << " " << ::testing::PrintToString(lines.lines);
        // Clearing the list lets the next case reuse UPID 100.
        owner_.list.clear();
    }
    log.SetTextArea(nullptr);
}

TEST_F(ParamsTest, BooleansStringsAndGroupsHaveTheirOwnTexts) {
    const std::string common = "/Level 1 /Caption 'Flag' /Permission 3 /AddrUsage 3 ";
    // DefValue 7 is not 0, so the default is true.
    TParameter& flag = Make("Bool", "/UPID 1 " + common + "/DefValue 7");
    values::TValueText text;
    for (values::TValueFormat f : {values::TValueFormat::Scaled, values::TValueFormat::Hex, values::TValueFormat::Dec, values::TValueFormat::Bin}) {
        flag.GetDefaultText(text, SI, f);
        // The default text is True in Scaled, 1h in Hex, and 1 in Dec and Bin.
        EXPECT_EQ(text.value, f == values::TValueFormat::Scaled ? "True" : f == values::TValueFormat::Hex ? "1h" : "1");
    }
    struct Case {
        const char* text;
        bool value;
        const char* message;
    } cases[] = {{"on", true, nullptr},   {"OFF", false, nullptr},  {"True", true, nullptr}, {"0", false, nullptr},
                 {"1", true, nullptr},    {"false", false, nullptr}, {"yes", false, "invalid boolean parameterYES"},
                 {"", false, "invalid boolean parameter"}, {" on", false, "invalid boolean parameter ON"}};
    for (const Case& c : cases) {
        // Setting the opposite value first makes an accepted text visible in the committed value.
        flag.SetNewBool(!c.value);
        const std::string error = MessageOf([&] { flag.SetValueText(c.text, SI, values::TValueFormat::Scaled); });
        flag.Commit();
        if (c.message) {
            EXPECT_EQ(error, c.message);
            // A refused text leaves the earlier new value, which the commit then keeps.
            EXPECT_EQ(flag.GetBool(), !c.value) << c.text;
        } else {
            EXPECT_EQ(flag.GetBool(), c.value) << c.text;
        }
    }
    flag.SetNewBool(false);
    flag.Commit();
    for (values::TValueFormat f : {values::TValueFormat::Scaled, values::TValueFormat::Hex, values::TValueFormat::Dec, values::TValueFormat::Bin}) {
        // Unlike the default text, the value text ignores the format: it is False in every format,
        // with no unit in any system.
        flag.GetValueText(text, Imperial, f);
        EXPECT_EQ(text.value, "False");
        EXPECT_EQ(text.unit, "");
    }
    // The raw text follows the format, and Scaled gives none.
    EXPECT_EQ(flag.GetRawText(values::TValueFormat::Hex), "0h");
    EXPECT_EQ(flag.GetRawText(values::TValueFormat::Dec), "0");
    EXPECT_EQ(flag.GetRawText(values::TValueFormat::Scaled), "");

    // DefValue 'Axis' and MaxSize 20.
    TParameter& name = Make("String", "/UPID 2 " + common + "/DefValue 'Axis' /MaxSize 20");
    const std::string long_text(70, 'x');
    // The format has no effect on a string.
    name.SetValueText(long_text, SI, values::TValueFormat::Hex);
    name.Commit();
    name.GetValueText(text, SI, values::TValueFormat::Scaled);
    // After the commit, the text holds the first 64 of the 70 characters.
    EXPECT_EQ(text.value, std::string(64, 'x'));
    EXPECT_EQ(text.unit, "");
    // A string has no raw hex text.
    EXPECT_EQ(name.GetRawText(values::TValueFormat::Hex), "");
    name.GetDefaultText(text, SI, values::TValueFormat::Dec);
    EXPECT_EQ(text.value, "Axis");

    // A group directory with default 3.
    TParameter& mode = Make("EnumDir8", "/UPID 3 " + common + "/DefValue 3");
    mode.GetDefaultText(text, SI, values::TValueFormat::Hex);
    // Its default text is decimal even when Hex is asked for.
    EXPECT_EQ(text.value, "3");
    for (const char* bad : {"70000", "-1"})
        EXPECT_EQ(MessageOf([&] { mode.SetValueText(bad, SI, values::TValueFormat::Dec); }), "Value out of range of UInt16 type!");
    mode.SetValueText("", SI, values::TValueFormat::Dec);  // ignored
    mode.SetToDefault(SI);
    // The text is read as decimal even with Hex asked for: it stores 65535, as the raw hex FFFFh
    // below shows.
    mode.SetValueText("65535", SI, values::TValueFormat::Hex);
    mode.Commit();
    mode.GetValueText(text, SI, values::TValueFormat::Hex);
    EXPECT_EQ(text.value, "65535");
    // The raw text, unlike the value text, follows the format.
    EXPECT_EQ(mode.GetRawText(values::TValueFormat::Hex), "FFFFh");
    EXPECT_EQ(mode.GetRawText(values::TValueFormat::Dec), "65535");
}

}  // namespace
}  // namespace tarvik::params::testing
