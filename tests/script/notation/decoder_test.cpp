// The decoder: what each token reads as, every failure message with its prefix, pointers and
// named composites, debug information and the nesting limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notation_support.h"
#include "script/notation/lookahead_stream.h"
#include "script/objects/record.h"

using namespace tarvik;
using namespace tarvik::script;
using namespace tarvik::script::testing;

namespace {

using DecoderTest = NotationTest;

// Input, and the encoding of what it decodes to: each case pins both the token grammar and the
// object it produces.
TEST_F(DecoderTest, TokensReadAsExpected) {
    // Each input is decoded and encoded again, so the expected text shows how the decoder
    // normalizes it. "+7" loses its sign, '$' hex becomes decimal, and "1." becomes "1.0". "@41"
    // in a string gives the byte 0x41. A CR LF inside a string is kept and is written back as
    // "@n@l". Empty input gives nil ("@0"). Only the first root is read, so "1 2" gives 1 and a
    // stray "]" after the root is never reached.
    struct Case {
        const char* input;
        const char* encoded;
    } cases[] = {
        // numbers
        {"0", "0 "},
        {"-7", "-7 "},
        {"+7", "7 "},
        {"$1F", "31 "},
        {"$ff", "255 "},
        {"$7FFFFFFFFFFFFFFF", "9223372036854775807 "},
        {"-9223372036854775808", "-9223372036854775808 "},
        {"1.5", "1.5 "},
        {"1.", "1.0 "},
        {"1e3", "1000.0 "},
        {"1E-2", "0.01 "},
        {"-2.5e+1", "-25.0 "},
        {"1.e1", "10.0 "},
        {"1.5e3", "1500.0 "},
        {"-0.5", "-0.5 "},
        {"007.25", "7.25 "},
        // exact: a neighbouring double would show in the 15th decimal
        {"123.456000000000003", "123.456000000000003 "},
        {"-2034.073000000000093", "-2034.073000000000093 "},
        // below the smallest subnormal: zero, whatever the sign or the notation
        {"1e-400", "0.0 "},
        {"-1e-330", "0.0 "},
        {"[A 2e-324 4.9e-324 ]", "[A 0.0 0.0 ] "},
        {"0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001", "0.0 "},
        // strings
        {"'it@'s'", "'it@'s' "},
        {"'@41@62'", "'Ab' "},
        {"'@l@n@@@x'", "'@l@n@@x' "},
        {"'a\r\nb'", "'a@n@lb' "},
        {"''", "'' "},
        // names
        {"/a", "/a "},
        {"a", "a "},
        {"a.b:c", "a.b:c "},
        {"_x9", "_x9 "},
        {"[A a.1 ]", "[A a.1 1 ] "},  // "a." then 1: encoding is refused below, so compare via elements
        // booleans, nil
        {"#1", "#1 "},
        {"#0", "#0 "},
        {"@0", "@0 "},
        // composites
        {"[A ]", "[A ] "},
        {"[A\t1]", "[A 1 ] "},
        {"[B 1 add ]", "[B 1 add ] "},
        {"[P [A /x ] x [A ] ]", "[P [A /x ] x [A ] ] "},
        {"[S 1 2 3 ]", "[S 1 2 3 ] "},
        {"[D:Axis /Speed 100 ]", "[D:Axis /Speed 100 ] "},
        // literal names as values, and keys of nested dictionaries
        {"[D /a /b /c [D /d.e /f ] /g [A /h ] ]", "[D /a /b /c [D /d.e /f ] /g [A /h ] ] "},
        {"[A:x_1 ]", "[A:x_1 ] "},
        {"[A:n@0 ]", "[A:n @0 ] "},  // "@" ends the name
        // roots
        {"", "@0 "},
        {"  % only a comment", "@0 "},
        {"1 2", "1 "},
        {"[A 1 ] ]", "[A 1 ] "},
        {"%c\n5", "5 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // "a.1" splits into the name "a." and the integer 1; the encoder refuses "a." as a name,
        // so this case checks the two elements directly.
        if (std::string(c.input) == "[A a.1 ]") {
            Ref<TSLObject> root = DecodeText(c.input);
            auto* a = Cast<TSLArray>(root.get());
            ASSERT_EQ(a->GetCount(), 2);
            EXPECT_EQ(Cast<TSLIdent>(a->GetObjAtIndex(0))->Name(), "a.");
            EXPECT_EQ(Cast<TSLLongint>(a->GetObjAtIndex(1))->Value(), 1);
            continue;
        }
        EXPECT_EQ(Reencode(c.input), c.encoded);
    }
}

TEST_F(DecoderTest, ClassesAndFlagsOfDecodedObjects) {
    // '/' marks a name as literal (not executable), and a bare name is executable. A "[B" block
    // decodes as not executable.
    EXPECT_TRUE(DecodeText("1e3")->Is<TSLDouble>());
    EXPECT_TRUE(DecodeText("$10")->Is<TSLLongint>());
    EXPECT_FALSE(DecodeText("/a")->GetExecutable());
    EXPECT_TRUE(DecodeText("a")->GetExecutable());
    EXPECT_EQ(Cast<TSLString>(DecodeText("'@4a'").get())->Text(), "J");
    EXPECT_TRUE(DecodeText("[B ]")->Is<TSLBlock>());
    EXPECT_FALSE(DecodeText("[B ]")->GetExecutable());
    EXPECT_TRUE(DecodeText("[P ]")->Is<TSLProcedure>());
    // A stack is written bottom first: the last written object is its top.
    Ref<TSLObject> stack = DecodeText("[S 1 2 3 ]");
    // Index 0 of the decoded stack holds 3, the last number written.
    ASSERT_TRUE(stack->Is<TSLStack>());
    EXPECT_EQ(Cast<TSLLongint>(Cast<TSLStack>(stack.get())->GetObjAtIndex(0))->Value(), 3);
}

// Decoded dictionaries answer name lookups, small ones and those large enough to be indexed.
TEST_F(DecoderTest, DecodedDictionariesFindTheirNames) {
    // Find("B") finds the key written as "/b", so lookups ignore case; the 40-key loop checks the
    // same for a larger dictionary, and "k40" is absent.
    Ref<TSLObject> small = DecodeText("[D /a 1 /b 2 ]");
    EXPECT_EQ(Cast<TSLLongint>(Cast<TSLDictionary>(small.get())->Find("B"))->Value(), 2);
    std::string text = "[D ";
    for (int i = 0; i < 40; ++i) text += "/k" + std::to_string(i) + " " + std::to_string(i) + " ";
    Ref<TSLObject> large = DecodeText(text + "]");
    auto* d = Cast<TSLDictionary>(large.get());
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(Cast<TSLLongint>(d->Find("K" + std::to_string(i)))->Value(), i) << i;
    EXPECT_EQ(d->Find("k40"), nullptr);
}

constexpr const char* kPrefix = "[<string>, 1] Syntax error: ";

// Every decoding failure, with its exact message.
TEST_F(DecoderTest, FailureMessages) {
    // A few cases need a closer look. "-$1F" fails at the '-' because a sign cannot start a hex
    // number. "1e400" overflows and is refused, while values too small for a double read as 0.0
    // above. String excerpts longer than 10 characters end in "...". An overlong pointer number is
    // reported as 2147483647. In these cases the pointer bound is one more than the number of
    // composites opened so far: 1 at the root, 3 after two. Names of composites and dictionary
    // keys clash without regard to case.
    struct Case {
        const char* input;
        const char* message;
    } cases[] = {
        {".5", "illegal character '.'"},
        {"[A 1.5.5 ]", "illegal character '.'"},
        {"[A } ]", "illegal character '}'"},
        {"9223372036854775808", "'9223372036854775808' is not a valid integer value"},
        {"$FFFFFFFFFFFFFFFF", "'$FFFFFFFFFFFFFFFF' is not a valid integer value"},
        {"-$1F", "'-' is not a valid integer value"},
        {"$", "'$' is not a valid integer value"},
        {"+ 1", "'+' is not a valid integer value"},
        {"[A 1e]", "'1e' is not a valid floating point value"},
        {"1e+", "'1e+' is not a valid floating point value"},
        {"1e5-", "'1e5-' is not a valid floating point value"},
        {"1e5-3", "'1e5-3' is not a valid floating point value"},
        {"1e400", "'1e400' is not a valid floating point value"},
        {"'@4g'", "illegal escape sequence in string '@...'"},
        {"'abcdefghijkl@4g'", "illegal escape sequence in string 'abcdefghij...@...'"},
        {"'abc", "missing string termination in string 'abc'"},
        {"'abcdefghijk", "missing string termination in string 'abcdefghij...'"},
        {"'ab@", "missing string termination in string 'ab'"},
        {"'ab@4", "missing string termination in string 'ab'"},
        {"/1", "invalid ident character '1' after '/'"},
        {"/", "invalid ident character '' after '/'"},
        {"[a ]", "invalid composite type 'a'"},
        {"[", "invalid composite type ''"},
        {"[A:1 ]", "invalid composite ident '1'"},
        {"[A:", "invalid composite ident ''"},
        {"[Q ]", "unknown composite type 'Q'"},
        {"#2", "invalid boolean '#2'"},
        {"#", "invalid boolean '#'"},
        {"@-", "invalid pointer '@-'"},
        {"@", "invalid pointer '@'"},
        {"@5", "pointer index (5) is out of bounds (1)"},
        {"[A [A ] @3 ]", "pointer index (3) is out of bounds (3)"},
        {"[A @99999999999999999999 ]", "pointer index (2147483647) is out of bounds (2)"},
        {"@nowhere", "no composite object named 'nowhere' found"},
        {"]", "composite not opened"},
        {"[A [A:ab ] [D:AB ] ]", "TSLDictionary.AddObject: object with name 'AB' already exists"},
        {"[D /a 1 /A 2 ]", "TSLDictionary.AddObject: object with name 'A' already exists"},
        {"[D /k0 0 /k1 1 /k2 2 /k3 3 /k4 4 /k5 5 /k6 6 /k7 7 /k8 8 /K3 9 ]",
         "TSLDictionary.AddObject: object with name 'K3' already exists"},
        {"[D /a 1 /b ]", "odd number of objects in dictionary "},
        {"[D a 1 ]", "executable key 'a' in dictionary "},
        {"[D 5 1 ]", "illegal key (TSLLongint) in dictionary "},
        {"[D /a 1 @0 2 ]", "illegal key (nil) in dictionary "},
        {"[D /a 1 x ]", "executable key 'x' in dictionary "},  // keys are checked before the count
        {"[R ]", "Invalid class typecast"},
        {"[R [A ] [A ] ]", "Invalid class typecast"},
        {"[R [D /a 1 ] [A ] ]", "TSLRecord.DecodeContents: 0 values for 1 names"},
        {"[A 1 2", "illegal nesting (check number of opening and closing square brackets)"},
        {"[A 1", "illegal nesting (check number of opening and closing square brackets)"},
        {"[A ", "illegal nesting (check number of opening and closing square brackets)"},
        {"[R ", "illegal nesting (check number of opening and closing square brackets)"},
        {"[A]", "illegal nesting (check number of opening and closing square brackets)"},
    };
    // Every message is expected after the same "[<string>, 1]" prefix.
    for (const Case& c : cases) EXPECT_EQ(DecodeFailure(c.input), std::string(kPrefix) + c.message) << c.input;
}

// The line in the prefix is the line counter where the failure was found, for every kind of
// line end; LF-only files are read like the others.
TEST_F(DecoderTest, FailurePrefixCarriesTheLine) {
    const char* bodies[] = {"[A\r1\r\r1e ]", "[A\r\n1\r\n\r\n1e ]", "[A\n1\n\n1e ]"};
    for (const char* body : bodies)
        EXPECT_EQ(DecodeFailure(body), "[<string>, 4] Syntax error: '1e' is not a valid floating point value");
    // A comment ends at LF as well as at CR.
    EXPECT_EQ(Reencode("[A % note\n1 % note\r2 ]"), "[A 1 2 ] ");
    EXPECT_EQ(DecodeFailure("[A % note\n1\n"), "[<string>, 3] Syntax error: illegal nesting (check number of "
                                               "opening and closing square brackets)");
}

TEST_F(DecoderTest, DictionaryKeyMessagesNameLineAndIndexWithDebugInfo) {
    // With debug information, key messages add the key's line and its index among the dictionary's
    // objects (counting from 0, so "b" after "/a 1" is index 2). The odd-count message names the
    // dictionary's starting line, which is reported as 2 here.
    EXPECT_EQ(DecodeFailure("[D\n/a 1\nb 2 ]", true),
              "[<string>, 3] Syntax error: executable key 'b' in dictionary at line 3 and index 2");
    EXPECT_EQ(DecodeFailure("[D /a 1 'k' 2 ]", true),
              "[<string>, 1] Syntax error: illegal key (TSLString) in dictionary at line 1 and index 2");
    EXPECT_EQ(DecodeFailure("[D\n/a 1\n/b ]", true),
              "[<string>, 3] Syntax error: odd number of objects in dictionary starting at line 2 ");
}

TEST_F(DecoderTest, PointersByIndexAndByNameShareTheComposite) {
    // The outer array is composite 1 and "part" is composite 2. "@2", "@part" and "@PART" all give
    // the same object, and "@0" gives nil.
    Ref<TSLObject> root = DecodeText("[A [A:part 1 ] @2 @part @PART @0 ]");
    auto* a = Cast<TSLArray>(root.get());
    ASSERT_EQ(a->GetCount(), 5);
    TSLObject* part = a->GetObjAtIndex(0);
    EXPECT_EQ(a->GetObjAtIndex(1), part);
    EXPECT_EQ(a->GetObjAtIndex(2), part);
    EXPECT_EQ(a->GetObjAtIndex(3), part);
    EXPECT_EQ(a->GetObjAtIndex(4), nullptr);
    // The shared composite is written once and then referred to by its number.
    EXPECT_EQ(EncodeToString(root.get()), "[A [A:part 1 ] @2 @2 @2 @0 ] ");
}

TEST_F(DecoderTest, CompositesAreNumberedInOpeningOrderAcrossTypes) {
    // Composites are numbered by their "[" in order: A=1, D=2, the first R=3, D:T=4, its A=5, the
    // second R=6. "@4" therefore hands the second record the first record's type dictionary, and
    // "@3" is the first record itself. GetObjWithName("A") finds the field written "/a".
    Ref<TSLObject> root = DecodeText("[A [D /r [R [D:T /a 1 ] [A 2 ] ] ] [R @4 [A 3 ] ] @3 ]");
    auto* a = Cast<TSLArray>(root.get());
    auto* first = Cast<TSLRecord>(Cast<TSLDictionary>(a->GetObjAtIndex(0))->GetObjWithName("r"));
    auto* second = Cast<TSLRecord>(a->GetObjAtIndex(1));
    EXPECT_EQ(first->Type(), second->Type());
    EXPECT_EQ(a->GetObjAtIndex(2), first);
    EXPECT_EQ(second->GetName(), "T");
    EXPECT_EQ(Cast<TSLLongint>(second->GetObjWithName("A"))->Value(), 3);
}

// A composite that held a composite enclosing it would keep both alive for ever: a reference
// to one still open is refused, by number or by name; once closed it may be shared.
TEST_F(DecoderTest, AReferenceToAnEnclosingCompositeIsRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"[A:self 1 @self ]", "[<string>, 1] Syntax error: @self refers to an enclosing composite (a reference cycle)"},
        {"[A 1 [D /up @1 ] ]", "[<string>, 1] Syntax error: @1 refers to an enclosing composite (a reference cycle)"},
        {"[D /a [A\n[R [D:T /x 1 ] [A @2 ] ] ] ]", "[<string>, 2] Syntax error: @2 refers to an enclosing composite (a reference cycle)"},
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(DecodeFailure(text), message) << text;
    Ref<TSLObject> root = DecodeText("[A [A:inner 1 ] @inner @2 ]");
    auto* a = Cast<TSLArray>(root.get());
    EXPECT_EQ(a->GetObjAtIndex(1), a->GetObjAtIndex(0));
    EXPECT_EQ(a->GetObjAtIndex(2), a->GetObjAtIndex(0));
}

TEST_F(DecoderTest, DebugInfoGivesPositionLengthAndLineAfterTheToken) {
    // Offsets in this text: "12" starts at 7, the string at 10 with length 5 (quotes included),
    // "/x" at 16, "#1" at 20 after the CR LF, and "y.z" at 23. The string's line is 2 because its
    // own LF is counted before the line is recorded.
    const std::string text = "[A:arr 12 'a\nb' /x\r\n#1 y.z ]";
    Ref<TSLObject> root = DecodeText(text, true);
    auto* a = Cast<TSLArray>(root.get());
    struct Expected {
        int32_t pos, length, line;
    } expected[] = {{7, 2, 1}, {10, 5, 2}, {16, 2, 2}, {20, 2, 3}, {23, 3, 3}};
    ASSERT_EQ(a->GetCount(), 5);
    // The array's own debug information covers only "[A", so ":arr" is not part of the token
    // length.
    TDbgInfo* d = a->GetDbgInfo();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GetTokPos(), 0);
    EXPECT_EQ(d->GetTokLength(), 2);  // a composite's token is "[" and its letter
    EXPECT_EQ(d->GetTokLine(), 1);
    for (int32_t i = 0; i < a->GetCount(); ++i) {
        SCOPED_TRACE(i);
        d = a->GetObjAtIndex(i)->GetDbgInfo();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetTokPos(), expected[i].pos);
        EXPECT_EQ(d->GetTokLength(), expected[i].length);
        EXPECT_EQ(d->GetTokLine(), expected[i].line);
        EXPECT_FALSE(d->GetBreakpoint());
        EXPECT_EQ(d->GetStorageID(), 0);
    }
    // Without debug information neither the root nor its elements carry any.
    EXPECT_EQ(DecodeText(text, false)->GetDbgInfo(), nullptr);
    EXPECT_EQ(Cast<TSLArray>(DecodeText(text, false).get())->GetObjAtIndex(0)->GetDbgInfo(), nullptr);
}

