// The tree: radio groups and enumerations with their children, directory nodes per login,
// property groups and columns, paths and walks, access rights, and the registry of types.
#include "params_fixture.h"

#include "params/dir_parameters.h"
#include "params/select_parameters.h"

namespace tarvik::params::testing {
namespace {

using units::TUnitSystem;

// Builds a parameter tree from keyword text through the fixture and checks how the pieces work
// together. Select groups (radio and enumeration) hold the value, and their children only mirror
// and forward to it. Directory nodes take their attribute from the login and their masks from the
// permission. Paths, walks and node detachment follow the parent links set by AddChild. The type
// registry creates, names and rejects classes by case-insensitive name. Keys supplies the header
// keys that every parameter here shares, with type-specific keys appended through `more`.
std::string Keys(int upid, const std::string& caption, int permission, const std::string& more) {
    return "/UPID " + std::to_string(upid) + " /Level 1 /Caption '" + caption + "' /Permission " + std::to_string(permission) +
           " /AddrUsage 3 " + more;
}

TEST_F(ParamsTest, AGroupsChildIsSelectedExactlyWhileTheGroupHasItsValue) {
    for (const char* group_type : {"RadioDir16", "EnumDir16", "RadioDirBit", "EnumDir8"}) {
        owner_.list.clear();
        // Only the radio types begin with 'R'. The child type is picked by character position:
        // "RadioDirBit"[8] is 'B' and "EnumDir8"[7] is '8', while the 16-bit names have '1' at
        // those places.
        const bool radio = group_type[0] == 'R';
        const std::string child_type = radio ? (group_type[8] == 'B' ? "RadioChildBit" : "RadioChild")
                                             : (group_type[7] == '8' ? "EnumChild8" : "EnumChild16");
        TParameter& group = Make(group_type, Keys(10, "Mode", 3, "/DefValue 1"));
        TParameter& one = Make(child_type, Keys(11, "One", 3, "/ChildValue 1"));
        TParameter& three = Make(child_type, Keys(12, "Three", 3, "/ChildValue 3 /SetVFlag [A 'Fast' ]"));
        group.AddChild(one);
        group.AddChild(three);
        // The cast throws std::bad_cast if a group type does not derive from TSelectGroup, so the
        // test fails loudly rather than going on.
        auto& select = dynamic_cast<TSelectGroup&>(group);

        // A child has no value of its own until its group has been read.
        EXPECT_FALSE(three.IsValid()) << group_type;
        // This is a successful read of the payload Bytes(3, 2). After it, the child whose
        // ChildValue is 3 reads true and the other child reads false.
        group.ReadDone(false, Bytes(3, 2));
        EXPECT_TRUE(three.IsValid());
        EXPECT_TRUE(three.GetBool()) << group_type;
        EXPECT_FALSE(one.GetBool());
        EXPECT_EQ(select.SelectedChild(), &three);
        // Staging true on a child stages the group's value as that child's ChildValue (1), and
        // Commit applies it. This moves the selection from three to one.
        one.SetNewBool(true);
        group.Commit();
        EXPECT_TRUE(one.GetBool());
        EXPECT_FALSE(three.GetBool());
        // Staging false on the selected child stages no new group value, so Commit leaves the
        // group at 1.
        three.SetNewBool(false);  // false selects nothing
        group.Commit();
        EXPECT_EQ(group.GetValue(), 1);
        // The value 2 matches no ChildValue, so no child is selected.
        group.ReadDone(false, Bytes(2, 2));
        EXPECT_EQ(select.SelectedChild(), nullptr);

        // A child's own texts: HEX in the group's width, DEC its value, otherwise its caption.
        const int digits = std::string(group_type) == "RadioDirBit" ? 1 : std::string(group_type) == "EnumDir8" ? 2 : 4;
        values::TValueText text;
        three.GetValueText(text, TUnitSystem::SI, values::TValueFormat::Hex);
        EXPECT_EQ(text.value, std::string(static_cast<size_t>(digits - 1), '0') + "3h") << group_type;
        EXPECT_EQ(three.GetChildRawText(values::TValueFormat::Dec), "3");
        EXPECT_EQ(three.GetChildRawText(values::TValueFormat::Scaled), "Three");
        EXPECT_EQ(three.GetChildRawText(values::TValueFormat::Bin), "Three");
        EXPECT_EQ(three.GetChildValue(), 3);

        // A child's procedures are its group's; its default is its group's business.
        owner_.calls.clear();
        // Each call names the group's UPID 10, never the child's 12, so the owner sees the group
        // as the parameter being updated, modified or invalidated.
        three.Update(nullptr);
        three.Modify(nullptr);
        three.Invalidate(nullptr);
        EXPECT_EQ(owner_.calls, (std::vector<std::string>{"update 10", "modify 10", "invalidate 10"}));
        // Invalidating through one child invalidates the group, so the sibling child loses its
        // value too.
        EXPECT_FALSE(one.IsValid());
        // A child's SetToDefault does nothing, so the group stays invalid until its own default
        // (1) is set, and that selects `one`.
        three.SetToDefault(TUnitSystem::SI);
        EXPECT_FALSE(group.IsValid());
        group.SetToDefault(TUnitSystem::SI);
        EXPECT_TRUE(one.GetBool());

        // A child that sets visibility flags passes that on to its group when told.
        EXPECT_FALSE(group.TestFlags(kFlagDrivesVFlags));
        // `one` has no /SetVFlag, so notifying it leaves the flag unset. `three` sets the flag
        // only when notified with true.
        one.Notify(true);
        three.Notify(false);
        EXPECT_FALSE(group.TestFlags(kFlagDrivesVFlags));
        three.Notify(true);
        EXPECT_TRUE(group.TestFlags(kFlagDrivesVFlags));
        // Radio groups are directories with a node; enumerations are not.
        EXPECT_EQ(group.TreeNode() != nullptr, radio) << group_type;
    }
}

// Each case is one login and one permission byte, with the node attribute and read/write masks the
// directory must get. The attribute depends only on the login: 0x20 for USER and SERVICE, 0x40 for
// DEVELOPER.
TEST_F(ParamsTest, DirectoryNodesCarryTheLoginsAttributeAndTheMasksOfTheirPermission) {
    struct Case {
        const char* user;
        int permission;
        uint8_t attribute;
        uint8_t read_mask;
        uint8_t write_mask;
    } cases[] = {
        {"USER", 0x01, 0x20, 0x1B, 0x00},      {"SERVICE", 0x0C, 0x20, 0x20, 0x20},
        {"DEVELOPER", 0x30, 0x40, 0x40, 0x40}, {"DEVELOPER", 0x3F, 0x40, 0x7B, 0x7B},
        {"USER", 0x2A, 0x20, 0x00, 0x7B},
    };
    int upid = 1;
    for (const Case& c : cases) {
        owner_.user = c.user;
        // A fresh UPID per case keeps Make from failing with a duplicate key.
        TParameter& dir = Make("Directory", Keys(upid++, "Motor", c.permission, ""));
        devices::TModelItem* node = dir.TreeNode();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->caption, "Motor");
        EXPECT_EQ(node->image_index, kDirectoryImage);
        EXPECT_EQ(node->attribute, c.attribute) << c.user;
        EXPECT_EQ(node->access_masks[0], c.read_mask) << c.permission;
        EXPECT_EQ(node->access_masks[1], c.write_mask) << c.permission;
    }
    // Access rights by login: bits 0/1 USER, 2/3 SERVICE, 4/5 DEVELOPER.
    TParameter& p = Make("Directory", Keys(upid++, "x", 0x09, ""));
    EXPECT_TRUE(p.CanRead(UserAccessMask("USER")));
    EXPECT_FALSE(p.CanWrite(UserAccessMask("USER")));
    EXPECT_TRUE(p.CanWrite(UserAccessMask("SERVICE")));
    EXPECT_FALSE(p.CanRead(UserAccessMask("SERVICE")));
    EXPECT_FALSE(p.CanRead(UserAccessMask("DEVELOPER")));
    // An unrecognised login still maps to a mask of 3.
    EXPECT_EQ(UserAccessMask("guest"), 3);
}

TEST_F(ParamsTest, DirectoriesAddedToDirectoriesMoveTheirNodesAndPathsSkipEmptyCaptions) {
    // The root exists outside owner_.list, so clearing the list later does not destroy it.
    TRootDirParameter root(owner_, "Parameters");
    devices::TModelItem device_node;
    root.ShowNodeUnder(device_node);
    TParameter& motor = Make("Directory", Keys(1, "Motor", 3, ""));
    TParameter& hidden = Make("ClassDir", Keys(2, "", 3, ""));
    TParameter& speed = MakeFull("UInt16", 3);
    TParameter& limits = Make("CapDir", Keys(4, "Limits", 3, "/DefValue 'L' /MaxSize 8"));
    root.AddChild(motor);
    motor.AddChild(hidden);
    hidden.AddChild(speed);
    hidden.AddChild(limits);
    // Level counts the steps from the root: root, motor, hidden, speed gives 3.
    EXPECT_EQ(speed.Level(), 3);
    // The empty caption of `hidden` adds no path segment. The directory's own path still ends in a
    // separator.
    EXPECT_EQ(speed.GetPath(), "Parameters\\Motor\\Value");
    EXPECT_EQ(hidden.GetPath(), "Parameters\\Motor\\");
    ASSERT_EQ(device_node.children.size(), 1u);
    EXPECT_EQ(device_node.children[0], root.TreeNode());
    EXPECT_EQ(root.TreeNode()->image_index, kRootImage);
    EXPECT_EQ(root.TreeNode()->children, std::vector<devices::TModelItem*>{motor.TreeNode()});
    EXPECT_EQ(motor.TreeNode()->children, std::vector<devices::TModelItem*>{hidden.TreeNode()});
    // Only directory types get tree nodes, so `speed` adds no node and `hidden` has just the node
    // of `limits`.
    EXPECT_EQ(hidden.TreeNode()->children, std::vector<devices::TModelItem*>{limits.TreeNode()});
    EXPECT_TRUE(root.IsVisible());
    EXPECT_EQ(root.ListKey(), "_ROOT");
    EXPECT_TRUE(root.CanRead(UserAccessMask("USER")));

    // Walks: parents before children, stopping at once.
    std::vector<std::string> seen;
    // false leaves the start node out of the walk and true includes it. The order is depth-first
    // with parents before children.
    root.ForEachDescendant(false, [&](TParameter& p, bool&) { seen.push_back(p.ListKey()); });
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3", "4"}));
    seen.clear();
    root.ForEachDescendant(true, [&](TParameter& p, bool& stop) {
        seen.push_back(p.ListKey());
        // Setting `stop` ends the walk right after the current item, so "4" is never visited.
        stop = p.ListKey() == "3";
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"_ROOT", "1", "2", "3"}));
    seen.clear();
    hidden.ForEachChild([&](TParameter& p, bool& stop) {
        seen.push_back(p.ListKey());
        stop = true;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"3"}));

    // A directory that goes takes its node along; its children's nodes are left without parent.
    owner_.list.erase("2");
    EXPECT_TRUE(motor.TreeNode()->children.empty());
    EXPECT_TRUE(motor.Children().empty());
    EXPECT_EQ(speed.Parent(), nullptr);
    owner_.list.clear();
    EXPECT_TRUE(root.TreeNode()->children.empty());
    // HideNode is what removes the root's node from the device node. Clearing the list removes
    // only the nodes below the root.
    root.HideNode();
    EXPECT_TRUE(device_node.children.empty());
}

