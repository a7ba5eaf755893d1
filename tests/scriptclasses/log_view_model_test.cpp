// The error and message views' models over the services against tarvik-sim: filled by the read
// their first showing starts, sorted, an entry's properties and help, the controller time, Save,
// Clear, a failed read in the status line, and a service that goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logs/log_lists.h"
#include "logs/log_view_model.h"
#include "scriptclasses/log_services_fixture.h"
#include "support/temp_dir.h"

namespace tarvik::scriptclasses::testing {
namespace {

std::vector<std::string> Column(const logs::TLogViewModel& model, int column) {
    std::vector<std::string> texts;
    for (int row = 0; row < model.RowCount(); ++row) texts.push_back(model.CellText(row, column));
    return texts;
}

TEST_F(LogServicesTest, TheErrorViewModelFillsSortsAndShowsAnEntry) {
    devices::TDevice& d = Login({}, std::string("[D /OperatingHours 7 ") + kFourErrors + " ]");
    logs::TErrorsService* errors = logs::FindErrorsService(d);
    RunUntil([&] { return errors->State() == devices::TServiceState::Started; });
    std::string language = "German";
    logs::TLogViewModel model(*errors, [&] { return language; });
    int changes = 0;
    model.OnChanged = [&] { ++changes; };
    EXPECT_EQ(model.ColumnCount(), 4);
    EXPECT_EQ((std::vector<std::string>{model.Header(0), model.Header(1), model.Header(2), model.Header(3)}),
              (std::vector<std::string>{"Time", "Code", "Message", "Source"}));
    EXPECT_STREQ(model.SaveCaption(), "Save Errors");
    EXPECT_STREQ(model.SaveFilter(), "Errors(*.txt)|*.txt");

    // The first showing reads, the next ones do not.
    ASSERT_TRUE(model.FirstShown());
    EXPECT_FALSE(model.FirstShown());
    RunUntil([&] { return model.RowCount() == 4; });
    EXPECT_EQ(model.Status(), "");
    EXPECT_EQ(Column(model, 1), (std::vector<std::string>{"0021h", "00C1h", "1234h", "0001h"}));
    EXPECT_EQ(model.CellText(0, 0), "000001:02:11.072");
    EXPECT_EQ(model.CellText(0, 2), "Following error");
    EXPECT_EQ(model.CellText(0, 3), "Motion Control");
    EXPECT_EQ(model.CellText(4, 0), "");

    // The model is a client: the service polls the time for it.
    RunUntil([&] { return model.TimeLine().size() > std::string(logs::kControllerTimeLabel).size(); });
    EXPECT_EQ(model.TimeLine().substr(0, 32), "Actual Controller Time : 000007:");

    // Codes by value, times by value, ties and the list's order kept.
    model.Sort(1, true);
    EXPECT_EQ(Column(model, 1), (std::vector<std::string>{"0001h", "0021h", "00C1h", "1234h"}));
    model.Sort(1, false);
    EXPECT_EQ(Column(model, 1), (std::vector<std::string>{"1234h", "00C1h", "0021h", "0001h"}));
    model.Sort(0, false);
    EXPECT_EQ(Column(model, 1), (std::vector<std::string>{"0021h", "0001h", "1234h", "00C1h"}));
    model.Sort(3, true);  // the two without a source first, in list order
    EXPECT_EQ(Column(model, 1), (std::vector<std::string>{"1234h", "0001h", "00C1h", "0021h"}));
    model.Sort(-1, true);
    EXPECT_EQ(Column(model, 1), (std::vector<std::string>{"0021h", "00C1h", "1234h", "0001h"}));

    const devices::TPropertyList properties = model.Properties(0);
    EXPECT_EQ(properties.group, "Error");
    ASSERT_GE(properties.entries.size(), 5u);
    EXPECT_EQ(properties.entries[0].name, "Error Code");
    EXPECT_EQ(properties.entries[0].value(), "0021h");
    EXPECT_EQ(properties.entries[1].value(), "Following error");
    EXPECT_EQ(properties.entries[2].name, "Source");
    EXPECT_EQ(properties.entries[2].value(), "Motion Control");
    std::vector<std::string> languages;
    for (const devices::TPropertyEntry& e : properties.entries)
        if (e.kind == devices::TPropertyKind::HelpText) languages.push_back(e.name);
    EXPECT_EQ(languages, (std::vector<std::string>{"English", "German"}));
    EXPECT_EQ(model.HelpText(0).substr(0, 16), "Die Istposition ");
    language = "Klingon";  // none in that language: English
    EXPECT_EQ(model.HelpText(0).substr(0, 11), "The actual ");
    EXPECT_EQ(model.HelpText(2), "");  // an unknown code has no help
    EXPECT_TRUE(model.Properties(9).entries.empty());

    // Saved whole; a save that cannot be written leaves the file and tells why.
    tarvik::testing::TempDir dir;
    ASSERT_TRUE(model.Save(dir / "errors.txt"));
    EXPECT_EQ(dir.Read("errors.txt"), logs::ErrorLogText(errors->Errors()));
    EXPECT_FALSE(model.Save(dir / "missing/errors.txt"));
    EXPECT_NE(model.Status().find("missing/errors.txt"), std::string::npos) << model.Status();

    // A clear empties the rows once the service tells its clients.
    const int before = changes;
    ASSERT_TRUE(model.Clear());
    EXPECT_EQ(model.Status(), "");
    RunUntil([&] { return model.RowCount() == 0; });
    EXPECT_GT(changes, before);
    EXPECT_TRUE(model.Read());
    RunUntil([&] { return model.RowCount() == 4; });
    EXPECT_EQ(Column(model, 1), (std::vector<std::string>{"0021h", "00C1h", "1234h", "0001h"}));
}

TEST_F(LogServicesTest, TheMessageViewModelShowsTextsAndTheirHelp) {
    devices::TDevice& d = Login({}, "[D /MessageLog [A [D /ID 4097 /Code 259 /Ms 9 /Ext [A 1234 ] ] "
                                    "[D /ID 4097 /Code 260 /Ms 10 /Ext [A 3 ] ] ] ]");
    logs::TMessagesService* messages = logs::FindMessagesService(d);
    RunUntil([&] { return messages->State() == devices::TServiceState::Started; });
    logs::TLogViewModel model(*messages, nullptr);
    EXPECT_EQ(model.ColumnCount(), 3);
    EXPECT_EQ(model.Header(2), "Text");
    EXPECT_STREQ(model.SaveFilter(), "Messages(*.txt)|*.txt");
    ASSERT_TRUE(model.FirstShown());
    RunUntil([&] { return model.RowCount() == 3; });  // and the firmware's start message
    EXPECT_EQ(Column(model, 2),
              (std::vector<std::string>{"Target reached after 1234 ms", "Homing started, mode 3", "Firmware started"}));
    EXPECT_EQ(model.CellText(2, 1), "System");
    model.Sort(2, true);
    EXPECT_EQ(model.CellText(0, 2), "Firmware started");
    const devices::TPropertyList properties = model.Properties(0);
    EXPECT_EQ(properties.group, "Message");
    ASSERT_GE(properties.entries.size(), 2u);
    EXPECT_EQ(properties.entries[0].name, "Msg Text");
    EXPECT_EQ(properties.entries[0].value(), "Firmware started");
    EXPECT_EQ(properties.entries[1].name, "Msg Source");
    EXPECT_EQ(properties.entries[1].value(), "System");
    EXPECT_FALSE(model.HelpText(0).empty());
}

// A failed read shows its reason and keeps the rows; a clear during a read is refused; a service
// that goes leaves an empty model that refuses everything.
TEST_F(LogServicesTest, TheViewModelTellsFailuresAndOutlivesItsService) {
    devices::TDevice& d = Login({"--faults", "logfail=3"}, std::string("[D ") + kFourErrors + " ]");
    logs::TErrorsService* errors = logs::FindErrorsService(d);
    RunUntil([&] { return errors->State() == devices::TServiceState::Started; });
    logs::TLogViewModel model(*errors, nullptr);
    ASSERT_TRUE(model.Read());
    RunUntil([&] { return model.RowCount() == 4; });
    ASSERT_TRUE(model.Read());
    EXPECT_FALSE(model.Clear());
    EXPECT_EQ(model.Status(), logs::kClearRefused);
    RunUntil([&] { return !model.Status().empty() && model.Status() != logs::kClearRefused; });
    EXPECT_EQ(model.Status(), "Actor Result = 5");
    EXPECT_EQ(model.RowCount(), 4);

    bool told = false;
    model.OnChanged = [&] { told = true; };
    manager_->DeleteDevice(&d);
    EXPECT_TRUE(told);
    EXPECT_FALSE(model.Connected());
    EXPECT_EQ(model.RowCount(), 0);
    EXPECT_FALSE(model.Read());
    EXPECT_FALSE(model.Clear());
    EXPECT_FALSE(model.Save("unused"));
    EXPECT_FALSE(model.FirstShown());
}

}  // namespace
}  // namespace tarvik::scriptclasses::testing
