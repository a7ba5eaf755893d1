// TVariablesViewModel: what the "Variables" window shows of one device's variable service,
// without a window system. Its sections are those visible at the login's level; its rows are
// the items of the selected section with their name, caption, value text, display mode, unit,
// type and address (or UPID). Text typed into a value cell is checked at once by the item's own
// entry in the item's display mode and staged as raw bytes; "Write" sends the staged rows in one
// read/write cycle (each written value is read back in the same cycle), "Read" reads the rows.
//
// Invariant: the model never waits and never touches the service's items outside its own turn
// at the service: every cycle is asked for through the model's client of the service provider,
// so a request never meets a running cycle. A staged edit leaves the model only when it was
// written or dropped; a refused text leaves the item as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devices/service.h"
#include "values/table_source.h"
#include "values/value_text.h"

namespace tarvik::variables {

class TDirItem;
class TVarItem;
class TVariableSections;
struct TVariableViewSettings;

// What the model needs of a variable service.
class TVariableViewSource {
public:
    using TCycleDone = std::function<void()>;
    virtual ~TVariableViewSource() = default;

    virtual devices::TServiceProvider& Provider() = 0;
    virtual TVariableSections& Sections() = 0;
    // The login's user level ("USER", "SERVICE", "DEVELOPER").
    virtual std::string UserName() const = 0;
    // Whether a cycle reaches a controller.
    virtual bool Online() const = 0;
    // Called while `client` is served: sets the read and write requests of the items and runs
    // one cycle over them; `done` follows once the cycle has finished (the items carry their
    // error bits). Raises when the cycle cannot start; `done` is then not called.
    virtual void RunCycle(devices::TServiceClient& client, const std::vector<TVarItem*>& reads,
                          const std::vector<TVarItem*>& writes, TCycleDone done) = 0;
};

class TVariableService;
// The source over a device's variable service (variables_view_model_service.cpp).
std::unique_ptr<TVariableViewSource> NewServiceViewSource(TVariableService& service);

enum class TVarColumn : uint8_t { Name, Caption, Value, Unit, Mode, Type, Address };
inline constexpr int kVarColumnCount = 7;
const char* VarColumnCaption(TVarColumn column) noexcept;

enum class TVarEditor : uint8_t { ReadOnly, Choice, Text };
enum class TVarRowState : uint8_t { Plain, Staged, Written, Failed };

// The row messages besides the entry messages of the items.
inline constexpr const char* kVarNotOnController = "not on the controller";
inline constexpr const char* kVarWritten = "written";
inline constexpr const char* kVarWriteFailed = "write failed";
inline constexpr const char* kVarReadFailed = "read failed";

class TVariablesViewModel final : public values::TTableSource {
public:
    // `settings` sizes the columns (nullptr: 50 each).
    TVariablesViewModel(TVariableViewSource& source, const TVariableViewSettings* settings);
    ~TVariablesViewModel();
    TVariablesViewModel(const TVariablesViewModel&) = delete;
    TVariablesViewModel& operator=(const TVariablesViewModel&) = delete;

    // Called whenever what the window shows changed.
    std::function<void()> OnChanged;

    bool Connected() const noexcept { return client_.IsConnected(); }

    // The sections visible at the login's level, in the service's order.
    // None once the service is gone (its provider disconnected the model's client).
    int SectionCount() const noexcept { return Connected() ? static_cast<int>(sections_.size()) : 0; }
    std::string SectionName(int section) const;
    std::string SectionCaption(int section) const;
    // By name; false (nothing changes) when no visible section has it.
    bool SelectSection(std::string_view name);
    // The selected section's name; empty when none.
    const std::string& SelectedSection() const noexcept { return selected_; }

    int ColumnWidth(int column) const;
    int RowCount() const noexcept override { return Connected() ? static_cast<int>(rows_.size()) : 0; }
    TVarItem& RowItem(int row) const;
    // The row of an item by name (ignoring case); -1 when it is not shown.
    int FindRow(std::string_view name) const;
    std::string CellText(int row, TVarColumn column) const;
    TVarRowState State(int row) const;
    // The last edit was refused.
    bool Refused(int row) const;
    // The row's message: a refused text's reason, "not on the controller", "written",
    // "write failed", "read failed"; empty otherwise.
    std::string RowMessage(int row) const;
    TVarEditor Editor(int row) const;
    // The texts a choice editor offers: the children of an enumerator shown SCALED, "TRUE" and
    // "FALSE" for Bool items.
    std::vector<std::string> Choices(int row) const;

    // Sets the item's display mode; a staged value is shown in it too.
    void SetDisplayMode(int row, values::TValueFormat mode);
    // Checks text with the item's entry in its display mode and stages the raw value. Answers
    // the item's message when refused (the row keeps it and the item is unchanged), else "".
    std::string Edit(int row, std::string_view text);
    int StagedCount() const;
    // Drops the staged edits and the refused ones' messages.
    bool Revert();

    // One cycle writing the staged rows and reading them back; false when nothing is staged or
    // a cycle of the model is under way.
    bool Write();
    // One cycle reading every row of the section.
    bool Read();
    bool Busy() const noexcept { return phase_ != TPhase::Idle; }
    // Why the last cycle could not run; empty when it ran.
    const std::string& LastError() const noexcept { return last_error_; }
    // How many cycles the model has seen finish.
    int CyclesDone() const noexcept { return cycles_; }

    // Periodic reading: the window calls Tick at its interval while it is on; a tick while a
    // cycle is under way is passed over.
    void SetPeriodic(bool on) noexcept { periodic_ = on; }
    bool Tick();

    // Takes the sections and items in again (the service changed them).
    void Rebuild();

    // The table as a view shows it (variables_view_table.cpp): the value as text or a choice,
    // the display mode as a choice of the four formats; the state colours the value cell.
    int ColumnCount() const override { return kVarColumnCount; }
    std::string Header(int column) const override;
    std::string CellText(int row, int column) const override;
    std::string SetCellText(int row, int column, const std::string& text) override;
    values::TCellEditor CellEditor(int row, int column) const override;
    std::vector<std::string> CellChoices(int row, int column) const override;
    std::string CellToolTip(int row, int column) const override;
    std::string EditorName(int row, int column) const override;
    values::TCellLook CellLook(int row, int column) const override;

private:
    enum class TPhase : uint8_t { Idle, Requested, Running };
    struct Row {
        std::string name;
        TVarItem* item;
        std::optional<std::vector<uint8_t>> staged;
        std::string shown;  // the value cell while staged
        TVarRowState state = TVarRowState::Plain;
        std::string message;
        bool refused = false;
    };
    TDirItem* Section() const;
    const Row& RowAt(int row) const;
    Row& RowAt(int row);
    bool Start(bool write);
    void Serve(devices::TServiceClient& client);
    void Finish();
    void Changed();

    TVariableViewSource& source_;
    const TVariableViewSettings* settings_;
    std::vector<std::string> sections_;  // names of the visible sections
    std::string selected_;
    std::vector<Row> rows_;
    devices::TServiceClient client_;
    TPhase phase_ = TPhase::Idle;
    bool write_ = false;
    std::vector<TVarItem*> sent_;
    std::string last_error_;
    bool periodic_ = false;
    int cycles_ = 0;
    // What a cycle's completion asks whether the model still exists.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace tarvik::variables
