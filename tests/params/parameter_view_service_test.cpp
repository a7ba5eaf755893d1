// The parameter view's table on the parameter service of a device logged in to tarvik-sim: the
// staged rows go out in one write, each row shows its outcome (written, refused by the
// controller, blocked by the running firmware), and "Refresh" reads the rows back.
#include "param_service_fixture.h"
#include "params/parameter_view_model.h"

namespace tarvik::params::testing {
namespace {

TEST_F(ParamServiceTest, TheViewsTableWritesThroughTheServiceAndMarksEachRow) {
    StartSim({"--firmware", std::string(TARVIK_DATA_DIR) + "/Firmware", "--faults", "upid=4609:9"});
    devices::TDevice& d = Online("BOX1", {{"PortName", "COM1"}, {"UserName", "SERVICE"}});
    AddStatusService(d);
    StartDevice(d);
    device_ = &d;
    TParameterService& s = *FindParameterService(d);
    ASSERT_EQ(s.State(), devices::TServiceState::Started);

    // The view of the "Encoder" directory's node, as the project window finds it.
    TParameterViewTarget target = FindParameterViewTarget(d, *s.FindParameter(4193)->TreeNode());
    ASSERT_TRUE(target.source);
    ASSERT_EQ(target.directory, s.FindParameter(4193));
    TParameterViewModel view(*target.source, *target.directory, nullptr, nullptr);
    int redraws = 0;
    view.OnChanged = [&] { ++redraws; };
    ASSERT_EQ(view.RowCount(), 7);
    const int type = view.FindRow(4194), lines = view.FindRow(4199), offset = view.FindRow(4609);
    EXPECT_EQ(view.CellText(type, TViewColumn::Value), "0") << "a member's decimal value in the group's DEC mode";
    EXPECT_TRUE(view.Marks(offset).invalid) << "its start read was refused";
    EXPECT_EQ(view.Editor(type), TEditorKind::Choice);

    ASSERT_TRUE(view.Edit(type, "Resolver"));
    ASSERT_TRUE(view.Edit(lines, "4096"));
    ASSERT_TRUE(view.Edit(offset, "$10"));
    const size_t before = ParameterRequests("89 ").size();
    ASSERT_TRUE(view.Write());
    RunUntil([&] { return !view.Busy(); });
    const std::vector<std::string> writes = ParameterRequests("89 ");
    ASSERT_EQ(writes.size(), before + 3);
    EXPECT_EQ(writes[before], "89 02 62 10 03 00");
    EXPECT_EQ(writes[before + 1], "89 02 67 10 00 10 00 00");
    EXPECT_EQ(view.RowMessage(type), kWritten);
    EXPECT_EQ(view.CellText(type, TViewColumn::Value), "3");
    view.SetValueFormat(values::TValueFormat::Scaled);
    EXPECT_EQ(view.CellText(type, TViewColumn::Value), "Resolver");
    EXPECT_EQ(view.Marks(lines).state, TRowState::Written);
    EXPECT_EQ(view.Marks(offset).state, TRowState::Failed);
    EXPECT_EQ(view.RowMessage(offset), "parameter 1201h: write failed (status 09h)");
    EXPECT_EQ(view.Messages(), (std::vector<std::string>{"parameter 1201h: write failed (status 09h)"}));
    EXPECT_EQ(view.StagedCount(), 1);
    EXPECT_GT(redraws, 0);

    // Read back from the controller.
    ASSERT_TRUE(view.Refresh());
    RunUntil([&] { return !view.Busy(); });
    EXPECT_EQ(view.CellText(lines, TViewColumn::Value), "4096");
    EXPECT_EQ(s.FindParameter(4199)->GetValue(), 4096);

    // With the firmware running the write is refused before it is sent; the edit stays staged.
    ASSERT_TRUE(view.Revert());
    Status().status = modules::TFirmwareStatus::kValid | modules::TFirmwareStatus::kRunning;
    ASSERT_TRUE(view.Edit(lines, "1024"));
    ASSERT_TRUE(view.Write());
    RunUntil([&] { return !view.Busy(); });
    EXPECT_EQ(ParameterRequests("89 ").size(), before + 3);
    EXPECT_EQ(view.RowMessage(lines), kNotWritten);
    EXPECT_EQ(view.StagedCount(), 1);
    Status().StopFirmware();
    ASSERT_TRUE(view.Write());
    RunUntil([&] { return !view.Busy(); });
    EXPECT_EQ(view.RowMessage(lines), kWritten);
    EXPECT_EQ(s.FindParameter(4199)->GetValue(), 1024);
}

}  // namespace
}  // namespace tarvik::params::testing
