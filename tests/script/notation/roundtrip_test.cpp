// Round trips: golden files, the shipped sample, and generated trees decode, encode and decode
// again to an equal tree, with deterministic, byte-exact output.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "notation_support.h"
#include "platform/files.h"
#include "script/storage/decode_command.h"
#include "script/objects/record.h"

using namespace tarvik;
using namespace tarvik::script;
using namespace tarvik::script::testing;
namespace fs = std::filesystem;

namespace {

using RoundTripTest = NotationTest;

// A missing file reads as an empty string, so an empty result stands for both "absent" and "empty
// file"; the check below treats empty as "this expectation does not apply".
std::string ReadIfExists(const fs::path& p) { return fs::exists(p) ? tarvik::platform::ReadWholeFile(p.string()) : std::string(); }

// Each folder holds input.stx and either expected.txt (what --decode prints) or
// expected-error.txt (the failure it reports).
TEST_F(RoundTripTest, GoldenFiles) {
    // Counted so that an empty or misread golden folder fails at the end instead of passing with
    // nothing checked.
    int cases = 0;
    for (const fs::directory_entry& dir : fs::directory_iterator(TARVIK_GOLDEN_DIR)) {
        // Only subfolders are cases; loose files in the golden folder are skipped.
        if (!dir.is_directory()) continue;
        ++cases;
        SCOPED_TRACE(dir.path().filename().string());
        const fs::path input = dir.path() / "input.stx";
        const std::string expected = ReadIfExists(dir.path() / "expected.txt");
        const std::string expected_error = ReadIfExists(dir.path() / "expected-error.txt");
        // Comparing the two emptiness flags passes only when exactly one of the two files has
        // content.
        ASSERT_NE(expected.empty(), expected_error.empty()) << "exactly one expectation per case";
        std::ostringstream out, err;
        const int status = RunDecodeCommand(input.string(), out, err);
        EXPECT_EQ(out.str(), expected);
        EXPECT_EQ(err.str(), expected_error);
        // A case with expected output must exit with kExitSuccess; a case with an expected error
        // must exit with kExitUnreadable.
        EXPECT_EQ(status, expected.empty() ? kExitUnreadable : kExitSuccess);
        // Error cases stop here, because they have no output to read back.
        if (expected.empty()) continue;
        // The output reads back to an equal tree and is a fixed point of encoding.
        const std::string encoded = expected.substr(0, expected.size() - 1);
        // The expected output minus its last character (the trailing newline the command prints)
        // is what encoding is expected to produce. Here the raw input is decoded directly so the
        // two trees can be compared.
        Ref<TSLObject> original = DecodeText(tarvik::platform::ReadWholeFile(input.string()));
        Ref<TSLObject> back = DecodeText(encoded);
        // A golden input may decode to null, which has no IsEqual to call; only the byte-exact
        // re-encoding check applies then.
        if (original) {
            EXPECT_TRUE(original->IsEqual(back.get()));
        }
        // Encoding the re-decoded tree must reproduce the expected text byte for byte, so the
        // printed form is a fixed point of decode and encode.
        EXPECT_EQ(EncodeToString(back.get()), encoded);
    }
    // Guards against losing cases; the folder must hold at least eight of them.
    EXPECT_GE(cases, 8);
}

TEST_F(RoundTripTest, ShippedSample) {
    const std::string text = tarvik::platform::ReadWholeFile(TARVIK_SAMPLE_FILE);
    // The sample is decoded with debug info, while the re-decode below is not, so the equality
    // check also shows that debug info does not enter into IsEqual or encoding.
    Ref<TSLObject> original = DecodeText(text, true);
    ASSERT_TRUE(original);
    const std::string encoded = EncodeToString(original.get());
    Ref<TSLObject> back = DecodeText(encoded);
    EXPECT_TRUE(original->IsEqual(back.get()));
    EXPECT_EQ(EncodeToString(back.get()), encoded);
    // The whole tree is encoded without a single newline.
    EXPECT_EQ(encoded.find('\n'), std::string::npos);  // one line
}

// Random trees with every kind of object, shared composites, names and awkward strings.
class TreeGenerator {
public:
    // The seed alone determines every choice, so a seed reported by SCOPED_TRACE reproduces its
    // tree exactly.
    explicit TreeGenerator(unsigned seed) : rng_(seed) {}

