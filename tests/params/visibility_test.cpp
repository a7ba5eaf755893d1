// Visibility flags: definitions, equations and their errors, calculation order, the stack's
// limits, and the evaluation of a tree's visibility over booleans, radio children and directories.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "params/dir_parameters.h"
#include "params/visibility.h"
#include "params/visibility_tree.h"
#include "params_fixture.h"

namespace tarvik::params::testing {
namespace {

// Tests the visibility flags and the tree evaluation built on them. Small helpers wrap flag
// entries in a description record's /VisibilityFlags array, hand it to a TVisibilityController and
// run one pass: reset, begin the pass, set the B flags, then calculate the C flags. The flag tests
// cover equation truth tables, errors found while adding or while calculating, the bit stack's
// 31-value depth, the 240-operand limit, levels, imports across descriptions, and the shipped
// firmware descriptions. VisibilityTreeTest builds Bool, Directory and radio parameters under a
// root and lets TVisibilityTree evaluate their visibility until the flags stop changing.
script::Ref<script::TSLObject> Description(const std::string& entries) {
    return script::DecodeText("[D /VisibilityFlags [A " + entries + " ] ]");
}
void Add(TVisibilityController& c, const std::string& entries) {
    c.AddFlags(*script::Cast<script::TSLDictionary>(Description(entries).get()));
}
std::string Flag(const std::string& type, const std::string& name, const std::string& tokens = "") {
    return "[D /Type '" + type + "' /Name '" + name + "' /Equation [A " + tokens + " ] ]";
}
// One evaluation pass over the flags alone: B flags as given, then the calculated ones.
void Pass(TVisibilityController& c, const std::vector<std::pair<std::string, bool>>& b_values) {
    // ResetAll comes first so a case does not see values from the previous one; the B values are
    // set after BeginPass and before CalculateAll, since the C flags read them.
    c.ResetAll();
    c.BeginPass();
    for (const auto& [name, value] : b_values) c.FindFlag(name).SetValue(value);
    c.CalculateAll();
}
// Gives the token followed by a space n times, e.g. Repeat("'A'", 2) is 'A' 'A' with a trailing
// space.
std::string Repeat(const std::string& token, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += token + " ";
    return text;
}

TEST(VisibilityFlags, EquationsGiveTheirTruthTables) {
    struct Case {
        const char* tokens;
        int expected[4];  // for (A, B) = 00, 01, 10, 11
    } cases[] = {
        {"'A' 'B' '&' '!'", {1, 1, 1, 0}},  // NOT (A AND B)
        {"'A' 'B' '#'", {0, 1, 1, 1}},
        {"'A' '!' 'B' '&'", {0, 1, 0, 0}},
        {"'A' 'A' '&' 'B' '#' '!'", {1, 0, 0, 0}},  // an operand named twice is one operand
    };
    // Each case gets a fresh controller, since a name cannot be defined twice in one.
    for (const Case& k : cases) {
        TVisibilityController c;
        Add(c, Flag("B", "A") + Flag("B", "B") + Flag("C", "X", k.tokens));
        // ab packs A in bit 1 and B in bit 0, so ab = 2 means A true and B false, matching the
        // column order of expected.
        for (int ab = 0; ab < 4; ++ab) {
            Pass(c, {{"A", (ab & 2) != 0}, {"B", (ab & 1) != 0}});
            // Looking up lower-case x finds flag X: names are matched without regard to case.
            EXPECT_EQ(c.FindFlag("x").Value(), k.expected[ab]) << k.tokens << " with A,B=" << ab;
        }
    }
}

TEST(VisibilityFlags, ErrorsOfDefinitionsAndEquations) {
    struct Case {
        const char* what;
        std::string entries;
        std::string message;
        bool at_calculation;
    } cases[] = {
        {"circular", Flag("B", "A") + Flag("C", "X", "'Y' 'A' '&'") + Flag("C", "Y", "'X'"),
         "TVisibilityController.SetupCalcOrder: circular references", false},
        {"self reference", Flag("C", "X", "'X' '!'"), "TVisibilityController.SetupCalcOrder: circular references", false},
        {"underflow", Flag("B", "A") + Flag("C", "X", "'A' '&'"), "TBitStack.Pop: stack underflow", true},
        {"two values left", Flag("B", "A") + Flag("B", "B") + Flag("C", "X", "'A' 'B'"),
         "TVisibilityFlag.Calculate: error in equation", true},
        {"unknown one-character token", Flag("B", "A") + Flag("C", "X", "'A' '?'"), "undefined command token: ?", false},
        {"unknown name", Flag("C", "X", "'Nobody'"), "visibility flag with name 'Nobody' not found", false},
        {"import of an undefined flag", Flag("I", "Elsewhere"), "visibility flag with name 'Elsewhere' not found", false},
        {"unknown type", Flag("Q", "Z"), "unknow visibility flag type 'Q' for 'Z'", false},
        {"empty type", Flag("", "Z"), "unknow visibility flag type '' for 'Z'", false},
        {"same name twice, other case", Flag("B", "Brake") + Flag("C", "BRAKE"),
         "TVisibilityController.AddFlag: visibility flag with name 'BRAKE' already exists", false},
        {"32 values on the stack", Flag("B", "A") + Flag("C", "X", Repeat("'A'", 32) + Repeat("'&'", 31)),
         "TBitStack.Push: stack overflow", true},
    };
    for (const Case& k : cases) {
        TVisibilityController c;
        // Cases with at_calculation false must fail while the description is added; the others are
        // accepted and fail only when a pass evaluates the equation.
        if (!k.at_calculation) {
            EXPECT_EQ(MessageOf([&] { Add(c, k.entries); }), k.message) << k.what;
            // A count of zero shows the whole description is dropped, including flags before the
            // bad one, such as A in the circular case.
            EXPECT_EQ(c.FlagCount(), 0u) << k.what << ": a failed description adds no flag";
            continue;
        }
        Add(c, k.entries);
        EXPECT_EQ(MessageOf([&] { Pass(c, {}); }), k.message) << k.what;
    }
}

TEST(VisibilityFlags, StackHoldsThirtyOneValues) {
    TVisibilityController c;
    // 31 operands before the 30 '&' operators put 31 values on the stack at once, the most it
    // holds; the 32-operand case above overflows.
    Add(c, Flag("B", "A") + Flag("C", "X", Repeat("'A'", 31) + Repeat("'&'", 30)));
    Pass(c, {{"A", true}});
    EXPECT_EQ(c.FindFlag("X").Value(), 1);

    TBitStack stack;
    // Pushes 0, 1, 0, ...; the 31st push (i = 30) is 0, so after the refused push the depth stays
    // 31 and the top is still 0.
    for (int i = 0; i < 31; ++i) stack.Push(i & 1);
    EXPECT_EQ(MessageOf([&] { stack.Push(1); }), "TBitStack.Push: stack overflow");
    EXPECT_EQ(stack.Depth(), 31);
    EXPECT_EQ(stack.Pop(), 0);
}

TEST(VisibilityFlags, OperandLimitIs240) {
    std::string flags;
    std::vector<std::string> names;
    // 241 B flags F0 to F240 exist, so the 241-operand equation fails only on its operand count
    // and not on an unknown name.
    for (int i = 0; i < 241; ++i) {
        names.push_back("F" + std::to_string(i));
        flags += Flag("B", names.back());
    }
    auto equation = [&](int operands) {
        std::string tokens;
        // Builds 'F0' 'F1' '#' 'F2' '#' ...: every operand after the first is followed by an OR,
        // so n operands use n-1 operators and the stack never holds more than two values.
        for (int i = 0; i < operands; ++i) tokens += "'" + names[static_cast<size_t>(i)] + "' " + (i ? "'#' " : "");
        return tokens;
    };
    TVisibilityController ok;
    Add(ok, flags + Flag("C", "Any", equation(240)));
    EXPECT_EQ(ok.FindFlag("Any").Operands().size(), 240u);
    // Only F239, the last operand allowed, is set, so a result of 1 shows all 240 operands are
    // read.
    Pass(ok, {{"F239", true}});
    EXPECT_EQ(ok.FindFlag("Any").Value(), 1);

    TVisibilityController refused;
    EXPECT_EQ(MessageOf([&] { Add(refused, flags + Flag("C", "Any", equation(241))); }),
              "too many operands in equation of 'Any'");
}

TEST(VisibilityFlags, OneCharacterNamesAndEmptyEquations) {
    TVisibilityController c;
    Add(c, Flag("B", "K") + Flag("C", "NotK", "'K' '!'") + Flag("C", "Same"));
    // Same has no equation, so the value set here, before BeginPass, is still there after
    // CalculateAll.
    c.FindFlag("Same").SetValue(true);
    c.BeginPass();
    c.FindFlag("K").SetValue(false);
    c.CalculateAll();
    EXPECT_EQ(c.FindFlag("NotK").Value(), 1);
    EXPECT_EQ(c.FindFlag("Same").Value(), 1) << "an empty equation leaves the value";
    EXPECT_FALSE(c.IsStable());
}

TEST(VisibilityFlags, LevelsFollowDependencies) {
    TVisibilityController c;
    EXPECT_TRUE(c.IsStable());
    // Defined out of order: a calculated flag may name one defined after it.
    Add(c, Flag("C", "Top", "'Mid' '!'") + Flag("C", "Mid", "'On' 'Other' '#'") + Flag("B", "On") +
               Flag("B", "Other"));
    // A B flag has level 0, Mid on B flags level 1, Top on Mid level 2; HighestLevel is the
    // largest of these.
    EXPECT_EQ(c.FindFlag("On").Level(), 0);
    EXPECT_EQ(c.FindFlag("Mid").Level(), 1) << "a C flag on B flags is computed after them";
    EXPECT_EQ(c.FindFlag("Top").Level(), 2);
    EXPECT_EQ(c.HighestLevel(), 2);
    // With On true and Other left false, Mid = On OR Other = 1 and Top = NOT Mid = 0.
    Pass(c, {{"On", true}});
    EXPECT_EQ(c.FindFlag("Mid").Value(), 1);
    EXPECT_EQ(c.FindFlag("Top").Value(), 0);
}

TEST(VisibilityFlags, LaterDescriptionsImportEarlierFlagsAndFailuresLeaveThemAlone) {
    TVisibilityController c;
    Add(c, Flag("B", "Expert"));
    Add(c, Flag("I", "expert") + Flag("C", "Shown", "'Expert'"));
    EXPECT_EQ(c.FindFlag("Shown").Level(), 1);
    // A bad description: its flags go again, the earlier ones keep their order.
    EXPECT_NE(MessageOf([&] { Add(c, Flag("B", "Extra") + Flag("C", "Bad", "'Extra' '$'")); }), "(no failure)");
    EXPECT_EQ(c.LookupFlag("Extra"), nullptr);
    EXPECT_EQ(c.FindFlag("Shown").Level(), 1);
    // Extra can be defined again after the failed description, giving three flags: Expert, Shown
    // and Extra.
    Add(c, Flag("B", "Extra"));
    EXPECT_EQ(c.FlagCount(), 3u);
    // No key, no flags.
    c.AddFlags(*script::Cast<script::TSLDictionary>(script::DecodeText("[D /Units [A ] ]").get()));
    EXPECT_EQ(c.FlagCount(), 3u);
}

TEST(VisibilityFlags, ShippedDescriptionsInTheControllersOrder) {
    TVisibilityController c;
    for (const char* name : {"OS_TK40_V2S4", "MC_TK40_V3S2", "IF_TK40_V1S1", "APP_TK40_V1S0"}) {
        // All four files go onto the same controller in this order, and each must load without an
        // error.
        std::ifstream in(std::filesystem::path(TARVIK_DATA_DIR) / "Firmware/TK40" / (std::string(name) + ".IN2"));
        std::stringstream text;
        text << in.rdbuf();
        script::Ref<script::TSLObject> description = script::DecodeText(text.str());
        EXPECT_EQ(MessageOf([&] { c.AddFlags(*script::Cast<script::TSLDictionary>(description.get())); }), "(no failure)")
            << name;
    }
    // Only these three B flags are set; every other B flag stays as ResetAll left it.
    Pass(c, {{"ExpertMode", true}, {"BrakeInstalled", true}, {"Motor2Enabled", true}});
    EXPECT_EQ(c.FindFlag("BrakeSettings").Value(), 1);
    EXPECT_EQ(c.FindFlag("StandardMode").Value(), 0);
    EXPECT_EQ(c.FindFlag("Motor2Expert").Value(), 1);
}

class VisibilityTreeTest : public ParamsTest {
protected:
    // Caption is built from the UPID; use names the flag that shows the parameter (empty for
    // none), sets lists the flags it sets when true. SetToDefault makes DefValue the current value
    // the tree reads.
    TParameter& Bool(int upid, const std::string& use, const std::string& sets, bool value) {
        TParameter& p = Make("Bool", "/UPID " + std::to_string(upid) + " /Level 1 /Caption 'B" + std::to_string(upid) +
                                         "' /Permission 255 /AddrUsage 15 /UseVFlag '" + use + "' /DefValue " +
                                         (value ? "1" : "0") + " /SetVFlag [A " + sets + " ]");
        p.SetToDefault(TUnitSystem::SI);
        return p;
    }
    // A directory with AddrUsage 0 whose visibility follows the flag named in use.
    TParameter& Dir(int upid, const std::string& use) {
        return Make("Directory", "/UPID " + std::to_string(upid) + " /Level 1 /Caption 'D" + std::to_string(upid) +
                                     "' /Permission 255 /AddrUsage 0 /UseVFlag '" + use + "'");
    }
    TRootDirParameter root_{owner_, "Parameters"};
    TVisibilityController flags_;
};

TEST_F(VisibilityTreeTest, BooleanShowsDirectoryThroughCalculatedFlag) {
    Add(flags_, Flag("B", "Motor2") + Flag("B", "Expert") + Flag("C", "Motor2Expert", "'Motor2' 'Expert' '&'"));
    TParameter& enable = Bool(10, "", "'Motor2'", true);
    TParameter& expert = Bool(11, "", "'Expert'", false);
    TParameter& dir = Dir(20, "Motor2Expert");
    TParameter& inside = Bool(21, "", "", true);
    root_.AddChild(enable);
    root_.AddChild(expert);
    root_.AddChild(dir);
    dir.AddChild(inside);

    TVisibilityTree tree(flags_, root_);
    // Motor2 is set by enable while Expert stays false, so Motor2Expert is 0 and dir with its
    // child is hidden.
    tree.Evaluate();
    EXPECT_TRUE(root_.IsVisible());
    EXPECT_TRUE(enable.IsVisible());
    EXPECT_FALSE(dir.IsVisible());
    EXPECT_FALSE(inside.IsVisible()) << "a hidden parent hides its children";

    // The new value is committed before evaluating so the tree reads it as the parameter's current
    // value.
    expert.SetNewBool(true);
    expert.Commit();
    tree.Evaluate();
    EXPECT_TRUE(dir.IsVisible());
    EXPECT_TRUE(inside.IsVisible());
    EXPECT_EQ(tree.Passes(), 2) << "one pass sets the flags, the next finds them stable";
}

TEST_F(VisibilityTreeTest, HiddenBooleanSetsNothingAndRadioChildrenSetFlags) {
    Add(flags_, Flag("B", "Gate") + Flag("B", "Set") + Flag("B", "Fast"));
    // gated needs Gate, which no parameter sets, so it stays hidden and its Set flag stays 0
    // although its value is true.
    TParameter& gated = Bool(10, "Gate", "'Set'", true);
    root_.AddChild(gated);
    TParameter& mode = Make("RadioDir16", "/UPID 30 /Level 1 /Caption 'Mode' /Permission 255 /AddrUsage 15 /DefValue 2");
    TParameter& slow = Make("RadioChild", "/UPID 31 /Level 2 /Caption 'Slow' /Permission 255 /AddrUsage 0 /ChildValue 1");
    TParameter& fast = Make("RadioChild",
                            "/UPID 32 /Level 2 /Caption 'Fast' /Permission 255 /AddrUsage 0 /ChildValue 2 /SetVFlag [A 'Fast' ]");
    root_.AddChild(mode);
    mode.AddChild(slow);
    mode.AddChild(fast);
    // DefValue 2 selects the child with ChildValue 2, fast, whose SetVFlag sets Fast.
    mode.SetToDefault(TUnitSystem::SI);

    TVisibilityTree tree(flags_, root_);
    tree.Evaluate();
    EXPECT_FALSE(gated.IsVisible());
    EXPECT_EQ(flags_.FindFlag("Set").Value(), 0) << "a hidden boolean sets no flag";
    EXPECT_EQ(flags_.FindFlag("Fast").Value(), 1) << "the selected radio child sets its flag";

    // Value 1 selects slow, which sets no flag.
    mode.SetValueText("1", TUnitSystem::SI, values::TValueFormat::Dec);
    mode.Commit();
    tree.Evaluate();
    EXPECT_EQ(flags_.FindFlag("Fast").Value(), 0) << "each evaluation starts from cleared flags";
}

TEST_F(VisibilityTreeTest, UnknownFlagNamesAreReportedOnceAndIgnored) {
    TParameter& dir = Dir(20, "Missing");
    TParameter& b = Bool(21, "", "'AlsoMissing'", true);
    root_.AddChild(dir);
    dir.AddChild(b);
    std::vector<std::string> faults;
    // The handler receives each lookup error with its parameter; the unknown flag is then ignored
    // and both parameters stay visible.
    TVisibilityTree tree(flags_, root_, [&](TParameter& p, const Exception& e) {
        faults.push_back(p.ListKey() + ": " + e.Message());
    });
    tree.Evaluate();
    // The second evaluation adds no further reports, so each name is reported only once across
    // evaluations.
    tree.Evaluate();
    EXPECT_EQ(faults, (std::vector<std::string>{"20: visibility flag with name 'Missing' not found",
                                                "21: visibility flag with name 'AlsoMissing' not found"}));
    EXPECT_TRUE(dir.IsVisible());
    EXPECT_TRUE(b.IsVisible());
}

TEST_F(VisibilityTreeTest, ChainOfBooleansNeedsOnePassPerLink) {
    // Boolean i is shown by flag i-1 and sets flag i: each pass uncovers one more.
    auto chain = [&](int links) {
        TVisibilityController flags;
        std::string defs;
        for (int i = 0; i <= links; ++i) defs += Flag("B", "F" + std::to_string(i));
        Add(flags, defs);
        TRootDirParameter root(owner_, "Chain");
        for (int i = 1; i <= links; ++i)
            root.AddChild(Bool(1000 * links + i, i == 1 ? "" : "F" + std::to_string(i - 1), "'F" + std::to_string(i) + "'",
                               true));
        TVisibilityTree tree(flags, root);
        const std::string message = MessageOf([&] { tree.Evaluate(); });
        return std::make_pair(message, tree.Passes());
    };
    // 19 links need 19 passes to uncover and one more to find the flags stable, 20 in all; 20
    // links would need 21 passes, beyond the limit, so the evaluation fails.
    EXPECT_EQ(chain(19), std::make_pair(std::string("(no failure)"), 20));
    EXPECT_EQ(chain(20).first, "Visibility update needs to many recursions!");
}

}  // namespace
}  // namespace tarvik::params::testing
