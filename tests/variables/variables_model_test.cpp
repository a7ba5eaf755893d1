// The variable manager (classes, type codes, view settings), sections (items in order, visibility
// by user level) and the description dictionaries an item writes and reads back.
#include <gtest/gtest.h>

#include "script/notation/encoder.h"
#include "script/notation/notation.h"
#include "script/objects/typed_access.h"
#include "support/test_support.h"
#include "variables/dir_item.h"
#include "variables/var_types.h"
#include "variables/variable_manager.h"

namespace tarvik::variables {
namespace {

using script::Ref;
using script::TSLDictionary;

// Decodes notation text and wraps the result as a dictionary reference, so each test can write its
// input dictionaries inline; every call here passes text that opens a dictionary with "[D".
Ref<TSLDictionary> Dict(std::string_view text) {
    Ref<script::TSLObject> o = script::DecodeText(text);
    return Ref<TSLDictionary>(script::Cast<TSLDictionary>(o.get()));
}

TEST(VariableManagerTest, FourteenClassesSortedCodesAndNames) {
    TVariableManager m;
    RegisterVariableClasses(m);
    // The list is in plain byte order, not natural order: "EnumDir16" comes before "EnumDir8" and
    // "SInt48" before "SInt8", because '1' < '8' and '4' < '8'.
    EXPECT_EQ(m.ClassNames(), (std::vector<std::string>{"Bool", "Bool16", "EnumDir16", "EnumDir8", "SInt16", "SInt32",
                                                        "SInt48", "SInt8", "String", "TvkFloat", "UInt16", "UInt32",
                                                        "UInt48", "UInt8"}));
    // Class lookup ignores case, so "tvkfloat" finds "TvkFloat".
    EXPECT_TRUE(m.HasClass("tvkfloat"));
    // Because lookup ignores case, registering "uint8" collides with the existing "UInt8" and
    // raises.
    EXPECT_EQ(testing::MessageOf([&] { m.RegisterClass("uint8", {}); }),
              "TVariableManager.RegisterClass: variable class 'uint8' already registered");
    EXPECT_EQ(testing::MessageOf([&] { m.CreateItem("Float64", "x", TAddressing::ByUPID); }),
              "TVariableManager.CreateItem: variable class 'Float64' not registered");
    // Each registered class must make an item whose VarType matches its class name (case aside)
    // and whose TypeCode agrees with the table lookup by name.
    for (const std::string& name : m.ClassNames()) {
        auto item = m.CreateItem(name, "x", TAddressing::ByAddress);
        EXPECT_TRUE(EqualsIgnoreCase(item->VarType(), name)) << name;
        EXPECT_EQ(VarTypeCode(name), item->TypeCode()) << name;
    }

    // Entry code-1 holds the name for each type code 1..16; EnumChild16 and EnumChild8 have codes
    // here although they are not among the registered classes.
    const char* names[] = {"SInt16", "UInt16", "SInt32", "UInt32", "SInt48", "UInt48", "Bool16", "String",
                           "TvkFloat", "Bool", "SInt8", "UInt8", "EnumDir16", "EnumChild16", "EnumDir8", "EnumChild8"};
    // Upper-casing each name checks that the code lookup also ignores case, e.g. "SINT16" gives 1.
    for (int32_t code = 1; code <= 16; ++code) EXPECT_EQ(VarTypeCode(UpperCase(names[code - 1])), code);
    EXPECT_EQ(VarTypeCode("enumchild8"), 16);
    // An unknown name gives code 0.
    EXPECT_EQ(VarTypeCode("Float"), 0);
    // The enumerator codes are shown by their base width: 13 (EnumDir16) reads "UInt16 Enumerator"
    // and 15 (EnumDir8) reads "UInt8 Enumerator".
    EXPECT_STREQ(VarTypeDisplayName(13), "UInt16 Enumerator");
    EXPECT_STREQ(VarTypeDisplayName(15), "UInt8 Enumerator");
    EXPECT_STREQ(VarTypeDisplayName(9), "TvkFloat");
    // Code 0 and any code past 16 both fall back to "NotDef".
    EXPECT_STREQ(VarTypeDisplayName(0), "NotDef");
    EXPECT_STREQ(VarTypeDisplayName(17), "NotDef");
}

TEST(VariableManagerTest, ViewSettingsFromTheDisplayInfo) {
    TVariableManager m;
    // No dictionary gives no warnings and leaves the defaults, with every column width at 50.
    EXPECT_TRUE(m.ReadViewSettings(nullptr).empty());
    EXPECT_EQ(m.ViewSettings().widths[6], 50);
    EXPECT_TRUE(m.ReadViewSettings(Dict("[D ]").get()).empty());
    // Widths are positional: entry n sets column n, and an unusable entry still takes its slot. So
    // 80, 120, 1 and 2 land in columns 0, 3, 5 and 6, while columns 1, 2 and 4 keep 50. The eighth
    // entry has no column, and the test expects four warnings from the entries that could not be
    // used.
    std::vector<std::string> warnings = m.ReadViewSettings(
        Dict("[D /DisplayInfo [D /ShowDetails #1 /WidthsArray [A [D /Width 80 ] [D /Width 'wide' ] 5 [D /Width 120 ] "
             "[D ] [D /Width 1 ] [D /Width 2 ] [D /Width 3 ] ] ] ]")
            .get());
    EXPECT_TRUE(m.ViewSettings().showDetails);
    EXPECT_EQ(m.ViewSettings().widths, (std::array<int32_t, 7>{80, 50, 50, 120, 50, 1, 2}));
    EXPECT_EQ(warnings.size(), 4u);
    // A plain integer is not taken for ShowDetails, so the flag goes back to false. Column 0
    // returns to 50 from 80, so each read starts again from the defaults. Both bad keys give one
    // warning each.
    warnings = m.ReadViewSettings(Dict("[D /DisplayInfo [D /ShowDetails 1 /WidthsArray 'none' ] ]").get());
    EXPECT_FALSE(m.ViewSettings().showDetails);
    EXPECT_EQ(m.ViewSettings().widths[0], 50);
    EXPECT_EQ(warnings.size(), 2u);
}

TEST(DirItemTest, ItemsInOrderAndVisibilityByUserLevel) {
    TVariableManager m;
    RegisterVariableClasses(m);
    TDirItem dir("6090", "Motion", TDirKind::Declared, kServiceRead, 1);
    dir.AddItem(m, "6007", "Actual position", TAddressing::ByUPID, -1, "SInt32");
    dir.AddItem(m, "6009", "Actual velocity", TAddressing::ByUPID, -1, "SInt32");
    dir.AddItem(m, "6008", "Demand position", TAddressing::ByUPID, 0, "SInt32");  // after the first
    // The insert index 0 puts "6008" after item 0, so the order is 6007, 6008, 6009.
    ASSERT_EQ(dir.ItemCount(), 3);
    EXPECT_EQ(dir.Item(1).Name(), "6008");
    EXPECT_EQ(dir.FindItem("6009")->Caption(), "Actual velocity");
    // A new item starts in Hex mode with Permission 3 and AddrUsage 257. Its UPID stays -1 even
    // with UPID addressing until a caller sets it.
    EXPECT_EQ(dir.Item(0).DisplayMode(), values::TValueFormat::Hex);
    EXPECT_EQ(dir.Item(0).Permission, 3);
    EXPECT_EQ(dir.Item(0).AddrUsage, 257);
    EXPECT_EQ(dir.Item(0).UPID, -1);

    // A service-read section is hidden from USER but shown to SERVICE and DEVELOPER, while a
    // developer-read section is shown only to DEVELOPER.
    EXPECT_FALSE(dir.VisibleTo("USER"));
    EXPECT_TRUE(dir.VisibleTo("SERVICE"));
    EXPECT_TRUE(dir.VisibleTo("DEVELOPER"));
    // The level masks build on each other (1, 5, 21), and an empty level name falls back to the
    // user mask 1.
    EXPECT_EQ(ReadMaskOf("USER"), 1);
    EXPECT_EQ(ReadMaskOf("SERVICE"), 5);
    EXPECT_EQ(ReadMaskOf("DEVELOPER"), 21);
    EXPECT_EQ(ReadMaskOf(""), 1);
    EXPECT_TRUE(TDirItem("x", "", TDirKind::Declared, kDeveloperRead).VisibleTo("DEVELOPER"));
    EXPECT_FALSE(TDirItem("x", "", TDirKind::Declared, kDeveloperRead).VisibleTo("SERVICE"));

    // Only the flagged item ("6009" at index 2) is dropped by DropDeletedItems.
    dir.Item(2).SetState(kStateDeleted);
    dir.DropDeletedItems();
    EXPECT_EQ(dir.ItemCount(), 2);
    dir.RemoveItem("6007");
    EXPECT_EQ(dir.Item(0).Name(), "6008");
    // Removing a name that is no longer present raises instead of doing nothing.
    EXPECT_EQ(testing::MessageOf([&] { dir.RemoveItem("6007"); }), "TDirItem.RemoveItem: item '6007' not found");
    // Marking the section deleted also flags each item still in it.
    dir.MarkDeleted();
    EXPECT_TRUE(dir.Deleted());
    EXPECT_TRUE(dir.Item(0).TestState(kStateDeleted));
}

TEST(ItemDescriptionTest, AnItemWritesItselfAndReadsItselfBack) {
    TVariableManager m;
    RegisterVariableClasses(m);
    auto item = m.CreateItem("SInt16", "Speed limit", TAddressing::ByAddress);
    auto& i = static_cast<TIntVarItem&>(*item);
    item->SetCaption("Speed limit");
    // The 32-bit address is written as high word, colon, low word: 0x00120340 becomes '0012:0340'.
    item->Address = {0x00120340, 0};
    item->SetDisplayMode(values::TValueFormat::Scaled);
    i.Scale = 0.1;
    i.UnitStr = "rpm";
    i.MinValue = -1000;
    i.MaxValue = 1000;
    // In Scaled mode with Scale 0.1, the text "-12.3" is stored as the raw value -123 (-12.3 /
    // 0.1), which the round trip checks below.
    item->SetDisplayString("-12.3");
    Ref<TSLDictionary> d = item->Describe();
    // The comparison is on encoded text, so key order counts. An item addressed by address writes
    // /Address and /UUID -1 and has no /UPID.
    EXPECT_EQ(script::EncodeToString(d.get()),
              script::EncodeToString(Dict("[D /Name 'Speed limit' /VarType 'SInt16' /DisplayMode 'SCALED' "
                                          "/Caption 'Speed limit' /AddrUsage 257 /Permission 3 /Data '-12.3' "
                                          "/Address '0012:0340' /Scale 0.1 /Offset 0.0 /UnitStr 'rpm' /UUID -1 "
                                          "/MinValue -1000 /MaxValue 1000 /DefValue 0 ]")
                                         .get()));
    // Only the class and the name come from outside LoadDescription. Everything else must come
    // back through it for the second Describe to match the first.
    auto back = m.CreateItem(script::GetStr(*d, "VarType"), script::GetStr(*d, "Name"), TAddressing::ByAddress);
    back->LoadDescription(*d);
    EXPECT_EQ(script::EncodeToString(back->Describe().get()), script::EncodeToString(d.get()));
    EXPECT_EQ(static_cast<TIntVarItem&>(*back).Value(), -123);

    // For an item addressed by UPID, Describe writes /UPID and leaves out /Address; "Motor 1" (7
    // characters) fits the MaxSize of 8.
    auto upid = m.CreateItem("String", "6034", TAddressing::ByUPID);
    upid->UPID = 6034;
    upid->LoadDescription(*Dict("[D /MaxSize 8 /Data 'Motor 1' /DisplayMode 'DEC' ]"));
    Ref<TSLDictionary> s = upid->Describe();
    EXPECT_EQ(script::GetInt(*s, "UPID"), 6034);
    EXPECT_EQ(script::GetInt(*s, "MaxSize"), 8);
    EXPECT_EQ(script::GetStr(*s, "Data"), "Motor 1");
    EXPECT_FALSE(s->HasName("Address"));

    // Junk in a description raises and names the problem.
    auto junk = m.CreateItem("Bool16", "b", TAddressing::ByAddress);
    // Each bad key raises its own message: an address text that cannot be parsed, a number beyond
    // the key's range, and a value of the wrong type.
    EXPECT_EQ(testing::MessageOf([&] { junk->LoadDescription(*Dict("[D /Address '0340.G' ]")); }),
              "Invalid address '0340.G'!");
    EXPECT_EQ(testing::MessageOf([&] { junk->LoadDescription(*Dict("[D /Permission 300 ]")); }),
              "Value out of range: key 'Permission'");
    EXPECT_EQ(testing::MessageOf([&] { junk->LoadDescription(*Dict("[D /Caption 5 ]")); }),
              "Invalid class typecast: key 'Caption'");
}

}  // namespace
}  // namespace tarvik::variables
