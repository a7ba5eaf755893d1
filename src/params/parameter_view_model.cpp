// The parameter view's table: rows, cells, marks, staged edits and the procedures that write and
// read them.
#include "params/parameter_view_model.h"

#include <algorithm>

#include "params/parameter_manager.h"
#include "platform/text_format.h"
#include "runtime/task.h"
#include "units/unit_manager.h"

namespace tarvik::params {

namespace {

// Compares FoldCase of each pair of characters, so "temp" is found in "Motor Temperature".
bool ContainsIgnoreCase(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char a, char b) { return FoldCase(a) == FoldCase(b); }) != text.end();
}

// A UPID as the filter may give it: decimal digits, or hexadecimal digits followed by "h".
std::optional<int64_t> FilterUPID(std::string_view text) {
    // An empty text is no UPID.
    if (text.empty()) return std::nullopt;
    if (text.back() == 'h' || text.back() == 'H') {
        uint32_t value = 0;
        // The last character is dropped before parsing, so "1Ah" parses "1A" to 26. If
        // ParseHexText refuses the digits, there is no UPID.
        if (ParseHexText(text.substr(0, text.size() - 1), value)) return value;
        return std::nullopt;
    }
    // At most 10 decimal digits keeps the value far inside int64, so std::stoll cannot overflow.
    // Any non-digit, as in "12a", means no UPID.
    if (text.size() > 10 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoll(std::string(text));
}

// Only spaces and tabs are trimmed; an all-blank text gives an empty string.
std::string Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

// A value outside the enumeration gets an empty caption.
const char* ViewColumnCaption(TViewColumn column) noexcept {
    switch (column) {
        case TViewColumn::Caption: return "Caption";
        case TViewColumn::UPID: return "UPID";
        case TViewColumn::Value: return "Value";
        case TViewColumn::Unit: return "Unit";
        case TViewColumn::Default: return "Default";
        case TViewColumn::Min: return "Min";
        case TViewColumn::Max: return "Max";
        case TViewColumn::Mode: return "Mode";
        case TViewColumn::Access: return "Access";
    }
    return "";
}

// Changes of the unit system redraw this view through the listener. Connect comes before Rebuild
// because Rebuild leaves the table empty while not connected.
TParameterViewModel::TParameterViewModel(TParameterViewSource& source, TParameter& directory,
                                         units::TUnitManager* units, const TParameterManager* settings)
    : source_(source), directory_(directory), units_(units), settings_(settings) {
    details_ = settings_ && settings_->ShowDetails();
    if (units_) unit_listener_ = units_->AddListener([this](units::TUnitSystem) { Changed(); });
    client_.OnServe = [this](devices::TServiceClient& client) { Serve(client); };
    // Each notification is continued at once. This is what resumes a Serve that is waiting in its
    // first step.
    client_.OnNotify = [](devices::TServiceClient& client, devices::TDeviceService*) { client.Continue(); };
    client_.OnUpdate = [this](devices::TServiceClient&) {
        Rebuild();
        Changed();
    };
    client_.Connect(source_.Provider());
    Rebuild();
}

// The listener and the client's handlers are removed so that nothing calls into the model once it
// is gone.
TParameterViewModel::~TParameterViewModel() {
    if (units_) units_->RemoveListener(unit_listener_);
    client_.OnServe = nullptr;
    client_.OnNotify = nullptr;
    client_.OnUpdate = nullptr;
}

void TParameterViewModel::Changed() {
    if (OnChanged) OnChanged();
}

// nullopt lets each parameter show in its own DisplayFormat (see FormatOf).
void TParameterViewModel::SetValueFormat(std::optional<values::TValueFormat> format) {
    forced_format_ = format;
    Changed();
}

void TParameterViewModel::SetUPIDHex(bool hex) {
    upid_hex_ = hex;
    ApplyFilter();
    Changed();
}

// Without a unit manager the view works in SI.
units::TUnitSystem TParameterViewModel::UnitSystem() const {
    return units_ ? units_->UnitSystem() : units::TUnitSystem::SI;
}

void TParameterViewModel::SetUnitSystem(units::TUnitSystem system) {
    if (units_) units_->SetUnitSystem(system);  // the listeners redraw every view, this one too
}

void TParameterViewModel::SetShowDetails(bool show) {
    details_ = show;
    Changed();
}

int TParameterViewModel::ColumnWidth(int column) const {
    return settings_ ? settings_->GetColumnWidth(column) : kDefaultColumnWidth;
}

// Rows follow the order of the directory's children. A row is kept when its parameter is still
// shown, together with its staged edit, state and message; new rows start Plain. Children that
// hold no value, are invisible or cannot be read under the current access mask are left out.
void TParameterViewModel::Rebuild() {
    if (!Connected()) {
        rows_.clear();
        shown_.clear();
        return;
    }
    const uint8_t mask = source_.AccessMask();
    std::vector<Row> rows;
    for (TParameter* child : directory_.Children()) {
        if (ValueKindOf(*child) == TValueKind::None || !child->IsVisible() || !child->CanRead(mask)) continue;
        const auto old = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.parameter == child; });
        // The moved-from rows stay in rows_ only until rows_ is replaced just below.
        rows.push_back(old != rows_.end() ? std::move(*old) : Row{child, std::nullopt, TRowState::Plain, {}, false});
    }
    rows_ = std::move(rows);
    ApplyFilter();
}

