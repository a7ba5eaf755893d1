// The project tree's rules without a window: the login filter, values found up the path and the
// names of device states.
#include "devices/project_tree_rules.h"

#include <gtest/gtest.h>

namespace tarvik::devices {
namespace {

// Each case sets only the node's attribute and first access mask. The other masks keep
// TModelItem's defaults.
TEST(ProjectTreeRules, ANodeShowsWhenTheLoginMayReadIt) {
    struct Case {
        uint8_t attribute;
        uint8_t read_mask;
        bool shown;
    } cases[] = {
        {kOtherLoginAttribute, kUserAccess, true},
        {kOtherLoginAttribute, kServiceAccess, true},
        {kOtherLoginAttribute, kDeveloperAccess, false},  // developer-only under a user's login
        {kOtherLoginAttribute, 0, false},
        {kDeveloperLoginAttribute, kDeveloperAccess, true},
        {kDeveloperLoginAttribute, kUserAccess | kServiceAccess, true},
        {kDeveloperLoginAttribute, 0x04, false},  // a bit no level reads by
        {kDeveloperLoginAttribute, 0x80, false},
        {4, 0x7B, true},  // a node that is no directory: the default masks
    };
    for (const Case& c : cases) {
        TModelItem node;
        node.attribute = c.attribute;
        node.access_masks[0] = c.read_mask;
        // The values are printed as int because a uint8_t would be streamed as a character.
        EXPECT_EQ(NodeShown(node), c.shown) << int(c.attribute) << "/" << int(c.read_mask);
    }
}

class ProjectTreePathTest : public ::testing::Test {
protected:
    // Tree: root, then BOX1, then two children both captioned Motion (the first hidden), then Axis
    // under the visible Motion.
    ProjectTreePathTest() {
        root_.children = {&box_};
        box_.caption = "BOX1";
        box_.children = {&hidden_, &motion_};
        hidden_.caption = "Motion";  // same caption, but developer-only under a user's login
        hidden_.attribute = kOtherLoginAttribute;
        hidden_.access_masks[0] = kDeveloperAccess;
        motion_.caption = "Motion";
        motion_.children = {&axis_};
        axis_.caption = "Axis";
        // Each lookup returns an empty string for names it does not know. BOX1 knows DeviceName
        // and Unit, Axis knows only Unit, and the Motion nodes have no lookup.
        box_.lookup = [](const std::string& name) { return name == "DeviceName" ? "BOX1" : name == "Unit" ? "mm" : ""; };
        axis_.lookup = [](const std::string& name) { return name == "Unit" ? std::string("inch") : std::string(); };
    }
    TModelItem root_, box_, hidden_, motion_, axis_;
};

TEST_F(ProjectTreePathTest, APathLeadsThroughShownNodesOnly) {
    // Captions are matched from the root's children downwards, and the nodes come back in path
    // order. The hidden first Motion is passed over in favour of the shown one.
    EXPECT_EQ(NodesAlong(root_, {"BOX1", "Motion", "Axis"}), (std::vector<TModelItem*>{&box_, &motion_, &axis_}));
    // An unknown step gives an empty list rather than the part that was found.
    EXPECT_TRUE(NodesAlong(root_, {"BOX1", "Nothing"}).empty());
    EXPECT_TRUE(NodesAlong(root_, {}).empty());
    // With a zero read mask the only shown Motion becomes hidden too, so the whole path fails.
    motion_.access_masks[0] = 0;
    EXPECT_TRUE(NodesAlong(root_, {"BOX1", "Motion", "Axis"}).empty());
}

TEST_F(ProjectTreePathTest, AValueIsTheNearestNodesThatKnowsIt) {
    const std::vector<TModelItem*> path = NodesAlong(root_, {"BOX1", "Motion", "Axis"});
    // The search starts from the end of the path, so Axis's "inch" wins over BOX1's "mm".
    EXPECT_EQ(FindVariableUp(path, "Unit"), "inch");
    EXPECT_EQ(FindVariableUp(path, "DeviceName"), "BOX1");  // passed up over nodes without it
    // No node on the path knows the name, so the result is an empty string.
    EXPECT_EQ(FindVariableUp(path, "Nothing"), "");
    EXPECT_EQ(FindVariableUp({&box_}, "Unit"), "mm");
    EXPECT_EQ(FindVariableUp({}, "Unit"), "");
}

TEST(ProjectTreeRules, DeviceStatesHaveTheirWords) {
    // Started reads as "online" and Destroying as "closing", not as their enumerator names.
    EXPECT_STREQ(DeviceStateText(TDeviceState::Started), "online");
    EXPECT_STREQ(DeviceStateText(TDeviceState::Stopped), "stopped");
    EXPECT_STREQ(DeviceStateText(TDeviceState::Starting), "starting");
    EXPECT_STREQ(DeviceStateText(TDeviceState::Stopping), "stopping");
    EXPECT_STREQ(DeviceStateText(TDeviceState::Error), "error");
    EXPECT_STREQ(DeviceStateText(TDeviceState::Destroying), "closing");
    EXPECT_STREQ(DeviceStateText(TDeviceState::GoingOffline), "going offline");
}

}  // namespace
}  // namespace tarvik::devices
