// The oscilloscope's axis table without a window: what each cell shows, what an entry does to the
// plot model, and the entries it refuses (the model then keeps its value).
#include "scope/axis_table_model.h"

#include <gtest/gtest.h>

namespace tarvik::scope {
namespace {

using T = TAxisTableModel;

// Two channels; time units s (factor 1) and ms (factor 0.001); the empty second caption falls back
// to the default name. plot_ is declared before table_, so it is built first and table_ is
// constructed on a finished plot model.
class AxisTableModelTest : public ::testing::Test {
protected:
    AxisTableModelTest() {
        table_.SetTimeUnits({{"s", 1.0}, {"ms", 0.001}});
        table_.SetCaptions({"Actual Position", ""});
        plot_.SetTimeDivWidth(0.002);
        plot_.SetTimeLeft(-0.004);
    }
    TPlotModel plot_{2};
    TAxisTableModel table_{plot_};
};

TEST_F(AxisTableModelTest, CellsShowTheAxesInTheChosenTimeUnit) {
    // Row 0 is the time axis and the channels follow it, so two channels give 3 rows; RowOf maps a
    // channel index to its row.
    EXPECT_EQ(table_.RowCount(), 3);
    EXPECT_EQ(table_.Header(T::kDivWidth), "Value/div");
    EXPECT_EQ(table_.CellText(0, T::kName), "Time");
    EXPECT_EQ(table_.CellText(0, T::kDivWidth), "0.002");
    EXPECT_EQ(table_.CellText(0, T::kUnit), "s");
    // SetCellText returns "" on success and the error text otherwise. In ms the stored seconds are
    // divided by 0.001: 0.002 shows as 2 and -0.004 as -4.
    ASSERT_EQ(table_.SetCellText(0, T::kUnit, "ms"), "");
    EXPECT_EQ(table_.CellText(0, T::kDivWidth), "2");
    EXPECT_EQ(table_.CellText(0, T::kOffset), "-4");
    EXPECT_EQ(table_.CellChoices(0, T::kUnit), (std::vector<std::string>{"s", "ms"}));

    EXPECT_EQ(table_.CellText(T::RowOf(0), T::kName), "Actual Position");
    EXPECT_EQ(table_.CellText(T::RowOf(1), T::kName), "Channel 1");
    EXPECT_EQ(table_.CellText(T::RowOf(0), T::kColor), "Standard");
    // Only channel rows have a checkbox in the visible column; the time row gives nullopt.
    EXPECT_EQ(table_.CellChecked(T::RowOf(0), T::kVisible), false);
    EXPECT_EQ(table_.CellChecked(0, T::kVisible), std::nullopt);
    // A value shows as stored, not rounded as the graph's labels are.
    plot_.Axis(0).offset = 1.2345678;
    EXPECT_EQ(table_.CellText(T::RowOf(0), T::kOffset), "1.2345678");
}

// Time entries are read in the chosen unit and stored in seconds: " 5 " is trimmed and becomes
// 0.005, "-1e1" becomes -10 ms, that is -0.01. Channel entries are stored unscaled, the unit is
// trimmed of spaces and tab, "True" and "False" set visibility, and "Red" stores the palette's
// value.
TEST_F(AxisTableModelTest, EntriesGoIntoThePlotModelScaledByTheTimeUnit) {
    table_.SetCellText(0, T::kUnit, "ms");
    EXPECT_EQ(table_.SetCellText(0, T::kDivWidth, " 5 "), "");
    EXPECT_DOUBLE_EQ(plot_.View().timeDivWidth, 0.005);
    EXPECT_EQ(table_.SetCellText(0, T::kOffset, "-1e1"), "");
    EXPECT_DOUBLE_EQ(plot_.View().timeLeft, -0.01);
    const int row = T::RowOf(1);
    EXPECT_EQ(table_.SetCellText(row, T::kDivWidth, "2.5"), "");
    EXPECT_EQ(table_.SetCellText(row, T::kOffset, "-1.25"), "");
    EXPECT_EQ(table_.SetCellText(row, T::kUnit, " mm\t"), "");
    EXPECT_EQ(table_.SetCellText(row, T::kVisible, "True"), "");
    EXPECT_EQ(table_.SetCellText(row, T::kColor, "Red"), "");
    const TPlotChannelAxis& axis = plot_.View().channels[1];
    EXPECT_EQ(axis.divWidth, 2.5);
    EXPECT_EQ(axis.offset, -1.25);
    EXPECT_EQ(axis.unit, "mm");
    EXPECT_TRUE(axis.visible);
    EXPECT_EQ(axis.color, 0x0000E0);
    EXPECT_EQ(table_.SetCellText(row, T::kVisible, "False"), "");
    EXPECT_FALSE(plot_.View().channels[1].visible);
}

TEST_F(AxisTableModelTest, EntriesThatCannotBeUsedAreRefusedAndChangeNothing) {
    struct Case {
        int row;
        int column;
        const char* text;
        const char* error;
    } cases[] = {
        {0, T::kDivWidth, "0", "The width of a division must be greater than 0"},
        {0, T::kDivWidth, "-0.5", "The width of a division must be greater than 0"},
        {0, T::kOffset, "abc", "'abc' is not a valid floating point value"},
        {0, T::kOffset, "", "'' is not a valid floating point value"},
        {0, T::kOffset, "1,5", "'1,5' is not a valid floating point value"},
        {0, T::kOffset, "inf", "'inf' is not a valid floating point value"},
        {0, T::kOffset, "1e999", "'1e999' is not a valid floating point value"},
        {0, T::kUnit, "h", "'h' is not one of the choices"},
        {0, T::kName, "Zeit", "This cell cannot be changed"},
        {0, T::kColor, "Red", "This cell cannot be changed"},
        {1, T::kDivWidth, "0", "The width of a division must be greater than 0"},
        {1, T::kDivWidth, "nan", "'nan' is not a valid floating point value"},
        {1, T::kOffset, "2 mm", "'2 mm' is not a valid floating point value"},
        {1, T::kColor, "Purple", "'Purple' is not one of the choices"},
        {1, T::kName, "Position", "This cell cannot be changed"},
        {3, T::kOffset, "1", "This cell cannot be changed"},  // no such channel
    };
    // One snapshot taken before the loop: the cases run in sequence, so an entry that changed
    // anything would fail its own comparison and every later one.
    const TPlotView before = plot_.View();
    const TPlotTimeUnit unit = plot_.TimeUnit();
    // Refused: zero or negative widths; text, empty, comma decimals, infinity, overflow and nan; a
    // unit or colour not in its choices; name cells, the time row's colour, and row 3, which has
    // no channel.
    for (const Case& c : cases) {
        EXPECT_EQ(table_.SetCellText(c.row, c.column, c.text), c.error) << c.row << "/" << c.column << " " << c.text;
        EXPECT_EQ(plot_.View(), before) << c.text;
        EXPECT_EQ(plot_.TimeUnit().name, unit.name);
    }
}

// A colour missing from the palette shows as "Custom", offered as one extra choice after the
// palette. Choosing Custom keeps the stored value, and after a palette colour is chosen the extra
// choice is gone.
TEST_F(AxisTableModelTest, AColourThePaletteLacksIsOfferedAsCustom) {
    plot_.Axis(0).color = 0x123456;  // from a file
    const int row = T::RowOf(0);
    EXPECT_EQ(table_.CellText(row, T::kColor), "Custom");
    const std::vector<std::string> choices = table_.CellChoices(row, T::kColor);
    ASSERT_EQ(choices.size(), T::Palette().size() + 1);
    EXPECT_EQ(choices.back(), "Custom");
    EXPECT_EQ(table_.SetCellText(row, T::kColor, "Custom"), "");
    EXPECT_EQ(plot_.View().channels[0].color, 0x123456);
    EXPECT_EQ(table_.SetCellText(row, T::kColor, "Green"), "");
    EXPECT_EQ(table_.CellChoices(row, T::kColor).size(), T::Palette().size());
}

}  // namespace
}  // namespace tarvik::scope
