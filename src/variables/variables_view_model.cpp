// The "Variables" window's model: sections, rows, cells, staged edits and the cycles that write
// and read them.
#include "variables/variables_view_model.h"

#include <algorithm>

#include "platform/text_format.h"
#include "variables/dir_item.h"
#include "variables/var_address.h"
#include "variables/var_item.h"
#include "variables/var_types.h"
#include "variables/variable_manager.h"
#include "variables/variable_sections.h"

namespace tarvik::variables {

namespace {

// Runs `use` with the item holding `bytes`, then gives the item its own data back, the data
// changed bit included. The service's items are touched only on the main thread, so nothing sees
// the borrowed bytes.
template <typename F>
auto WithData(TVarItem& item, const std::vector<uint8_t>& bytes, F use) {
    // The item's own bytes and changed bit are copied first so the guard below can put both back.
    const std::vector<uint8_t> own(item.Data().begin(), item.Data().end());
    const bool changed = item.TestState(kStateDataChanged);
    // Restore is a scope guard: its destructor runs whether `use` returns or throws, so an entry
    // that raises still leaves the item with its own data.
    struct Restore {
        TVarItem& item;
        const std::vector<uint8_t>& own;
        bool changed;
        ~Restore() {
            item.StoreData(own);
            // The changed bit is cleared only if it was clear before the borrow, so storing the
            // borrowed bytes or running `use` leaves no mark on it.
            if (!changed) item.ClearState(kStateDataChanged);
        }
    } restore{item, own, changed};
    item.StoreData(bytes);
    return use();
}

// The write bits of a level are its read bits shifted by one (1 -> 2, 5 -> 10, 21 -> 42).
bool Writable(const TVarItem& item, std::string_view user_name) {
    // The user's read mask is shifted into the write position and tested against the item's
    // Permission byte. For example, read mask 5 becomes 10, and the item is writable when
    // Permission & 10 is not zero.
    return (item.Permission & static_cast<uint8_t>(ReadMaskOf(user_name) << 1)) != 0;
}

}  // namespace

const char* VarColumnCaption(TVarColumn column) noexcept {
    switch (column) {
        case TVarColumn::Name: return "Name";
        case TVarColumn::Caption: return "Caption";
        case TVarColumn::Value: return "Value";
        case TVarColumn::Unit: return "Unit";
        case TVarColumn::Mode: return "Mode";
        case TVarColumn::Type: return "Type";
        case TVarColumn::Address: return "Address";
    }
    // Reached only for a value outside the enum.
    return "";
}

TVariablesViewModel::TVariablesViewModel(TVariableViewSource& source, const TVariableViewSettings* settings)
    : source_(source), settings_(settings) {
    // The provider calls Serve when the model's turn at the service comes; Start asks for that
    // turn.
    client_.OnServe = [this](devices::TServiceClient& client) { Serve(client); };
    // Notices from other services need nothing of the model and are passed on.
    client_.OnNotify = [](devices::TServiceClient& client, devices::TDeviceService*) { client.Continue(); };
    // The service changed its sections or items, so rows are taken in again and the window is
    // told.
    client_.OnUpdate = [this](devices::TServiceClient&) {
        Rebuild();
        Changed();
    };
    // The client is connected before the first Rebuild, because Rebuild shows nothing while
    // Connected() is false.
    client_.Connect(source_.Provider());
    Rebuild();
}

TVariablesViewModel::~TVariablesViewModel() {
    // The callbacks are cleared so the client cannot call into a destroyed model; a cycle's
    // completion is guarded separately through alive_.
    client_.OnServe = nullptr;
    client_.OnNotify = nullptr;
    client_.OnUpdate = nullptr;
}

void TVariablesViewModel::Changed() {
    if (OnChanged) OnChanged();
}

// --- sections and rows -------------------------------------------------------------------------

void TVariablesViewModel::Rebuild() {
    sections_.clear();
    // Without a connection all rows go, staged edits included.
    if (!Connected()) {
        rows_.clear();
        return;
    }
    const TVariableSections& sections = source_.Sections();
    const std::string user = source_.UserName();
    for (int i = 0; i < sections.Count(); ++i) {
        const TDirItem& dir = sections.At(i);
        if (!dir.Deleted() && dir.VisibleTo(user)) sections_.push_back(dir.Name());
    }
    const auto known = [&](const std::string& name) {
        return std::any_of(sections_.begin(), sections_.end(), [&](const std::string& s) { return EqualsIgnoreCase(s, name); });
    };
    // The selection is kept while a visible section still matches it, ignoring case. Otherwise the
    // first visible section is taken, or none.
    if (selected_.empty() || !known(selected_)) selected_ = sections_.empty() ? std::string() : sections_.front();
    std::vector<Row> rows;
    if (TDirItem* dir = Section()) {
        for (int i = 0; i < dir->ItemCount(); ++i) {
            TVarItem& item = dir->Item(i);
            if (item.TestState(kStateDeleted)) continue;
            // Staged values and messages stay with their item's name.
            const auto old = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) { return r.name == item.Name(); });
            // Both the found old row and a fresh row are moved into the new list. A fresh row
            // starts Plain, with nothing staged.
            Row row = old != rows_.end() ? std::move(*old) : Row{item.Name(), &item, std::nullopt, {}, TVarRowState::Plain, {}, false};
            // The pointer is always refreshed: after a service change the same name may belong to
            // a new item object.
            row.item = &item;
            // Staged bytes whose length no longer matches the item (say 2 staged bytes for an item
            // now 4 bytes long) cannot be written and are dropped.
            if (row.staged && row.staged->size() != item.DataSize()) row.staged.reset();
            rows.push_back(std::move(row));
        }
    }
    rows_ = std::move(rows);
}

