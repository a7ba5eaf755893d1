// TParameterViewModel: the table a parameter view shows for one parameter directory, without a
// window system. Its rows are the directory's children that hold a value and are visible and
// readable at the login's level; its columns are Caption, UPID, Value, Unit, Default, Min, Max,
// Mode and Access (the last four only with the details shown). Edits are checked at once by the
// parameter's own parsing and staged; "Write" sends the staged rows in one modify procedure and
// "Refresh" reads the rows again, each as a client of the parameter service.
//
// Invariant: the model never waits: a procedure is requested, and its end arrives through the
// service client; while one runs, Write, Refresh and Revert are refused. A staged edit leaves the
// model only when it was written (the controller's value is the staged one) or reverted.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/service.h"
#include "params/parameter.h"
#include "params/parameter_values.h"
#include "params/parameter_view_source.h"
#include "values/table_source.h"

namespace tarvik::units {
class TUnitManager;
}

namespace tarvik::params {

class TParameterManager;

enum class TViewColumn : uint8_t { Caption, UPID, Value, Unit, Default, Min, Max, Mode, Access };
inline constexpr int kViewColumnCount = 9;
// Without the details the last four columns are hidden.
inline constexpr int kViewColumnsWithoutDetails = 5;
const char* ViewColumnCaption(TViewColumn column) noexcept;

enum class TEditorKind : uint8_t { ReadOnly, Check, Choice, Text };
enum class TRowState : uint8_t { Plain, Staged, Written, Failed };

// The marks a view draws on a row.
struct TRowMarks {
    bool invalid = false;          // no valid value: shown empty and grey
    bool differs = false;          // the value is not the default
    TRowState state = TRowState::Plain;
    bool refused = false;          // the last edit was refused (the message says why)
};

// The text shown for a staged row's state.
inline constexpr const char* kNotOnController = "not on the controller";
inline constexpr const char* kWritten = "written";
inline constexpr const char* kNotWritten = "not written";

class TParameterViewModel final : public values::TTableSource {
public:
    // The directory's rows, shown in the unit manager's system and sized by the manager's
    // settings (each may be nullptr: SI, and the default widths with the details hidden).
    TParameterViewModel(TParameterViewSource& source, TParameter& directory, units::TUnitManager* units,
                        const TParameterManager* settings);
    ~TParameterViewModel();
    TParameterViewModel(const TParameterViewModel&) = delete;
    TParameterViewModel& operator=(const TParameterViewModel&) = delete;

    // Called whenever what the view shows changed.
    std::function<void()> OnChanged;

    TParameter& Directory() const noexcept { return directory_; }

    // Display settings.
    // The format every value is shown in; nullopt: each parameter's own display mode.
    void SetValueFormat(std::optional<values::TValueFormat> format);
    std::optional<values::TValueFormat> ValueFormat() const noexcept { return forced_format_; }
    void SetUPIDHex(bool hex);
    // The unit manager's system: setting it changes it for every view.
    units::TUnitSystem UnitSystem() const;
    void SetUnitSystem(units::TUnitSystem system);
    bool ShowDetails() const noexcept { return details_; }
    void SetShowDetails(bool show);
    int ColumnCount() const noexcept override { return details_ ? kViewColumnCount : kViewColumnsWithoutDetails; }
    int ColumnWidth(int column) const;

    // Rows, after the filter: a caption that contains the text (ignoring case), or a UPID given
    // in decimal or in hexadecimal followed by "h".
    void SetFilter(std::string filter);
    const std::string& Filter() const noexcept { return filter_; }
    // No rows once the service is gone (its provider disconnected the model's client).
    int RowCount() const noexcept override { return Connected() ? static_cast<int>(shown_.size()) : 0; }
    bool Connected() const noexcept { return client_.IsConnected(); }
    TParameter& RowParameter(int row) const;
    std::string CellText(int row, TViewColumn column) const;
    TRowMarks Marks(int row) const;
    // The row's message: a refused edit's error, a failed read or write, "not on the
    // controller", "written"; empty otherwise.
    std::string RowMessage(int row) const;
    TEditorKind Editor(int row) const;
    std::vector<TChoice> Choices(int row) const;
    // For integers the range ("Range: <min> to <max> <unit>"); else the row's message.
    std::string ToolTip(int row) const;
    int MaxLength(int row) const;
    // The row whose parameter has this UPID; -1 when it is not shown.
    int FindRow(int32_t upid) const;

    // Checks text with the parameter's parsing in the current unit system and the row's format
    // and stages it; false when it is refused (the message stays on the row) or the row is read
    // only. For check boxes "True"/"False", for choices a member's caption.
    bool Edit(int row, std::string_view text);
    int StagedCount() const;

    // One modify procedure over the staged rows; each row then shows whether it was written.
    bool Write();
    // Drops the staged edits and the refused ones' messages.
    bool Revert();
    // Reads the rows' parameters again.
    bool Refresh();
    bool Busy() const noexcept { return procedure_ != TProcedure::None; }
    // Rows answered and rows asked in the running procedure.
    std::pair<int, int> Progress() const;
    // The failures of the last procedure, in order.
    const std::vector<std::string>& Messages() const noexcept { return messages_; }
    // A procedure that could not run (the service's error); empty when it ran.
    const std::string& LastError() const noexcept { return last_error_; }

    // Takes the directory's children in again (visibility and values may have changed).
    void Rebuild();

    // The table as a view shows it (parameter_view_table.cpp): only the value cell is edited,
    // and none while a procedure runs.
    std::string Header(int column) const override;
    std::string CellText(int row, int column) const override;
    std::string SetCellText(int row, int column, const std::string& text) override;
    values::TCellEditor CellEditor(int row, int column) const override;
    std::vector<std::string> CellChoices(int row, int column) const override;
    int CellMaxLength(int row, int column) const override;
    std::optional<bool> CellChecked(int row, int column) const override;
    std::string CellToolTip(int row, int column) const override;
    std::string EditorToolTip(int row, int column) const override;
    values::TCellLook CellLook(int row, int column) const override;

private:
    enum class TProcedure : uint8_t { None, Refresh, Write };
    struct Staged {
        std::string text;
        units::TUnitSystem system;
        values::TValueFormat format;
        TValueKey expected;
        std::string shown;  // the value cell while staged
    };
    struct Row {
        TParameter* parameter;
        std::optional<Staged> staged;
        TRowState state = TRowState::Plain;
        std::string message;
        bool refused = false;
    };

    Row& RowAt(int row);
    const Row& RowAt(int row) const;
    values::TValueFormat FormatOf(const TParameter& p) const;
    bool Matches(const TParameter& p) const;
    void ApplyFilter();
    bool Start(TProcedure procedure);
    void Serve(devices::TServiceClient& client);
    void SendRows(devices::TServiceClient& client);
    void Finish();
    void Changed();

    TParameterViewSource& source_;
    TParameter& directory_;
    units::TUnitManager* units_;
    const TParameterManager* settings_;
    int unit_listener_ = 0;
    std::optional<values::TValueFormat> forced_format_;
    bool upid_hex_ = true;
    bool details_ = false;
    std::string filter_;
    std::vector<Row> rows_;
    std::vector<int> shown_;  // indices into rows_
    devices::TServiceClient client_;
    TProcedure procedure_ = TProcedure::None;
    int step_ = 0;
    std::vector<TParameter*> sent_;
    std::vector<std::string> messages_;
    std::string last_error_;
};

}  // namespace tarvik::params