// An empty filter or a caption containing it matches. Otherwise the filter is tried as a UPID:
// "100h" and "256" both match UPID 256.
bool TParameterViewModel::Matches(const TParameter& p) const {
    const std::string filter = Trimmed(filter_);
    if (filter.empty() || ContainsIgnoreCase(p.Caption(), filter)) return true;
    const std::optional<int64_t> upid = FilterUPID(filter);
    return upid && p.HasUPID() && *upid == p.UPID();
}

// shown_ holds indexes into rows_ and maps the view's row numbers to them. It must be rebuilt
// after every change of rows_ or of the filter.
void TParameterViewModel::ApplyFilter() {
    shown_.clear();
    for (size_t i = 0; i < rows_.size(); ++i)
        if (Matches(*rows_[i].parameter)) shown_.push_back(static_cast<int>(i));
}

void TParameterViewModel::SetFilter(std::string filter) {
    filter_ = std::move(filter);
    ApplyFilter();
    Changed();
}

// A view row goes through shown_ to rows_. at() throws std::out_of_range for a row outside the
// filtered table.
TParameterViewModel::Row& TParameterViewModel::RowAt(int row) {
    return rows_.at(static_cast<size_t>(shown_.at(static_cast<size_t>(row))));
}
const TParameterViewModel::Row& TParameterViewModel::RowAt(int row) const {
    return rows_.at(static_cast<size_t>(shown_.at(static_cast<size_t>(row))));
}

TParameter& TParameterViewModel::RowParameter(int row) const { return *RowAt(row).parameter; }

// Only rows the filter shows are searched, and the result is a view row; -1 when the parameter is
// filtered out or absent.
int TParameterViewModel::FindRow(int32_t upid) const {
    for (int row = 0; row < RowCount(); ++row)
        if (RowParameter(row).UPID() == upid) return row;
    return -1;
}

values::TValueFormat TParameterViewModel::FormatOf(const TParameter& p) const {
    return forced_format_ ? *forced_format_ : p.DisplayFormat();
}

// In this switch a staged edit is shown over the controller's value, an invalid value shows empty,
// and groups show their member's text. The unit appears only for integers in Scaled format.
std::string TParameterViewModel::CellText(int row, TViewColumn column) const {
    const Row& r = RowAt(row);
    const TParameter& p = *r.parameter;
    const values::TValueFormat format = FormatOf(p);
    const units::TUnitSystem system = UnitSystem();
    const TValueKind kind = ValueKindOf(p);
    values::TValueText text;
    try {
        switch (column) {
            case TViewColumn::Caption: return p.Caption();
            case TViewColumn::UPID: return UPIDText(p.UPID(), upid_hex_);
            case TViewColumn::Value:
                if (r.staged) return r.staged->shown;
                if (!p.IsValid()) return {};
                if (kind == TValueKind::Choice) return ChoiceText(p, CurrentValueKey(p).number, format);
                p.GetValueText(text, system, format);
                return text.value;
            case TViewColumn::Unit:
                return kind == TValueKind::Integer && format == values::TValueFormat::Scaled ? p.GetUnitInfo(system).caption
                                                                                      : std::string();
            case TViewColumn::Default:
                if (kind == TValueKind::Choice) return ChoiceText(p, p.GetDefault(), format);
                p.GetDefaultText(text, system, format);
                return text.value;
            case TViewColumn::Min:
                if (kind != TValueKind::Integer) return {};
                p.GetMinText(text, system, format);
                return text.value;
            case TViewColumn::Max:
                if (kind != TValueKind::Integer) return {};
                p.GetMaxText(text, system, format);
                return text.value;
            case TViewColumn::Mode: return values::ValueFormatName(format);
            case TViewColumn::Access: return p.CanWrite(source_.AccessMask()) ? "RW" : "R";
        }
    } catch (const std::exception&) {
        // A value that cannot be shown (a unit that fails on it) shows empty, like an invalid one.
    }
    return {};
}