TEST_F(DecoderTest, DebugInfoCarriesTheStorageIDAndErrorsTheStorageName) {
    // The stream's storage ID 42 goes into every element's debug information. The resolver turns
    // 42 into a path, and error prefixes show only its file-name part, "axis.stx".
    Ref<TSLStringStream> stream = New<TSLStringStream>("[A 1\n2 ]\n[A 1e ]");
    stream->SetStorageID(42);
    Ref<TSLLookaheadStream> la = New<TSLLookaheadStream>(stream.get());
    Ref<TSLStreamDecoder> decoder = CreateStandardDecoder();
    decoder->SetStorageNameResolver([](uint16_t id) { return id == 42 ? std::string("C:\\data\\axis.stx") : ""; });
    Ref<TSLObject> root = decoder->DecodeChecked(*la, true);
    EXPECT_EQ(Cast<TSLArray>(root.get())->GetObjAtIndex(1)->GetDbgInfo()->GetStorageID(), 42);
    // Decoding goes on where the previous root ended; the line counter goes on too.
    try {
        decoder->DecodeChecked(*la, true);
        FAIL();
    } catch (const ESyntaxError& e) {
        EXPECT_STREQ(e.what(), "[axis.stx, 3] Syntax error: '1e' is not a valid floating point value");
    }
}