TDirItem* TVariablesViewModel::Section() const {
    // The section is looked up by name on each call, so a section the service removed or deleted
    // yields nullptr.
    if (selected_.empty() || !Connected()) return nullptr;
    TDirItem* dir = source_.Sections().FindDir(selected_);
    return dir && !dir->Deleted() ? dir : nullptr;
}

// at() raises std::out_of_range for an index outside the visible sections.
std::string TVariablesViewModel::SectionName(int section) const { return sections_.at(static_cast<size_t>(section)); }

std::string TVariablesViewModel::SectionCaption(int section) const {
    const TDirItem* dir = Connected() ? source_.Sections().FindDir(SectionName(section)) : nullptr;
    if (!dir) return {};
    // A section without a caption shows its name.
    return dir->Caption().empty() ? dir->Name() : dir->Caption();
}

bool TVariablesViewModel::SelectSection(std::string_view name) {
    const auto at = std::find_if(sections_.begin(), sections_.end(), [&](const std::string& s) { return EqualsIgnoreCase(s, name); });
    if (at == sections_.end()) return false;
    // Choosing the section already selected keeps its rows and staged edits. A real switch clears
    // rows_ first, so no edit passes to a same-named item of the other section.
    if (!EqualsIgnoreCase(selected_, name)) {
        selected_ = *at;
        rows_.clear();
        Rebuild();
    }
    Changed();
    return true;
}

int TVariablesViewModel::ColumnWidth(int column) const {
    // A missing settings object or a column outside the settings' range gets the width 50.
    if (!settings_ || column < 0 || column >= TVariableViewSettings::kColumns) return 50;
    return settings_->widths[static_cast<size_t>(column)];
}

const TVariablesViewModel::Row& TVariablesViewModel::RowAt(int row) const { return rows_.at(static_cast<size_t>(row)); }
TVariablesViewModel::Row& TVariablesViewModel::RowAt(int row) { return rows_.at(static_cast<size_t>(row)); }
TVarItem& TVariablesViewModel::RowItem(int row) const { return *RowAt(row).item; }

// Linear scan; the first row whose name matches, ignoring case, wins.
int TVariablesViewModel::FindRow(std::string_view name) const {
    for (int row = 0; row < RowCount(); ++row)
        if (EqualsIgnoreCase(RowAt(row).name, name)) return row;
    return -1;
}

