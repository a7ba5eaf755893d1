// Building the sections of a controller's variables from the modules' "VariableArray": every
// record type, caption prefixes, enumerator children, records that are skipped, a section
// declared twice; the lookups of sections and items.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "script/notation/notation.h"
#include "support/test_support.h"
#include "variables/variable_manager.h"
#include "variables/variable_sections.h"

namespace tarvik::variables {
namespace {

using script::Ref;

// Decodes notation text and returns its top-level object viewed as an array; callers pass only
// text whose outer element is an "[A ...]" array.
Ref<script::TSLArray> Array(std::string_view text) {
    Ref<script::TSLObject> o = script::DecodeText(text);
    return Ref<script::TSLArray>(script::Cast<script::TSLArray>(o.get()));
}

// A VariableArray as module descriptions write it: records sharing one type dictionary per type
// name, the first spelling it out. Each entry is a type name and its "/Key value" pairs; the
// records of one type list the same keys.
Ref<script::TSLArray> Records(std::initializer_list<std::pair<std::string, std::string>> entries) {
    // Type names already written: the first record of a type carries the whole "[D:TYPE ...]"
    // dictionary, and each later record of that type points back to it with "@TYPE".
    std::set<std::string> seen;
    std::string text = "[A ";
    for (const auto& [type, pairs] : entries) {
        // An entry with an empty type is pasted into the array as it stands, which lets a test
        // place an element that is no record, such as a bare 17.
        if (type.empty()) {
            text += pairs + " ";
            continue;
        }
        std::string values;
        std::string keys;
        // "/Key value" pairs; values hold no blanks but inside quotes and brackets.
        for (size_t i = 0; i < pairs.size();) {
            // For example, with "/UPID 6090 /Caption 'Motion'" the first key ends at the first
            // blank, giving "/UPID" and the value "6090"; the next turn gives "/Caption" and
            // "'Motion'" with its quotes kept.
            const size_t key_end = pairs.find(' ', i);
            const std::string key = pairs.substr(i, key_end - i);
            size_t value_end = key_end + 1;
            // A quoted value runs to its closing quote and a bracketed one to the first ']', so a
            // bracketed value can't hold another bracket; any other value stops at the next blank,
            // or at the end of the text for the last pair.
            if (pairs[value_end] == '\'') value_end = pairs.find('\'', value_end + 1) + 1;
            else if (pairs[value_end] == '[') value_end = pairs.find(']', value_end) + 1;
            else value_end = std::min(pairs.find(' ', value_end), pairs.size());
            const std::string value = pairs.substr(key_end + 1, value_end - key_end - 1);
            // keys rebuilds the pairs for the type's dictionary, and values keeps only the values,
            // in the same order, for the record's array.
            keys += key + " " + value + " ";
            values += value + " ";
            // Steps over the blank after the value; clamping to the size ends the loop after the
            // last pair.
            i = std::min(value_end + 1, pairs.size());
        }
        // For two UINT16 entries the first becomes "[R [D:UINT16 /UPID 6005 ... ] [A 6005 ... ] ]"
        // and the second "[R @UINT16 [A 6100 ... ] ]", so a later record's values line up by
        // position with the first record's keys.
        text += seen.insert(type).second ? "[R [D:" + type + " " + keys + "] [A " + values + "] ] "
                                         : "[R @" + type + " [A " + values + "] ] ";
    }
    // Closes the outer "[A" opened above.
    return Array(text + "]");
}

// Members are built in declaration order, so manager_ exists before sections_ is handed it; the
// constructor body then registers the variable classes before any test calls Build.
class VariableSectionsTest : public ::testing::Test {
protected:
    VariableSectionsTest() { RegisterVariableClasses(manager_); }
    TVariableManager manager_;
    TVariableSections sections_{manager_, nullptr};
};

TEST_F(VariableSectionsTest, EveryRecordTypeOfTheDefinitions) {
    // The leading ENUMCHILD8 comes before any enumeration section, and the FLOAT64 near the end is
    // a type that produces no item.
    Ref<script::TSLArray> module = Records({
        {"ENUMCHILD8", "/Caption 'orphan' /ChildValue 1"},
        {"DIRECTORY", "/UPID 6090 /Level 1 /Caption 'Motion' /Permission 21"},
        {"SINT32", "/UPID 6007 /Caption 'Actual position' /Permission 21 /AddrUsage 1 /DisplayMode 'DEC' /UUID 7 "
                   "/MinValue -100 /MaxValue 100 /DefValue 5"},
        {"UINT8", "/UPID 6011 /Caption 'u8'"},
        {"SINT8", "/UPID 6012 /Caption 's8'"},
        {"UINT16", "/UPID 6005 /Caption 'Status word'"},
        {"SINT16", "/UPID 6010 /Caption 'Motor current'"},
        {"UINT32", "/UPID 6020 /Caption 'u32'"},
        {"UINT48", "/UPID 6021 /Caption 'u48'"},
        {"SINT48", "/UPID 6022 /Caption 's48'"},
        {"BOOL", "/UPID 6030 /Caption 'Demo motion'"},
        {"TVKFLOAT", "/UPID 6032 /Caption 'Motor temperature'"},
        {"STRING", "/UPID 6034 /Caption 'Motor name' /MaxSize 16"},
        {"CAPDIR", "/UPID 6091 /Level 2 /Caption 'Drive' /Permission 5 /HelpTextDict [D /English 'The drive' ]"},
        {"ENUMDIR8", "/UPID 6033 /Caption 'Operating mode'"},
        {"ENUMCHILD8", "/Caption 'Position' /ChildValue 1"},
        {"ENUMCHILD8", "/Caption 'Velocity' /ChildValue 3"},
        {"ENUMDIR16", "/UPID 6035 /Caption 'Wide'"},
        {"ENUMCHILD16", "/Caption 'On' /ChildValue 256"},
        {"RADIODIR16", "/UPID 6092 /Level 2 /Caption 'Radio' /Permission 1"},
        {"RADIODIRBIT", "/UPID 6093 /Level 3 /Caption 'Bits' /Permission 1"},
        {"FLOAT64", "/UPID 6040 /Caption 'unknown type'"},
        {"UINT16", "/UPID 6041 /Caption 'after the unknown'"},
    });
    // Build takes a list of module arrays and answers its warnings.
    const script::TSLArray* modules[] = {module.get()};
    std::vector<std::string> warnings = sections_.Build(modules);
    // warnings[0] is only streamed when the expectation fails, that is, when the list is not
    // empty.
    EXPECT_TRUE(warnings.empty()) << warnings[0];

    // Five sections: "User Defined" at index 0, then DIRECTORY 6090, CAPDIR 6091, RADIODIR16 6092
    // and RADIODIRBIT 6093; the enumeration records become items, not sections.
    ASSERT_EQ(sections_.Count(), 5);
    const TDirItem& user = sections_.At(0);
    EXPECT_EQ(user.Name(), "User Defined");
    EXPECT_EQ(user.Kind(), TDirKind::User);
    EXPECT_EQ(user.Permission(), 255);
    EXPECT_EQ(user.Level(), 5);

    const TDirItem& motion = *sections_.FindDir("6090");
    EXPECT_EQ(motion.Caption(), "Motion");
    EXPECT_EQ(motion.Permission(), 21);
    // These are the eleven scalar records between DIRECTORY and CAPDIR, in the order the classes
    // list below gives.
    ASSERT_EQ(motion.ItemCount(), 11);
    const TVarItem& position = motion.Item(0);
    EXPECT_STREQ(position.ClassName(), "TSInt32VarItem");
    EXPECT_EQ(position.Caption(), "Actual position");
    EXPECT_EQ(position.UPID, 6007);
    EXPECT_EQ(position.Permission, 21);
    EXPECT_EQ(position.AddrUsage, 1);
    EXPECT_EQ(position.DisplayMode(), values::TValueFormat::Dec);
    EXPECT_EQ(position.UUID, 7);
    EXPECT_EQ(position.MinValue, -100);
    EXPECT_EQ(position.MaxValue, 100);
    EXPECT_EQ(position.DefValue, 5);
    const char* classes[] = {"TSInt32VarItem", "TUInt8VarItem",  "TSInt8VarItem", "TUInt16VarItem",
                             "TSInt16VarItem", "TUInt32VarItem", "TUInt48VarItem", "TSInt48VarItem",
                             "TBoolVarItem",   "TFloat32VarItem", "TStringVarItem"};
    for (int i = 0; i < motion.ItemCount(); ++i) EXPECT_STREQ(motion.Item(i).ClassName(), classes[i]) << i;
    // The STRING item takes its data size from /MaxSize 16.
    EXPECT_EQ(motion.Item(10).DataSize(), 16u);
    // The UINT8 record gives no /Permission and comes out with 3.
    EXPECT_EQ(motion.Item(1).Permission, 3);

    // Captions take the nearest earlier section of a lower level.
    const TDirItem& drive = *sections_.FindDir("6091");
    EXPECT_EQ(drive.Caption(), "Motion:Drive");
    EXPECT_EQ(drive.HelpTexts().at("English"), "The drive");
    // Radio is at level 2 like Drive, so its prefix comes from Motion at level 1, not from Drive.
    EXPECT_EQ(sections_.FindDir("6092")->Caption(), "Motion:Radio");
    // Bits at level 3 takes Radio, whose caption already carries "Motion:", so two prefixes build
    // up.
    EXPECT_EQ(sections_.FindDir("6093")->Caption(), "Motion:Radio:Bits");

    // The enumeration records follow CAPDIR and so belong to the Drive section; the reference
    // dynamic_cast throws std::bad_cast if the item is of another class.
    auto& mode = dynamic_cast<TEnumDirVarItem&>(*drive.FindItem("6033"));
    ASSERT_EQ(mode.Children().size(), 2u);  // the orphan before any enumerator is ignored
    EXPECT_EQ(mode.Children()[1].caption, "Velocity");
    // An ENUMCHILD16 keeps a value of 256, which is beyond one byte.
    auto& wide = dynamic_cast<TEnumDirVarItem&>(*drive.FindItem("6035"));
    ASSERT_EQ(wide.Children().size(), 1u);
    EXPECT_EQ(wide.Children()[0].value, 256);

    // The unknown record adds nothing and the build goes on.
    const TDirItem& bits = *sections_.FindDir("6093");
    // FLOAT64 and the UINT16 after it follow RADIODIRBIT, so only 6041 lands in Bits; the unknown
    // type gave no warning, as the empty list above shows.
    ASSERT_EQ(bits.ItemCount(), 1);
    // A declared item is named by its UPID's decimal text.
    EXPECT_EQ(bits.Item(0).Name(), "6041");

    // These lookups search every section: FindItem goes by name and FindItemByUPID by number, and
    // a UPID that no record declares gives nullptr.
    EXPECT_EQ(sections_.FindItem("6034")->Caption(), "Motor name");
    EXPECT_EQ(sections_.FindItemByUPID(6032)->Caption(), "Motor temperature");
    EXPECT_EQ(sections_.FindItemByUPID(9999), nullptr);
}

TEST_F(VariableSectionsTest, ASectionDeclaredTwiceIsSkippedWithAWarning) {
    // The first module declares 6090, and the second tries to declare it again.
    Ref<script::TSLArray> first = Records({
        {"DIRECTORY", "/UPID 6090 /Level 1 /Caption 'Motion' /Permission 1"},
        {"UINT16", "/UPID 6005 /Caption 'Status word' /Permission 3"},
    });
    Ref<script::TSLArray> second = Records({
        {"DIRECTORY", "/UPID 6090 /Level 1 /Caption 'Again' /Permission 1"},
        {"UINT16", "/UPID 6100 /Caption 'lost with its section' /Permission 3"},
        {"DIRECTORY", "/UPID 6095 /Level 1 /Caption 'Next' /Permission 1"},
        {"UINT16", "/UPID 'none' /Caption 'no UPID' /Permission 3"},
        {"", "17"},
        {"UINT16", "/UPID 6101 /Caption 'kept' /Permission 'all'"},
        {"BOOL16", "/UPID 6102"},
        {"UINT16", "/UPID 6103 /Caption 'kept' /Permission 3"},
    });
    const script::TSLArray* modules[] = {first.get(), second.get()};
    const std::vector<std::string> warnings = sections_.Build(modules);
    // Indexes count within the second module's array: [1] is the UINT16 after the refused
    // DIRECTORY, [3] has a text UPID, [4] is the bare 17 and [5] has a text permission; [2] 6095,
    // [6] BOOL16 and [7] 6103 give no warning.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "VariableArray[0] (DIRECTORY): TVariableService.CreateDir: variable section with name "
                            "'6090' allready exists",
                            "VariableArray[1]: UINT16 outside a section; skipped",
                            "VariableArray[3] (UINT16): Invalid class typecast: key 'UPID'",
                            "VariableArray[4]: not a record; skipped",
                            "VariableArray[5] (UINT16): Invalid class typecast: key 'Permission'",
                        }));
    // The first declaration keeps its caption and its single item.
    EXPECT_EQ(sections_.FindDir("6090")->Caption(), "Motion");
    EXPECT_EQ(sections_.FindDir("6090")->ItemCount(), 1);
    // Of the UINT16 records after 6095 only 6103 survives: the text UPID, the text permission and
    // the BOOL16 add nothing.
    ASSERT_EQ(sections_.FindDir("6095")->ItemCount(), 1);
    EXPECT_EQ(sections_.FindDir("6095")->Item(0).Name(), "6103");
    EXPECT_EQ(sections_.FindItem("6100"), nullptr);

    // CreateDir throws when the name exists; MessageOf answers the message of the exception the
    // call raised.
    EXPECT_EQ(testing::MessageOf([&] { sections_.CreateDir("6095", "x", TDirKind::User, 3); }),
              "TVariableService.CreateDir: variable section with name '6095' allready exists");
    EXPECT_EQ(sections_.FindDir("6095")->Caption(), "Next");  // the same level: no prefix
    // After DeleteDir the section can no longer be found; RemoveDeleted then drops it, leaving
    // "User Defined" and 6090.
    sections_.DeleteDir("6095");
    EXPECT_EQ(sections_.FindDir("6095"), nullptr);
    sections_.RemoveDeleted();
    EXPECT_EQ(sections_.Count(), 2);
}