TEST_F(DecoderTest, ReadingStopsAfterTheRootAndTheNextDecodeGoesOn) {
    // After the first root the wrapped stream stands at 6, right after "]", even though the
    // lookahead reads in blocks. The third decode finds only a comment and returns null.
    Ref<TSLStringStream> stream = New<TSLStringStream>("[A 1 ] 'two' % end");
    Ref<TSLLookaheadStream> la = New<TSLLookaheadStream>(stream.get());
    Ref<TSLStreamDecoder> decoder = CreateStandardDecoder();
    EXPECT_TRUE(decoder->DecodeChecked(*la, false)->Is<TSLArray>());
    EXPECT_EQ(stream->GetPos(), 6);  // right after the "]"
    EXPECT_EQ(Cast<TSLString>(decoder->DecodeChecked(*la, false).get())->Text(), "two");
    EXPECT_EQ(decoder->DecodeChecked(*la, false).get(), nullptr);
    // A pointer does not reach composites of an earlier decode.
    stream->SetText("[A ] @1");
    la->SetStream(stream.get());
    decoder->DecodeChecked(*la, false);
    try {
        decoder->DecodeChecked(*la, false);
        FAIL();
    } catch (const ESyntaxError& e) {
        EXPECT_EQ(std::string(e.what()), std::string(kPrefix) + "pointer index (1) is out of bounds (1)");
    }
}