std::string TVariablesViewModel::CellText(int row, TVarColumn column) const {
    const Row& r = RowAt(row);
    const TVarItem& item = *r.item;
    try {
        switch (column) {
            case TVarColumn::Name: return item.Name();
            case TVarColumn::Caption: return item.Caption();
            case TVarColumn::Value:
                // A staged row shows the text rendered from its staged bytes, not the item's last
                // read value.
                if (r.staged) return r.shown;
                // An item whose value is not known shows an empty cell.
                return item.Known() ? item.GetDisplayString() : std::string();
            // The unit is shown only in Scaled mode.
            case TVarColumn::Unit: return item.DisplayMode() == values::TValueFormat::Scaled ? item.UnitText() : std::string();
            case TVarColumn::Mode: return values::ValueFormatName(item.DisplayMode());
            case TVarColumn::Type: return VarTypeDisplayName(item.TypeCode());
            case TVarColumn::Address:
                // An item addressed by UPID shows it as hex digits (width 4) with an "h" suffix.
                if (item.Addressing() == TAddressing::ByUPID) return values::HexDigits(static_cast<uint32_t>(item.UPID), 4) + "h";
                return AddressText(item.Address, item.TypeCode() == VarTypeCode("Bool16"));
        }
    } catch (const std::exception& e) {
        // A value that cannot be shown (an enumerator without a matching child, a unit that
        // fails on it) shows why.
        return e.what();
    }
    return {};
}

TVarRowState TVariablesViewModel::State(int row) const { return RowAt(row).state; }
bool TVariablesViewModel::Refused(int row) const { return RowAt(row).refused; }
std::string TVariablesViewModel::RowMessage(int row) const { return RowAt(row).message; }

TVarEditor TVariablesViewModel::Editor(int row) const {
    const TVarItem& item = RowItem(row);
    // The editor kind follows from permission first, then from whether Choices offers anything.
    if (!Writable(item, source_.UserName())) return TVarEditor::ReadOnly;
    return Choices(row).empty() ? TVarEditor::Text : TVarEditor::Choice;
}

std::vector<std::string> TVariablesViewModel::Choices(int row) const {
    const TVarItem& item = RowItem(row);
    std::vector<std::string> choices;
    if (const auto* dir = dynamic_cast<const TEnumDirVarItem*>(&item)) {
        // An enumerator offers its children's captions only in Scaled mode; in other modes it gets
        // a text editor.
        if (item.DisplayMode() == values::TValueFormat::Scaled)
            for (const TEnumChild& child : dir->Children()) choices.push_back(child.caption);
    } else if (dynamic_cast<const TBoolVarItem*>(&item) || dynamic_cast<const TBool16VarItem*>(&item)) {
        choices = {"TRUE", "FALSE"};
    }
    return choices;
}

// --- edits -------------------------------------------------------------------------------------

void TVariablesViewModel::SetDisplayMode(int row, values::TValueFormat mode) {
    Row& r = RowAt(row);
    // The mode is set on the service's item itself, so it holds for the read value too.
    r.item->SetDisplayMode(mode);
    // The staged bytes are lent to the item just long enough to render them in the new mode.
    if (r.staged) r.shown = WithData(*r.item, *r.staged, [&] { return r.item->GetDisplayString(); });
    Changed();
}

std::string TVariablesViewModel::Edit(int row, std::string_view text) {
    Row& r = RowAt(row);
    TVarItem& item = *r.item;
    // A refused write keeps any earlier staged value; only the message and the refused flag
    // change.
    if (Editor(row) == TVarEditor::ReadOnly) {
        r.refused = true;
        r.message = "no write permission";
        Changed();
        return r.message;
    }
    // Parsing runs on the item with its own bytes lent back, so the guard restores them whether
    // the entry succeeds or throws, and the item's data is unchanged on both paths.
    const std::vector<uint8_t> own(item.Data().begin(), item.Data().end());
    std::vector<uint8_t> bytes;
    std::string shown;
    try {
        // Parsed against the item's own data, which a refused text leaves as it was.
        WithData(item, own, [&] {
            item.SetDisplayString(text);
            // The parsed bytes are copied out inside `use`, before the guard puts the own data
            // back.
            bytes.assign(item.Data().begin(), item.Data().end());
            shown = item.GetDisplayString();
            return 0;
        });
    } catch (const std::exception& e) {
        r.refused = true;
        r.message = e.what();
        Changed();
        return r.message;
    }
    // A good text clears an earlier refusal and replaces any earlier staged value.
    r.refused = false;
    r.staged = std::move(bytes);
    r.shown = std::move(shown);
    r.state = TVarRowState::Staged;
    r.message = kVarNotOnController;
    Changed();
    return {};
}

int TVariablesViewModel::StagedCount() const {
    return static_cast<int>(std::count_if(rows_.begin(), rows_.end(), [](const Row& r) { return r.staged.has_value(); }));
}