TEST_F(ParamsTest, TheConfigurationRootAndPropertyGroupsWithTheirColumns) {
    // The factory is found by a lowercase name and is called with no keywords. It still yields the
    // configuration root, captioned "cfg", with no property group.
    auto cfg = types_.GetParameterClass("classdir")(owner_, nullptr);
    EXPECT_EQ(cfg->Caption(), "cfg");
    EXPECT_EQ(cfg->TreeNode()->image_index, kRootImage);
    EXPECT_TRUE(cfg->IsVisible());
    EXPECT_EQ(cfg->Properties().group, "");

    struct Case {
        const char* type;
        const char* keys;
        const char* group;
    } cases[] = {
        {"UInt8", "/UUID 1 /MinValue 0 /MaxValue 1 /DefValue 0", "UInt8 Parameter"},
        {"SInt8", "/UUID 1 /MinValue 0 /MaxValue 1 /DefValue 0", "SInt8 Parameter"},
        {"UInt16", "/UUID 1 /MinValue 0 /MaxValue 1 /DefValue 0", "UInt16 Parameter"},
        {"SInt16", "/UUID 1 /MinValue 0 /MaxValue 1 /DefValue 0", "SInt16 Parameter"},
        {"UInt32", "/UUID 1 /MinValue 0 /MaxValue 1 /DefValue 0", "UInt32 Parameter"},
        {"SInt32", "/UUID 1 /MinValue 0 /MaxValue 1 /DefValue 0", "SInt32 Parameter"},
        {"Bool", "/DefValue 0", "Bool Parameter"},
        {"String", "/DefValue '' /MaxSize 1", "String Parameter"},
        {"Directory", "", "Parameter Directory"},
        {"ClassDir", "", ""},
        {"CapDir", "/DefValue '' /MaxSize 1", "CapDir Parameter"},
        {"RadioDir16", "/DefValue 0", "UInt16 RadioDir Parameter"},
        {"RadioChild", "/ChildValue 0", "UInt16 RadioChild"},
        {"RadioDirBit", "/DefValue 0", "Bit RadioDir Parameter"},
        {"RadioChildBit", "/ChildValue 0", "Bit RadioChild"},
        {"EnumDir16", "/DefValue 0", "UInt16 Enumerator Parameter"},
        {"EnumDir8", "/DefValue 0", "UInt8 Enumerator Parameter"},
        {"EnumChild16", "/ChildValue 0", "EnumChild16"},
        {"EnumChild8", "/ChildValue 0", "UInt8 EnumChild"},
    };
    int upid = 100;
    for (const Case& c : cases) {
        // Every type is given one help entry, to show that /HelpTextDict is read whatever the
        // type.
        TParameter& p = Make(c.type, Keys(upid++, c.type, 3, c.keys + std::string(" /HelpTextDict [D /Caption 'Help' ]")));
        EXPECT_EQ(p.Properties().group, c.group) << c.type;
        EXPECT_EQ(p.TypeName(), c.type);
        ASSERT_EQ(p.Properties().help.size(), 1u);
        EXPECT_EQ(p.Properties().help[0].text, "Help");
        const bool child = std::string(c.type).find("Child") != std::string::npos;
        // A type with no property group has no entries. Children have 4 and every other type has
        // 2.
        EXPECT_EQ(p.Properties().entries.size(), std::string(c.group).empty() ? 0u : child ? 4u : 2u) << c.type;
    }
    // The 19 registered types are exactly the 19 cases above.
    EXPECT_EQ(types_.ParameterTypes().size(), 19u);

    // Columns: a child under its group, UPIDs in either display mode.
    TParameter& group = Make("EnumDir16", Keys(0x2A, "Mode", 3, "/DefValue 0"));
    TParameter& fast = Make("EnumChild16", Keys(0x2B, "Fast", 3, "/ChildValue 10"));
    group.AddChild(fast);
    const TDisplayModes hex{true, values::TValueFormat::Hex};
    const TDisplayModes dec{false, values::TValueFormat::Dec};
    EXPECT_EQ(fast.ColumnText(1, hex), "Fast");
    // Column 2 is the child's own UPID 0x2B, shown as "002Bh" in hex mode or "43" in decimal.
    EXPECT_EQ(fast.ColumnText(2, hex), "002Bh");
    EXPECT_EQ(fast.ColumnText(2, dec), "43");
    // Column 3 is the group's UPID (0x2A), column 4 the child value 10, and column 5 the group's
    // caption.
    EXPECT_EQ(fast.ColumnText(3, hex), "002Ah");
    EXPECT_EQ(fast.ColumnText(4, hex), "000Ah");
    EXPECT_EQ(fast.ColumnText(4, dec), "10");
    EXPECT_EQ(fast.ColumnText(5, dec), "Mode");
    // Four hex digits is a minimum width; 0x12345 keeps all five digits.
    EXPECT_EQ(UPIDText(0x12345, true), "12345h");
}