// Without the closing-bracket check, input that ends inside composites answers the last object
// read, a dictionary key included.
TEST_F(DecoderTest, UncheckedDecodeAnswersTheLastObjectOfUnclosedInput) {
    // Decode, unlike DecodeChecked, does not fail on unclosed input and returns the last object
    // read. For "[A [D /a 1 /Key" that is the literal key "Key" with its case kept; for "[D /a 'x'
    // " it is the string "x".
    Ref<TSLStreamDecoder> decoder = CreateStandardDecoder();
    for (bool with_debug_info : {false, true}) {
        Ref<TSLLookaheadStream> la = New<TSLLookaheadStream>(New<TSLStringStream>("[A [D /a 1 /Key").get());
        Ref<TSLObject> last = decoder->Decode(*la, with_debug_info);
        const auto* key = Cast<TSLIdent>(last.get());
        EXPECT_EQ(key->Name(), "Key");
        EXPECT_FALSE(key->GetExecutable());
        la = New<TSLLookaheadStream>(New<TSLStringStream>("[D /a 'x' ").get());
        EXPECT_EQ(Cast<TSLString>(decoder->Decode(*la, with_debug_info).get())->Text(), "x");
    }
}

TEST_F(DecoderTest, DecoderIsUsableAfterAFailure) {
    Ref<TSLStreamDecoder> decoder = CreateStandardDecoder();
    // This decode fails at "#5" after the composite "n" has been opened. The next decode can open
    // "n" again without a duplicate-name error, and "@n" gives the new composite, written back as
    // "@2".
    Ref<TSLStringStream> stream = New<TSLStringStream>("[A [A:n 1 2 #5");
    Ref<TSLLookaheadStream> la = New<TSLLookaheadStream>(stream.get());
    EXPECT_THROW(decoder->DecodeChecked(*la, false), ESyntaxError);
    stream->SetText("[A [A:n 1 ] @n ]");
    la->SetStream(stream.get());
    Ref<TSLObject> root = decoder->DecodeChecked(*la, false);
    EXPECT_EQ(EncodeToString(root.get()), "[A [A:n 1 ] @2 ] ");
}