bool TVariablesViewModel::Revert() {
    for (Row& r : rows_) {
        // Rows that are neither staged nor refused, such as Written or Failed ones, keep their
        // state and message.
        if (!r.staged && !r.refused) continue;
        if (Busy() && r.staged) continue;  // already on its way
        r.staged.reset();
        r.refused = false;
        r.state = TVarRowState::Plain;
        r.message.clear();
    }
    Changed();
    // Always true, even when nothing was dropped.
    return true;
}

// --- cycles ------------------------------------------------------------------------------------

bool TVariablesViewModel::Write() {
    if (StagedCount() == 0) return false;
    return Start(true);
}

bool TVariablesViewModel::Read() {
    if (rows_.empty()) return false;
    return Start(false);
}

bool TVariablesViewModel::Tick() {
    // Nothing is read while periodic reading is off or a cycle is under way.
    if (!periodic_ || Busy()) return false;
    return Read();
}

bool TVariablesViewModel::Start(bool write) {
    // Only one cycle at a time: phase_ stays Requested until Serve and Running until Finish.
    if (Busy() || !Connected()) return false;
    write_ = write;
    phase_ = TPhase::Requested;
    last_error_.clear();
    // The answer comes later through OnServe, when the provider hands the model its turn.
    client_.Request();
    Changed();
    return true;
}

void TVariablesViewModel::Serve(devices::TServiceClient& client) {
    // A turn the model did not ask for, or no longer wants, is handed straight back.
    if (phase_ != TPhase::Requested) {
        client.Release();
        return;
    }
    // The rows as they are now: the section may have changed since the request.
    std::vector<TVarItem*> reads;
    std::vector<TVarItem*> writes;
    std::vector<std::vector<uint8_t>> own;  // the written items' data, for a cycle that cannot run
    for (Row& r : rows_) {
        if (!write_) {
            reads.push_back(r.item);
            continue;
        }
        // In a write cycle only staged rows take part: their bytes are stored into the items here,
        // and the old bytes are kept in `own` at the same index as `writes`.
        if (!r.staged) continue;
        own.emplace_back(r.item->Data().begin(), r.item->Data().end());
        r.item->StoreData(*r.staged);
        writes.push_back(r.item);
        reads.push_back(r.item);  // read back in the same cycle
    }
    // sent_ names the items Finish may settle; rows added since then are left alone.
    sent_ = reads;
    // Running is set before RunCycle, so a `done` called during RunCycle itself still reaches
    // Finish.
    phase_ = TPhase::Running;
    try {
        // The model may be gone (its window closed) before the cycle ends.
        std::weak_ptr<int> alive = alive_;
        if (!reads.empty() || !writes.empty())
            source_.RunCycle(client, reads, writes, [this, alive] {
                // A completion after the model is destroyed finds `alive` expired and does
                // nothing.
                if (alive.lock()) Finish();
            });
    } catch (const std::exception& e) {
        // Nothing was sent: the items hold what the controller last answered, the rows stay staged.
        for (size_t i = 0; i < writes.size(); ++i) writes[i]->StoreData(own[i]);
        last_error_ = e.what();
        sent_.clear();
        phase_ = TPhase::Idle;
    }
    // The cycle runs once this client stands aside; its end comes through `done`.
    client.Release();
    // A cycle with nothing to send (the rows changed since the request) is finished at once, so
    // Busy() clears and cycles_ still counts it.
    if (reads.empty() && writes.empty()) Finish();
    Changed();
}

void TVariablesViewModel::Finish() {
    // A `done` after a failed start or a repeated one is ignored.
    if (phase_ != TPhase::Running) return;
    for (Row& r : rows_) {
        // Only pointers compared: an item of `sent_` may have gone with its section.
        if (std::find(sent_.begin(), sent_.end(), r.item) == sent_.end()) continue;
        const bool failed = r.item->TestState(kStateError);
        // A written row leaves staging whether the write failed or not; a failed write is not
        // staged again.
        if (write_ && r.staged) {
            r.state = failed ? TVarRowState::Failed : TVarRowState::Written;
            r.message = failed ? kVarWriteFailed : kVarWritten;
            r.staged.reset();
        } else if (failed) {
            r.state = TVarRowState::Failed;
            r.message = kVarReadFailed;
        } else if (!r.staged && !r.refused) {
            r.state = TVarRowState::Plain;
            r.message.clear();
        }
    }
    sent_.clear();
    phase_ = TPhase::Idle;
    // Only cycles that reach Finish with phase Running are counted.
    ++cycles_;
    Changed();
}

}  // namespace tarvik::variables
