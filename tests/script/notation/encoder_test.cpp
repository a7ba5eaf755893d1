// The encoder: byte-exact output, composite numbering, and what it refuses to write.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "notation_support.h"
#include "script/objects/number_text.h"
#include "script/interp/procedure_objects.h"
#include "script/objects/record.h"

using namespace tarvik;
using namespace tarvik::script;
using namespace tarvik::script::testing;

namespace {

using EncoderTest = NotationTest;

std::string EncodeFailure(const TSLObject* obj) {
    try {
        EncodeToString(obj);
    } catch (const Exception& e) {
        return e.what();
    }
    return "<no failure>";
}

template <typename T>
Ref<T> Named(Ref<T> c, const char* name) {
    c->SetName(name);
    return c;
}

TEST_F(EncoderTest, LeavesAreWrittenWithOneSpaceAfterEachToken) {
    struct Case {
        Ref<TSLObject> obj;
        const char* text;
    } cases[] = {
        {nullptr, "@0 "},
        {New<TSLLongint>(-5), "-5 "},
        {New<TSLLongint>(INT64_MIN), "-9223372036854775808 "},
        {New<TSLDouble>(2.5), "2.5 "},
        {New<TSLDouble>(1e20), "100000000000000000000.0 "},
        {New<TSLDouble>(1e-20), "0.0 "},
        {New<TSLDouble>(-0.0), "0.0 "},
        {New<TSLDouble>(1.0 / 3.0), "0.333333333333333 "},
        {New<TSLDouble>(-7.0), "-7.0 "},
        {New<TSLDouble>(0.1), "0.1 "},
        {New<TSLString>("a\nb\rc'd@e\t"), "'a@lb@nc@'d@@e\t' "},
        {New<TSLBoolean>(true), "#1 "},
        {New<TSLBoolean>(false), "#0 "},
        {New<TSLIdent>("Speed", false), "/Speed "},
        {New<TSLIdent>("a.b:c", true), "a.b:c "},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeToString(c.obj.get()), c.text);
    EXPECT_EQ(EncodeToString(New<TSLString>(std::string("\0\xFF", 2)).get()), std::string("'\0\xFF' ", 5));
}

// The fixed format straight from std::to_chars, which rounds the exact value half to even.
std::string ReferenceFixed15(double value) {
    char out[400];
    char* end = std::to_chars(out, out + sizeof out, value, std::chars_format::fixed, 15).ptr;
    char* point = std::find(out, end, '.');
    if (point == end) {
        *end++ = '.';
        *end++ = '0';
    }
    while (end > point + 2 && end[-1] == '0') --end;
    std::string text(out, end);
    if (text.find_first_not_of("-0.") == std::string::npos) return "0.0";
    return text;
}

TEST_F(EncoderTest, RealsAreTheExactValueRoundedHalfToEven) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {1.0 / 65536, "0.000015258789062"},  // a tie at the 16th decimal: stays even
        {3.0 / 65536, "0.000045776367188"},  // the other tie: rounds up
        {0.9999999999999996, "1.0"},         // the rounding carries into the whole part
        {-0.9999999999999994, "-0.999999999999999"},
        {25.4, "25.399999999999999"},
        {-4e-16, "0.0"},
        {6e-16, "0.000000000000001"},
        {5e-324, "0.0"},
        {9007199254740993.0, "9007199254740992.0"},
        {18446744073709549568.0, "18446744073709549568.0"},  // the largest below 2^64
        {18446744073709551616.0, "18446744073709551616.0"},
        {-1180591620717411303424.0, "-1180591620717411303424.0"},  // -2^70
    };
    for (const Case& c : cases) EXPECT_EQ(FormatFixed15(c.value), c.text) << c.value;
    // Every magnitude, and values with few mantissa bits, where ties and carries happen.
    std::mt19937_64 rng(7);
    for (int i = 0; i < 300000; ++i) {
        uint64_t bits = rng();
        if (i % 3 == 1) bits &= ~((uint64_t{1} << 40) - 1);
        if (i % 3 == 2) bits = (bits & 0xFFF0000000000000ULL) | (bits & 0xFF);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (!std::isfinite(value)) continue;
        ASSERT_EQ(FormatFixed15(value), ReferenceFixed15(value)) << std::hexfloat << value;
    }
    for (int i = -200000; i <= 200000; i += 7) {
        ASSERT_EQ(FormatFixed15(i / 1000.0), ReferenceFixed15(i / 1000.0)) << i;
        ASSERT_EQ(FormatFixed15(i * 1e-15), ReferenceFixed15(i * 1e-15)) << i;
    }
}