TEST_F(DecoderTest, NestingIsLimited) {
    std::string ok;
    // kMaxNesting levels decode, encode back to the same text and compare equal; one more level of
    // "[A " is refused.
    for (int i = 0; i < kMaxNesting; ++i) ok += "[A ";
    for (int i = 0; i < kMaxNesting; ++i) ok += "] ";
    Ref<TSLObject> deep = DecodeText(ok);
    // The deepest tree the decoder accepts can be written and compared.
    EXPECT_EQ(EncodeToString(deep.get()), ok);
    EXPECT_TRUE(deep->IsEqual(DecodeText(ok).get()));
    EXPECT_EQ(DecodeFailure("[A " + ok + "] "), std::string(kPrefix) + "composites nested deeper than 10000 levels");
}

// --- internal errors, reached through a scanner and a composite of the test's own

class TwoObjectScanner final : public TSLScanner {
    // TwoObjectScanner claims '!' and puts two objects for that one token. At the root the second
    // object is refused as an internal error; inside "[A" both become elements. For any other
    // character it gives the character back and returns false.
    TSL_CLASS(TwoObjectScanner, TSLScanner)
    bool MayStartWith(unsigned char c) const noexcept override { return c == '!'; }
    bool Scan(TDecoderInterface& decoder, bool) override {
        if (decoder.GetStream().ReadChar() != '!') {
            decoder.GetStream().UnreadChar();
            return false;
        }
        decoder.PutObject(New<TSLLongint>(1).get());
        decoder.PutObject(New<TSLLongint>(2).get());
        return true;
    }
};