    // With depth above zero all 13 kinds can be chosen; at depth 0 only kinds 0 to 6 can be, which
    // are leaves, null and shared references. Recursion therefore always ends, and depth never
    // goes below 0, because composites are only built when depth is positive.
    Ref<TSLObject> Make(int depth) {
        switch (Pick(depth > 0 ? 13 : 7)) {
            // rng_() is 32-bit, so this spans roughly -2^31 to 2^32 and yields both signs and
            // values beyond 32-bit signed range.
            case 0: return New<TSLLongint>(static_cast<int64_t>(rng_()) - static_cast<int64_t>(rng_() >> 1));
            // Multiples of 1/1024 are written exactly in 15 decimals.
            case 1: return New<TSLDouble>(static_cast<double>(static_cast<int32_t>(rng_())) / 1024.0);
            // Strings may hold any byte, including zero.
            case 2: return New<TSLString>(Bytes());
            case 3: return New<TSLBoolean>(Pick(2) == 1);
            // The second argument is a random executable flag.
            case 4: return New<TSLIdent>(Name(), Pick(2) == 1);
            case 5: return nullptr;
            // This reuses a composite that was already built in this tree, so the same object can
            // appear at several places. shared_ only receives composites after they are filled, so
            // a reused one can never contain itself and the tree stays free of cycles.
            case 6: return shared_.empty() ? nullptr : Ref<TSLObject>(shared_[Pick(static_cast<int>(shared_.size()))]);
            case 7: return Collection(New<TSLArray>(), depth);
            case 8: return Collection(New<TSLBlock>(), depth);
            case 9: return Collection(New<TSLStack>(), depth);
            case 10: return Collection(New<TSLProcedure>(), depth);
            case 11: {
                Ref<TSLDictionary> d = New<TSLDictionary>();
                MaybeName(*d);
                // The counting-down suffix makes every name in one dictionary distinct (for
                // example "a_3", "x_1_2", "Speed_1"), so AddObject never hits its duplicate-name
                // failure even though the case-insensitive lookup would catch clashes.
                for (int i = Pick(5); i > 0; --i) d->AddObject(Name() + "_" + std::to_string(i), Make(depth - 1).get());
                return Keep(d);
            }
            default: {
                // A new type is created when none exists yet, or one time in three. Otherwise an
                // existing type is reused, so several records can share one type object.
                if (types_.empty() || Pick(3) == 0) {
                    Ref<TSLDictionary> t = New<TSLDictionary>();
                    MaybeName(*t);
                    // Field names f1..fn are distinct, and their default values are depth-0 leaves
                    // only.
                    for (int i = Pick(4); i > 0; --i) t->AddObject("f" + std::to_string(i), Make(0).get());
                    types_.push_back(t);
                }
                // The record takes its field count and names from the chosen type.
                Ref<TSLRecord> r = New<TSLRecord>(types_[Pick(static_cast<int>(types_.size()))].get());
                // Each field gets a fresh value, so the record's values differ from the type's
                // defaults.
                for (int i = 0; i < r->GetCount(); ++i) r->SetObjWithName(r->GetNameAtIndex(i), Make(depth - 1).get());
                return Keep(r);
            }
        }
    }

private:
    // The result is uniform enough in [0, n) for a test; n must be positive.
    int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
    std::string Bytes() {
        std::string s;
        // Strings have up to 11 characters. Roughly one in three comes from the four quote and
        // line-break characters, which stresses the encoder's escaping; the rest are arbitrary
        // bytes.
        for (int i = Pick(12); i > 0; --i) s += static_cast<char>(Pick(3) == 0 ? "@'\r\n"[Pick(4)] : Pick(256));
        return s;
    }
    std::string Name() {
        static const char* parts[] = {"a", "Speed", "x_1", "_", "B9"};
        std::string n = parts[Pick(5)];
        // One name in four joins a second part with "." or ":".
        if (Pick(4) == 0) n += std::string(Pick(2) ? "." : ":") + parts[Pick(5)];
        return n;
    }
    void MaybeName(TSLComposite& c) {
        // About one composite in four is named. The counter gives names N0, N1, and so on, unique
        // within one generator.
        if (Pick(4) == 0) c.SetName("N" + std::to_string(next_name_++));
    }
    // Block, stack and procedure are all passed in as Ref<TSLArray> and filled the same way.
    Ref<TSLObject> Collection(Ref<TSLArray> a, int depth) {
        MaybeName(*a);
        for (int i = Pick(5); i > 0; --i) a->Add(Make(depth - 1).get());
        return Keep(a);
    }
    template <typename T>
    Ref<TSLObject> Keep(Ref<T> c) {
        shared_.emplace_back(c.get());
        return c;
    }

    std::mt19937 rng_;
    // These are the finished composites that later picks may reference again.
    std::vector<Ref<TSLComposite>> shared_;
    // These are the record types created so far; records can reuse them.
    std::vector<Ref<TSLDictionary>> types_;
    // This is the source of unique composite names within one tree.
    int next_name_ = 0;
};

TEST_F(RoundTripTest, GeneratedTrees) {
    // 300 fixed seeds keep the test deterministic across runs.
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        Ref<TSLObject> tree = TreeGenerator(seed).Make(4);
        const std::string encoded = EncodeToString(tree.get());
        Ref<TSLObject> back = DecodeText(encoded);
        // A null tree must encode to something that decodes back to null.
        if (tree)
            EXPECT_TRUE(tree->IsEqual(back.get()));
        else
            EXPECT_FALSE(back);
        // Decoding and re-encoding must give the same bytes.
        EXPECT_EQ(EncodeToString(back.get()), encoded);
        // Encoding the original a second time must produce the same text, so encoding is
        // deterministic even with shared nodes.
        EXPECT_EQ(EncodeToString(tree.get()), encoded);
    }
}

}  // namespace
