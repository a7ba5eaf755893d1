// TOsciDataInterface: items described by oscilloscope name, save and load through the host, the
// change bracket, and a bad item that does not stop the others.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/app_context.h"
#include "platform/headless_ui.h"
#include "scope/osci_data_interface.h"
#include "script/notation/encoder.h"
#include "script/notation/notation.h"
#include "script/objects/typed_access.h"
#include "support/fake_runtime.h"

namespace tarvik::scope {
namespace {

using modules::TDataControl;
using modules::TDataItem;
using modules::TDataOperation;

// The service's side, as a list of named saved dictionaries and a trace of the bracket.
class ListHost final : public TOsciDataHost {
public:
    // The host's oscilloscopes are exactly names, in order. OsciName uses at(), so an index past
    // the end throws out_of_range.
    int OsciCount() const override { return static_cast<int>(names.size()); }
    std::string OsciName(int index) const override { return names.at(static_cast<size_t>(index)); }
    // Returns a dictionary whose "Of" holds the name, or an empty Ref when no oscilloscope has
    // that name. The removed-oscilloscope case relies on that empty Ref.
    script::Ref<script::TSLDictionary> SaveOsci(std::string_view name) override {
        for (const std::string& n : names)
            if (n == name) {
                auto d = script::New<script::TSLDictionary>();
                script::SetStr(*d, "Of", n);
                return d;
            }
        return {};
    }
    // The name and the encoded dictionary are traced, so a test can check what was imported and
    // that it came between begin and end.
    void ImportOsci(const std::string& name, const script::TSLDictionary& saved) override {
        trace.push_back("import " + name + " " + script::EncodeToString(&saved));
    }
    void BeginUpdate() override { trace.push_back("begin"); }
    void EndOfUpdate() override { trace.push_back("end"); }

    std::vector<std::string> names;
    std::vector<std::string> trace;
};

class OsciDataInterfaceTest : public ::testing::Test, public testing::FakeRuntime {
protected:
    // Runs one operation on the interface. again must stay false: no operation here asks to be run
    // once more.
    void Run(TDataOperation kind, TDataItem* item = nullptr) {
        TDataControl control;
        control.Kind = kind;
        control.Item = item;
        data_interface_.Execute(control);
        EXPECT_FALSE(control.again);
    }
    platform::THeadlessUI ui_;
    ListHost host_;
    // Declared after host_, so the host it refers to is built first and destroyed last.
    TOsciDataInterface data_interface_{host_};
    // Taken out of the application context before what it names goes.
    platform::TContextEntry ui_entry_ = platform::Provide<platform::TUserInterface>(ui_);
};

// One type, "Oscilloscope"; item i is the host's i-th name, and an index equal to the count
// throws.
TEST_F(OsciDataInterfaceTest, ItemsAreTheOscilloscopesByName) {
    host_.names = {"Default", "Default (2)"};
    EXPECT_EQ(data_interface_.Name(), "Oscilloscope");
    EXPECT_EQ(data_interface_.TypeCount(), 1);
    EXPECT_EQ(data_interface_.TypeName(0), "Oscilloscope");
    EXPECT_EQ(data_interface_.ItemCount(), 2);
    TDataItem item;
    data_interface_.DescribeItem(1, item);
    EXPECT_EQ(item.Type(), "Oscilloscope");
    EXPECT_EQ(item.Name(), "Default (2)");
    EXPECT_ANY_THROW(data_interface_.DescribeItem(2, item));
}

TEST_F(OsciDataInterfaceTest, SaveStoresTheOscilloscopeUnderData) {
    host_.names = {"Default"};
    TDataItem item;
    data_interface_.DescribeItem(0, item);
    // Prepare and Finish bracket the save with BeginUpdate and EndOfUpdate, and the saved
    // dictionary is stored under "Data" of the item.
    Run(TDataOperation::Prepare);
    Run(TDataOperation::Save, &item);
    Run(TDataOperation::Finish);
    EXPECT_EQ(script::GetStr(*script::Cast<script::TSLDictionary>(item.Data().Find("Data")), "Of"), "Default");
    EXPECT_EQ(host_.trace, (std::vector<std::string>{"begin", "end"}));
    // An oscilloscope removed in between leaves the item without data.
    host_.names.clear();
    TDataItem gone;
    script::SetStr(gone.GetInfoDict(), "Name", "Default");
    Run(TDataOperation::Save, &gone);
    EXPECT_EQ(gone.Data().Find("Data"), nullptr);
}

// Broken's Data is the number 5, not a dictionary. Its import fails with one message box naming it
// and the cast error, while Run 1 is still imported inside the same begin and end.
TEST_F(OsciDataInterfaceTest, LoadAddsEachItemAndABadOneIsReportedWithoutStoppingTheRest) {
    const script::Ref<script::TSLObject> bad_ref =
        script::DecodeText("[D /Info [D /Type 'Oscilloscope' /Name 'Broken' ] /Data 5 ]");
    const script::Ref<script::TSLObject> good_ref =
        script::DecodeText("[D /Info [D /Type 'Oscilloscope' /Name 'Run 1' ] /Data [D /ChanDataArray [A ] ] ]");
    auto* bad = script::Cast<script::TSLDictionary>(bad_ref.get());
    auto* good = script::Cast<script::TSLDictionary>(good_ref.get());
    TDataItem bad_item(*bad), good_item(*good);
    Run(TDataOperation::Prepare);
    Run(TDataOperation::PrepareLoad, &bad_item);
    Run(TDataOperation::Load, &bad_item);
    Run(TDataOperation::Load, &good_item);
    Run(TDataOperation::Finish);
    EXPECT_EQ(host_.trace,
              (std::vector<std::string>{"begin", "import Run 1 " + script::EncodeToString(good->Find("Data")), "end"}));
    ASSERT_EQ(ui_.MessageBoxCalls().size(), 1u);
    EXPECT_EQ(ui_.MessageBoxCalls()[0].text, "couldn't import oscilloscope 'Broken' (Invalid class typecast: key 'Data')");
}

}  // namespace
}  // namespace tarvik::scope