// A composite whose DecodeContents asks for more objects than there are.
class GreedyComposite final : public TSLArray {
    // With one item, ItemAt(1) is out of range, so items are indexed from 0. Otherwise First and
    // then Next are called without end; the loop stops only when the decoder throws "no more
    // objects on stack", for two items and for none alike.
    TSL_CLASS(GreedyComposite, TSLArray)
    static constexpr char kTypeLetter = 'X';
    static TSLComposite* CreateEmpty() { return new GreedyComposite(); }
    char CompositeType() const noexcept override { return kTypeLetter; }
    void DecodeContents(TCompositeData& data) override {
        if (data.GetCount() == 1) data.ItemAt(1);
        data.First();
        for (;;) data.Next();
    }
};

TEST_F(DecoderTest, InternalErrors) {
    Ref<TSLStreamDecoder> decoder = CreateStandardDecoder();
    decoder->AddScanner(New<TwoObjectScanner>().get());
    decoder->RegisterComposite<GreedyComposite>();
    auto failure = [&](const char* text) -> std::string {
        Ref<TSLLookaheadStream> la = New<TSLLookaheadStream>(New<TSLStringStream>(text).get());
        try {
            decoder->DecodeChecked(*la, false);
        } catch (const ESyntaxError& e) {
            return e.what();
        }
        return "<no failure>";
    };
    EXPECT_EQ(failure("!"), std::string(kPrefix) + "Internal error: only one root object is allowed");
    EXPECT_EQ(failure("[A ! ]"), "<no failure>");
    EXPECT_EQ(failure("[X 1 ]"), std::string(kPrefix) + "Internal error: index (1) is out of bounds (1)");
    EXPECT_EQ(failure("[X 1 2 ]"), std::string(kPrefix) + "Internal error: no more objects on stack");
    EXPECT_EQ(failure("[X ]"), std::string(kPrefix) + "Internal error: no more objects on stack");

    // RegisterComposite refuses a lowercase letter, '[' and a letter that is already registered
    // ('D').
    auto register_failure = [&](TCompositeClass cls) -> std::string {
        try {
            decoder->RegisterComposite(cls);
        } catch (const Exception& e) {
            return e.what();
        }
        return "<no failure>";
    };
    EXPECT_EQ(register_failure({'a', &TSLArray::CreateEmpty}), "Internal error: illegal composite type 'a'");
    EXPECT_EQ(register_failure({'[', &TSLArray::CreateEmpty}), "Internal error: illegal composite type '['");
    EXPECT_EQ(register_failure(CompositeClassOf<TSLDictionary>()),
              "Internal error: composite of type 'D' is already registered");
}

}  // namespace