// The value is compared with the default as SI texts in Scaled format, so the view's format or
// unit system never changes this mark. A text that fails counts as no difference.
TRowMarks TParameterViewModel::Marks(int row) const {
    const Row& r = RowAt(row);
    const TParameter& p = *r.parameter;
    TRowMarks marks;
    marks.invalid = !p.IsValid();
    marks.state = r.state;
    marks.refused = r.refused;
    if (!marks.invalid) {
        values::TValueText value;
        values::TValueText fallback;
        try {
            p.GetValueText(value, units::TUnitSystem::SI, values::TValueFormat::Scaled);
            p.GetDefaultText(fallback, units::TUnitSystem::SI, values::TValueFormat::Scaled);
            marks.differs = value.value != fallback.value;
        } catch (const std::exception&) {
            marks.differs = false;
        }
    }
    return marks;
}

std::string TParameterViewModel::RowMessage(int row) const { return RowAt(row).message; }

// A row is read-only when the login may not write the parameter or when its address usage has
// neither the RAM nor the ROM write bit.
TEditorKind TParameterViewModel::Editor(int row) const {
    const TParameter& p = RowParameter(row);
    if (!p.CanWrite(source_.AccessMask()) || (p.AddrUsage() & (kWriteRam | kWriteRom)) == 0) return TEditorKind::ReadOnly;
    switch (ValueKindOf(p)) {
        case TValueKind::Boolean: return TEditorKind::Check;
        case TValueKind::Choice: return TEditorKind::Choice;
        case TValueKind::Integer:
        case TValueKind::String: return TEditorKind::Text;
        case TValueKind::None: break;
    }
    return TEditorKind::ReadOnly;
}

std::vector<TChoice> TParameterViewModel::Choices(int row) const { return ChoicesOf(RowParameter(row)); }

// For integers, for example "Range: 0 to 100 s"; a row message follows on its own line.
std::string TParameterViewModel::ToolTip(int row) const {
    const Row& r = RowAt(row);
    const TParameter& p = *r.parameter;
    std::string tip;
    if (ValueKindOf(p) == TValueKind::Integer) {
        const std::string unit = CellText(row, TViewColumn::Unit);
        tip = "Range: " + CellText(row, TViewColumn::Min) + " to " + CellText(row, TViewColumn::Max) +
              (unit.empty() ? "" : " " + unit);
    }
    if (!r.message.empty()) tip += (tip.empty() ? "" : "\n") + r.message;
    return tip;
}

int TParameterViewModel::MaxLength(int row) const { return MaxTextLength(RowParameter(row)); }

// Refused while a procedure runs. SetValueText stores the parameter's new value. When it throws,
// the row is marked refused, but an earlier staged edit stays.
bool TParameterViewModel::Edit(int row, std::string_view text) {
    if (Busy() || Editor(row) == TEditorKind::ReadOnly) return false;
    Row& r = RowAt(row);
    TParameter& p = *r.parameter;
    const TValueKind kind = ValueKindOf(p);
    values::TValueFormat format = FormatOf(p);
    std::string input(text);
    // Only an exact caption is replaced; text matching no caption, such as "2", goes through as
    // decimal.
    if (kind == TValueKind::Choice) {
        // A member's caption stands for its value; the group reads decimal text.
        for (const TChoice& choice : ChoicesOf(p))
            if (choice.caption == text) input = std::to_string(choice.value);
        format = values::TValueFormat::Dec;
    }
    const units::TUnitSystem system = UnitSystem();
    try {
        p.SetValueText(input, system, format);
    } catch (const std::exception& e) {
        r.refused = true;
        r.message = e.what();
        Changed();
        return false;
    }
    r.refused = false;
    const TValueKey expected = NewValueKey(p);
    // An invalid parameter is always staged, since its current value is unknown.
    if (p.IsValid() && expected == CurrentValueKey(p)) {
        // The controller holds this value already: nothing to write.
        r.staged.reset();
        r.state = TRowState::Plain;
        r.message.clear();
    } else {
        std::string shown = input;
        if (kind == TValueKind::Choice) shown = ChoiceText(p, expected.number, FormatOf(p));
        else if (kind == TValueKind::Boolean) shown = expected.number ? "True" : "False";
        else if (kind == TValueKind::String) shown = expected.text;
        // The raw input, unit system and format are kept so that SendRows can apply the same edit
        // again at write time.
        r.staged = Staged{input, system, format, expected, shown};
        r.state = TRowState::Staged;
        r.message = kNotOnController;
    }
    Changed();
    return true;
}

int TParameterViewModel::StagedCount() const {
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.staged.has_value(); }));
}

