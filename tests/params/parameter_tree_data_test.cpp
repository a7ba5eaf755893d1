// The stored form of a parameter snapshot: records read back, large UPIDs left out, an empty
// snapshot without a tree name, and stored forms of a wrong shape refused with the items kept.
#include <gtest/gtest.h>

#include "params/parameter_tree_data.h"
#include "platform/exception.h"
#include "script/notation/notation.h"
#include "script/objects/typed_access.h"

namespace tarvik::params::testing {
namespace {

// Checks that a parameter snapshot loads from a notation dictionary holding /ParameterTreeData and
// stores back to one. The stored form drops items with large UPIDs. A load that fails leaves the
// earlier items and tree name untouched, so loading is all-or-nothing. Stored wraps an item array
// and a tree name into the expected dictionary shape.
script::Ref<script::TSLDictionary> Stored(const std::string& array, const std::string& tree = "MC_TK40_V3S2") {
    script::Ref<script::TSLObject> root = script::DecodeText("[D /ParameterTreeData [D /TreeName '" + tree +
                                                             "' /DataArray [A " + array + " ] ] ]");
    return script::Ref<script::TSLDictionary>(script::Cast<script::TSLDictionary>(root.get()));
}

// The "[R ...]" record gives its first dictionary as the field order and fills it from the array
// that follows. The row 4114 therefore gets data '900', default '800', min '0', max '32767', UUID
// 0 and attribute 271.
const char* const kItems =
    "[R [D:Item /UPID 0 /Caption '' /Data '' /Default '' /Min '' /Max '' /UUID 0 /Attribute 0 ] "
    "[A 4114 'Motion Control\\Gain' '900' '800' '0' '32767' 0 271 ] ] "
    "[D /UPID 70000 /Caption 'Big' /Data '1' /Default '0' /Min '' /Max '' /UUID -3 /Attribute 15 ]";

TEST(ParameterTreeDataTest, StoredFormRoundTripLeavesLargeUPIDsOut) {
    TParameterTreeData data;
    data.LoadFrom(*Stored(kItems));
    ASSERT_EQ(data.Items().size(), 2u);
    EXPECT_EQ(data.TreeName(), "MC_TK40_V3S2");
    EXPECT_EQ(data.Items()[1].uuid, -3);

    auto out = script::New<script::TSLDictionary>();
    // Storing drops the item with UPID 70000, so reading the stored form back gives only the 4114
    // item.
    data.StoreTo(*out);
    TParameterTreeData again;
    again.LoadFrom(*out);
    ASSERT_EQ(again.Items().size(), 1u);
    const TParameterDataItem& item = again.Items()[0];
    EXPECT_EQ(item.upid, 4114);
    EXPECT_EQ(item.caption, "Motion Control\\Gain");
    EXPECT_EQ(item.data + "|" + item.default_text + "|" + item.min + "|" + item.max, "900|800|0|32767");
    EXPECT_EQ(item.attribute, 271);

    TParameterTreeData empty;
    // An empty array also yields an empty tree name, even though Stored supplies one.
    empty.LoadFrom(*Stored(""));
    EXPECT_EQ(empty.TreeName(), "");
}

TEST(ParameterTreeDataTest, WrongShapesAreRefusedWithTheItemsKept) {
    // Each wrong shape is paired with the start of the message it must raise. Failures come from
    // the loader's own checks, from dictionary lookup and from a failed typecast.
    const std::pair<std::string, std::string> cases[] = {
        {"'text'", "TParameterTreeData.LoadFrom: item 1 is no record"},
        {"[D /UPID 1 ]", "TSLDictionary error: no object named Caption"},
        {"[D /UPID 'x' /Caption '' ]", "Invalid class typecast"},
        {"[D /UPID -1 /Caption '' /Data '' /Default '' /Min '' /Max '' /UUID 0 /Attribute 0 ]",
         "TParameterTreeData.LoadFrom: UPID -1 of item 1 is out of range"},
        {"[D /UPID 1 /Caption '' /Data '' /Default '' /Min '' /Max '' /UUID 0 /Attribute 65536 ]",
         "TParameterTreeData.LoadFrom: Attribute 65536 of item 1 is out of range"},
    };
    for (const auto& [array, message] : cases) {
        TParameterTreeData data;
        // A good load comes first, so the test can show that the failed load under the name
        // "Other" changed nothing.
        data.LoadFrom(*Stored(kItems));
        try {
            data.LoadFrom(*Stored(array, "Other"));
            ADD_FAILURE() << array;
        } catch (const Exception& e) {
            // Only the prefix is compared, because the messages may carry more text after it.
            EXPECT_EQ(std::string(e.what()).substr(0, message.size()), message) << array;
        }
        EXPECT_EQ(data.Items().size(), 2u) << array;
        EXPECT_EQ(data.TreeName(), "MC_TK40_V3S2") << array;
    }
}

}  // namespace
}  // namespace tarvik::params::testing