// Tokens of every length land byte-exact however the output is cut into blocks.
TEST_F(EncoderTest, LongTokensAcrossBlockEnds) {
    const std::string pattern = "ab'c@\nd\r";
    const std::string escaped = "ab@'c@@@ld@n";
    Ref<TSLArray> root = New<TSLArray>();
    std::string expected = "[A ";
    for (size_t repeat : {1, 3000, 6000, 40000}) {
        std::string text, written;
        for (size_t k = 0; k < repeat; ++k) {
            text += pattern;
            written += escaped;
        }
        root->Add(New<TSLString>(text).get());
        const std::string name = "n" + std::string(repeat * 3, 'x');
        root->Add(New<TSLIdent>(name, false).get());
        root->Add(New<TSLIdent>(name + ".y", true).get());
        root->Add(New<TSLDouble>(-0.125).get());
        expected += "'" + written + "' /" + name + " " + name + ".y -0.125 ";
    }
    expected += "] ";
    EXPECT_EQ(EncodeToString(root.get()), expected);
}

TEST_F(EncoderTest, DictionaryExample) {
    Ref<TSLDictionary> d = Named(New<TSLDictionary>(), "Axis");
    d->AddObject("Speed", New<TSLLongint>(100).get());
    d->AddObject("Ratio", New<TSLDouble>(2.5).get());
    d->AddObject("Label", New<TSLString>("x").get());
    EXPECT_EQ(EncodeToString(d.get()), "[D:Axis /Speed 100 /Ratio 2.5 /Label 'x' ] ");
}

TEST_F(EncoderTest, CompositeLettersAndStackBottomFirst) {
    Ref<TSLStack> s = New<TSLStack>();
    s->Push(New<TSLLongint>(1).get());
    s->Push(New<TSLLongint>(2).get());
    Ref<TSLArray> a = New<TSLArray>();
    a->Add(s.get());
    a->Add(New<TSLBlock>().get());
    a->Add(New<TSLProcedure>().get());
    a->Add(New<TSLDictionary>().get());
    EXPECT_EQ(EncodeToString(a.get()), "[A [S 1 2 ] [B ] [P ] [D ] ] ");
}

// Composites are numbered in the order their "[" is written, every type counted; one met again
// is written as "@n".
TEST_F(EncoderTest, SharedCompositesAreWrittenOnceThenByNumber) {
    Ref<TSLArray> shared = New<TSLArray>();
    shared->Add(New<TSLLongint>(7).get());
    Ref<TSLDictionary> type = Named(New<TSLDictionary>(), "Point");
    type->AddObject("x", New<TSLLongint>(0).get());
    Ref<TSLArray> root = New<TSLArray>();
    root->Add(New<TSLDictionary>().get());
    root->Add(shared.get());
    root->Add(New<TSLRecord>(type.get()).get());
    root->Add(New<TSLRecord>(type.get()).get());
    root->Add(shared.get());
    const std::string expected = "[A [D ] [A 7 ] [R [D:Point /x 0 ] [A 0 ] ] [R @5 [A 0 ] ] @3 ] ";
    EXPECT_EQ(EncodeToString(root.get()), expected);
    // Numbers live only for one run: encoding a part and then the whole again changes nothing.
    EXPECT_EQ(EncodeToString(shared.get()), "[A 7 ] ");
    EXPECT_EQ(EncodeToString(root.get()), expected);
    // The record wrote no name of its own, and the shared type reads back shared.
    Ref<TSLObject> back = DecodeText(expected);
    EXPECT_TRUE(back->IsEqual(root.get()));
    auto* b = Cast<TSLArray>(back.get());
    EXPECT_EQ(Cast<TSLRecord>(b->GetObjAtIndex(2))->Type(), Cast<TSLRecord>(b->GetObjAtIndex(3))->Type());
}

TEST_F(EncoderTest, ACycleEndsInAPointer) {
    Ref<TSLArray> a = New<TSLArray>();
    Ref<TSLDictionary> d = New<TSLDictionary>();
    a->Add(d.get());
    d->AddObject("up", a.get());
    EXPECT_EQ(EncodeToString(a.get()), "[A [D /up @1 ] ] ");
    d->Clear();
}

TEST_F(EncoderTest, IllegalNamesAreRefused) {
    for (const char* name : {"", "1a", "a.", "a..b", ".a", "a b", "a:1", "a-b"}) {
        EXPECT_EQ(EncodeFailure(New<TSLIdent>(name, true).get()),
                  std::string("TSLStreamEncoder.CheckIdent: illegal ident '") + name + "'");
    }
    Ref<TSLDictionary> d = New<TSLDictionary>();
    d->AddObject("ok", New<TSLLongint>(1).get());
    d->AddObject("not ok", New<TSLLongint>(2).get());
    EXPECT_EQ(EncodeFailure(d.get()), "TSLStreamEncoder.CheckIdent: illegal ident 'not ok'");
}