namespace {

// A string stream that keeps its memory to itself: the lookahead copies its blocks.
class CopiedStringStream final : public TSLStringStream {
    TSL_CLASS(CopiedStringStream, TSLStringStream)
    using TSLStringStream::TSLStringStream;
    // Returning an empty view from ReadInPlace makes the lookahead take the copying path described
    // above.
    std::string_view ReadInPlace(size_t) override { return {}; }
};

// The stream is read in blocks of 64 KiB (in place or copied) and the decoder takes whole tokens
// out of a block when it can: a token cut by a block boundary must read the same, lines included.
TEST_F(DecoderTest, TokensAcrossBufferBoundariesReadTheSame) {
    // The padding length runs from 65536 minus plain.size() up to 65536. Over that range the 64
    // KiB boundary falls once before every byte of the tokens and the closing "]". In each run a
    // token may be cut, with in-place and copied reads alike.
    const std::string tokens = "a.b x. x:y /lit.q:r -12.5e+3 1e7 $1F 1234567890123456789 'q@'r@41\r\nz' #1 @0 "
                               "'line\rtwo\nthree' 7 -0.125 [D /key.part 'v@l' /Other -3 ] ";
    const std::string plain = "[A " + tokens + "]";
    Ref<TSLObject> expected = DecodeText(plain, true);
    const auto* e = Cast<TSLArray>(expected.get());
    Ref<TSLStreamDecoder> decoder = CreateStandardDecoder();
    for (size_t pad = 65536 - plain.size(); pad <= 65536; ++pad) {
        SCOPED_TRACE(pad);
        // The padding holds line ends, so lines shift the same way for every element.
        std::string padding(pad - 3, ' ');
        padding[0] = '\r';
        padding[1] = '\n';
        const std::string text = "[A " + padding + tokens + "]";
        for (bool in_place : {true, false}) {
            SCOPED_TRACE(in_place);
            auto decode = [&](bool with_debug_info) {
                Ref<TSLCharStream> stream = in_place ? Ref<TSLCharStream>(New<TSLStringStream>(text))
                                                     : Ref<TSLCharStream>(New<CopiedStringStream>(text));
                Ref<TSLLookaheadStream> la = New<TSLLookaheadStream>(stream.get());
                return decoder->DecodeChecked(*la, with_debug_info);
            };
            Ref<TSLObject> got = decode(true);
            const auto* g = Cast<TSLArray>(got.get());
            ASSERT_TRUE(g->IsEqual(e));
            // Without debug information the decoder reads tokens from the block itself.
            EXPECT_TRUE(decode(false)->IsEqual(e));
            for (int32_t i = 0; i < e->GetCount(); ++i) {
                const TSLObject* x = e->GetObjAtIndex(i);
                // The nil element from "@0" has no debug information to compare.
                if (!x) continue;
                EXPECT_EQ(g->GetObjAtIndex(i)->GetExecutable(), x->GetExecutable());
                EXPECT_EQ(g->GetObjAtIndex(i)->GetDbgInfo()->GetTokLine(), x->GetDbgInfo()->GetTokLine() + 1) << i;
                EXPECT_EQ(g->GetObjAtIndex(i)->GetDbgInfo()->GetTokPos(),
                          x->GetDbgInfo()->GetTokPos() + static_cast<int32_t>(padding.size()))
                    << i;
                EXPECT_EQ(g->GetObjAtIndex(i)->GetDbgInfo()->GetTokLength(), x->GetDbgInfo()->GetTokLength()) << i;
            }
        }
    }
    // Indices in the tokens: "x." is element 1, the string "q@'r@41\r\nz" is element 8 and reads
    // as q'rA followed by CR LF and z. Element 14 is the dictionary whose "v@l" reads as "v\n",
    // found by the upper-case key.
    EXPECT_EQ(Cast<TSLIdent>(e->GetObjAtIndex(1))->Name(), "x.");
    EXPECT_EQ(Cast<TSLString>(e->GetObjAtIndex(8))->Text(), "q'rA\r\nz");
    EXPECT_EQ(Cast<TSLString>(Cast<TSLDictionary>(e->GetObjAtIndex(14))->Find("KEY.PART"))->Text(), "v\n");
}

}  // namespace