// Only rows with a staged edit or a refusal are reset. Written and Failed rows that have neither
// keep their state.
bool TParameterViewModel::Revert() {
    if (Busy()) return false;
    for (Row& r : rows_) {
        if (!r.staged && !r.refused) continue;
        r.staged.reset();
        r.refused = false;
        r.state = TRowState::Plain;
        r.message.clear();
    }
    Changed();
    return true;
}

// Returns false when nothing is staged, without starting a procedure.
bool TParameterViewModel::Write() {
    if (StagedCount() == 0) return false;
    return Start(TProcedure::Write);
}

// Online, the rows are read again from the controller through a Refresh procedure.
bool TParameterViewModel::Refresh() {
    if (!source_.Online()) {
        // Offline the values are the local ones: there is nothing to read again.
        if (Busy()) return false;
        Rebuild();
        Changed();
        return true;
    }
    return Start(TProcedure::Refresh);
}

// Clears the previous procedure's error, messages and sent list. Request asks for the provider,
// and the work runs later in Serve.
bool TParameterViewModel::Start(TProcedure procedure) {
    if (Busy() || !Connected()) return false;
    procedure_ = procedure;
    step_ = 0;
    last_error_.clear();
    messages_.clear();
    sent_.clear();
    client_.Request();
    Changed();
    return true;
}

// Counts the sent parameters whose pending flag has cleared: 3 of 5 sent give {3, 5}.
std::pair<int, int> TParameterViewModel::Progress() const {
    const uint32_t pending = procedure_ == TProcedure::Write ? kFlagModifyPending : kFlagUpdatePending;
    const int done = static_cast<int>(
        std::count_if(sent_.begin(), sent_.end(), [&](const TParameter* p) { return !p->TestFlags(pending); }));
    return {done, static_cast<int>(sent_.size())};
}

// A refresh invalidates and reads every row. A write sends only staged rows; a row whose text
// fails again is marked Failed and is not sent.
void TParameterViewModel::SendRows(devices::TServiceClient& client) {
    for (Row& r : rows_) {
        TParameter& p = *r.parameter;
        if (procedure_ == TProcedure::Refresh) {
            p.Invalidate(&client);
            p.Update(&client);
            sent_.push_back(&p);
            continue;
        }
        if (!r.staged) continue;
        try {
            // Again: a read since the edit replaced the parameter's new value.
            p.SetValueText(r.staged->text, r.staged->system, r.staged->format);
        } catch (const std::exception& e) {
            r.state = TRowState::Failed;
            r.message = e.what();
            messages_.push_back(p.Caption() + ": " + e.what());
            continue;
        }
        p.Modify(&client);
        sent_.push_back(&p);
    }
}

// Serve runs in two steps. In step 0 the procedure is prepared, the rows are sent and execution
// starts. step_ is set before waiting, so the call after the client continues takes the finishing
// branch. On an exception the provider is released and the procedure ends with last_error_.
void TParameterViewModel::Serve(devices::TServiceClient& client) {
    if (step_ == 0) {
        try {
            if (procedure_ == TProcedure::Refresh) source_.PrepareUpdate(&client);
            else source_.PrepareModify(&client);
            SendRows(client);
            step_ = 1;
            client.Wait(runtime::kNoTimeout);
            if (procedure_ == TProcedure::Refresh) source_.ExecuteUpdate(&client);
            else source_.ExecuteModify(&client);
        } catch (const std::exception& e) {
            last_error_ = e.what();
            client.Release();
            procedure_ = TProcedure::None;
            Changed();
        }
        return;
    }
    // Continued: the procedure has ended.
    Finish();
    // Finishing means collecting the results, asking for an update of the views and then releasing
    // the provider.
    client.UpdateRequest();
    client.Release();
    Changed();
}

// Failures are collected into messages_ even for parameters whose rows were dropped since they
// were sent.
void TParameterViewModel::Finish() {
    const bool write = procedure_ == TProcedure::Write;
    for (TParameter* p : sent_) {
        const auto at = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.parameter == p; });
        const std::string failure = source_.FailureOf(p->UPID(), write);
        if (!failure.empty()) messages_.push_back(failure);
        if (at == rows_.end()) continue;
        Row& r = *at;
        if (!failure.empty()) {
            r.state = TRowState::Failed;
            r.message = failure;
        } else if (!write) {
            if (!r.staged) {
                r.state = TRowState::Plain;
                r.message.clear();
            }
        } else if (r.staged && p->IsValid() && CurrentValueKey(*p) == r.staged->expected) {
            r.staged.reset();
            r.state = TRowState::Written;
            r.message = kWritten;
        } else {
            // Passed over: a write the running firmware blocked, or one after it.
            r.state = TRowState::Failed;
            r.message = kNotWritten;
        }
    }
    sent_.clear();
    procedure_ = TProcedure::None;
}

}  // namespace tarvik::params