// The decoder reads composite names of name-start and name-chars only, and looks them up without
// regard to case: the encoder refuses anything else at save time.
TEST_F(EncoderTest, CompositeNamesThatCannotBeReadBackAreRefused) {
    for (const char* name : {"1a", "a b", "a."}) {
        EXPECT_EQ(EncodeFailure(Named(New<TSLArray>(), name).get()),
                  std::string("TSLStreamEncoder.CheckIdent: illegal ident '") + name + "'");
    }
    for (const char* name : {"a.b", "x:y"}) {
        EXPECT_EQ(EncodeFailure(Named(New<TSLArray>(), name).get()),
                  std::string("TSLStreamEncoder.PutObject: composite name '") + name +
                      "' cannot be read back (no '.' or ':' allowed)");
    }
    Ref<TSLArray> root = Named(New<TSLArray>(), "Motor");
    root->Add(Named(New<TSLDictionary>(), "MOTOR").get());
    EXPECT_EQ(EncodeFailure(root.get()),
              "TSLStreamEncoder.PutObject: composite name 'MOTOR' is used twice (names ignore case)");
    // The same composite met twice is a pointer, not a second name.
    Ref<TSLArray> ok = New<TSLArray>();
    Ref<TSLArray> part = Named(New<TSLArray>(), "part");
    ok->Add(part.get());
    ok->Add(part.get());
    EXPECT_EQ(EncodeToString(ok.get()), "[A [A:part ] @2 ] ");
}

TEST_F(EncoderTest, NonFiniteRealsAreRefused) {
    EXPECT_EQ(EncodeFailure(New<TSLDouble>(std::numeric_limits<double>::quiet_NaN()).get()),
              "TSLStreamEncoder.PutReal: the real NAN cannot be written (not finite)");
    EXPECT_EQ(EncodeFailure(New<TSLDouble>(-HUGE_VAL).get()),
              "TSLStreamEncoder.PutReal: the real -INF cannot be written (not finite)");
}

TEST_F(EncoderTest, ObjectsWithoutEncodingFail) {
    Ref<TSLArray> a = New<TSLArray>();
    a->Add(New<TSLInternalProcedure>().get());
    EXPECT_EQ(EncodeFailure(a.get()), "TSLInternalProcedure.Encode: method not implemented");
}

TEST_F(EncoderTest, TooDeepTreeFailsWithAMessage) {
    Ref<TSLArray> root = New<TSLArray>();
    TSLArray* inner = root.get();
    for (int i = 0; i < kMaxNesting; ++i) {
        Ref<TSLArray> next = New<TSLArray>();
        inner->Add(next.get());
        inner = next.get();
    }
    EXPECT_EQ(EncodeFailure(root.get()), "TSLArray.Encode: nesting too deep");
}

// Into a string or into a stream, output of many buffers' length comes out the same: the full
// blocks first, then the rest.
TEST_F(EncoderTest, TextAndStreamAgreeAcrossBuffers) {
    Ref<TSLArray> big = New<TSLArray>();
    for (int i = 0; i < 30000; ++i) big->Add(New<TSLLongint>(i).get());
    big->Add(New<TSLString>(std::string(100000, 'y')).get());
    big->Add(New<TSLLongint>(7).get());
    Ref<TSLStringStream> stream = New<TSLStringStream>();
    Ref<TSLStreamEncoder> encoder = New<TSLStreamEncoder>();
    stream->Rewrite();
    encoder->Encode(*stream, big.get());
    const std::string text = encoder->EncodeToText(big.get());
    EXPECT_GT(text.size(), 250000u);
    EXPECT_EQ(text, stream->Text());
    EXPECT_EQ(text.substr(text.size() - 5), " 7 ] ");
}

// After a failure the encoder starts the next run from scratch.
TEST_F(EncoderTest, EncoderIsUsableAfterAFailure) {
    Ref<TSLStringStream> stream = New<TSLStringStream>();
    Ref<TSLStreamEncoder> encoder = New<TSLStreamEncoder>();
    Ref<TSLArray> bad = Named(New<TSLArray>(), "x");
    bad->Add(New<TSLDouble>(INFINITY).get());
    stream->Rewrite();
    EXPECT_THROW(encoder->Encode(*stream, bad.get()), Exception);
    Ref<TSLArray> good = Named(New<TSLArray>(), "X");
    stream->Rewrite();
    encoder->Encode(*stream, good.get());
    EXPECT_EQ(stream->Text(), "[A:X ] ");
    // Also into a string, after a failure that came when whole blocks had been written.
    Ref<TSLArray> late = New<TSLArray>();
    late->Add(New<TSLString>(std::string(200000, 'x')).get());
    late->Add(New<TSLDouble>(INFINITY).get());
    EXPECT_THROW(encoder->EncodeToText(late.get()), Exception);
    EXPECT_EQ(encoder->EncodeToText(good.get()), "[A:X ] ");
}

}  // namespace
