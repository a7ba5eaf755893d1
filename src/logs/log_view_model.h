// TLogViewModel: what the error and message views show of one device's log service, without a
// window system: the list as a sortable table (errors: Time, Code, Message, Source; messages:
// Time, Source, Text), the chosen entry's properties and help text, the controller's running
// time, Read, Clear and Save, and the last failure for the status line.
//
// Invariant: the rows are a copy taken when the service tells its clients of a change, so a view
// never reads the service's list between a change and its notice. While a model is connected the
// service polls the controller's time; once the service is gone the model shows nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/model.h"
#include "devices/service.h"
#include "logs/log_geometry.h"
#include "logs/log_sources.h"
#include "runtime/observer.h"
#include "values/table_source.h"

namespace tarvik::logs {

class TLogService;

inline constexpr const char* kSaveErrorsCaption = "Save Errors";
inline constexpr const char* kSaveMessagesCaption = "Save Messages";
inline constexpr const char* kSaveErrorsFilter = "Errors(*.txt)|*.txt";
inline constexpr const char* kSaveMessagesFilter = "Messages(*.txt)|*.txt";
inline constexpr const char* kControllerTimeLabel = "Actual Controller Time : ";
inline constexpr const char* kClearRefused = "The log is being read: it cannot be cleared now";

class TLogViewModel final : public values::TTableSource {
public:
    // `language` names the language of the help texts (English when it has none).
    TLogViewModel(TLogService& service, std::function<std::string()> language);
    ~TLogViewModel() override;
    TLogViewModel(const TLogViewModel&) = delete;
    TLogViewModel& operator=(const TLogViewModel&) = delete;

    // Called whenever what the view shows changed.
    std::function<void()> OnChanged;

    TLogKind Kind() const noexcept { return kind_; }
    // False once the service is gone.
    bool Connected() const noexcept { return service_ != nullptr; }
    const char* SaveCaption() const noexcept;
    const char* SaveFilter() const noexcept;

    int RowCount() const override { return static_cast<int>(rows_.size()); }
    int ColumnCount() const override;
    std::string Header(int column) const override;
    std::string CellText(int row, int column) const override;
    std::string SetCellText(int, int, const std::string&) override { return values::kCellNotEditable; }

    // Orders the rows by a column, ties in list order; -1 is the list's own order (oldest first).
    // Times and codes compare by value. The order holds for the rows of later reads too.
    void Sort(int column, bool ascending);
    int SortColumn() const noexcept { return sort_column_; }
    bool SortAscending() const noexcept { return ascending_; }

    // The row's entry as the detail pane shows it: the property list ("Error" or "Message") with
    // one help-text entry per language, and the help text in the view's language. Empty for a
    // row out of range.
    devices::TPropertyList Properties(int row) const;
    std::string HelpText(int row) const;

    // "Actual Controller Time : " and the time ("" after it while unknown).
    std::string TimeLine() const { return kControllerTimeLabel + time_; }

    // The view shows the log for the first time: an online device's log is read. Answers
    // whether a read started.
    bool FirstShown();
    // Each answers whether it was done; otherwise the reason is in Status().
    bool Read();
    bool Clear();
    // The list's text written whole to `path`.
    bool Save(const std::string& path);
    bool Online() const;
    bool Busy() const;
    // The last failure of a read, clear or save; "" once the last of them succeeded.
    const std::string& Status() const noexcept { return status_; }

private:
    struct TRow {
        std::vector<std::string> cells;
        int32_t code = 0;
        size_t order = 0;  // in the service's list
        THelpTexts help;
    };
    void Take();
    void TakeRows();
    void Arrange();
    void Gone();
    void Changed();
    const TRow* RowAt(int row) const;

    TLogService* service_;
    TLogKind kind_;
    std::function<std::string()> language_;
    std::vector<TRow> rows_;
    std::string time_;
    std::string status_;
    int sort_column_ = -1;
    bool ascending_ = true;
    bool first_shown_ = false;
    devices::TServiceClient client_;
    runtime::TSubscription read_ended_;
};

}  // namespace tarvik::logs