TEST_F(ParamsTest, TheRegistryRefusesANameTwiceAndFindsNamesWithoutRegardToCase) {
    // The built-in "Directory" class is already registered, and the name check ignores case, so
    // registering "directory" throws.
    EXPECT_EQ(MessageOf([&] { types_.RegisterParameterClass(ParameterClassOf<TDirectoryParameter>(), "directory"); }),
              "TParameterManager.RegisterParameterClass: parameter class with name directory already registered");
    // Lookup by "uint16" finds the class registered as UInt16.
    TParameter& p = Make("uint16", "/UPID 5 /Level 1 /Caption 'x' /Permission 3 /AddrUsage 3 /UUID 1 /MinValue 0 /MaxValue 9 /DefValue 1");
    EXPECT_STREQ(p.ClassName(), "TUInt16Parameter");
    // UPID 5 is already in the owner list, so the second Make throws even though its caption
    // differs.
    EXPECT_EQ(MessageOf([&] { Make("UInt16", "/UPID 5 /Level 1 /Caption 'y' /Permission 3 /AddrUsage 3 /UUID 1 /MinValue 0 /MaxValue 9 /DefValue 1"); }),
              "duplicate key 5");
    // An operation a type does not have names the class.
    EXPECT_EQ(MessageOf([&] { p.GetString(); }), "TUInt16Parameter.GetString: not implemented");
}

}  // namespace
}  // namespace tarvik::params::testing