namespace {

// Composites that end up outside the decoded tree (dropped by a record, part of a failed decode,
// or refused as a cycle) cannot be reached by anyone: the decoder frees them.
TEST_F(DecoderTest, CompositesOutsideTheTreeAreFreed) {
    Ref<TSLStreamDecoder> decoder = CreateStandardDecoder();
    // The four texts cover a record given a third composite it does not keep, a decode that fails
    // on "1e", an unclosed input and a refused cycle. After ReleasePool only the lookahead and its
    // stream from that iteration remain above the starting count.
    const int64_t live = TRefObjManager::Instance().LiveObjects();
    for (const char* text : {"[R [D:T /a 1 ] [A 2 ] [A:x 3 ] ]", "[A [A:y 1 ] 1e ]", "[A [A:y 1 ] ", "[A [A:y @y ] ]"}) {
        SCOPED_TRACE(text);
        Ref<TSLLookaheadStream> la = New<TSLLookaheadStream>(New<TSLStringStream>(text).get());
        try {
            decoder->DecodeChecked(*la, false);
        } catch (const ESyntaxError&) {
        }
        TRefObjManager::Instance().ReleasePool();
        EXPECT_EQ(TRefObjManager::Instance().LiveObjects(), live + 2);  // the lookahead and its stream
    }
}

}  // namespace
