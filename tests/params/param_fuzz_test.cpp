// User text over every parameter type, format and unit system: either it parses and fits, or the
// exact kind of failure comes back and the new value stays as it was.
#include "params_fixture.h"

#include <random>

#include "params/bool_parameter.h"
#include "params/int_parameters.h"
#include "params/select_parameters.h"

namespace tarvik::params::testing {
namespace {

using units::TUnitSystem;

// Builds 0 to 3 parts (random() % 4), so the empty string occurs too. One part in three is an edge
// piece; the others are up to 89 characters drawn from the alphabet.
std::string RandomText(std::mt19937& random) {
    static const std::string alphabet = "0123456789$-+.eE,hHxX abcdefABCDEF1010\t01infa";
    // The pieces sit on or just past the 64-bit and 32-bit integer limits and the double range,
    // along with bare and signed "$" prefixes and "nan".
    static const char* const pieces[] = {"9223372036854775808", "18446744073709551616", "1e308", "-1e308", "4294967295",
                                         "2147483647", "-2147483648", "$FFFFFFFF", "0.5", "1e-320", "$", "-$1", "nan"};
    std::string text;
    const int parts = static_cast<int>(random() % 4);
    for (int i = 0; i < parts; ++i) {
        if (random() % 3 == 0) {
            text += pieces[random() % std::size(pieces)];
        } else {
            const size_t length = random() % 90;
            for (size_t j = 0; j < length; ++j) text += alphabet[random() % alphabet.size()];
        }
    }
    return text;
}

TEST_F(ParamsTest, SetValueTextNeverTakesWhatDoesNotParseAndFit) {
    const std::string common = " /Level 1 /Caption 'x' /Permission 3 /AddrUsage 3 ";
    std::vector<TParameter*> all;
    int upid = 1;
    // Makes three parameters per integer type, each with the next UPID. The unit alternates
    // between 1 and 5 with the parity of upid, and the third parameter names 99.
    for (const TypeRange& r : kIntTypes) {
        all.push_back(&MakeFull(r.type, upid++));
        // Narrow limits inside the type's range, with and without a unit.
        const int uuid = upid % 2 ? 1 : 5;
        all.push_back(&MakeInt(r.type, r.min / 2 + 1, r.max / 2, r.max / 4, uuid, upid++));
        all.push_back(&MakeInt(r.type, r.min, r.max, 0, 99, upid++));
    }
    all.push_back(&Make("Bool", "/UPID 500" + common + "/DefValue 1"));
    all.push_back(&Make("String", "/UPID 501" + common + "/DefValue 'a' /MaxSize 64"));
    all.push_back(&Make("CapDir", "/UPID 502" + common + "/DefValue 'a' /MaxSize 64"));
    for (const char* group : {"RadioDir16", "RadioDirBit", "EnumDir16", "EnumDir8"})
        all.push_back(&Make(group, "/UPID " + std::to_string(upid++) + common + "/DefValue 1"));

    // The fixed seed draws the same 20000 rounds on every run, so a failing text can be
    // reproduced.
    std::mt19937 random(20261213);
    const values::TValueFormat formats[] = {values::TValueFormat::Scaled, values::TValueFormat::Dec, values::TValueFormat::Hex, values::TValueFormat::Bin};
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        // Parameter, format, unit system and text are drawn from one generator in this order.
        // Reordering these draws changes every round that follows.
        TParameter& p = *all[random() % all.size()];
        const values::TValueFormat format = formats[random() % 4];
        const auto system = static_cast<TUnitSystem>(random() % 4);
        const std::string text = RandomText(random);
        auto* integer = dynamic_cast<TGenericIntParameter*>(&p);
        // Takes a snapshot of the new value before the attempt. Non-integers record 0 and are
        // never compared.
        const int64_t before = integer ? integer->NewValue() : 0;
        try {
            p.SetValueText(text, system, format);
            ++accepted;
            if (integer) {
                EXPECT_GE(integer->NewValue(), integer->Type().min);
                EXPECT_LE(integer->NewValue(), integer->Type().max);
            }
            // Group values must stay within 0 to 65535 whatever text was accepted.
            if (auto* group = dynamic_cast<TSelectDir<TParameter>*>(&p)) {
                EXPECT_GE(group->NewValue(), 0);
                EXPECT_LE(group->NewValue(), 65535);
            }
            // After committing, the value is shown again in the same system and format, and its
            // text must fit in kValueLength.
            p.Commit();
            values::TValueText shown;
            p.GetValueText(shown, system, format);
            EXPECT_LE(shown.value.size(), values::TValueText::kValueLength);
        } catch (const Exception& e) {
            // A rejection must carry a message and leave an integer's new value exactly as it was
            // before the attempt.
            EXPECT_FALSE(e.Message().empty());
            if (integer) {
                EXPECT_EQ(integer->NewValue(), before) << "'" << text << "'";
            }
        }
    }
    // Requires more than 100 acceptances, so the test cannot pass only by rejecting every text.
    EXPECT_GT(accepted, 100);
}

TEST_F(ParamsTest, AcceptedIntegerTextsLieWithinTheParametersLimits) {
    std::mt19937 random(7);
    TParameter& p = MakeInt("SInt16", -100, 100, 0, 5, 1);
    auto& integer = dynamic_cast<TGenericIntParameter&>(p);
    for (int round = 0; round < 5000; ++round) {
        // Draws values from -1000 to 1000, half of them with ".5", against limits of -100 to 100,
        // so most texts fall outside. Only the min and max errors are caught; any other exception
        // escapes and fails the test.
        const std::string text = std::to_string(static_cast<int>(random() % 2001) - 1000) + (random() % 2 ? ".5" : "");
        try {
            p.SetValueText(text, static_cast<TUnitSystem>(random() % 4), values::TValueFormat::Scaled);
            EXPECT_GE(integer.NewValue(), -100);
            EXPECT_LE(integer.NewValue(), 100);
        } catch (const EParameterMinValueError&) {
        } catch (const EParameterMaxValueError&) {
        }
    }
}

}  // namespace
}  // namespace tarvik::params::testing