TEST_F(VariableSectionsTest, AUserSectionTravelsWithItsNames) {
    const script::TSLArray* none[] = {nullptr};
    sections_.Build(none);
    // A user section with permission 3; AddItem takes the manager to create each item by its class
    // name.
    TDirItem& mine = sections_.CreateDir("Mine", "Mine", TDirKind::User, 3);
    TVarItem& speed = mine.AddItem(manager_, "speed", "speed", TAddressing::ByAddress, -1, "SInt16");
    speed.Address = {0x00120340, 0};
    speed.SetDisplayMode(values::TValueFormat::Dec);
    // The display text sets the item's value, which the export must carry: the imported item shows
    // "-5" again.
    speed.SetDisplayString("-5");
    TVarItem& status = mine.AddItem(manager_, "6005", "6005", TAddressing::ByUPID, -1, "UInt16");
    status.UPID = 6005;
    // ExportSection is static and needs only the section.
    Ref<script::TSLDictionary> exported = TVariableSections::ExportSection(mine);

    // A second set of sections that was never built, on the same manager; ImportSection creates
    // "Mine" there with kind User and permission 3.
    TVariableSections other(manager_, nullptr);
    EXPECT_TRUE(other.ImportSection("Mine", *exported).empty());
    const TDirItem& back = *other.FindDir("Mine");
    EXPECT_EQ(back.Kind(), TDirKind::User);
    EXPECT_EQ(back.Permission(), 3);
    ASSERT_EQ(back.ItemCount(), 2);
    EXPECT_EQ(back.Item(0).Name(), "speed");
    EXPECT_EQ(back.Item(0).Caption(), "speed");
    EXPECT_EQ(back.Item(0).Addressing(), TAddressing::ByAddress);
    EXPECT_EQ(back.Item(0).Address.address, 0x00120340u);
    EXPECT_EQ(back.Item(0).GetDisplayString(), "-5");
    EXPECT_EQ(back.Item(1).Addressing(), TAddressing::ByUPID);
    EXPECT_EQ(back.Item(1).UPID, 6005);

    // Importing again replaces the items; older descriptions without "Name" or "UPID" still load.
    const std::vector<std::string> warnings = other.ImportSection(
        "mine", *script::Cast<script::TSLDictionary>(script::DecodeText(
                     "[D /Items [A [D /VarType 'UInt8' /Caption 'old' /Address '0340' ] "
                     "[D /VarType 'Float64' /Name 'x' ] [D /VarType 'UInt8' /Name 'bad' /Address '0340.1' ] "
                     "[D /VarType 'Bool16' /Name 'Enable' /UPID 6005 ] [D /VarType 'UInt16' /Name 'w' /Address '120340' ] ] ]")
                     .get()));
    // Named "mine" in lower case, the import still reaches the section found earlier as "Mine",
    // which ends up with the new items; of its five entries, the Float64 (item 1, class not
    // registered) and the UInt8 at "0340.1" (item 2) are rejected, and warnings number items from
    // 0.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "mine: item 1: TVariableManager.CreateItem: variable class 'Float64' not registered");
    EXPECT_EQ(warnings[1], "mine: item 2: Invalid address '0340.1'!");
    ASSERT_EQ(back.ItemCount(), 3);
    // The first entry has no /Name, so its caption "old" becomes its name.
    EXPECT_EQ(back.Item(0).Name(), "old");
    EXPECT_EQ(back.Item(0).Addressing(), TAddressing::ByAddress);
    // A Bool16 by UPID, and an address written without its colon.
    EXPECT_EQ(back.Item(1).VarType(), std::string("Bool16"));
    EXPECT_EQ(back.Item(1).Addressing(), TAddressing::ByUPID);
    EXPECT_EQ(back.Item(1).UPID, 6005);
    // "120340" without its colon gives the same address, 0x00120340, as the exported one.
    EXPECT_EQ(back.Item(2).Address.address, 0x00120340u);
    // Data without items change nothing.
    EXPECT_THROW(other.ImportSection("mine", *script::Cast<script::TSLDictionary>(script::DecodeText("[D ]").get())),
                 Exception);
    // The dictionary without /Items threw above and left the three items in place.
    EXPECT_EQ(back.ItemCount(), 3);
}

}  // namespace
}  // namespace tarvik::variables
