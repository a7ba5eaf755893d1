/*
 * Implements the log view model over one log service. A service client forwards updates to Take,
 * which re-copies the rows only when the list changed, re-sorts them and then fires OnChanged. The
 * ReadEnded subscription copies the service's last result into the status. When the provider goes
 * away, Gone nulls service_ and empties everything, and from then on each action answers false.
 * The sort chosen by Sort persists because TakeRows always ends with Arrange.
 */
#include "logs/log_view_model.h"

#include <algorithm>

#include "logs/log_lists.h"
#include "logs/log_service.h"
#include "logs/log_services.h"

namespace tarvik::logs {

namespace {

// These column orders match the cells that TakeRows builds. Properties reads cells 2 and 3 for
// errors, and cells 2 and 1 for messages.
constexpr const char* kErrorHeaders[] = {"Time", "Code", "Message", "Source"};
constexpr const char* kMessageHeaders[] = {"Time", "Source", "Text"};
constexpr int kTimeColumn = 0;
constexpr int kCodeColumn = 1;  // errors only

devices::TPropertyEntry Shown(const char* name, std::string value) {
    return {devices::TPropertyKind::ReadOnlyString, name, [value = std::move(value)] { return value; }, {}};
}

// Hours have six digits or more: a longer time is a later one.
bool TimeBefore(const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

}  // namespace

TLogViewModel::TLogViewModel(TLogService& service, std::function<std::string()> language)
    : service_(&service), kind_(service.Kind()), language_(std::move(language)) {
    // Both callbacks capture `this`; the destructor disconnects the client so they cannot run
    // afterwards.
    client_.OnUpdate = [this](devices::TServiceClient&) { Take(); };
    client_.OnProviderGone = [this](devices::TServiceClient&) { Gone(); };
    client_.Connect(service.Provider());
    read_ended_ = service.ReadEnded.Subscribe([this] {
        status_ = service_->LastResult();
        Changed();
    });
    // Fills the rows and time at construction, so the view has content before the first update
    // arrives.
    TakeRows();
    time_ = service.ControllerTime();
}

TLogViewModel::~TLogViewModel() {
    // Drops the subscription first so the read-ended handler cannot run while the object is being
    // destroyed.
    read_ended_.Reset();
    if (client_.IsConnected()) client_.Disconnect();
}

const char* TLogViewModel::SaveCaption() const noexcept {
    return kind_ == TLogKind::Errors ? kSaveErrorsCaption : kSaveMessagesCaption;
}

const char* TLogViewModel::SaveFilter() const noexcept {
    return kind_ == TLogKind::Errors ? kSaveErrorsFilter : kSaveMessagesFilter;
}

int TLogViewModel::ColumnCount() const {
    return kind_ == TLogKind::Errors ? static_cast<int>(std::size(kErrorHeaders)) : static_cast<int>(std::size(kMessageHeaders));
}

std::string TLogViewModel::Header(int column) const {
    if (column < 0 || column >= ColumnCount()) return {};
    return kind_ == TLogKind::Errors ? kErrorHeaders[column] : kMessageHeaders[column];
}

std::string TLogViewModel::CellText(int row, int column) const {
    const TRow* r = RowAt(row);
    if (!r || column < 0 || column >= static_cast<int>(r->cells.size())) return {};
    return r->cells[static_cast<size_t>(column)];
}

const TLogViewModel::TRow* TLogViewModel::RowAt(int row) const {
    return row < 0 || row >= RowCount() ? nullptr : &rows_[static_cast<size_t>(row)];
}

void TLogViewModel::Sort(int column, bool ascending) {
    // A column out of range falls back to -1, the list's own order.
    sort_column_ = column >= 0 && column < ColumnCount() ? column : -1;
    ascending_ = ascending;
    Arrange();
    Changed();
}

void TLogViewModel::Arrange() {
    const int column = sort_column_;
    const bool by_code = kind_ == TLogKind::Errors && column == kCodeColumn;
    auto before = [&](const TRow& a, const TRow& b) {
        // With column -1 nothing is before anything, so every comparison falls to `order`. The
        // result is oldest first even when `ascending` is false.
        if (column < 0) return false;
        if (by_code) return a.code < b.code;
        const std::string& x = a.cells[static_cast<size_t>(column)];
        const std::string& y = b.cells[static_cast<size_t>(column)];
        return column == kTimeColumn ? TimeBefore(x, y) : x < y;
    };
    // std::sort is not stable, so the final `order` tiebreak keeps equal rows in list order and
    // makes the comparison a strict weak ordering.
    std::sort(rows_.begin(), rows_.end(), [&](const TRow& a, const TRow& b) {
        if (before(a, b)) return ascending_;
        if (before(b, a)) return !ascending_;
        return a.order < b.order;
    });
}

devices::TPropertyList TLogViewModel::Properties(int row) const {
    const TRow* r = RowAt(row);
    if (!r) return {};
    devices::TPropertyList list;
    if (kind_ == TLogKind::Errors) {
        list.group = "Error";
        list.entries.push_back(Shown("Error Code", CodeText(r->code)));
        list.entries.push_back(Shown("Error Message", r->cells[2]));
        list.entries.push_back(Shown("Source", r->cells[3]));
    } else {
        list.group = "Message";
        list.entries.push_back(Shown("Msg Text", r->cells[2]));
        list.entries.push_back(Shown("Msg Source", r->cells[1]));
    }
    // Adds one help-text entry per language, named by that language.
    for (const THelpText& help : r->help)
        list.entries.push_back({devices::TPropertyKind::HelpText, help.language, nullptr, help.text});
    return list;
}

std::string TLogViewModel::HelpText(int row) const {
    const TRow* r = RowAt(row);
    // Without a language function English is asked for; HelpIn falls back to English, then to "".
    return r ? HelpIn(r->help, language_ ? language_() : std::string("English")) : std::string();
}

bool TLogViewModel::FirstShown() {
    // Only the first call can start a read; later calls answer false without reading.
    if (first_shown_) return false;
    first_shown_ = true;
    return Online() && Read();
}

bool TLogViewModel::Read() {
    if (!service_) return false;
    // Any refused read is reported as the device being offline. A read that starts leaves the
    // status to the ReadEnded handler.
    if (!service_->Read()) {
        status_ = kDeviceOffline;
        Changed();
        return false;
    }
    return true;
}

bool TLogViewModel::Clear() {
    if (!service_) return false;
    const bool cleared = service_->Clear();
    status_ = cleared ? std::string() : std::string(kClearRefused);
    Changed();
    return cleared;
}

bool TLogViewModel::Save(const std::string& path) {
    if (!service_) return false;
    try {
        // A std::exception from writing becomes the status, and success is judged by the status
        // being empty.
        service_->SaveText(path);
        status_.clear();
    } catch (const std::exception& e) {
        status_ = e.what();
    }
    Changed();
    return status_.empty();
}

bool TLogViewModel::Online() const { return service_ && service_->Online(); }

bool TLogViewModel::Busy() const { return service_ && service_->Busy(); }

void TLogViewModel::Take() {
    if (!service_) return;
    // The controller time is refreshed on every update, but the rows only when the service flags a
    // list change.
    if (service_->ChangeFlags() & TLogService::kListChanged) TakeRows();
    time_ = service_->ControllerTime();
    Changed();
}

void TLogViewModel::TakeRows() {
    rows_.clear();
    // The concrete service class decides which list is copied; a service of any other class leaves
    // no rows.
    if (auto* errors = dynamic_cast<TErrorsService*>(service_)) {
        for (const TError& e : errors->Errors())
            rows_.push_back({{e.time, CodeText(e.code), e.message, e.source}, e.code, rows_.size(), e.help});
    } else if (auto* messages = dynamic_cast<TMessagesService*>(service_)) {
        for (const TMessage& m : messages->Messages())
            rows_.push_back({{m.time, m.source, m.text}, 0, rows_.size(), m.help});
    }
    Arrange();
}

void TLogViewModel::Gone() {
    // With service_ null, Connected turns false and Read, Clear and Save answer false.
    service_ = nullptr;
    read_ended_.Reset();
    rows_.clear();
    time_.clear();
    Changed();
}

void TLogViewModel::Changed() {
    if (OnChanged) OnChanged();
}

}  // namespace tarvik::logs
